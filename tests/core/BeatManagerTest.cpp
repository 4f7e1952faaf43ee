// The beat clock on its own: advance, divisions, host follow, grid restarts, slip grid, nudge.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <thread>
#include <vector>

#include "core/beat/BeatManager.h"

namespace
{
constexpr int kDivisions = BeatManager::kNumDivisions;

// Beats per 32-sample frame at 48 kHz.
double stepFor(double bpm) { return 32.0 / (60.0 / bpm * 48000.0); }

struct FrameResult
{
    uint32_t flags = 0;       // bit i: division i wrapped
    uint32_t slipFlags = 0;   // bit i: slip-grid division i wrapped
    bool stood = false;       // the advance was swallowed by the correction
};

// One DSP frame as the processor runs it: panel requests, flags cleared, advance, reads,
// end-of-frame record.
FrameResult frame(BeatManager& b, double step)
{
    b.ApplyPendingRequests();
    b.InitAllBeatFlag();
    b.SetBaseBeatTime(step);
    FrameResult r;
    for (int i = 0; i < kDivisions; ++i)
    {
        if (b.GetDirectBeatFlag(i) != 0)
            r.flags |= 1u << i;
        if (b.GetSlipReRecOffsetDirectBeatFlag(i) != 0)
            r.slipFlags |= 1u << i;
    }
    r.stood = b.GetStopFromNudgeEvent();
    b.SetPreBeatTimerDSPEndPhase();
    b.ClearStopFromNudgeEvent();
    return r;
}

// Puts the clock at a position: AUTO switched on takes the host's position as it stands.
void placeAt(BeatManager& b, double position, double step)
{
    b.CalcSubNowPlayPos(position - step, 0);
    b.CalcSubNowPlayPos(position - step, 1);
    frame(b, step);
}

// Distance of a phase from the nearest line of its division.
double offGrid(double phase, double length)
{
    const double r = std::fmod(phase, length);
    return std::min(std::fabs(r), std::fabs(length - r));
}

// Frames until division i next wraps (0 if not within the limit).
int framesUntilFlag(BeatManager& b, int i, double step, int limit = 100000)
{
    for (int n = 1; n <= limit; ++n)
        if (frame(b, step).flags & (1u << i))
            return n;
    return 0;
}
} // namespace

TEST(BeatTable, TwentyDivisionsThatAllDivideTheCycle)
{
    const double expected[kDivisions] = { 32, 16, 8, 6, 4, 2, 1.5, 1, 0.75, 2.0 / 3.0, 0.5, 1.0 / 3.0,
                                          0.25, 1.0 / 6.0, 0.125, 1.0 / 12.0, 1.0 / 16.0, 1.0 / 24.0,
                                          1.0 / 32.0, 1.0 / 16.0 };
    for (int i = 0; i < kDivisions; ++i)
    {
        EXPECT_DOUBLE_EQ(gcXPadBeatTable[i], expected[i]) << "division " << i;
        const double perCycle = 96.0 / gcXPadBeatTable[i];
        EXPECT_NEAR(perCycle, std::round(perCycle), 1e-9) << "division " << i;
    }
}

TEST(BeatTable, CustomizePositionValuesMapToDivisions)
{
    const int expected[16] = { 10, 9, 8, 7, 6, 5, 4, 2, 18, 17, 16, 15, 14, 13, 12, 11 };
    for (int v = 0; v < 16; ++v)
        EXPECT_EQ(BeatManager::ConvertXPadToBeatIndex(v), expected[v]) << v;
    for (int v : { -1, 16, 255 })
        EXPECT_EQ(BeatManager::ConvertXPadToBeatIndex(v), 0) << v;
    // The panel's default positions: 1/8, 1/4, 1/2, 1 and 2 beats.
    const int defaults[5] = { 12, 14, 0, 3, 5 };
    const double lengths[5] = { 0.125, 0.25, 0.5, 1.0, 2.0 };
    for (int p = 0; p < 5; ++p)
        EXPECT_DOUBLE_EQ(gcXPadBeatTable[BeatManager::ConvertXPadToBeatIndex(defaults[p])], lengths[p]);
}

