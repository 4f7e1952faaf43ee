// Trans/Roll on rendered audio: the gate's cycle, opening and edges on the beat grid,
// the roll's repeats from the band's onset, the neutral zone, and clean switches
// between all four Isolate modes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "tests/dsp/IsoProbe.h"

using namespace isoprobe;

namespace
{
// 512 ms beats: a 1/16 beat is 1536 samples, exactly 48 frames.
constexpr uint16_t kBeatMs = 512;
constexpr size_t kTickFrames = 48;
constexpr size_t kQuarter = 4 * kTickFrames * kDspFrame;   // 6144 samples

// Renders with a 1/16-beat tick every 48 frames (from frame 0) when `ticks` is set.
std::vector<float> renderGrid(EngineHarness& h, const std::vector<float>& in, bool ticks = true,
                              size_t knobFrame = 0, int knobWord = 0, uint16_t knobValue = 0)
{
    std::vector<float> out(in.size()), outR(in.size());
    for (size_t f = 0; f * kDspFrame < in.size(); ++f)
    {
        if (ticks && f % kTickFrames == 0) h.set(cmdw::SixteenthTick, 1);
        if (knobWord != 0 && f == knobFrame) h.set(knobWord, knobValue);
        h.frame(&in[f * kDspFrame], &in[f * kDspFrame], &out[f * kDspFrame], &outR[f * kDspFrame]);
    }
    return out;
}

EngineHarness transRollHarness(uint16_t hi, uint16_t mid, uint16_t low)
{
    EngineHarness h = harnessWithMode(3);
    h.set(cmdw::BeatLength, kBeatMs);
    h.set(cmdw::IsoHi, hi);
    h.set(cmdw::IsoMid, mid);
    h.set(cmdw::IsoLow, low);
    return h;
}

// Sample indices at which |y| / level crosses 0.5 upwards and downwards.
void halfCrossings(const std::vector<float>& y, float level, size_t from, std::vector<size_t>& up,
                   std::vector<size_t>& down)
{
    for (size_t i = from + 1; i < y.size(); ++i)
    {
        const float a = y[i - 1] / level, b = y[i] / level;
        if (a < 0.5f && b >= 0.5f) up.push_back(i);
        if (a >= 0.5f && b < 0.5f) down.push_back(i);
    }
}
} // namespace

TEST(TransRoll, NeutralZoneLeavesEveryBandUnchanged)
{
    const auto in = tones({ kLowProbe, kMidProbe, kHighProbe }, 0.2, 24000);
    EngineHarness rest = transRollHarness(128, 128, 128);
    const auto reference = renderGrid(rest, in);
    for (uint16_t k : { 119, 125, 136 })
    {
        EngineHarness h = transRollHarness(k, k, k);
        const auto out = renderGrid(h, in);
        EXPECT_EQ(0, std::memcmp(out.data(), reference.data(), out.size() * sizeof(float))) << "knob " << k;
    }
}

TEST(TransRoll, LowKnobDownGatesTheBandOnTheBeatGrid)
{
    // DC lies wholly in the low band, so the output is the gate itself. First variant:
    // the unit is 1/8 beat (3072 samples); the depth sets the cycle and the opening.
    struct Case { uint16_t knob; size_t cycle; double open; };
    const Case cases[] = {
        { 0, 2 * 3072, 8 * 3072 * (0.65 - 0.00525 * 119) },     // depth 0.025: every 2 units
        { 39, 4 * 3072, 8 * 3072 * (0.4375 - 0.003125 * 80) },  // depth 0.1875: every 4 units
        { 89, 8 * 3072, 8 * 3072 * (0.625 - 0.00625 * 30) },    // depth 0.4375: every 8 units
    };
    const size_t frames = 3200;
    const std::vector<float> in(frames * kDspFrame, 0.5f);
    for (const Case& c : cases)
    {
        EngineHarness h = transRollHarness(128, 128, c.knob);
        const auto out = renderGrid(h, in);
        // From the second beat of the grid on (the first quarter-beat count of 16 ticks
        // from the start puts the gate on the beat).
        const size_t beatTick = 16 * kTickFrames * kDspFrame;
        std::vector<size_t> up, down;
        halfCrossings(out, 0.5f, beatTick - 64, up, down);
        const std::string what = "knob " + std::to_string(c.knob);
        ASSERT_GE(up.size(), 4u) << what;
        for (size_t k = 0; k < up.size(); ++k)
        {
            // Each opening ramps over 128 samples from its grid point, within the frame
            // that the gate's flag is late by at a beat.
            const size_t expectUp = beatTick + k * c.cycle + 64;
            ASSERT_GE(up[k], expectUp - 1) << what << ", opening " << k;
            ASSERT_LE(up[k], expectUp + 32) << what << ", opening " << k;
            const auto close = std::find_if(down.begin(), down.end(), [&](size_t d) { return d > up[k]; });
            if (close == down.end()) break;
            // The flag is frame-quantised: the opening lasts its length rounded to 32 samples.
            EXPECT_NEAR((double) (*close - up[k]), c.open, 32.0) << what << ", opening " << k;
        }
        // Edge: a linear 128-sample ramp, 10 % to 90 % in 102 samples.
        const size_t u = up[1];
        size_t lo = u, hi = u;
        while (out[lo] / 0.5f > 0.1f) --lo;
        while (out[hi] / 0.5f < 0.9f) ++hi;
        EXPECT_NEAR((double) (hi - lo), 0.8 * 128, 3.0) << what;
        // Closed between the openings.
        EXPECT_LT(std::fabs(out[up[1] + (size_t) c.open + 400]), 0.005) << what;
    }
}

