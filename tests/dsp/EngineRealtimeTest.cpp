// The engine's frame entry points allocate, free and lock nothing, whatever the
// command block asks of the sections.
#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "tests/dsp/EngineHarness.h"
#include "tests/rtwatch/RealtimeWatch.h"

namespace
{
using Writes = std::vector<std::pair<int, uint16_t>>;

// One step of the tour: command words written, then frames rendered with them.
struct Step
{
    Writes writes;
    int frames;
};

// Every section through every mode, with its knobs at the ends and the middle, and the
// one-shot words (pads, rolls, the lever's release) fired while the section runs.
std::vector<Step> tourOfAllSections()
{
    using namespace cmdw;
    std::vector<Step> tour;
    const uint16_t knobs[] = { 0, 1, 64, 127, 128, 129, 192, 255 };
    tour.push_back({ { { InputButton, 1 }, { XpadButton, 1 } }, 8 });
    for (uint16_t mode = 1; mode <= 4; ++mode)
        for (uint16_t k : knobs)
            tour.push_back({ { { IsoSelect, mode }, { IsoHi, k }, { IsoMid, (uint16_t) (255 - k) }, { IsoLow, k } }, 6 });
    tour.push_back({ { { IsoSelect, 0 }, { IsoHi, 128 }, { IsoMid, 128 }, { IsoLow, 128 } }, 8 });
    for (uint16_t effect = 1; effect <= 10; ++effect)
        for (uint16_t k : knobs)
            tour.push_back({ { { SceneSelect, effect }, { SceneVolume, k }, { Sub1, k }, { Sub2, (uint16_t) (255 - k) } }, 6 });
    tour.push_back({ { { SceneSelect, 0 }, { SceneVolume, 0 } }, 8 });
    for (uint16_t effect = 1; effect <= 3; ++effect)
    {
        for (uint16_t lever : { 85, 170, 255 })
            tour.push_back({ { { ReleaseSelect, effect }, { ReleaseLever, lever } }, 20 });
        tour.push_back({ { { ReleaseLever, 0 }, { LeverReleased, 1 } }, 200 });
    }
    tour.push_back({ { { ReleaseSelect, 0 } }, 8 });
    for (uint16_t bank = 0; bank <= 4; ++bank)
    {
        tour.push_back({ { { SamplerBank, bank } }, 4 });
        for (int pad = 0; pad < 4; ++pad)
            tour.push_back({ { { Pad1 + pad, kPadPress }, { SixteenthTick, 1 } }, 30 });
        tour.push_back({ { { Hold, 1 }, { OverDub, 1 }, { Pad1, kPadPress } }, 30 });
        tour.push_back({ { { Hold, 0 }, { OverDub, 0 }, { Pad1, kStop } }, 10 });
    }
    for (uint16_t code : { cmdw::kRollBack, cmdw::kRollRestart, cmdw::kRollLength })
    {
        tour.push_back({ { { Roll, code }, { RollPeriod, 125 }, { SixteenthTick, 1 } }, 60 });
        tour.push_back({ { { Roll, kStop } }, 10 });
    }
    for (uint16_t pitch : { 0, 255, 128 })
        tour.push_back({ { { Pitch, pitch }, { PitchOff, (uint16_t) (pitch == 128) } }, 20 });
    tour.push_back({ { { Quantize, 1 }, { QuantizeTime, 125 }, { Pad2, kPadPress } }, 30 });
    tour.push_back({ { { InputButton, 0 }, { XpadButton, 0 }, { Quantize, 0 } }, 8 });
    return tour;
}
} // namespace

TEST(EngineRealtime, EverySectionInEveryModeRendersWithoutAllocatingFreeingOrLocking)
{
    EngineHarness h;
    float inL[kDspFrame], inR[kDspFrame], outL[kDspFrame], outR[kDspFrame];
    long n = 0;
    bool finite = true;
    rtwatch::AudioThreadWatch watch;
    for (const Step& step : tourOfAllSections())
    {
        for (const auto& w : step.writes)
            h.set(w.first, w.second);
        for (int f = 0; f < step.frames; ++f)
        {
            for (int i = 0; i < kDspFrame; ++i, ++n)
            {
                // A loud two-tone signal with a click on every beat (24 000 samples).
                inL[i] = (float) (0.6 * std::sin(2.0 * M_PI * 110.0 * n / 48000.0) + (n % 24000 == 0 ? 0.3 : 0.0));
                inR[i] = (float) (0.6 * std::sin(2.0 * M_PI * 2500.0 * n / 48000.0));
            }
            {
                rtwatch::Armed armed(watch);
                h.frame(inL, inR, outL, outR);
            }
            for (int i = 0; i < kDspFrame; ++i)
                finite = finite && std::isfinite(outL[i]) && std::isfinite(outR[i]);
        }
    }
    EXPECT_TRUE(watch.counts().clean()) << watch.report();
    EXPECT_TRUE(finite);
}
