// Tap tempo: intervals between TAP presses on the microsecond clock to a tempo.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "core/beat/TapTempo.h"

namespace
{
struct Outcome
{
    bool setTempo = false;
    double bpm = 0.0;
    int state = 0;
    int alignments = 0;
    int nudgeResets = 0;
};

// Taps at 0 and then after each of the given intervals (µs); the tempo is followed as the
// manager would set it.
Outcome tapAfter(const std::vector<int64_t>& intervals, int64_t start = 1000000)
{
    TapTempo tap;
    Outcome o;
    double tempo = 120.0;
    int64_t now = start;
    auto press = [&](int64_t t) {
        const TapTempo::Result r = tap.CalcTapBPM(t, tempo);
        o.setTempo = r.setTempo;
        if (r.setTempo)
            tempo = o.bpm = r.bpm;
        o.alignments += r.alignBeat ? 1 : 0;
        o.nudgeResets += r.resetNudge ? 1 : 0;
    };
    press(now);
    for (int64_t dt : intervals)
    {
        now = (int64_t) ((uint64_t) now + (uint64_t) dt);
        press(now);
    }
    o.state = tap.GetTapState();
    return o;
}
} // namespace

TEST(TapTempo, IntervalsGiveTheTempoToTheHundredth)
{
    struct Case { const char* what; std::vector<int64_t> intervals; double bpm; };
    const Case cases[] = {
        { "two taps 500 ms apart", { 500000 }, 120.00 },
        { "a third tap 540 ms later averages to 520 ms", { 500000, 540000 }, 115.38 },
        { "steady 500 ms taps", { 500000, 500000, 500000, 500000, 500000, 500000 }, 120.00 },
        { "the running mean of four intervals", { 500000, 520000, 480000, 510000 }, 119.40 },
        { "1.49 s is still one beat", { 1490000 }, 40.27 },
        { "slowest kept apart: 40 BPM floor", { 1499999 }, 40.00 },
        { "fast taps: 999.99 asked, the tempo's ceiling", { 50000 }, 999.99 },
        { "400 ms", { 400000 }, 150.00 },
        { "333.333 ms, in 100 µs units 3333", { 333333 }, 180.02 },
    };
    for (const Case& c : cases)
    {
        const Outcome o = tapAfter(c.intervals);
        EXPECT_TRUE(o.setTempo) << c.what;
        EXPECT_NEAR(o.bpm, c.bpm, 1e-9) << c.what;
        EXPECT_EQ(o.state, 2) << c.what;
    }
}

TEST(TapTempo, OneTapOrARestartSetsNoTempo)
{
    struct Case { const char* what; std::vector<int64_t> intervals; int state; };
    const Case cases[] = {
        { "a single tap", {}, 1 },
        { "a second tap 2 s later starts a new measurement", { 2000000 }, 1 },
        { "exactly the 1.5 s limit", { 1500000 }, 1 },
        { "a third tap 700 ms later (40 % off)", { 500000, 700000 }, 1 },
        { "a third tap 256 ms off", { 1400000, 1144000 }, 1 },
        { "a clock that went backwards", { -500000 }, 1 },
    };
    for (const Case& c : cases)
    {
        const Outcome o = tapAfter(c.intervals);
        EXPECT_FALSE(o.setTempo) << c.what;
        EXPECT_EQ(o.state, c.state) << c.what;
    }
}

TEST(TapTempo, AfterARestartTheNextIntervalCountsAlone)
{
    // 700 ms is off by 40 %: it restarts, then 600 ms gives 100 BPM from that tap on.
    const Outcome o = tapAfter({ 500000, 700000, 600000 });
    EXPECT_TRUE(o.setTempo);
    EXPECT_NEAR(o.bpm, 100.0, 1e-9);
}

TEST(TapTempo, EveryMeasuringTapAlignsTheBeatAndTheSecondResetsTheNudge)
{
    const Outcome o = tapAfter({ 500000, 500000, 500000 });
    EXPECT_EQ(o.alignments, 3);   // not the first tap
    EXPECT_EQ(o.nudgeResets, 1);  // only the second
}

// Taps closer than the tempo's 100 µs unit can tell apart would divide by zero: they are
// ignored as if TAP had not been pressed.
TEST(TapTempo, TapsTooCloseToMeasureAreIgnored)
{
    for (int64_t tiny : { 0, 1, 30, 49 })
    {
        SCOPED_TRACE(tiny);
        const Outcome alone = tapAfter({ tiny });
        EXPECT_FALSE(alone.setTempo);
        EXPECT_EQ(alone.alignments, 0);
        EXPECT_EQ(alone.state, 1);
        // The ignored tap does not move the measurement: 500 ms after the first is 120.
        const Outcome after = tapAfter({ tiny, 500000 - tiny });
        EXPECT_NEAR(after.bpm, 120.0, 1e-9);
        // Nor in the middle of a measurement.
        const Outcome middle = tapAfter({ 500000, tiny, 500000 - tiny });
        EXPECT_NEAR(middle.bpm, 120.0, 1e-9);
        EXPECT_EQ(middle.alignments, 2);
    }
    const Outcome shortest = tapAfter({ 50 });   // the shortest measured interval
    EXPECT_TRUE(shortest.setTempo);
    EXPECT_NEAR(shortest.bpm, 999.99, 1e-9);
}

TEST(TapTempo, MeasuresAcrossAWrapOfTheClock)
{
    const int64_t nearEnd = std::numeric_limits<int64_t>::max() - 200000;
    const Outcome o = tapAfter({ 500000 }, nearEnd);
    EXPECT_TRUE(o.setTempo);
    EXPECT_NEAR(o.bpm, 120.0, 1e-9);
}

TEST(TapTempo, ResetGoesBackToTheFirstTap)
{
    TapTempo tap;
    tap.CalcTapBPM(0, 120.0);
    tap.CalcTapBPM(500000, 120.0);
    tap.Reset();
    const TapTempo::Result r = tap.CalcTapBPM(1000000, 120.0);
    EXPECT_FALSE(r.setTempo);
    EXPECT_FALSE(r.alignBeat);
    EXPECT_EQ(tap.GetTapState(), 1);
}