TEST(BeatClock, ReadersOutsideTheTableGiveZero)
{
    BeatManager b;
    placeAt(b, 5.3, stepFor(120));
    for (int i : { -1, -20, kDivisions, 1000 })
    {
        EXPECT_EQ(b.GetDirectBeatFlag(i), 0) << i;
        EXPECT_EQ(b.GetDirectBeatTime(i), 0.0) << i;
        EXPECT_EQ(b.GetDirectPreBeatTime(i), 0.0) << i;
        EXPECT_EQ(b.GetPreBeatTimerDSPEndPhase(i), 0.0) << i;
        EXPECT_EQ(b.GetSlipReRecOffsetDirectBeatFlag(i), 0) << i;
        EXPECT_EQ(b.GetSlipReRecOffsetDirectBeatTimeNow(i), 0.0) << i;
    }
}

// Over a whole 96-beat cycle every division wraps 96 / length times, at intervals of its
// length in frames (rounded either way), at 120 BPM and at other tempos.
TEST(BeatClock, EveryDivisionWrapsOnItsGridAtSeveralTempos)
{
    for (double bpm : { 120.0, 90.0, 137.5, 40.0, 999.9 })
    {
        SCOPED_TRACE(bpm);
        BeatManager b;
        const double step = stepFor(bpm);
        const double framesPerBeat = 1.0 / step;
        const int cycleFrames = (int) std::llround(96.0 * framesPerBeat);
        std::vector<int> count(kDivisions, 0), last(kDivisions, 0);
        std::vector<int> shortest(kDivisions, 1 << 30), longest(kDivisions, 0);
        // A few frames past the cycle end (less than the shortest division) catch the wrap at 96.
        for (int n = 1; n <= cycleFrames + 2; ++n)
        {
            const FrameResult r = frame(b, step);
            for (size_t i = 0; i < (size_t) kDivisions; ++i)
            {
                if (! (r.flags & (1u << i)))
                    continue;
                if (count[i] > 0)
                {
                    shortest[i] = std::min(shortest[i], n - last[i]);
                    longest[i] = std::max(longest[i], n - last[i]);
                }
                ++count[i];
                last[i] = n;
            }
        }
        for (size_t i = 0; i < (size_t) kDivisions; ++i)
        {
            const double ideal = gcXPadBeatTable[i] * framesPerBeat;
            EXPECT_EQ(count[i], (int) std::llround(96.0 / gcXPadBeatTable[i])) << "division " << i;
            if (count[i] > 1)
            {
                EXPECT_GE(shortest[i], (int) std::floor(ideal - 1e-6)) << "division " << i;
                EXPECT_LE(longest[i], (int) std::ceil(ideal + 1e-6)) << "division " << i;
            }
        }
    }
}

TEST(BeatClock, At120BpmTheBeatIs750FramesAndTheSixteenth46Or47)
{
    BeatManager b;
    const double step = stepFor(120.0);
    EXPECT_DOUBLE_EQ(step, 1.0 / 750.0);
    int lastBeat = 0, lastSixteenth = 0, sixteenths = 0;
    for (int n = 1; n <= 750 * 8; ++n)
    {
        const FrameResult r = frame(b, step);
        if (r.flags & (1u << 7))
        {
            EXPECT_EQ(n - lastBeat, 750) << "frame " << n;
            lastBeat = n;
        }
        if (r.flags & (1u << 19))
        {
            if (lastSixteenth > 0)
            {
                const int gap = n - lastSixteenth;
                EXPECT_TRUE(gap == 46 || gap == 47) << "gap " << gap << " at frame " << n;
            }
            lastSixteenth = n;
            ++sixteenths;
        }
    }
    EXPECT_EQ(sixteenths, 8 * 16);
}

