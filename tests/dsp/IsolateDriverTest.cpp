// The Isolate FX driver: pass-through with no mode, the 5 + 5-frame crossfade on a
// mode change, requests during the switch, the grid counter and the 3-band copy lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "tests/dsp/IsoProbe.h"
#include "dsp/isolate/IsolateTables.h"

using namespace isoprobe;

namespace
{
struct Step
{
    size_t frame;
    int word;
    uint16_t value;
};

// Renders `frames` frames of a constant input level, applying word changes at their frames.
std::vector<float> renderSteps(EngineHarness& h, const std::vector<float>& in, const std::vector<Step>& steps)
{
    std::vector<float> out(in.size()), outR(in.size());
    for (size_t f = 0; f * kDspFrame < in.size(); ++f)
    {
        for (const Step& s : steps)
            if (s.frame == f) h.set(s.word, s.value);
        h.frame(&in[f * kDspFrame], &in[f * kDspFrame], &out[f * kDspFrame], &outR[f * kDspFrame]);
    }
    return out;
}
} // namespace

TEST(IsolateDriver, WithNoModeTheBusPassesBitExact)
{
    EngineHarness h = harnessWithMode(0);
    const auto in = tones({ 50, 1200, 12000 }, 0.3, 48000);
    const auto out = renderMono(h, in);
    // The first five frames carry the routing's fade onto the FX bus.
    const size_t from = 5 * kDspFrame;
    EXPECT_EQ(0, std::memcmp(out.data() + from, in.data() + from, (in.size() - from) * sizeof(float)));
}

TEST(IsolateDriver, ModeChangeFadesOutAndInOverExactlyFivePlusFiveFrames)
{
    // A DC level sits wholly in the low band, so the output over the input is the gain
    // profile itself. Low knob 0: the isolator (range off) and Gate/Comp (range 2) remove
    // the band, the knob-weighted dry frame removes it, the bus and the rest keep it.
    // A mode started by the switch runs its crossover from rest, so its own output rings
    // for a few milliseconds while it fades in (Gate/Comp works on the detector's bands,
    // which never stop); the sixth-order kick-off split of Shave/Add rings longest.
    struct Case
    {
        uint16_t from, to;
        double before, between, after;   // output / input: old mode, dry side, new mode
        bool newModeRings;
        size_t settled;                  // samples after the request from which the new mode is steady
    };
    const Case cases[] = {
        { 1, 4, 0.0, 1.0, 0.0, false, 320 },   // dry side is the bus while Gate/Comp is requested
        { 1, 3, 0.0, 1.0, 1.0, true, 480 },    // and while Trans/Roll is requested
        { 1, 0, 0.0, 1.0, 1.0, false, 320 },
        { 0, 1, 1.0, 0.0, 0.0, true, 480 },   // dry side is the knob-weighted frame for the isolator
        // and for Shave/Add, whose kick-off split recombines as high minus low: with the
        // Low knob at 0 and no kick the low band passes inverted
        { 0, 2, 1.0, 0.0, -1.0, true, 1000 },
    };
    const size_t change = 300, frames = 340;
    const std::vector<float> in(frames * kDspFrame, 0.5f);
    for (const Case& c : cases)
    {
        EngineHarness h = harnessWithMode(c.from);
        h.set(cmdw::IsoLow, 0);
        h.set(minWord(IsolateSection::Low), c.from == 1 ? 3 : 2);
        const auto out = renderSteps(h, in, { { change, cmdw::IsoSelect, c.to },
                                              { change, minWord(IsolateSection::Low), (uint16_t) (c.to == 1 ? 3 : 2) } });
        const std::string what = std::to_string(c.from) + " -> " + std::to_string(c.to);
        const size_t start = change * kDspFrame;
        EXPECT_NEAR(out[start - 1] / 0.5f, c.before, 0.01) << what;
        for (size_t j = 0; j < 320; ++j)
        {
            const double g = j < 160 ? 1.0 - 0.00625 * (double) (j + 1) : 0.00625 * (double) (j - 159);
            const double expect = j < 160 ? g * c.before + (1.0 - g) * c.between
                                          : g * c.after + (1.0 - g) * c.between;
            const double tol = 0.02 + (j >= 160 && c.newModeRings ? 1.5 * g : 0.0);
            ASSERT_NEAR(out[start + j] / 0.5f, expect, tol) << what << ", sample " << j << " after the request";
        }
        for (size_t j = c.settled; j < out.size() - start; ++j)
            ASSERT_NEAR(out[start + j] / 0.5f, c.after, 0.01) << what << ", sample " << j;
        EXPECT_EQ(h.dsp->iso.runningMode, c.to) << what;
    }
}

