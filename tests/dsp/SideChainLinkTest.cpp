// The Scene FX side chain hears the Low band that the Isolate FX detector measures.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/dsp/EngineHarness.h"

TEST(SideChainLink, SceneSideChainFollowsTheLowBandOfTheBus)
{
    EngineHarness h;
    h.set(cmdw::InputButton, 1);
    float low[kDspFrame], high[kDspFrame];
    float lowPeak = 0.0f, highPeak = 0.0f;
    for (int f = 0; f < 200; ++f)
    {
        for (int i = 0; i < kDspFrame; ++i)
        {
            // The sample index runs on across frames, so the sine has no phase jump at a frame
            // edge.
            const double t = (double) (f * kDspFrame + i) / 48000.0;
            low[i] = (float) (0.8 * std::sin(2.0 * M_PI * 60.0 * t));
            high[i] = (float) (0.8 * std::sin(2.0 * M_PI * 8000.0 * t));
        }
        h.frame(low, low);
        // Skips 100 frames (3200 samples, about 67 ms) of start-up; the other 100 span four 60 Hz
        // periods of 800 samples.
        if (f >= 100)
            for (float v : h.dsp->scn.lowBandPeak) lowPeak = std::max(lowPeak, v);
    }
    const float lowLevel = h.dsp->scn.lowBandLevel;

    // A fresh engine keeps state left by the 60 Hz run out of the 8 kHz readings.
    EngineHarness h2;
    h2.set(cmdw::InputButton, 1);
    for (int f = 0; f < 200; ++f)
    {
        for (int i = 0; i < kDspFrame; ++i)
            high[i] = (float) (0.8 * std::sin(2.0 * M_PI * 8000.0 * (double) (f * kDspFrame + i) / 48000.0));
        h2.frame(high, high);
        if (f >= 100)
            for (float v : h2.dsp->scn.lowBandPeak) highPeak = std::max(highPeak, v);
    }
    EXPECT_GT(lowPeak, 0.5f);
    // Both tones enter at 0.8, so this allows at most a sixteenth of the 8 kHz amplitude through.
    EXPECT_LT(highPeak, 0.05f);
    EXPECT_GT(lowLevel, 0.5f);
    EXPECT_LT(h2.dsp->scn.lowBandLevel, 0.1f);
}