TEST(BeatClock, RefusedStepsReuseTheLastAcceptedOne)
{
    const double step = stepFor(120.0);
    for (double bad : { 0.03, 0.0222, -0.001, std::nan(""), std::numeric_limits<double>::infinity() })
    {
        SCOPED_TRACE(bad);
        BeatManager b;
        placeAt(b, 3.0, step);
        frame(b, bad);
        EXPECT_NEAR(b.GetBasePlayPosition(), 3.0 + step, 1e-12);
        EXPECT_DOUBLE_EQ(b.GetLastPlayPosValue(), step);
    }
    BeatManager b;
    placeAt(b, 3.0, step);
    frame(b, 0.0221);   // still accepted
    EXPECT_NEAR(b.GetBasePlayPosition(), 3.0221, 1e-12);
}

//==============================================================================
// Following the host.

TEST(BeatFollow, HalfABeatBehindCatchesUpAtTheNextFrame)
{
    const double step = 1.0 / 512.0;   // exact in binary
    BeatManager b;
    placeAt(b, 10.75, step);
    EXPECT_EQ(b.CalcSubNowPlayPos(11.25, 1), 0.0);   // a bend, not a jump
    const FrameResult r = frame(b, step);
    EXPECT_DOUBLE_EQ(b.GetBasePlayPosition(), 11.25 + step);
    EXPECT_TRUE(r.flags & (1u << 7)) << "the beat at 11 was passed";
    EXPECT_FALSE(r.stood);
    frame(b, step);
    EXPECT_DOUBLE_EQ(b.GetBasePlayPosition(), 11.25 + 2 * step);
}

TEST(BeatFollow, HalfABeatAheadStandsStillUntilGivenBack)
{
    const double step = 1.0 / 512.0;
    BeatManager b;
    placeAt(b, 10.75, step);
    b.CalcSubNowPlayPos(10.25, 1);
    int stood = 0;
    for (int n = 0; n < 400; ++n)
    {
        const FrameResult r = frame(b, step);
        if (r.stood)
        {
            ++stood;
            EXPECT_EQ(r.flags, 0u) << "a clock that stands raises no flag";
            EXPECT_EQ(r.slipFlags, 0u);
        }
    }
    EXPECT_EQ(stood, 256);   // 0.5 beat of frames
    EXPECT_DOUBLE_EQ(b.GetBasePlayPosition(), 10.75 + (400 - 256) * step);
}

TEST(BeatFollow, MoreThanABeatOffJumpsToTheHost)
{
    const double step = stepFor(120.0);
    for (double host : { 11.5, 8.5, 40.0, 0.0 })
    {
        SCOPED_TRACE(host);
        BeatManager b;
        placeAt(b, 10.0, step);
        EXPECT_DOUBLE_EQ(b.CalcSubNowPlayPos(host, 1), host);
        EXPECT_DOUBLE_EQ(b.GetBasePlayPosition(), host);
        EXPECT_EQ(b.GetNudgeSurplus(), 0.0);
        frame(b, step);
        EXPECT_NEAR(b.GetDirectBeatTime(7), std::fmod(host + step, 1.0), 1e-9);
    }
}

TEST(BeatFollow, APendingBendIsNotComparedAgain)
{
    const double step = 1.0 / 512.0;
    BeatManager b;
    placeAt(b, 10.0, step);
    b.CalcSubNowPlayPos(10.5, 1);          // behind by 0.5: a bend is pending
    EXPECT_EQ(b.CalcSubNowPlayPos(30.0, 1), 0.0);   // not looked at while it is
    frame(b, step);
    EXPECT_DOUBLE_EQ(b.GetBasePlayPosition(), 10.5 + step);
}

TEST(BeatFollow, AutoSwitchedOnTakesTheHostPositionMinusTheNudge)
{
    const double step = 1.0 / 768.0;
    BeatManager b;
    b.CalcNudgeConvertCoef(48000.0);
    frame(b, step);
    for (int k = 0; k < 64; ++k)
        b.IncrementNudgeCount();
    const double nudge = 64 * 1.5 * step;   // 0.125 beat
    EXPECT_DOUBLE_EQ(b.CalcNudgeBendValueForCompare(), nudge);
    b.CalcSubNowPlayPos(3.0, 0);            // AUTO off: nothing happens
    EXPECT_DOUBLE_EQ(b.GetBasePlayPosition(), step);
    EXPECT_DOUBLE_EQ(b.CalcSubNowPlayPos(16.0, 1), 16.0 - nudge);
    // Once following, a host on the nudged position is where the clock should be.
    EXPECT_EQ(b.CalcSubNowPlayPos(16.0, 1), 0.0);
    EXPECT_EQ(b.GetNudgeSurplus(), 0.0);
}

