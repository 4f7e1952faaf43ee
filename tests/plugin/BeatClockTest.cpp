// The processor drives the beat clock from a scripted host play head: tempo, position and
// transport read once per block, the beat step of each frame, AUTO on and off.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "core/PluginProcessor.h"

namespace
{
class ScriptedPlayHead : public juce::AudioPlayHead
{
public:
    bool hasPosition = true;
    std::optional<double> bpm = 120.0;
    std::optional<double> ppq = 0.0;
    bool reportsPpq = true;
    bool playing = false;

    juce::Optional<PositionInfo> getPosition() const override
    {
        if (! hasPosition)
            return {};
        PositionInfo info;
        if (bpm)
            info.setBpm(*bpm);
        if (ppq && reportsPpq)
            info.setPpqPosition(*ppq);
        info.setIsPlaying(playing);
        return info;
    }
};

class ClockProbe : public Tvq7700pluginAudioProcessor
{
public:
    double step() const { return beatStep; }
};

double stepFor(double bpm) { return 32.0 / (60.0 / bpm * 48000.0); }

// Distance of two positions within a bar of four beats.
double barDistance(double a, double b)
{
    const double d = std::fabs(std::fmod(a - b, 4.0));
    return std::min(d, 4.0 - d);
}

// A host at 48 kHz that plays blocks through the processor and moves its own song
// position by what each block lasts at its tempo, optionally looping.
struct Host
{
    ClockProbe p;
    ScriptedPlayHead head;
    juce::AudioBuffer<float> buffer { 2, 4096 };
    juce::MidiBuffer midi;
    double position = 0.0;
    double loopStart = 0.0, loopEnd = 0.0;   // loop when loopEnd > loopStart

    explicit Host(bool withHead = true)
    {
        if (withHead)
            p.setPlayHead(&head);
        p.prepareToPlay(48000.0, 512);
    }
    ~Host() { p.setPlayHead(nullptr); }

    BeatManager& clock() { return p.getBeatManager(); }

    void block(int n)
    {
        head.ppq = position;
        buffer.setSize(2, n, false, false, true);
        buffer.clear();
        p.processBlock(buffer, midi);
        if (head.playing)
        {
            position += n / 48000.0 * head.bpm.value_or(120.0) / 60.0;
            if (loopEnd > loopStart && position >= loopEnd)
                position -= loopEnd - loopStart;
        }
    }

    // Runs blocks of n samples for the given number of frames' worth of audio; returns
    // how often division i wrapped (counted per 32-sample block, one frame each).
    int framesCountingFlag(int frames, int i)
    {
        int count = 0;
        for (int f = 0; f < frames; ++f)
        {
            block(32);
            count += clock().GetDirectBeatFlag(i) != 0 ? 1 : 0;
        }
        return count;
    }
};
} // namespace

// No play head, no position, no tempo, or a position without ppq while "playing": 120 BPM
// and a stopped transport; the clock keeps running on that tempo.
TEST(BeatClockHost, WithoutAUsablePlayHeadTheClockRunsAt120Stopped)
{
    struct Case { const char* what; bool head; bool position; bool bpm; bool ppq; bool playing; };
    const Case cases[] = {
        { "no play head", false, true, true, true, true },
        { "no position", true, false, true, true, true },
        { "no tempo", true, true, false, true, false },
        { "playing without a position in beats", true, true, false, false, true },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Host h(c.head);
        h.head.hasPosition = c.position;
        if (! c.bpm)
            h.head.bpm.reset();
        h.head.reportsPpq = c.ppq;
        h.head.playing = c.playing;
        h.p.SetInternalBPM(90.0);
        h.block(480);
        EXPECT_FALSE(h.p.getPlayState());
        EXPECT_DOUBLE_EQ(h.p.GetInternalBPM(), 120.0);
        EXPECT_DOUBLE_EQ(h.p.step(), 1.0 / 750.0);
        // The beat flag every 750 frames.
        EXPECT_EQ(h.framesCountingFlag(750 * 4, 7), 4);
    }
}

