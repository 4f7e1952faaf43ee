// The overdub sequencer on its own, driven by a real beat clock at 120 BPM (1/750 beat per
// frame): recording, playback every bar, the write-ahead rule, slot indexes, and the masks
// with requests from other threads.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "core/beat/BeatManager.h"
#include "core/beat/BeatOverDub.h"

namespace
{
constexpr uint16_t kRoll = 0x01, kKick = 0x02, kSnare = 0x04, kClap = 0x08;

struct Sequencer
{
    BeatManager clock;
    BeatOverDubFunction od;
    uint16_t positions[5] = { 14, 12, 10, 7, 5 };
    int startState = 1;
    int rollIndex = 1;
    int quantize = 0;

    // One frame with an input command; returns the sequencer's output.
    uint16_t frame(uint16_t input = 0)
    {
        od.ApplyPendingRequests();
        clock.InitAllBeatFlag();
        clock.SetBaseBeatTime(1.0 / 750.0);
        uint16_t command = input;
        const uint16_t out = od.OverDubMain(command, positions, &clock, startState, rollIndex, 0, quantize);
        od.SetDSPEndPhase();
        clock.SetPreBeatTimerDSPEndPhase();
        return out;
    }
    std::vector<int> hitsOf(uint16_t bit, int frames)
    {
        std::vector<int> at;
        for (int i = 0; i < frames; ++i)
            if (frame() & bit)
                at.push_back(i);
        return at;
    }
    void run(int frames)
    {
        for (int i = 0; i < frames; ++i)
            frame();
    }
    int count(uint16_t bit) const
    {
        int n = 0;
        for (int s = 0; s < 128; ++s)
            n += (od.getSlot(s) & bit) != 0;
        return n;
    }
};
} // namespace

TEST(Overdub, NothingPlayedKeepsTheRecordingAtItsStart)
{
    Sequencer s;
    for (int i = 0; i < 4 * 3000; ++i)
        EXPECT_EQ(s.frame(), 0) << i;
    EXPECT_EQ(s.startState, 0);
}

TEST(Overdub, APressIsRepeatedEveryBarAtItsSlot)
{
    Sequencer s;
    s.frame(kSnare);   // the bar starts at the first event
    s.run(499);
    s.frame(kKick);    // 2/3 beat in: slot 21 (0.65625), just before the position
    const auto hits = s.hitsOf(kKick, 3 * 3000);
    ASSERT_EQ(hits.size(), 3u);
    EXPECT_EQ(hits[1] - hits[0], 3000);
    EXPECT_EQ(hits[2] - hits[1], 3000);
    EXPECT_EQ(s.count(kKick), 1);
    EXPECT_NE(s.od.getSlot(21) & kKick, 0);
}

TEST(Overdub, QuantizedPressAheadOfItsLineIsNotHeardThereUntilTheNextBar)
{
    Sequencer s;
    s.quantize = 1;
    s.frame(kSnare);
    s.run(674);          // 0.9 beat
    s.frame(kClap);      // 0.1 beat before the line at 1.0
    EXPECT_NE(s.od.getSlot(32) & kClap, 0);
    const auto hits = s.hitsOf(kClap, 2 * 3000);
    ASSERT_EQ(hits.size(), 1u);                    // not at 1.0 of this bar
    EXPECT_NEAR(hits[0], 3000 + 750 - 676, 2);     // at 1.0 of the next bar
}

TEST(Overdub, APressAtBarPositionThreePointNineNineLandsInSlotZero)
{
    Sequencer s;
    s.frame(kSnare);
    s.run(2991);         // 2992 frames: 3.989 beats
    s.frame(kKick);
    EXPECT_NE(s.od.getSlot(0) & kKick, 0);
    EXPECT_EQ(s.count(kKick), 1);
}

TEST(Overdub, SlotIndexesStayInTheBarForAnyPosition)
{
    struct Case { double bar; int slot; };
    const Case cases[] = { { 0.0, 0 }, { 3.99, 0 }, { 3.98, 127 }, { -0.01, 0 }, { -0.1, 125 }, { -3.99, 0 },
                           { -4.2, 122 }, { 4.5, 16 } };
    for (const auto& c : cases)
    {
        EXPECT_EQ(BeatOverDubFunction::CalcReadPoint(c.bar), c.slot) << c.bar;
    }
    for (long long k = -1000; k <= 1000; ++k)
    {
        const int s = BeatOverDubFunction::slotIndex(k);
        ASSERT_TRUE(s >= 0 && s < 128) << k;
        ASSERT_EQ((s - k) % 128, 0) << k;
    }
}

TEST(Overdub, DeleteRemovesOneSoundOrEveryPosition)
{
    Sequencer s;
    s.frame(kSnare);
    s.run(300);
    s.frame(kKick);
    s.run(300);
    s.frame(0x0300);   // the strip at position 2
    s.run(10);
    ASSERT_EQ(s.count(kKick), 1);
    ASSERT_EQ(s.count(kSnare), 1);
    ASSERT_GT(s.count(0x0F00), 0);

    s.od.DeleteSequence(kKick);
    s.frame();
    EXPECT_EQ(s.count(kKick), 0);
    EXPECT_EQ(s.count(kSnare), 1);
    EXPECT_GT(s.count(0x0F00), 0);

    s.od.DeleteSequence(0xFF00);   // the high byte: every position
    s.frame();
    EXPECT_EQ(s.count(0x0F00), 0);
    EXPECT_EQ(s.count(kSnare), 1);
}

TEST(Overdub, MuteTogglesAndPositionsMutedLeaveOnlyTheSounds)
{
    Sequencer s;
    s.od.SetMuteSequence(kRoll);
    s.frame();
    EXPECT_EQ(s.od.GetMuteSequence(), 0xFFFE);
    s.od.SetMuteSequence(kRoll);
    s.frame();
    EXPECT_EQ(s.od.GetMuteSequence(), 0xFFFF);

    s.frame(kSnare);
    s.frame(0x0400);   // the strip at position 3 with SNARE
    s.od.SetMuteSequence(0xFF00);
    for (int i = 0; i < 3000; ++i)
        EXPECT_EQ(s.frame() & 0xFF00, 0) << i;
}

TEST(Overdub, MaskRequestsFromAnotherThreadAreNeverLost)
{
    Sequencer s;
    s.frame(kSnare);
    s.run(100);
    s.frame(kKick);
    std::atomic<bool> done { false };
    // The unit toggles the kick's mute an odd number of times and deletes the snare while
    // the audio thread runs frames (and writes the sequence).
    std::thread unit([&] {
        for (int i = 0; i < 10001; ++i)
            s.od.SetMuteSequence(kKick);
        s.od.DeleteSequence(kSnare);
        done = true;
    });
    int frames = 0;
    while (! done.load() || frames < 10)
    {
        s.frame(frames % 50 == 0 ? kClap : 0);
        ++frames;
    }
    unit.join();
    s.frame();
    EXPECT_EQ(s.od.GetMuteSequence(), (uint16_t) (0xFFFF & ~kKick));
    EXPECT_EQ(s.count(kSnare), 0);
    EXPECT_EQ(s.count(kKick), 1);
    EXPECT_GT(s.count(kClap), 0);
}
