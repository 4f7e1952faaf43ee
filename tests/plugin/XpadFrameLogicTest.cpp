// The X-PAD section command of each frame: pad triggers on the strip's divisions, the
// quantized start, Hold, the overdub Delete and Mute buttons, the mute release after
// OverDub goes off, and edges raised by other threads.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "tests/ThreadMeeting.h"
#include "tests/plugin/XpadProbe.h"

using namespace xpadtest;

namespace
{
bool kickBit(const Frame& x) { return (x.xpad & 0x02) != 0; }
} // namespace

TEST(XpadFrame, DefaultPositionsGiveAnEighthToTwoBeats)
{
    XpadFixture f;
    f.frame();
    const double expected[5] = { 0.125, 0.25, 0.5, 1.0, 2.0 };
    for (int pos = 0; pos < 5; ++pos)
        EXPECT_DOUBLE_EQ(gcXPadBeatTable[f.processor->division(pos)], expected[pos]) << pos;
}

TEST(XpadFrame, KickOnTheStripSoundsAtTheTouchAndOnEveryLineOfItsDivision)
{
    struct Case { int position; int framesPerLine; };
    const Case cases[] = { { 0, 94 }, { 3, 750 }, { 4, 1500 } };   // 1/8 (93.75), 1, 2 beats
    for (const auto& c : cases)
    {
        XpadFixture f;
        f.press(KickButton);
        f.frames(37);   // anywhere in the beat
        f.touch(c.position);
        const auto run = f.frames(3200);
        const auto hits = framesWhere(run, kickBit);
        ASSERT_GE(hits.size(), 2u) << c.position;
        EXPECT_EQ(hits[0], 0) << c.position;   // the touch frame itself
        for (int g : gaps(hits))
            EXPECT_NEAR(g, c.framesPerLine, 1) << c.position;
    }
}

TEST(XpadFrame, QuantizedTouchSoundsOnTheNextQuarterLineOrAtOnceJustAfterOne)
{
    struct Case { const char* name; double touchAt; int expectedFrame; };
    const Case cases[] = {
        { "0.1 beat after a line", 0.35, 112 },
        { "0.02 beat after a line", 0.27, 0 },
    };
    for (const auto& c : cases)
    {
        XpadFixture f;
        f.set(QuantizeButton, 1);
        f.press(SnareButton);
        f.runToBeat(c.touchAt);
        f.touch(3);
        const auto hits = framesWhere(f.frames(300), [](const Frame& x) { return (x.xpad & 0x04) != 0; });
        ASSERT_FALSE(hits.empty()) << c.name;
        EXPECT_NEAR(hits[0], c.expectedFrame, 1) << c.name;
    }
}

TEST(XpadFrame, WithHoldAndAHeldPositionSoundButtonPressesDoNotReachThePads)
{
    XpadFixture f;
    f.set(HoldButton, 1);
    f.touch(3);
    f.release();
    f.frames(5);
    f.press(ClapButton);
    const Frame x = f.frame();
    EXPECT_EQ(x.padEdge[ClapButton - RollButton], 0);
    EXPECT_EQ(x.xpad & 0x08, 0);

    // Without Hold the same press reaches the pad word.
    XpadFixture g;
    g.press(ClapButton);
    EXPECT_EQ(g.frame().padEdge[ClapButton - RollButton], 1);
}

TEST(XpadFrame, OverdubDeleteRemovesTheSoundAndPlaysNothing)
{
    XpadFixture f;
    f.set(OverDubButton, 1);
    f.press(SnareButton);
    f.frame();
    f.frames(400);
    f.press(KickButton);
    f.frame();
    f.frames(3000);   // a full bar: both recorded
    auto& od = f.processor->getOverDub();
    int snares = 0, kicks = 0;
    for (int s = 0; s < 128; ++s)
    {
        snares += (od.getSlot(s) & 0x04) != 0;
        kicks += (od.getSlot(s) & 0x02) != 0;
    }
    ASSERT_EQ(snares, 1);
    ASSERT_EQ(kicks, 1);

    f.set(DeleteButton, 1);
    f.press(SnareButton);
    const Frame x = f.frame();
    EXPECT_EQ(x.padEdge[SnareButton - RollButton], 0);   // the press sounds nothing
    snares = kicks = 0;
    for (int s = 0; s < 128; ++s)
    {
        snares += (od.getSlot(s) & 0x04) != 0;
        kicks += (od.getSlot(s) & 0x02) != 0;
    }
    EXPECT_EQ(snares, 0);
    EXPECT_EQ(kicks, 1);
    // Nothing but the kick plays in the next bar.
    const auto run = f.frames(3000);
    EXPECT_TRUE(framesWhere(run, [](const Frame& y) { return (y.xpad & 0x04) != 0; }).empty());
    EXPECT_EQ(framesWhere(run, kickBit).size(), 1u);
}