// Under AUTO the clock sits on the host's position at every block, whatever the tempo
// and block size (blocks that are not whole frames included).
TEST(BeatClockHost, FollowsAPlayingHostBlockByBlock)
{
    struct Case { double bpm; int blockSize; };
    const Case cases[] = { { 120.0, 480 }, { 90.0, 512 }, { 174.0, 441 }, { 60.0, 64 }, { 137.0, 1000 } };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.bpm);
        SCOPED_TRACE(c.blockSize);
        Host h;
        h.head.bpm = c.bpm;
        h.head.playing = true;
        const double hostStep = stepFor(c.bpm);
        double worst = 0.0;
        for (int b = 0; b < 400; ++b)
        {
            h.block(c.blockSize);
            // After the block the clock has run its frames; the host has moved on by the
            // block's length. They differ by less than a frame's advance.
            worst = std::max(worst, std::fabs(h.clock().GetBasePlayPosition() - h.position));
        }
        EXPECT_TRUE(h.p.getPlayState());
        EXPECT_LT(worst, 1.01 * hostStep);
        EXPECT_NEAR(h.p.step(), hostStep, 1e-9);
        EXPECT_DOUBLE_EQ(h.p.GetInternalBPM(), c.bpm);
    }
}

TEST(BeatClockHost, AHostTempoChangeReachesTheClockWithinOneBlock)
{
    Host h;
    h.head.playing = true;
    for (int b = 0; b < 50; ++b)
        h.block(480);
    EXPECT_NEAR(h.p.step(), stepFor(120.0), 1e-12);
    h.head.bpm = 150.0;
    h.block(480);   // the host's tempo is taken at once
    EXPECT_DOUBLE_EQ(h.p.GetInternalBPM(), 150.0);
    h.block(480);   // and the advance of the block played at it sets the step
    EXPECT_NEAR(h.p.step(), stepFor(150.0), 1e-12);
    EXPECT_NEAR(h.clock().GetBasePlayPosition(), h.position, 1.01 * stepFor(150.0));
}

TEST(BeatClockHost, AHostLoopingABarGivesOneBarLinePerLoop)
{
    Host h;
    h.head.playing = true;
    h.loopStart = 0.0;
    h.loopEnd = 4.0;
    const int framesPerBar = 4 * 750;
    int bars = 0, beats = 0;
    for (int f = 1; f < framesPerBar * 5; ++f)   // frames 1 .. 14999
    {
        h.block(32);
        bars += h.clock().GetDirectBeatFlag(4) != 0 ? 1 : 0;
        beats += h.clock().GetDirectBeatFlag(7) != 0 ? 1 : 0;
        EXPECT_LT(barDistance(h.clock().GetNoOffsetBaseBeatTimer(), h.position), 1e-9) << "frame " << f;
    }
    EXPECT_EQ(bars, 4);    // the loop points at frames 3000, 6000, 9000 and 12000
    EXPECT_EQ(beats, 19);  // every 750 frames, the loop points included once
}

TEST(BeatClockHost, AHostJumpMovesTheClockAtTheNextBlock)
{
    for (double target : { 30.25, 2.5, 11.0 })
    {
        SCOPED_TRACE(target);
        Host h;
        h.head.playing = true;
        h.position = 10.0;
        for (int b = 0; b < 20; ++b)
            h.block(480);
        h.position = target;
        h.block(480);
        EXPECT_NEAR(h.clock().GetBasePlayPosition(), h.position, 1e-9);
        EXPECT_NEAR(h.clock().GetDirectBeatTime(7), std::fmod(h.position, 1.0), 1e-9);
    }
}

// A count-in: the host starts two beats before the song. Nothing goes negative, and the
// bar begins as the host reaches 0.
TEST(BeatClockHost, AHostStartingBeforeZeroKeepsTheBarOnTheSong)
{
    Host h;
    h.head.playing = true;
    h.position = -2.0;
    int firstBar = 0;
    for (int f = 1; f <= 2000 && firstBar == 0; ++f)
    {
        h.block(32);
        BeatManager& c = h.clock();
        ASSERT_GE(c.GetNoOffsetBaseBeatTimer(), 0.0);
        for (int i = 0; i < BeatManager::kNumDivisions; ++i)
        {
            ASSERT_GE(c.GetDirectBeatTime(i), 0.0);
            ASSERT_LT(c.GetDirectBeatTime(i), gcXPadBeatTable[i]);
        }
        if (c.GetDirectBeatFlag(4) != 0)
            firstBar = f;
    }
    EXPECT_NEAR(firstBar, 1500, 1);   // two beats at 120 BPM
}

