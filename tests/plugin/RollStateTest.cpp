// The ROLL command codes of the X-PAD strip: start, repeats on the position's division,
// new lengths on a position change, stops, the guard that thins them, and the pitch-off
// flag of a divide roll.
#include <gtest/gtest.h>

#include "tests/plugin/XpadProbe.h"

using namespace xpadtest;

namespace
{
// ROLL lit, strip touched at a DEFAULT position, host processing in real time with a wall
// clock that runs at the audio's pace (0.667 ms per frame).
struct RollFixture : XpadFixture
{
    RollFixture() { press(RollButton); }
    Frame step(int64_t micros = 667)
    {
        clock->now += micros;
        return frame();
    }
    std::vector<Frame> steps(int n, int64_t micros = 667)
    {
        std::vector<Frame> out;
        for (int i = 0; i < n; ++i)
            out.push_back(step(micros));
        return out;
    }
    // The finger moved between positions 1 and 2 every `every` frames, for n frames: each
    // move asks for a new length.
    std::vector<Frame> moving(int n, int every, int64_t micros = 667)
    {
        std::vector<Frame> out;
        for (int i = 0; i < n; ++i)
        {
            if (i % every == 0)
                set(XpadDspPosition, 1 + (i / every) % 2);
            out.push_back(step(micros));
        }
        return out;
    }
};
} // namespace

TEST(RollCommand, TouchStartsRepeatsOnTheDivisionAndReleaseStops)
{
    RollFixture f;
    f.touch(2);   // 1/2 beat
    const Frame first = f.step();
    EXPECT_EQ(first.roll, 0x01);
    EXPECT_EQ(first.rollIndex, 3);

    const auto run = f.steps(1500);   // two beats
    const auto repeats = framesWhere(run, [](const Frame& x) { return x.roll == cmdw::kRollBack; });
    ASSERT_EQ(repeats.size(), 4u);
    for (int g : gaps(repeats))
        EXPECT_EQ(g, 375);   // half a beat at 120 BPM
    EXPECT_EQ(repeats.front(), 373);   // half a beat after the touch frame's own advance
    EXPECT_TRUE(framesWhere(run, [](const Frame& x) { return x.roll != 0 && x.roll != cmdw::kRollBack; }).empty());

    f.release();
    const Frame stop = f.step();
    EXPECT_EQ(stop.roll, cmdw::kStop);
    EXPECT_EQ(stop.rollIndex, 1);
    EXPECT_TRUE(framesWhere(f.steps(800), [](const Frame& x) { return x.roll != 0; }).empty());
}

TEST(RollCommand, HoldKeepsTheRollAfterTheFingerLeavesAndItsReleaseStopsIt)
{
    RollFixture f;
    f.set(HoldButton, 1);
    f.touch(3);   // 1 beat
    EXPECT_EQ(f.step().roll, 0x01);
    f.release();   // Hold keeps the position and the roll
    EXPECT_EQ(f.manager().getParameterRaw(XpadDspPosition), 3);
    const auto run = f.steps(1600);
    EXPECT_EQ(framesWhere(run, [](const Frame& x) { return x.roll == cmdw::kRollBack; }).size(), 2u);
    EXPECT_TRUE(framesWhere(run, [](const Frame& x) { return x.roll == cmdw::kStop; }).empty());

    f.set(HoldButton, 0);
    EXPECT_EQ(f.step().roll, cmdw::kStop);
    EXPECT_EQ(f.manager().getParameterRaw(XpadDspPosition), -1);   // the held position lapses too
}

TEST(RollCommand, PositionChangeWhileRollingSendsTheNewSlipPhaseInMilliseconds)
{
    RollFixture f;
    f.touch(2);
    f.step();
    f.steps(100);                      // 100 frames: 2/15 beat on the slip grid
    f.set(XpadDspPosition, 3);         // to 1 beat
    const Frame moved = f.step();
    EXPECT_EQ(moved.roll, cmdw::kRollLength);
    // 101 frames after the grid restarted: 101/750 beat = 67.3 ms at 120 BPM.
    EXPECT_EQ(moved.rollLength, 67);
}