TEST(XpadFrame, DeletingTheRecordedRollStopsTheRoll)
{
    XpadFixture f;
    f.set(OverDubButton, 1);
    f.set(DeleteButton, 1);
    f.press(RollButton);
    EXPECT_EQ(f.frame().roll, cmdw::kStop);
}

TEST(XpadFrame, OverdubRepeatsAKickEveryBarAtItsQuantizedSlot)
{
    XpadFixture f;
    f.set(QuantizeButton, 1);
    f.set(OverDubButton, 1);
    f.press(SnareButton);   // the bar starts here
    f.frame();
    // 1.15 beats later, KICK: 0.1 beat before the line at 1.25.
    f.frames(862);
    f.press(KickButton);
    const Frame live = f.frame();
    EXPECT_NE(live.padEdge[KickButton - RollButton], 0);   // heard live
    const auto run = f.frames(3 * 3000);
    const auto hits = framesWhere(run, kickBit);
    // Not again at 1.25 in this bar (it has just sounded), then once in each later bar.
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[1] - hits[0], 3000);
    const double bar = (double) (hits[0] + 864) / 750.0 - 4.0;   // the bar began at frame 0
    EXPECT_NEAR(bar, 1.25, 0.003);
}

TEST(XpadFrame, MuteMaskIsClearedOnTheSixthFrameAfterOverDubGoesOff)
{
    XpadFixture f;
    f.set(OverDubButton, 1);
    f.press(KickButton);
    f.frames(10);
    f.set(MuteButton, 1);
    f.press(KickButton);
    f.frame();
    EXPECT_EQ(f.processor->muteMask() & 0x02, 0);
    f.set(OverDubButton, 0);
    for (int i = 1; i <= 5; ++i)
    {
        f.frame();
        EXPECT_EQ(f.processor->muteMask() & 0x02, 0) << i;
    }
    f.frame();
    EXPECT_EQ(f.processor->muteMask(), 0xFFFF);
}

TEST(XpadFrame, AnEdgeRaisedOnAnotherThreadIsSeenInExactlyOneFrame)
{
    // Round by round both threads meet, then the panel thread presses while this thread
    // runs a frame, one side held back a little, by a different amount each round, so the
    // press lands before, inside and after the frame's reading of the edges. The frame
    // after the press must have taken it if the racing frame did not, and no frame may
    // take it twice. The button is let go only after that count (a release raises the
    // edge flag again, which would hide an edge the racing frame lost).
    XpadFixture f;
    f.frame();
    constexpr int rounds = 2000;
    std::atomic<int> frameReady { 0 }, panelReady { 0 }, pressed { 0 };
    std::atomic<bool> abandon { false };
    const auto delays = [](int round) { return std::pair<int, int>(((round / 50) % 4) * 20, (round % 50) * 40); };
    std::thread panel([&] {
        for (int i = 1; i <= rounds; ++i)
        {
            panelReady.store(i);
            if (! threadtest::waitUntil([&] { return frameReady.load() >= i || abandon.load(); }) || abandon.load())
                return;
            threadtest::delaySteps(delays(i).first);
            f.manager().setParameter(HihatButton, 1.0f, false);
            pressed.store(i);
        }
    });
    int seen = 0;
    for (int i = 1; i <= rounds; ++i)
    {
        frameReady.store(i);
        bool came = threadtest::waitUntil([&] { return panelReady.load() >= i; });
        threadtest::delaySteps(delays(i).second);
        seen += f.frame().padEdge[HihatButton - RollButton];
        came = came && threadtest::waitUntil([&] { return pressed.load() >= i; });
        seen += f.frame().padEdge[HihatButton - RollButton];
        if (! came || seen != i)
        {
            ADD_FAILURE() << (came ? "" : "the panel thread made no press; ") << "round " << i << ": " << seen
                          << " edges seen for " << pressed.load() << " presses";
            break;
        }
        f.manager().setParameter(HihatButton, 0.0f, false);
        f.frame();
    }
    abandon = true;
    panel.join();
    EXPECT_EQ(pressed.load(), rounds);
    EXPECT_EQ(f.frame().padEdge[HihatButton - RollButton], 0);   // nothing left over
}