TEST(BeatClockHost, StopAndStartAgainElsewhere)
{
    Host h;
    h.head.playing = true;
    for (int b = 0; b < 100; ++b)   // one second: two beats
        h.block(480);
    EXPECT_NEAR(h.clock().GetBasePlayPosition(), 2.0, 0.01);

    // Stopped, the clock runs on at the host's tempo.
    h.head.playing = false;
    h.head.bpm = 100.0;
    for (int b = 0; b < 100; ++b)
        h.block(480);
    EXPECT_FALSE(h.p.getPlayState());
    EXPECT_DOUBLE_EQ(h.p.GetInternalBPM(), 100.0);
    EXPECT_NEAR(h.p.step(), stepFor(100.0), 1e-12);
    EXPECT_NEAR(h.clock().GetBasePlayPosition(), 2.0 + 100.0 / 60.0, 0.01);

    // Started at beat 16: the clock is there at once, and the refused first step
    // (16 beats in one block) does not throw it forward.
    h.head.playing = true;
    h.position = 16.0;
    h.block(480);
    EXPECT_TRUE(h.p.getPlayState());
    EXPECT_NEAR(h.clock().GetBasePlayPosition(), 16.0 + 15 * stepFor(100.0), 1e-9);
    h.block(480);
    EXPECT_NEAR(h.p.step(), stepFor(100.0), 1e-12);
    EXPECT_NEAR(h.clock().GetBasePlayPosition(), h.position, 1e-9);
}

TEST(BeatClockHost, AutoOffRunsOnTheInternalTempoAndIgnoresTheHost)
{
    Host h;
    h.p.SetAutoMode(false);
    h.p.SetInternalBPM(90.0);
    h.head.bpm = 150.0;
    h.head.playing = true;
    h.position = 40.0;
    for (int b = 0; b < 100; ++b)
        h.block(480);
    EXPECT_DOUBLE_EQ(h.p.GetInternalBPM(), 90.0);
    EXPECT_DOUBLE_EQ(h.p.step(), 1.0 / 1000.0);
    EXPECT_NEAR(h.clock().GetBasePlayPosition(), 1500 * 0.001, 1e-9);   // not at the host's 40

    // AUTO on again while the host plays: the clock takes the host's position.
    h.p.SetAutoMode(true);
    h.block(480);
    EXPECT_NEAR(h.clock().GetBasePlayPosition(), h.position, 1e-9);
    EXPECT_DOUBLE_EQ(h.p.GetInternalBPM(), 150.0);
}

// A host tempo outside 40..999.9 is clamped before it is compared with the stored tempo,
// so it is one change, not a new tempo on every frame.
TEST(BeatClockHost, HostTempoOutsideTheRangeIsClampedOnce)
{
    struct Case { double host; double stored; };
    const Case cases[] = { { 1500.0, (double) 999.9f }, { 10.0, 40.0 }, { 0.5, 40.0 } };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.host);
        Host h;
        h.head.bpm = c.host;
        for (int b = 0; b < 5; ++b)
            h.block(480);
        EXPECT_DOUBLE_EQ(h.p.GetInternalBPM(), c.stored);
        EXPECT_FALSE(h.p.SetInternalBPM(c.host)) << "the same host tempo again is no change";
        EXPECT_NEAR(h.p.step(), stepFor(c.stored), 1e-12);
    }
    Host h;
    EXPECT_TRUE(h.p.SetInternalBPM(20.0));
    EXPECT_DOUBLE_EQ(h.p.GetInternalBPM(), 40.0);
    EXPECT_TRUE(h.p.SetInternalBPM(1200.0));
    EXPECT_DOUBLE_EQ(h.p.GetInternalBPM(), 999.9000244140625);
}

TEST(BeatClockHost, NudgeCountsInMillisecondsAfterPrepare)
{
    ClockProbe fresh;
    fresh.getBeatManager().IncrementNudgeCount();
    EXPECT_EQ(fresh.getBeatManager().GetNudgeConvertCoef(), 0.0);

    Host h;
    h.block(480);
    EXPECT_EQ(h.clock().GetNudgeConvertCoef(), 1.5);
    for (int k = 0; k < 12; ++k)
        h.clock().IncrementNudgeCount();
    EXPECT_EQ(h.clock().GetNudgePercentage(), 2);   // 12 ms at 120 BPM: 0.024 beat
}