TEST(BeatFollow, CorrectionOfOneAdvance)
{
    struct Case { double surplus; double step; double expectedReturn; double expectedRest; };
    const Case cases[] = {
        { -0.3, 0.01, 0.3, 0.0 },     // behind: all at once
        { 0.3, 0.01, -0.01, 0.29 },   // ahead: stand still
        { 0.004, 0.01, -0.004, 0.0 }, // ahead by less than a step: move by the rest
        { 0.0, 0.01, 0.0, 0.0 },
    };
    for (const Case& c : cases)
    {
        BeatManager b;
        placeAt(b, 5.0, 0.01);
        if (c.surplus != 0.0)
            b.CalcSubNowPlayPos(b.GetBasePlayPosition() - c.surplus, 1);
        EXPECT_NEAR(b.GetNudgeSurplus(), c.surplus, 1e-12);
        EXPECT_NEAR(b.CalcAddNudge(c.step), c.expectedReturn, 1e-12) << c.surplus;
        EXPECT_NEAR(b.GetNudgeSurplus(), c.expectedRest, 1e-12) << c.surplus;
    }
}

//==============================================================================
// A position before the song's start never gives a negative phase or index.

TEST(BeatNegative, PositionsBeforeZeroGivePhasesInsideEveryDivision)
{
    const double step = stepFor(120.0);
    for (double pos : { -0.0001, -2.0, -3.3, -96.5, -1000.125 })
    {
        SCOPED_TRACE(pos);
        BeatManager b;
        placeAt(b, pos, step);
        b.SetNormalRollOffset(0);
        for (int n = 0; n < 3; ++n)
        {
            frame(b, step);
            const double bt = b.GetNoOffsetBaseBeatTimer();
            EXPECT_GE(bt, 0.0);
            EXPECT_LT(bt, 96.0);
            for (int i = 0; i < kDivisions; ++i)
            {
                const double len = gcXPadBeatTable[i];
                for (double phase : { b.GetDirectBeatTime(i), b.GetPreBeatTimerDSPEndPhase(i),
                                      b.GetSlipReRecOffsetDirectBeatTimeNow(i),
                                      b.GetSlipReRecOffsetDirectBeatTimePre(i) })
                {
                    EXPECT_GE(phase, 0.0) << "division " << i;
                    EXPECT_LT(phase, len) << "division " << i;
                    // An overdub slot index taken from the bar phase stays in range.
                    if (i == 4)
                    {
                        const int slot = (int) (32.0 * phase + 0.5) % 128;
                        EXPECT_GE(slot, 0);
                        EXPECT_LT(slot, 128);
                    }
                }
            }
        }
    }
}

TEST(BeatNegative, ACountInKeepsTheBarOnTheSongsBarLines)
{
    const double step = 1.0 / 512.0;
    BeatManager b;
    placeAt(b, -2.0, step);
    EXPECT_NEAR(b.GetDirectBeatTime(4), 2.0 + 0.0, 1e-9);   // two beats into the bar before bar 1
    // The bar flag rises when the clock reaches 0, two beats later.
    EXPECT_EQ(framesUntilFlag(b, 4, step), 1024);
    EXPECT_NEAR(b.GetBasePlayPosition(), 0.0, 1e-9);
}

TEST(BeatNegative, NudgeAtTheSongsStartStaysInRange)
{
    const double step = stepFor(120.0);
    BeatManager b;
    b.CalcNudgeConvertCoef(48000.0);
    frame(b, step);
    for (int k = 0; k < 100; ++k)
        b.IncrementNudgeCount();
    b.InitBaseBeatPlayPosition();
    EXPECT_LT(b.GetBasePlayPosition(), 0.0);
    frame(b, step);
    EXPECT_GE(b.GetNoOffsetBaseBeatTimer(), 0.0);
    for (int i = 0; i < kDivisions; ++i)
    {
        EXPECT_GE(b.GetDirectBeatTime(i), 0.0);
        EXPECT_LT(b.GetDirectBeatTime(i), gcXPadBeatTable[i]);
    }
}

