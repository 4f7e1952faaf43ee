// Gate/Comp (Isolate mode 4) and the band-level detector, rendered through the engine.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "tests/dsp/IsoProbe.h"

using namespace isoprobe;

namespace
{
const double kProbe[3] = { kHighProbe, kMidProbe, kLowProbe };   // by band: Hi, Mid, Low

// Renders frame by frame with a per-frame input gain and word changes at given frames.
struct Render
{
    EngineHarness h;
    std::vector<float> out;

    explicit Render(int mode) : h(harnessWithMode(mode)) {}

    void run(const std::vector<float>& in, size_t changeFrame = SIZE_MAX, int word = 0, uint16_t value = 0)
    {
        out.assign(in.size(), 0.0f);
        std::vector<float> r(in.size());
        for (size_t f = 0; f * kDspFrame < in.size(); ++f)
        {
            if (f == changeFrame) h.set(word, value);
            h.frame(&in[f * kDspFrame], &in[f * kDspFrame], &out[f * kDspFrame], &r[f * kDspFrame]);
        }
    }
};

// A tone whose amplitude changes to `amp2` at sample `at`.
std::vector<float> stepTone(double f, double amp1, double amp2, size_t at, size_t n)
{
    std::vector<float> x = tones({ f }, 1.0, n);
    for (size_t i = 0; i < n; ++i) x[i] *= (float) (i < at ? amp1 : amp2);
    return x;
}
} // namespace

TEST(GateComp, AllKnobsNeutralOutputTheSumOfTheDetectorBands)
{
    Render r(4);
    const std::vector<double> probes = { 50, 100, 300, 500, 1200, 2400, 4800, 6000, 12000 };
    const auto in = tones(probes, 0.05, 28800);
    r.out.assign(in.size(), 0.0f);
    std::vector<float> right(in.size());
    for (size_t f = 0; f * kDspFrame < in.size(); ++f)
    {
        r.h.frame(&in[f * kDspFrame], &in[f * kDspFrame], &r.out[f * kDspFrame], &right[f * kDspFrame]);
        if (f < 10)
            continue;   // the mode is still fading in
        const auto& d = r.h.dsp->iso.det;
        for (int i = 0; i < kDspFrame; ++i)
        {
            const float sum = ((0.0f + d.band[0].L[i]) + d.band[1].L[i]) + d.band[2].L[i];
            ASSERT_EQ(r.out[f * kDspFrame + (size_t) i], sum) << "frame " << f << " sample " << i;
        }
    }
    for (double f : probes)
        EXPECT_NEAR(db(amplitudeAt(r.out, f, in.size() - kWindow, kWindow) / 0.05), 0.0, 0.1) << f << " Hz";
}

TEST(GateComp, KnobAtZeroWithGateRangeTwoSilencesTheBandAndKnobTenRestoresIt)
{
    struct Case { int band; uint16_t knob; double maxDb, minDb; };
    const Case cases[] = {
        { 2, 0, -55.0, -200.0 }, { 2, 10, 0.5, -1.0 },
        { 1, 0, -40.0, -200.0 }, { 1, 10, 0.5, -1.0 },
        { 0, 0, -35.0, -200.0 }, { 0, 10, 0.5, -1.0 },
    };
    for (const Case& c : cases)
    {
        Render r(4);
        r.h.set(knobWord(c.band), c.knob);
        r.h.set(minWord(c.band), 2);
        const auto in = tones({ kProbe[c.band] }, 0.3, 28800);
        r.run(in);
        const double level = db(amplitudeAt(r.out, kProbe[c.band], in.size() - kWindow, kWindow) / 0.3);
        const std::string what = "band " + std::to_string(c.band) + " knob " + std::to_string(c.knob);
        EXPECT_LT(level, c.maxDb) << what;
        EXPECT_GT(level, c.minDb) << what;
        EXPECT_FLOAT_EQ(r.h.dsp->iso.gc[c.band].trim, c.knob == 0 ? 0.0f : 1.0f) << what;
    }
}