TEST(IsolateDriver, RequestsAroundASwitchNeverPushTheFadeGainOutsideZeroToOne)
{
    // Gate/Comp to Isolator and back on a DC level. The bus is the dry side while
    // Gate/Comp is requested and every mode's output stays at or below the input, so any
    // mix with a fade gain inside 0..1 stays at or below it too; a gain below 0 in the
    // frame right after the switch would lift the output above the input by up to 20 %.
    const size_t first = 200, frames = 260;
    const std::vector<float> in(frames * kDspFrame, 0.5f);
    for (size_t delay : { 1u, 3u, 4u, 5u, 6u, 7u, 10u })
    {
        EngineHarness h = harnessWithMode(4);
        h.set(cmdw::IsoLow, 0);
        h.set(minWord(IsolateSection::Low), 2);
        const auto out = renderSteps(h, in, { { first, cmdw::IsoSelect, 1 }, { first + delay, cmdw::IsoSelect, 4 } });
        const float peak = *std::max_element(out.begin() + (long) (first * kDspFrame), out.end());
        EXPECT_LE(peak, 0.5f) << "second request " << delay << " frames after the first";
        EXPECT_EQ(h.dsp->iso.runningMode, 4) << delay;
    }
}

TEST(IsolateDriver, ShaveAddAndTransRollLeaveTheBandsAsTheIsolatorAtRest)
{
    for (uint16_t mode : { 2, 3 })
    {
        EngineHarness h = harnessWithMode(mode);
        const auto in = tones({ kLowProbe, kMidProbe, kHighProbe }, 0.2, 28800);
        const auto out = renderMono(h, in);
        for (double f : { kLowProbe, kMidProbe, kHighProbe })
            EXPECT_NEAR(db(amplitudeAt(out, f, 28800 - kWindow, kWindow) / 0.2), 0.0, 0.1)
                << "mode " << mode << ", " << f << " Hz";
    }
}

TEST(IsolateDriver, GridCounterRestartsOnEachTickAndStopsAtTwentyThousand)
{
    EngineHarness h = harnessWithMode(1);
    float in[kDspFrame] = {};
    for (int f = 0; f < 10; ++f) h.frame(in, in);
    h.set(cmdw::SixteenthTick, 1);
    h.frame(in, in);
    EXPECT_EQ(h.dsp->iso.gridCounter, 0);
    for (int f = 1; f <= 7; ++f)
    {
        h.frame(in, in);
        EXPECT_EQ(h.dsp->iso.gridCounter, 32 * f);
    }
    for (int f = 0; f < 700; ++f) h.frame(in, in);
    EXPECT_EQ(h.dsp->iso.gridCounter, 20000);
    // A frame without a valid block carries no tick.
    h.writeBlocks = false;
    h.frame(in, in);
    EXPECT_EQ(h.dsp->iso.gridCounter, 20000);
}

