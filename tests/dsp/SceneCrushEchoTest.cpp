// CrushEcho: the hold of its sample-rate crusher, on rendered audio and on the
// decimator itself.
#include <gtest/gtest.h>

#include "tests/dsp/SceneTestUtil.h"

using namespace scenetest;

namespace
{
constexpr size_t F = kDspFrame;

// Lengths of the runs of equal output samples of the decimator fed with a ramp (every
// input sample different) at a fixed hold length.
std::vector<int> runLengths(SceneCrushEcho& ce, float holdLength, size_t frameCount)
{
    float inL[32], inR[32], outL[32], outR[32], mod[32] = {};
    std::vector<float> out;
    for (size_t f = 0; f < frameCount; ++f)
    {
        for (int i = 0; i < 32; ++i) inL[i] = inR[i] = (float) (f * 32 + (size_t) i + 1);
        ce.decimate(inL, inR, mod, false, holdLength, outL, outR);
        out.insert(out.end(), outL, outL + 32);
    }
    std::vector<int> runs;
    int run = 1;
    for (size_t i = 1; i < out.size(); ++i)
    {
        if (out[i] == out[i - 1]) ++run;
        else
        {
            runs.push_back(run);
            run = 1;
        }
    }
    return runs;
}

double mean(const std::vector<int>& v, size_t from)
{
    double s = 0.0;
    for (size_t i = from; i < v.size(); ++i) s += v[i];
    return s / (double) (v.size() - from);
}
} // namespace

TEST(SceneCrushEcho, MainKnobAtTheTopHoldsStepsOfTheDepthBase)
{
    // A 375 Hz tone (period 128) held in steps of H samples has lines only at
    // m x 48000/H +- 375 Hz. Above the 4129 Hz high-pass: with H = 24 there is a line at
    // 5625 Hz and none at 5375; with 12 a line at 4375 and none at 5625; with 48 lines
    // at 5375 and 5625 and none at 5125.
    struct Case { uint16_t depth; double present; double absent; };
    const Case cases[] = { { 0, 5625.0, 5375.0 }, { 1, 4375.0, 5625.0 }, { 2, 5375.0, 5125.0 } };
    for (const Case& c : cases)
    {
        SceneRig rig;
        rig.custom(82, c.depth);
        rig.knobs(255, 0, 0);
        rig.select(8);
        rig.feed(sine(400 * F, 375.0, 0.5f));
        ASSERT_EQ(rig.scn().dryGain[31], 0.0f);
        const size_t from = rig.now() - 7680;   // 20 periods of 384 samples
        const double present = toneLevel(rig.outL, from, 7680, c.present);
        const double absent = toneLevel(rig.outL, from, 7680, c.absent);
        EXPECT_GT(present, 1e-3) << "depth " << c.depth;
        EXPECT_LT(absent, present * 1e-3) << "depth " << c.depth;
    }
}

TEST(SceneCrushEcho, FractionalHoldsAlternateRunLengths)
{
    struct Case { float len; std::vector<int> pattern; };
    const Case cases[] = {
        { 2.5f, { 2, 3 } },
        { 2.0f, { 2 } },
        { 1.5f, { 1, 2 } },
        { 0.5f, { 1 } },
        { 0.0f, { 1 } },
        { 24.0f, { 24 } },
    };
    for (const Case& c : cases)
    {
        SceneCrushEcho ce;
        const auto runs = runLengths(ce, c.len, 200);
        ASSERT_GT(runs.size(), 20u);
        // Skip the first run (it starts from the reset state); then the pattern repeats.
        size_t phase = 0;
        while (phase < c.pattern.size() && runs[2] != c.pattern[phase]) ++phase;
        ASSERT_LT(phase, c.pattern.size()) << "len " << c.len;
        for (size_t i = 2; i + 1 < runs.size(); ++i)
            EXPECT_EQ(runs[i], c.pattern[(phase + i - 2) % c.pattern.size()]) << "len " << c.len << " run " << i;
    }
}

TEST(SceneCrushEcho, FractionalHoldStillWorksAfterALongStretchBelowOneSample)
{
    // Twenty minutes of play at a knob of 0..3 (hold length below one sample) must not
    // leave a debt in the fraction that turns every later 2.5-sample hold into 3.
    SceneCrushEcho ce;
    float in[32], out[32], mod[32] = {};
    for (int i = 0; i < 32; ++i) in[i] = (float) i;
    for (size_t f = 0; f < (size_t) 20 * 60 * 48000 / 32; ++f)
        ce.decimate(in, in, mod, false, 0.4f, out, out);
    const auto runs = runLengths(ce, 2.5f, 20);
    EXPECT_NEAR(mean(runs, 2), 2.5, 0.1);
}