TEST(TransRoll, GatePositionPastItsLimitAfterATempoChangeStillWraps)
{
    // Knob 104 with the second variant: depth 0.53, one opening of 0.53 x 8 units in
    // every 8 units. The beat falls from 2000 ms (8 units = 48 000 samples) to 501 ms
    // (12 024) while the position is past the new limit: it must wrap at once and keep
    // the 8-unit cycle (a position that only wraps on meeting its limit exactly would
    // run on and open only every 16 units). No ticks: only the limit wraps it.
    EngineHarness h = transRollHarness(128, 128, 104);
    h.set(minWord(IsolateSection::Low), 1);
    h.set(cmdw::BeatLength, 2000);
    const size_t frames = 4000;
    const std::vector<float> in(frames * kDspFrame, 0.5f);
    std::vector<float> out(in.size()), outR(in.size());
    for (size_t f = 0; f < frames; ++f)
    {
        if (f == 1000) h.set(cmdw::BeatLength, 501);
        h.frame(&in[f * kDspFrame], &in[f * kDspFrame], &out[f * kDspFrame], &outR[f * kDspFrame]);
    }
    std::vector<size_t> up, down;
    halfCrossings(out, 0.5f, 1001 * kDspFrame, up, down);
    ASSERT_GE(up.size(), 5u);
    for (size_t k = 1; k < up.size(); ++k)
        EXPECT_NEAR((double) (up[k] - up[k - 1]), 8.0 * 1503, 32.0) << "opening " << k;
    const auto close = std::find_if(down.begin(), down.end(), [&](size_t d) { return d > up[1]; });
    ASSERT_NE(close, down.end());
    EXPECT_NEAR((double) (*close - up[1]), 8.0 * 1503 * (0.625 - 0.00625 * 15), 32.0);
}

TEST(TransRoll, RollAtFullRepeatsTheBandFromItsOnsetEveryQuarterBeat)
{
    // A 50 Hz tone does not repeat within a quarter beat (6144 / 960 = 6.4 periods), so
    // a quarter-beat loop is unmistakable. The knob is at 255 when the mode starts: the
    // start is the band's onset, 32 samples before the first frame of the mode (frame 5).
    const auto in = tones({ 50.0 }, 0.3, 40 * kQuarter / 10 * 10);
    EngineHarness rest = transRollHarness(128, 128, 128);
    EngineHarness h = transRollHarness(128, 128, 255);
    const auto live = renderGrid(rest, in);
    const auto out = renderGrid(h, in);

    // Voice 2 repeats after 4 ticks: the tick of frame 192 restarts it; its fade-out
    // starts after the first 8-sample block and takes 160 samples, then it plays the
    // recording from its start. The loop also carries the live Hi and Mid bands, which
    // hold a trace of the tone: hence the tolerance.
    const size_t recordStart = 5 * kDspFrame - kDspFrame;
    const size_t firstRepeat = 192 * kDspFrame + 8 + 160;
    double before = 0.0;
    for (size_t i = 1000; i < 192 * kDspFrame; ++i) before = std::max(before, (double) std::fabs(out[i] - live[i]));
    EXPECT_LT(before, 1e-6) << "before its first repeat the roll is not heard";
    for (size_t loop = 0; loop < 5; ++loop)
    {
        double worst = 0.0;
        const size_t at = firstRepeat + loop * kQuarter;
        for (size_t j = 200; j < kQuarter - 200; ++j)
            worst = std::max(worst, (double) std::fabs(out[at + j] - live[recordStart + j]));
        EXPECT_LT(worst, 0.004) << "loop " << loop;
    }
}