//==============================================================================
// Grid restarts.

TEST(BeatGrid, ARestartRaisesTheFlagsOfDivisionsThatWereFurtherOn)
{
    const double step = stepFor(120.0);
    BeatManager b;
    placeAt(b, 10.3, step);
    int roll = 1;
    b.CalcOffsetNoQuantizeForTap(roll, 0, 0);
    b.ApplyPendingRequests();
    for (int i = 0; i < kDivisions - 1; ++i)
        EXPECT_LT(offGrid(b.GetDirectBeatTime(i), gcXPadBeatTable[i]), 1e-9) << "division " << i;
    const FrameResult r = frame(b, step);
    for (int i : { 0, 1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12 })
        EXPECT_TRUE(r.flags & (1u << i)) << "division " << i;
    EXPECT_FALSE(r.flags & (1u << 19)) << "the 1/16 of the clock's own position ignores the grid";
    // From then on the beat lies one beat after the restart.
    EXPECT_EQ(framesUntilFlag(b, 7, step), 749);
}

// A restart on a line raises the flags at once (the next frame); one that waits for the
// next line raises nothing until that line.
TEST(BeatGrid, QuantizedRestartJustAfterALineStartsThereOtherwiseAtTheNext)
{
    const double step = stepFor(120.0);
    struct Case { int quantize; double after; int vector; double value; int blocked; bool atOnce; int framesToBeat; };
    const Case cases[] = {
        { 1, 0.021, 1, 0.021, 1, true, 735 },   // began at the line just passed: 0.979 beat to the next
        { 1, 0.030, 1, 0.030, 1, true, 728 },
        { 1, 0.040, -1, 0.0, 0, false, 158 },   // waits for the next quarter line, 0.21 beat away
        { 1, 0.100, -1, 0.0, 0, false, 113 },
        { 0, 0.100, 0, 0.0, 0, true, 750 },     // without quantize: exactly at the touch
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.after);
        BeatManager b;
        placeAt(b, 20.5 + c.after, step);
        const double r = std::fmod(b.GetNoOffsetBaseBeatTimer(), 0.25);
        b.CalcOffsetTimeBarScale(c.quantize, 0.25, r);
        EXPECT_EQ(b.GetQuantizeVector(), c.vector);
        EXPECT_NEAR(b.GetQuantizeValue(), c.value, 1e-9);
        EXPECT_EQ(b.GetQuantizeReWriteBlockFlag(), c.blocked);
        const FrameResult first = frame(b, step);
        EXPECT_EQ((first.flags & (1u << 7)) != 0, c.atOnce);
        EXPECT_EQ(1 + framesUntilFlag(b, 7, step), c.framesToBeat);
    }
}

TEST(BeatGrid, ForcedRestartWaitsForTheNextLine)
{
    const double step = stepFor(120.0);
    BeatManager b;
    placeAt(b, 7.27, step);   // 0.02 after a line: still waits
    b.CalcOffsetForceAfterQuantize(1, 0.25, std::fmod(b.GetNoOffsetBaseBeatTimer(), 0.25));
    EXPECT_EQ(b.GetQuantizeVector(), -1);
    EXPECT_EQ(framesUntilFlag(b, 7, step), 173);   // 0.23 beat
}

TEST(BeatGrid, OverdubStartGoesToTheNearestLine)
{
    const double step = stepFor(120.0);
    struct Case { int quantize; double after; int vector; double value; double phaseOfQuarter; };
    const Case cases[] = {
        { 1, 0.10, 1, 0.10, 0.10 },              // quarter grid, nearer the line passed
        { 1, 0.20, 0, 0.0, 0.20 },               // nearer the next line
        { 0, 0.01, 1, 0.01, 0.01 },              // 1/32 grid: 0.01 after a line
        { 0, 0.02, 0, 0.0, 0.02 - 1.0 / 32.0 + 0.25 },   // 0.02: nearer the next 1/32 line
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.after);
        BeatManager b;
        placeAt(b, 40.0 + c.after, step);
        b.CalcOffsetOverDub(c.quantize, 0.25, std::fmod(b.GetNoOffsetBaseBeatTimer(), 0.25));
        EXPECT_EQ(b.GetQuantizeVector(), c.vector);
        EXPECT_NEAR(b.GetQuantizeValue(), c.value, 1e-9);
        EXPECT_NEAR(b.GetDirectBeatTime(12), c.phaseOfQuarter, 1e-9);
    }
}