TEST(GateComp, GateClosesBelowItsThresholdAndReopensWhenTheLoudBlocksLeaveTheHistory)
{
    // Mid knob 50, gate range 0: threshold 0.349 of the band's reference. The tone drops
    // to 1/5 in the middle of a history block (blocks of 50 frames, 1600 samples); the
    // reference holds that block's level until it leaves the 24-block history, 0.8 s
    // after it ended, then follows the quiet level.
    Render r(4);
    r.h.set(cmdw::IsoMid, 50);
    const size_t dropFrame = 1525, drop = dropFrame * kDspFrame, n = drop + 96000;
    r.run(stepTone(kMidProbe, 0.5, 0.1, drop, n));

    auto levelDb = [&](double fromSec, double toSec)
    {
        const size_t a = drop + (size_t) (fromSec * kRate), len = (size_t) ((toSec - fromSec) * kRate);
        return db(amplitudeAt(r.out, kMidProbe, a, len) / 0.1);
    };
    EXPECT_NEAR(db(amplitudeAt(r.out, kMidProbe, drop - kWindow, kWindow) / 0.5), 0.0, 0.5) << "open while loud";
    EXPECT_LT(levelDb(0.3, 0.75), -35.0) << "closed under the held reference";
    EXPECT_NEAR(levelDb(0.85, 1.95), 0.0, 0.5) << "open again at the quiet level";

    // Reopening: the first sample after the drop that is back above half the quiet level.
    size_t reopen = 0;
    for (size_t i = drop + 14400; i < n; ++i)
        if (std::fabs(r.out[i]) > 0.05f)
        {
            reopen = i - drop;
            break;
        }
    const size_t loudBlockLeaves = (1550 + 24 * 50 - 1) - dropFrame;   // frames after the drop
    EXPECT_GE(reopen, loudBlockLeaves * kDspFrame);
    EXPECT_LE(reopen, (loudBlockLeaves + 3) * kDspFrame);
}

TEST(GateComp, DetectorHoldsTheLoudestBlockAboveThreeQuartersAndReleasesItLater)
{
    // The low band drops to 0.8 and then to 0.5 of its first level: the reference keeps
    // the held level for the first drop and follows the second at once; the held level
    // itself falls 1800 + 1500 frames after the second drop shows in the history.
    Render r(0);
    const size_t firstDrop = 1500, secondDrop = 3000;
    std::vector<float> in = tones({ kLowProbe }, 1.0, 9000 * kDspFrame);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] *= i < firstDrop * kDspFrame ? 0.4f : i < secondDrop * kDspFrame ? 0.32f : 0.2f;

    const auto& d = r.h.dsp->iso.det;
    std::vector<float> right(in.size());
    r.out.assign(in.size(), 0.0f);
    float held = 0.0f;
    size_t heldFell = 0;
    for (size_t f = 0; f * kDspFrame < in.size(); ++f)
    {
        r.h.frame(&in[f * kDspFrame], &in[f * kDspFrame], &r.out[f * kDspFrame], &right[f * kDspFrame]);
        const float ref = d.reference[IsolateSection::Low];
        if (f == firstDrop - 1)
            held = d.held[IsolateSection::Low];
        if (f > firstDrop + 1250 && f < secondDrop)
        {
            ASSERT_EQ(ref, held) << "frame " << f << ": 0.8 of the held level keeps it";
        }
        if (f > secondDrop + 1250 && f < secondDrop + 2000)
        {
            ASSERT_NEAR(ref, 0.2f, 0.004f) << "frame " << f << ": below 0.75 the reference follows";
        }
        if (heldFell == 0 && f > secondDrop && d.held[IsolateSection::Low] < 0.6f * held)
            heldFell = f;
    }
    EXPECT_NEAR(held, 0.4f, 0.02f);
    // The last loud block leaves the history 1200 frames after the drop.
    EXPECT_GE(heldFell, secondDrop + 1200 + 3300 - 2);
    EXPECT_LE(heldFell, secondDrop + 1200 + 3300 + 2);
}