TEST(TransRoll, RollWaitsForAnOnsetAndNeverRepeatsWithoutTicks)
{
    // Silence, the Low knob turned up into the roll zone, then a tone: the recording
    // starts at the tone. Without ticks the same knob never repeats anything.
    const size_t toneAt = 400 * kDspFrame + 10, total = 1200 * kDspFrame;
    std::vector<float> in(total, 0.0f);
    for (size_t i = toneAt; i < total; ++i) in[i] = (float) (0.3 * std::sin(2 * kPi * 50.0 * (double) (i - toneAt) / kRate));

    EngineHarness rest = transRollHarness(128, 128, 128);
    const auto live = renderGrid(rest, in);
    {
        EngineHarness h = transRollHarness(128, 128, 128);
        const auto out = renderGrid(h, in, true, 100, cmdw::IsoLow, 255);
        // The tone's onset falls 10 samples into frame 400, less than 1/32 beat after
        // the tick of frame 384: the countdown of 4 ticks starts from that tick, so up
        // to the tick of frame 576 the band plays live.
        for (size_t i = 0; i < 577 * kDspFrame; ++i)
            ASSERT_NEAR(out[i], live[i], 1e-6) << "sample " << i;
        // Repeats from the tick of frame 576, with the tone's start in the loop.
        const size_t repeat = 576 * kDspFrame + 168;
        double worst = 0.0;
        for (size_t j = 200; j < kQuarter - 200; ++j)
            worst = std::max(worst, (double) std::fabs(out[repeat + kQuarter + j] - out[repeat + j]));
        EXPECT_LT(worst, 0.003) << "the loop repeats";
        double loud = 0.0;
        for (size_t j = 200; j < kQuarter - 200; ++j) loud = std::max(loud, (double) std::fabs(out[repeat + j]));
        EXPECT_GT(loud, 0.2);
    }
    {
        EngineHarness h = transRollHarness(128, 128, 128);
        const auto out = renderGrid(h, in, false, 100, cmdw::IsoLow, 255);
        double worst = 0.0;
        EngineHarness restNoTicks = transRollHarness(128, 128, 128);
        const auto liveNoTicks = renderGrid(restNoTicks, in, false);
        for (size_t i = 0; i < total; ++i) worst = std::max(worst, (double) std::fabs(out[i] - liveNoTicks[i]));
        EXPECT_LT(worst, 1e-6) << "no ticks, no repeats";
    }
}

TEST(IsolateModes, SwitchingBetweenAllFourModesWhileAudioPlaysNeverClicks)
{
    // Knobs at rest, where every mode passes the signal at its level; every 120 frames
    // another mode, through each pair of modes in both directions.
    const auto in = tones({ 50, 1200, 9000 }, 0.1, 2400 * kDspFrame);
    double ownStep = 0.0;
    for (size_t i = 1; i < in.size(); ++i) ownStep = std::max(ownStep, (double) std::fabs(in[i] - in[i - 1]));

    EngineHarness h = transRollHarness(128, 128, 128);
    const uint16_t order[] = { 1, 2, 3, 4, 1, 3, 2, 4, 3, 1, 4, 2, 0, 2, 3, 0, 4, 1, 2, 3 };
    std::vector<float> out(in.size()), outR(in.size());
    for (size_t f = 0; f < in.size() / kDspFrame; ++f)
    {
        if (f % kTickFrames == 0) h.set(cmdw::SixteenthTick, 1);
        if (f % 120 == 0) h.set(cmdw::IsoSelect, order[(f / 120) % 20]);
        h.frame(&in[f * kDspFrame], &in[f * kDspFrame], &out[f * kDspFrame], &outR[f * kDspFrame]);
    }
    double worst = 0.0;
    size_t where = 0;
    for (size_t i = 1; i < out.size(); ++i)
        if (std::fabs(out[i] - out[i - 1]) > worst)
        {
            worst = std::fabs(out[i] - out[i - 1]);
            where = i;
        }
    EXPECT_LE(worst, 1.05 * ownStep) << "at sample " << where;
}