// The X-PAD's restart decision of each frame.
TEST(BeatGrid, TouchAndPositionChangeDecideTheRestart)
{
    const double step = stepFor(120.0);
    struct Case
    {
        const char* what;
        int touch, moved, quantize, rollType, rollIndex, rollLit, hold;
        int blockedBefore;
        bool restarts;
        int rollIndexAfter;
    };
    const Case cases[] = {
        { "touch without ROLL restarts", 1, 0, 0, 0, 1, 0, 0, 0, true, 1 },
        { "a move without ROLL restarts", 0, 1, 0, 0, 1, 0, 0, 0, true, 1 },
        { "touch blocked just after a quantized restart", 1, 0, 1, 0, 1, 0, 0, 1, false, 1 },
        { "touch with a blocked flag and no quantize", 1, 0, 0, 0, 1, 0, 0, 1, true, 1 },
        { "slip roll idle: touch restarts", 1, 0, 0, 1, 1, 1, 0, 0, true, 1 },
        { "slip roll held: touch restarts and asks for a slip", 1, 0, 0, 1, 3, 1, 1, 0, true, 4 },
        { "slip roll rolling: a move asks for a slip", 0, 1, 0, 1, 3, 1, 0, 0, true, 4 },
        { "slip roll idle: a move does nothing", 0, 1, 0, 1, 1, 1, 0, 0, false, 1 },
        { "roll rolling: touch does nothing", 1, 0, 0, 0, 3, 1, 0, 0, false, 3 },
        { "roll idle: touch restarts", 1, 0, 0, 0, 1, 1, 0, 0, true, 1 },
        { "roll: a move does nothing", 0, 1, 0, 0, 1, 1, 0, 0, false, 1 },
        { "nothing happened", 0, 0, 0, 0, 1, 0, 0, 0, false, 1 },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        BeatManager b;
        placeAt(b, 12.01, step);   // 0.01 after a quarter line
        b.SetQuantizeReWriteBlockFlag(c.blockedBefore);
        const double before = b.GetDirectBeatTime(7);
        int roll = c.rollIndex;
        b.SetOffsetTimeBarScale(c.touch, c.moved, c.quantize, c.rollType, roll, c.rollLit, c.hold);
        const bool restarted = offGrid(b.GetDirectBeatTime(7), 1.0) < 1e-9;
        EXPECT_EQ(restarted, c.restarts) << "phase " << before << " -> " << b.GetDirectBeatTime(7);
        EXPECT_EQ(roll, c.rollIndexAfter);
    }
}

//==============================================================================
// The slip grid.

TEST(BeatSlip, NormalRollGridStartsNearTheTouchOnTheMainGridsThirtySeconds)
{
    const double step = stepFor(120.0);
    // quantize, beats after a quarter line, vector, where the slip grid's quarter phase
    // should stand (before the move onto the main grid's 1/32 lines)
    struct Case { int quantize; double after; int vector; double phase; };
    const Case cases[] = {
        { 1, 0.02, 1, 0.02 },    // started at the line just passed
        { 1, 0.10, -1, 0.10 },   // waits for the next line, 0.15 beat away
        { 0, 0.10, 0, 0.0 },     // starts now
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.after);
        BeatManager b;
        // Move the main grid off the beat so that the slip grid has to follow it.
        placeAt(b, 30.0 + 7 * step, step);
        int roll = 1;
        b.CalcOffsetNoQuantizeForTap(roll, 0, 0);
        b.ApplyPendingRequests();
        placeAt(b, 31.0 + c.after, step);
        b.SetNormalRollOffset(c.quantize);
        EXPECT_EQ(b.GetQuantizeVector(), c.vector);

        const double thirtySecond = 1.0 / 32.0;
        EXPECT_LT(offGrid(b.GetSlipReRecOffsetDirectBeatTimeNow(18) - b.GetDirectBeatTime(18), thirtySecond),
                  1e-9);
        const double quarter = b.GetSlipReRecOffsetDirectBeatTimeNow(12);
        EXPECT_LT(offGrid(quarter - c.phase, 0.25), thirtySecond) << quarter;
        // The slip quarter flag rises when that phase wraps.
        const int expected = (int) std::ceil((0.25 - quarter) / step - 1e-9);
        int n = 1;
        for (; n < 400; ++n)
            if (frame(b, step).slipFlags & (1u << 12))
                break;
        EXPECT_EQ(n, expected);
    }
}

