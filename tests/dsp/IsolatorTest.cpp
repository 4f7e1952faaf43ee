// Isolator (Isolate mode 1) rendered through the engine: band levels measured with
// sine probes at the band centres.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/dsp/IsoProbe.h"
#include "dsp/isolate/IsolateTables.h"

using namespace isoprobe;

namespace
{
constexpr double kAmp = 0.2;
constexpr size_t kRenderLength = 28800;   // 0.6 s: start-up fades and filters settle first

struct BandLevels
{
    double hi, mid, low;   // dB relative to the input at the three band-centre probes
};

BandLevels measureBands(EngineHarness& h)
{
    const auto in = tones({ kLowProbe, kMidProbe, kHighProbe }, kAmp, kRenderLength);
    const auto out = renderMono(h, in);
    const size_t from = kRenderLength - kWindow;
    return { db(amplitudeAt(out, kHighProbe, from, kWindow) / kAmp),
             db(amplitudeAt(out, kMidProbe, from, kWindow) / kAmp),
             db(amplitudeAt(out, kLowProbe, from, kWindow) / kAmp) };
}
} // namespace

TEST(Isolator, KnobsInTheNeutralZoneAreFlatWithinTheCrossoverRipple)
{
    // The three-band sum is not an exact all-pass: it ripples by up to 0.04 dB at the
    // default 284 Hz / 4649 Hz and 0.54 dB at 500 Hz / 2500 Hz. The rendered levels
    // must follow the design's response to within 0.02 dB.
    const std::vector<double> probes = { 50, 100, 300, 500, 1200, 2400, 4800, 6000, 12000 };
    const double lowHz[3] = { 284, 100, 500 }, highHz[3] = { 4649, 2500, 6000 };
    const double unity[3] = { 1, 1, 1 };
    struct Case { uint16_t low, high, knob; };
    for (const Case c : { Case { 0, 0, 128 }, Case { 1, 1, 124 }, Case { 2, 2, 131 }, Case { 1, 2, 128 },
                          Case { 2, 0, 127 }, Case { 2, 1, 126 } })
    {
        EngineHarness h = harnessWithMode(1);
        h.set(cmdw::IsoCrossLow, c.low);
        h.set(cmdw::IsoCrossHigh, c.high);
        for (int b = 0; b < 3; ++b)
        {
            h.set(knobWord(b), c.knob);
            h.set(minWord(b), 3);
            h.set(maxWord(b), 3);
        }
        const auto in = tones(probes, 0.05, kRenderLength);
        const auto out = renderMono(h, in);
        for (double f : probes)
        {
            const double level = db(amplitudeAt(out, f, kRenderLength - kWindow, kWindow) / 0.05);
            EXPECT_NEAR(level, bandSumDb(f, lowHz[c.low], highHz[c.high], unity), 0.02)
                << f << " Hz, crossover " << c.low << "/" << c.high << ", knob " << c.knob;
            EXPECT_GT(level, -0.55) << f << " Hz";
        }
    }
}

TEST(Isolator, BandKnobCutsAndBoostsItsBandByTheSelectedRange)
{
    // Expected levels: the knob's gain on its band, summed with the other two bands'
    // responses at each probe (choice-0 crossovers 284 Hz and 4649 Hz).
    struct Case
    {
        int band;
        uint16_t knob, cut, boost;
        BandLevels expect;
    };
    const Case cases[] = {
        { 2, 0, 3, 0, { 0.0, -0.03, -60.36 } },     // band off: the filters' depth remains
        { 1, 0, 3, 0, { -0.08, -45.35, -0.01 } },
        { 0, 0, 3, 0, { -40.33, -0.04, 0.0 } },
        { 1, 2, 3, 0, { -0.08, -37.42, -0.01 } },   // one step above the end
        { 2, 1, 0, 0, { 0.0, -0.02, -5.99 } },      // -6 dB
        { 1, 0, 1, 0, { -0.06, -11.88, -0.01 } },   // -12 dB
        { 0, 1, 2, 0, { -17.44, -0.04, 0.0 } },     // -18 dB
        { 2, 62, 3, 0, { 0.0, -0.02, -6.08 } },     // halfway down to off
        { 2, 124, 3, 3, { 0.0, -0.01, 0.0 } },      // neutral zone edges
        { 1, 131, 0, 3, { 0.0, -0.01, 0.0 } },
        { 0, 132, 0, 3, { 0.13, -0.01, 0.0 } },     // first boost step
        { 1, 193, 0, 2, { 0.04, 3.50, 0.0 } },      // halfway up to +6 dB
        { 2, 255, 0, 2, { 0.0, 0.01, 6.0 } },       // +6 dB
        { 1, 254, 0, 3, { 0.15, 8.96, 0.02 } },     // +9 dB
        { 0, 255, 0, 1, { 2.98, 0.0, 0.0 } },       // +3 dB
        { 0, 255, 0, 0, { 0.0, -0.01, 0.0 } },      // boost range 0 dB
    };
    for (const Case& c : cases)
    {
        EngineHarness h = harnessWithMode(1);
        h.set(knobWord(c.band), c.knob);
        h.set(minWord(c.band), c.cut);
        h.set(maxWord(c.band), c.boost);
        const BandLevels got = measureBands(h);
        const std::string what = "band " + std::to_string(c.band) + " knob " + std::to_string(c.knob)
                                 + " cut " + std::to_string(c.cut) + " boost " + std::to_string(c.boost);
        auto tol = [](double expect) { return expect < -30.0 ? 1.0 : 0.1; };
        EXPECT_NEAR(got.hi, c.expect.hi, tol(c.expect.hi)) << what << " (high probe)";
        EXPECT_NEAR(got.mid, c.expect.mid, tol(c.expect.mid)) << what << " (mid probe)";
        EXPECT_NEAR(got.low, c.expect.low, tol(c.expect.low)) << what << " (low probe)";
    }
}