TEST(IsolateDriver, ThreeBandCopyStoresInterleavedFramesAndWrapsEvery6144Frames)
{
    EngineHarness h = harnessWithMode(0);
    const auto l = tones({ 100, 3000, 9000 }, 0.2, kDspFrame);
    const auto r = tones({ 150, 2000, 11000 }, 0.2, kDspFrame);
    const IsolateSection& iso = h.dsp->iso;
    for (int f = 0; f < 6144; ++f)
        h.frame(l.data(), r.data());
    for (int b = 0; b < 3; ++b)
        EXPECT_EQ(iso.cpy.writePos[b], iso.cpy.start[b]) << "line " << b;

    h.frame(l.data(), r.data());
    for (int b = 0; b < 3; ++b)
    {
        EXPECT_EQ(iso.cpy.writePos[b], iso.cpy.start[b] + 256) << "line " << b;
        const float* line = h.dsp->memf(iso.cpy.start[b]);
        for (int i = 0; i < kDspFrame; ++i)
        {
            ASSERT_EQ(line[2 * i], iso.cpy.band[b].L[i]) << "line " << b << " pair " << i;
            ASSERT_EQ(line[2 * i + 1], iso.cpy.band[b].R[i]) << "line " << b << " pair " << i;
        }
    }
    EXPECT_EQ(iso.cpy.start[0], 0x480000u);
    EXPECT_EQ(iso.cpy.start[1], 0x600000u);
    EXPECT_EQ(iso.cpy.start[2], 0x780000u);
}

TEST(IsolateDriver, ThreeBandCopyHoldsTheBusSplitAtTheSelectedCrossovers)
{
    // A reference split of the same bus with the crossover rows, from rest: identical
    // samples at the default crossovers; after a crossover change the copy fades out,
    // restarts its filters on the new rows and fades back in, and then follows them.
    EngineHarness h = harnessWithMode(0);
    const IsolateSection& iso = h.dsp->iso;
    const auto in = tones({ 70, 900, 3000, 9000 }, 0.2, 2000 * kDspFrame);
    struct Split
    {
        float state[4][8] {};
        IsoFrame band[3] {};
        void run(const DspFrame& bus, int low, int high)
        {
            auto f = [](const float* xL, const float* xR, const float* row, IsoFrame& y, float* st)
            { PluginDSP::DSPF_sp_biquad4a_sa(xL, row, row + 3, y.L, xR, nullptr, nullptr, y.R, st, kDspFrame); };
            f(bus.L, bus.R, isotab::iso_hpf_t[high], band[0], state[0]);
            f(bus.L, bus.R, isotab::iso_midhi_t[low], band[1], state[1]);
            f(band[1].L, band[1].R, isotab::iso_midlow_t[high], band[1], state[2]);
            f(bus.L, bus.R, isotab::iso_lpf_t[low], band[2], state[3]);
        }
    };
    auto maxDiff = [&](const Split& s)
    {
        float d = 0.0f;
        for (int b = 0; b < 3; ++b)
            for (int i = 0; i < kDspFrame; ++i)
                d = std::max({ d, std::fabs(s.band[b].L[i] - iso.cpy.band[b].L[i]),
                               std::fabs(s.band[b].R[i] - iso.cpy.band[b].R[i]) });
        return d;
    };

    Split ref;
    const size_t change = 600;
    for (size_t f = 0; f < change; ++f)
    {
        h.frame(&in[f * kDspFrame], &in[f * kDspFrame]);
        ref.run(h.dsp->fxBus, 0, 0);
        ASSERT_EQ(maxDiff(ref), 0.0f) << "frame " << f;
    }

    h.set(cmdw::IsoCrossLow, 1);
    h.set(cmdw::IsoCrossHigh, 2);
    Split after;
    float lastOut = 1.0f;   // the copy's input gain at the end of the fade-out
    for (size_t f = change; f < 2000; ++f)
    {
        h.frame(&in[f * kDspFrame], &in[f * kDspFrame]);
        if (f == change + 4)
            lastOut = std::fabs(iso.cpy.scaled.L[31] / h.dsp->fxBus.L[31]);
        if (f >= change + 5)
            after.run(h.dsp->fxBus, 1, 2);
    }
    EXPECT_LT(lastOut, 1e-4f) << "faded out when the filters restart";
    EXPECT_LT(maxDiff(after), 1e-6f) << "follows the 100 Hz / 6000 Hz split";
    EXPECT_EQ(iso.cpy.crossLow, 1);
    EXPECT_EQ(iso.cpy.crossHigh, 2);
}