TEST(GateComp, DriveRangeChangeFadesOnlyThatBandsProcessedPath)
{
    // Low knob 255 drives the low band; a DC level sits wholly in it. LowMaxCb 0 -> 1
    // fades the processed path out over 5 frames, switches, and fades the new one in.
    const size_t change = 400, frames = 460;
    auto renderLow = [&](bool withChange)
    {
        Render r(4);
        r.h.set(cmdw::IsoLow, 255);
        r.run(std::vector<float>(frames * kDspFrame, 0.5f), withChange ? change : SIZE_MAX, maxWord(2), 1);
        return r.out;
    };
    const auto steady = renderLow(false);
    const auto changed = renderLow(true);
    const size_t start = change * kDspFrame;
    const double before = steady[start - 1];
    ASSERT_GT(before, 0.1);
    ASSERT_LT(before, 0.4) << "the drive clips at the band's reference";
    for (size_t j = 0; j < 160; ++j)
        ASSERT_NEAR(changed[start + j], (1.0 - 0.00625 * (double) (j + 1)) * steady[start + j], 1e-4)
            << "sample " << j << " of the fade-out";
    const double after = changed.back();
    EXPECT_GT(std::fabs(after - before), 0.02) << "the new drive variant sounds different";
    for (size_t j = 160; j < 320; ++j)
        ASSERT_LE(std::fabs(changed[start + j]), 0.00625 * (double) (j - 159) * std::fabs(after) * 1.3 + 1e-4)
            << "sample " << j << " of the fade-in";
    EXPECT_NEAR(changed[start + 400], after, 0.01 * std::fabs(after));

    // A high tone through the driven Hi band does not take part in the fade.
    auto renderHigh = [&](bool withChange)
    {
        Render r(4);
        r.h.set(cmdw::IsoLow, 255);
        r.h.set(cmdw::IsoHi, 255);
        r.run(tones({ kHighProbe }, 0.3, frames * kDspFrame), withChange ? change : SIZE_MAX, maxWord(2), 1);
        return r.out;
    };
    const auto a = renderHigh(false), b = renderHigh(true);
    double diff = 0.0;
    for (size_t i = 0; i < a.size(); ++i) diff = std::max(diff, (double) std::fabs(a[i] - b[i]));
    EXPECT_LT(diff, 1e-4);
}

TEST(GateComp, RangeChangeRightAfterAVariantSwitchKeepsThePathSilent)
{
    // The Hi band drives a 12 kHz tone; the Mid band, which carries the tone's only
    // other share, is silenced (knob 0, gate range 2). The second HighMaxCb change
    // arrives in the frame after the first one's switch: the processed path, faded to 0,
    // must stay there instead of swinging below 0 (an inverted copy of the band).
    const size_t first = 400, frames = 440;
    EngineHarness h = harnessWithMode(4);
    h.set(cmdw::IsoHi, 255);
    h.set(cmdw::IsoMid, 0);
    h.set(minWord(IsolateSection::Mid), 2);
    const auto in = tones({ kHighProbe }, 0.3, frames * kDspFrame);
    std::vector<float> out(in.size()), right(in.size());
    for (size_t f = 0; f < frames; ++f)
    {
        if (f == first) h.set(maxWord(IsolateSection::Hi), 1);
        if (f == first + 5) h.set(maxWord(IsolateSection::Hi), 2);
        h.frame(&in[f * kDspFrame], &in[f * kDspFrame], &out[f * kDspFrame], &right[f * kDspFrame]);
    }
    float peak = 0.0f;
    for (size_t i = (first + 5) * kDspFrame; i < (first + 6) * kDspFrame; ++i) peak = std::max(peak, std::fabs(out[i]));
    EXPECT_LT(peak, 1e-4f) << "frame after the switch";
    EXPECT_EQ(h.dsp->iso.gc[IsolateSection::Hi].maxLatched, 2);
    EXPECT_GT(amplitudeAt(out, kHighProbe, out.size() - 320, 320), 0.05);
}

TEST(GateComp, OutOfRangeVariantWordsReadTheLastVariant)
{
    // Hi drives, Mid gates at the knob's end, Low gates: every variant table is read.
    auto render = [](uint16_t range)
    {
        Render r(4);
        r.h.set(cmdw::IsoHi, 255);
        r.h.set(cmdw::IsoMid, 5);
        r.h.set(cmdw::IsoLow, 60);
        for (int k = 0; k < cmdw::kIsoCustomCount; ++k) r.h.set(cmdw::IsoCustom + k, range);
        r.run(tones({ kLowProbe, kMidProbe, kHighProbe }, 0.2, 9600));
        return r.out;
    };
    const auto inRange = render(2);
    for (uint16_t bad : { 3, 200, 0xFFFF })
    {
        const auto out = render(bad);
        EXPECT_EQ(0, std::memcmp(out.data(), inRange.data(), out.size() * sizeof(float))) << "range words " << bad;
    }
}