TEST(Isolator, OutOfRangeCustomizeAndCrossoverWordsReadTheLastTableRow)
{
    struct Words { uint16_t cross, range; };
    auto render = [](Words w)
    {
        EngineHarness h = harnessWithMode(1);
        h.set(cmdw::IsoCrossLow, w.cross);
        h.set(cmdw::IsoCrossHigh, w.cross);
        h.set(cmdw::IsoLow, 0);
        h.set(cmdw::IsoHi, 255);
        for (int k = 0; k < cmdw::kIsoCustomCount; ++k) h.set(cmdw::IsoCustom + k, w.range);
        return renderMono(h, tones({ kLowProbe, kMidProbe, kHighProbe }, kAmp, 9600));
    };
    const auto inRange = render({ 2, 3 });
    for (const Words bad : { Words { 3, 4 }, Words { 0xFFFF, 0xFFFF }, Words { 200, 77 } })
    {
        const auto out = render(bad);
        EXPECT_EQ(0, std::memcmp(out.data(), inRange.data(), out.size() * sizeof(float)))
            << "crossover word " << bad.cross << ", range words " << bad.range;
    }
}

TEST(Isolator, CrossoverChangeFadesAllBandsToSilenceSwitchesAndFadesBack)
{
    // A 12 kHz probe has eight periods per frame, so each frame's level is its mean gain.
    EngineHarness h = harnessWithMode(1);
    const size_t frames = 600, change = 400;
    const auto in = tones({ kHighProbe }, kAmp, frames * kDspFrame);
    std::vector<float> out(in.size()), outR(in.size());
    for (size_t f = 0; f < frames; ++f)
    {
        if (f == change) h.set(cmdw::IsoCrossLow, 1);
        h.frame(&in[f * kDspFrame], &in[f * kDspFrame], &out[f * kDspFrame], &outR[f * kDspFrame]);
    }
    const double steady = amplitudeAt(out, kHighProbe, (change - 40) * kDspFrame, 32 * kDspFrame);
    for (size_t k = 0; k < 12; ++k)
    {
        const double level = amplitudeAt(out, kHighProbe, (change + k) * kDspFrame, kDspFrame) / steady;
        double expect = 1.0;
        if (k < 5) expect = 1.0 - 0.00625 * (32.0 * (double) k + 16.5);
        else if (k < 10) expect = 0.00625 * (32.0 * (double) (k - 5) + 16.5);
        EXPECT_NEAR(level, expect, 0.01) << "frame " << k << " after the change";
    }
    EXPECT_EQ(h.dsp->iso.isoCrossLow, 1);
    EXPECT_EQ(h.dsp->iso.isoCrossPending, 0);
}

TEST(Isolator, SplitEqualsAnIndependentCrossoverRunFromTheModeStart)
{
    // The isolator's filters start from rest when the mode starts (frame 5, after the
    // fade-out of no mode); from then on the bus is the input itself. Its split must be
    // the crossover's split of that input sample for sample, also once its filters have
    // met the band-level detector's and it takes that split.
    EngineHarness h = harnessWithMode(1);
    const auto in = tones({ 55, 700, 3000, 11000 }, 0.2, 400 * kDspFrame);
    float state[4][8] = {};
    IsoFrame band[3];
    for (size_t f = 0; f < 400; ++f)
    {
        const float* x = &in[f * kDspFrame];
        h.frame(x, x);
        if (f < 5)
            continue;
        auto split = [&](const float* xL, const float* row, IsoFrame& y, float* st)
        { PluginDSP::DSPF_sp_biquad4a_sa(xL, row, row + 3, y.L, xL, nullptr, nullptr, y.R, st, kDspFrame); };
        split(x, isotab::iso_hpf_t[0], band[0], state[0]);
        split(x, isotab::iso_midhi_t[0], band[1], state[1]);
        split(band[1].L, isotab::iso_midlow_t[0], band[1], state[2]);
        split(x, isotab::iso_lpf_t[0], band[2], state[3]);
        ASSERT_EQ(0, std::memcmp(band, h.dsp->iso.divBand, sizeof(band))) << "frame " << f;
    }
    EXPECT_EQ(0, std::memcmp(h.dsp->iso.divState, h.dsp->iso.det.filterState, sizeof(state)))
        << "the split has met the detector's";
}