TEST(RollCommand, GuardDropsASecondCodeWithinTenMillisecondsButNeverStartOrStop)
{
    RollFixture f;
    f.touch(0);   // 1/8 beat: a repeat every 93.75 frames
    EXPECT_EQ(f.step().roll, 0x01);
    // At the audio's pace (62.5 ms apart) every repeat passes.
    const auto live = f.steps(400);
    EXPECT_EQ(framesWhere(live, [](const Frame& x) { return x.roll == cmdw::kRollBack; }).size(), 4u);

    // New lengths asked every 4 frames (2.7 ms): the first passes; every later one comes
    // within 10 ms of the last, passed or dropped, and is dropped.
    const auto moving = f.moving(60, 4);
    EXPECT_EQ(framesWhere(moving, [](const Frame& x) { return x.roll == cmdw::kRollLength; }), std::vector<int> { 0 });
    // After 10.7 ms of rest the next one passes.
    f.steps(16);
    f.set(XpadDspPosition, 2);
    EXPECT_EQ(f.step().roll, cmdw::kRollLength);

    // A guarded code 1 ms before: the stop passes anyway, and so does the next start.
    f.set(XpadDspPosition, 1);
    f.step();
    f.release();
    EXPECT_EQ(f.step(1).roll, cmdw::kStop);
    f.touch(0);
    EXPECT_EQ(f.step(1).roll, 0x01);
}

TEST(RollCommand, AHostThatRunsAheadOfTheWallClockHasItsCodesSpacedByAudioTime)
{
    // The host says it plays live, but its frames come 20 times faster than the audio (a
    // host that works ahead of playback, or renders a file without saying so): every
    // repeat reaches the engine, and codes asked on every frame pass at most once in 16
    // frames, as in an offline render.
    RollFixture f;
    f.touch(0);   // 1/8 beat: a repeat every 93.75 frames, 3.1 ms apart on this clock
    EXPECT_EQ(f.step(33).roll, 0x01);
    const auto run = f.steps(400, 33);
    EXPECT_EQ(framesWhere(run, [](const Frame& x) { return x.roll == cmdw::kRollBack; }).size(), 4u);

    const auto passed = framesWhere(f.moving(96, 1, 33), [](const Frame& x) { return x.roll == cmdw::kRollLength; });
    ASSERT_GE(passed.size(), 5u);
    for (int g : gaps(passed))
        EXPECT_GE(g, 16);
}

TEST(RollCommand, OfflineRenderLetsAGuardedCodeThroughAtMostOnceInSixteenFrames)
{
    RollFixture f;
    f.processor->setNonRealtime(true);
    f.touch(1);
    EXPECT_EQ(f.step(0).roll, 0x01);
    // A position change on every frame asks for a new length every frame.
    const auto passed = framesWhere(f.moving(96, 1, 0), [](const Frame& x) { return x.roll == cmdw::kRollLength; });
    ASSERT_GE(passed.size(), 5u);
    for (int g : gaps(passed))
        EXPECT_GE(g, 16);
}

TEST(RollCommand, QuantizedTouchStartsOnTheQuarterLineOrAtOnceJustAfterIt)
{
    struct Case { const char* name; double touchAt; int expectedWait; };
    const Case cases[] = {
        { "0.1 beat after a line: waits for the next", 0.35, 112 },
        { "0.02 beat after a line: now", 0.27, 0 },
    };
    for (const auto& c : cases)
    {
        RollFixture f;
        f.set(QuantizeButton, 1);
        f.runToBeat(c.touchAt);
        f.touch(2);
        const auto run = f.steps(200);
        const auto starts = framesWhere(run, [](const Frame& x) { return x.roll == 0x01; });
        ASSERT_EQ(starts.size(), 1u) << c.name;
        EXPECT_NEAR(starts[0], c.expectedWait, 1) << c.name;
    }
}

TEST(RollCommand, RollButtonOffOrOverDubSwitchStopsARunningRoll)
{
    struct Case { const char* name; void (*act)(RollFixture&); };
    const Case cases[] = {
        { "another sound lit", [](RollFixture& f) { f.press(KickButton); } },
        { "OverDub switched on", [](RollFixture& f) { f.set(OverDubButton, 1); } },
    };
    for (const auto& c : cases)
    {
        RollFixture f;
        f.touch(2);
        EXPECT_EQ(f.step().roll, 0x01) << c.name;
        f.steps(10);
        c.act(f);
        const Frame x = f.step();
        EXPECT_EQ(x.roll, cmdw::kStop) << c.name;
        EXPECT_EQ(x.rollIndex, 1) << c.name;
    }
}

TEST(RollCommand, DivideRollInUserModeSetsThePitchOffFlagForFourBeats)
{
    RollFixture f;
    f.manager().setCustomizeData(173, 2);   // divide roll
    f.set(UserSwitch, 1);
    f.set(DefaultSwitch, 0);
    f.step();
    f.touch(3);
    EXPECT_EQ(f.step().roll, 0x01);
    EXPECT_EQ(f.processor->pitchOff(), 1);
    f.steps(2990);
    EXPECT_EQ(f.processor->pitchOff(), 1);
    f.steps(20);
    EXPECT_EQ(f.processor->pitchOff(), 0);
    EXPECT_EQ(f.processor->pitchOff(), 0);   // and it stays off
}