TEST(BeatSlip, OverdubRollGridGoesToTheNearestLine)
{
    const double step = stepFor(120.0);
    struct Case { int quantize; double after; int vector; double value; };
    const Case cases[] = {
        { 1, 0.12, 1, 0.12 },
        { 1, 0.13, 0, 0.0 },
        { 0, 0.25 + 0.015, 1, 0.015 },
        { 0, 0.25 + 0.016, 0, 0.0 },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.after);
        BeatManager b;
        placeAt(b, 50.0 + c.after, step);
        b.SetOverDubRollOffset(c.quantize);
        EXPECT_EQ(b.GetQuantizeVector(), c.vector);
        EXPECT_NEAR(b.GetQuantizeValue(), c.value, 1e-9);
    }
}

//==============================================================================
// Nudge.

TEST(BeatNudge, PercentageIsTheOffsetInHundredthsOfABeat)
{
    const double step = stepFor(120.0);
    struct Case { int count; int percent; };
    const Case cases[] = { { 0, 0 }, { 12, 2 }, { -12, -2 }, { 101, 20 }, { 499, 99 }, { -499, -99 } };
    for (const Case& c : cases)
    {
        BeatManager b;
        b.CalcNudgeConvertCoef(44100.0);
        frame(b, step);
        for (int k = 0; k < std::abs(c.count); ++k)
            c.count > 0 ? b.IncrementNudgeCount() : b.DecrementNudgeCount();
        EXPECT_EQ(b.GetNudgeCount(), c.count);
        EXPECT_EQ(b.GetNudgePercentage(), c.percent) << c.count;
    }
    BeatManager unprepared;   // no coefficient before the first prepare: no offset
    frame(unprepared, step);
    unprepared.IncrementNudgeCount();
    EXPECT_EQ(unprepared.GetNudgeConvertCoef(), 0.0);
    EXPECT_EQ(unprepared.CalcNudgeBendValueForCompare(), 0.0);
}

TEST(BeatNudge, ExactlyOneBeatShowsZero)
{
    const double step = 1.0 / 768.0;   // one count is 1/512 beat
    BeatManager b;
    b.CalcNudgeConvertCoef(48000.0);
    frame(b, step);
    for (int k = 0; k < 512; ++k)
        b.IncrementNudgeCount();
    EXPECT_DOUBLE_EQ(b.CalcNudgeBendValueForCompare(), 1.0);
    EXPECT_DOUBLE_EQ(b.CalcNudgeBendValueForInit(), -1.0);
    EXPECT_EQ(b.GetNudgePercentage(), 0);
}

TEST(BeatNudge, BendsHoldTheClockBackByTheNudgedTime)
{
    const double bpm = 120.0;
    const double step = stepFor(bpm);
    BeatManager b;
    b.CalcNudgeConvertCoef(48000.0);
    placeAt(b, 4.0, step);
    // Ten ticks of NUDGE +: one millisecond of beats each.
    for (int k = 0; k < 10; ++k)
    {
        b.IncrementNudgeCount();
        b.SetNudgeBendValue(1.0 / (60000.0 / bpm));
    }
    int stood = 0;
    for (int n = 0; n < 100; ++n)
        stood += frame(b, step).stood ? 1 : 0;
    EXPECT_NEAR(stood, 15, 1);   // 10 ms = 15 frames
    EXPECT_NEAR(b.GetBasePlayPosition(), 4.0 + 100 * step - 0.02, 1e-9);
    EXPECT_EQ(b.GetNudgePercentage(), 2);
}

// The nudge folds into the position when it reaches a beat (through the bend) or when a
// tap resets it (InitNudge); the move raises no flag although it crosses lines.
TEST(BeatNudge, TheNudgeFoldsIntoThePositionWithoutFlags)
{
    const double step = 1.0 / 768.0;   // one count is 1/512 beat
    struct Case { const char* what; double start; int counts; bool throughBend; double end; };
    const Case cases[] = {
        { "a full beat of nudge over the beat at 11", 10.5, 512, true, 11.5 },
        { "half a beat reset by a tap, over the bar at 4", 3.9, 256, false, 4.4 },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        BeatManager b;
        b.CalcNudgeConvertCoef(48000.0);
        placeAt(b, c.start, step);
        for (int k = 0; k < c.counts; ++k)
            b.IncrementNudgeCount();
        if (c.throughBend)
            b.SetNudgeBendValue(1.0 / 512.0);
        else
            b.InitNudge();
        const FrameResult r = frame(b, step);
        EXPECT_EQ(b.GetNudgeCount(), 0);
        EXPECT_EQ(b.GetNudgeSurplus(), 0.0);
        EXPECT_NEAR(b.GetBasePlayPosition(), c.end + step, 1e-12);
        EXPECT_EQ(r.flags, 0u);
    }
}

// The panel nudges from its own thread while the audio thread runs frames: every tick
// arrives, none is lost or applied twice.
TEST(BeatNudge, NudgesFromAnotherThreadAllArrive)
{
    const double bpm = 120.0;
    const double step = stepFor(bpm);
    BeatManager b;
    b.CalcNudgeConvertCoef(48000.0);
    frame(b, step);
    constexpr int kTicks = 300;
    std::atomic<bool> done { false };
    std::thread panel([&] {
        for (int k = 0; k < kTicks; ++k)
        {
            b.IncrementNudgeCount();
            b.SetNudgeBendValue(1.0 / (60000.0 / bpm));
            (void) b.GetNudgePercentage();
            if (k % 16 == 0)
                std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
        done = true;
    });
    int frames = 1;
    while (! done.load())
    {
        frame(b, step);
        ++frames;
    }
    panel.join();
    for (int n = 0; n < 1000; ++n, ++frames)   // let the last bends run out
        frame(b, step);
    EXPECT_EQ(b.GetNudgeCount(), kTicks);
    EXPECT_NEAR(b.GetBasePlayPosition(), frames * step - kTicks / 500.0, 1e-9);
}

//==============================================================================
// Tap alignment.

TEST(BeatTap, TapRestartIsTakenByTheNextFrame)
{
    const double step = stepFor(120.0);
    struct Case { int rollLit; int rollType; int rollIndex; int after; };
    const Case cases[] = {
        { 1, 1, 3, 4 },   // slip roll running: restart requested
        { 1, 1, 1, 1 },   // idle roll stays idle
        { 1, 0, 3, 3 },   // plain roll keeps rolling
        { 0, 1, 3, 3 },   // ROLL not lit
        { 2, 1, 3, 3 },   // ROLL only dimmed
    };
    for (const Case& c : cases)
    {
        BeatManager b;
        placeAt(b, 6.4, step);
        int roll = c.rollIndex;
        b.CalcOffsetNoQuantizeForTap(roll, c.rollLit, c.rollType);
        EXPECT_EQ(roll, c.rollIndex) << "nothing changes before the frame";
        EXPECT_NEAR(b.GetDirectBeatTime(7), 0.4, 1e-9);
        const FrameResult r = frame(b, step);
        EXPECT_EQ(roll, c.after);
        EXPECT_TRUE(r.flags & (1u << 7)) << "the tap is a beat";
        EXPECT_NEAR(b.GetDirectBeatTime(7), step, 1e-9);
    }
}
