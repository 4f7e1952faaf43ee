// The host position keeper: how it holds the host's last position and moves it on between
// the host's updates, and what it believes of a host.
#include <gtest/gtest.h>

#include "core/beat/HostPosition.h"

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <type_traits>

namespace
{
hostpos::Update jalvAt(int64_t bar, double barBeat, double bpm, double speed = 1.0)
{
    hostpos::Update u;
    u.hasSpeed = true;
    u.speed = speed;
    u.hasBpm = true;
    u.bpm = bpm;
    u.hasBar = true;
    u.bar = bar;
    u.hasBarBeat = true;
    u.barBeat = barBeat;
    u.hasBeatsPerBar = true;
    u.beatsPerBar = 4.0;
    u.hasBeatUnit = true;
    u.beatUnit = 4;
    return u;
}

TEST(HostPositionKeeper, KnowsNothingUntilTheHostSendsAPosition)
{
    hostpos::Keeper k(48000.0);
    EXPECT_FALSE(k.known());
    k.advance(4800);
    EXPECT_FALSE(k.known());
    k.take(jalvAt(0, 0.0, 120.0, 0.0), 0);
    EXPECT_TRUE(k.known());
}

TEST(HostPositionKeeper, MovesThePositionOnBetweenUpdates)
{
    // Each case: the update, where in the block it came, the frames run after it, and the
    // beat position, playing state and bar expected at the start of the next block.
    struct Case
    {
        const char* what;
        hostpos::Update update;
        uint32_t offset, frames;
        double beat;
        bool playing;
        int64_t bar;
        double barStart;
    };
    auto withBeat = [](hostpos::Update u, double beat) {
        u.hasBeat = true;
        u.beat = beat;
        return u;
    };
    auto withoutBars = [](hostpos::Update u) {
        u.hasBar = u.hasBarBeat = false;
        return u;
    };
    const Case cases[] = {
        { "bar and barBeat: 2 x 4 + 1.5 beats, one second at 90 BPM later", jalvAt(2, 1.5, 90.0), 0, 48000, 11.0, true, 2, 8.0 },
        { "into the next bar", jalvAt(2, 1.5, 90.0), 0, 96000, 12.5, true, 3, 12.0 },
        { "time:beat wins over bar and barBeat", withBeat(jalvAt(2, 1.5, 90.0), 10.0), 0, 48000, 11.5, true, 2, 8.5 },
        { "time:beat alone", withoutBars(withBeat(jalvAt(0, 0.0, 120.0), 3.0)), 0, 24000, 4.0, true, 0, 0.0 },
        { "at half speed", jalvAt(0, 0.0, 120.0, 0.5), 0, 48000, 1.0, true, 0, 0.0 },
        { "stopped: held", jalvAt(1, 3.0, 120.0, 0.0), 0, 480000, 7.0, false, 1, 4.0 },
        { "sent 100 frames into the block: the block started 100 frames before it",
          jalvAt(0, 1.0, 120.0), 100, 0, 1.0 - 100.0 * 2.0 / 48000.0, true, 0, 0.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        hostpos::Keeper k(48000.0);
        k.take(c.update, c.offset);
        k.advance(c.frames);
        const auto p = k.atBlockStart();
        EXPECT_TRUE(p.hasPpq);
        EXPECT_NEAR(p.ppq, c.beat, 1e-12);
        EXPECT_EQ(p.speed != 0.0, c.playing);
        if (c.update.hasBar)
        {
            EXPECT_TRUE(p.hasBar);
            EXPECT_EQ(p.bar, c.bar);
            EXPECT_NEAR(p.barStartPpq, c.barStart, 1e-12);
        }
        EXPECT_TRUE(p.hasBpm && p.bpm == c.update.bpm);
    }
}

TEST(HostPositionKeeper, ANewPositionReplacesTheMovedOneFieldByField)
{
    hostpos::Keeper k(48000.0);
    k.take(jalvAt(4, 0.0, 90.0), 0);
    k.advance(64000);   // two beats: beat 18
    ASSERT_DOUBLE_EQ(k.atBlockStart().ppq, 18.0);

    // The host jumps back a bar.
    k.take(jalvAt(3, 2.0, 90.0), 0);
    EXPECT_DOUBLE_EQ(k.atBlockStart().ppq, 14.0);
    k.advance(32000);
    EXPECT_DOUBLE_EQ(k.atBlockStart().ppq, 15.0);

    // A tempo change alone, in the middle of a block: the beats so far at the old tempo,
    // the rest at the new one.
    hostpos::Update tempo;
    tempo.hasBpm = true;
    tempo.bpm = 120.0;
    k.take(tempo, 16000);   // 16000 frames into the block: beat 15.5 there
    k.advance(40000);       // the block ends 24000 frames (one beat at 120) after the change
    const auto p = k.atBlockStart();
    EXPECT_DOUBLE_EQ(p.ppq, 16.5);
    EXPECT_EQ(p.bpm, 120.0);
    EXPECT_NE(p.speed, 0.0);   // the speed is kept

    // A stop holds the position where it came; a start moves on from there.
    hostpos::Update stop;
    stop.hasSpeed = true;
    k.take(stop, 0);
    k.advance(48000);
    EXPECT_DOUBLE_EQ(k.atBlockStart().ppq, 16.5);
    stop.speed = 1.0;
    k.take(stop, 0);
    k.advance(12000);
    EXPECT_DOUBLE_EQ(k.atBlockStart().ppq, 17.0);
}

TEST(HostPositionKeeper, BarAndBarBeatWithoutAMeterGiveNoBeatPosition)
{
    hostpos::Keeper k(48000.0);
    auto u = jalvAt(2, 1.0, 100.0);
    u.hasBeatsPerBar = false;
    k.take(u, 0);
    EXPECT_FALSE(k.atBlockStart().hasPpq);
    // A meter from an earlier update places it.
    k.take(jalvAt(0, 0.0, 100.0), 0);
    k.take(u, 0);
    EXPECT_TRUE(k.atBlockStart().hasPpq);
    EXPECT_EQ(k.atBlockStart().ppq, 9.0);
}

TEST(HostPositionKeeper, TheMovedPositionIsWorkedOutFromTheUpdateNotSummedBlockByBlock)
{
    // Many short blocks give the same number as one long one: no error piles up, and the
    // beat is the one a host gets from frames x tempo / (60 x rate).
    hostpos::Keeper a(44100.0), b(44100.0);
    a.take(jalvAt(1, 0.5, 97.0), 0);
    b.take(jalvAt(1, 0.5, 97.0), 0);
    for (int i = 0; i < 10000; ++i)
        a.advance(37);
    b.advance(370000);
    EXPECT_EQ(a.atBlockStart().ppq, b.atBlockStart().ppq);
    EXPECT_EQ(a.atBlockStart().ppq, 4.5 + 370000.0 * 97.0 / (60.0 * 44100.0));
}
hostpos::Update withFrame(hostpos::Update u, int64_t frame)
{
    u.hasFrame = true;
    u.frame = frame;
    return u;
}

hostpos::Update inMeter(hostpos::Update u, double beatsPerBar, int64_t beatUnit)
{
    u.beatsPerBar = beatsPerBar;
    u.beatUnit = beatUnit;
    return u;
}

hostpos::Update tempoOnly(double bpm)
{
    hostpos::Update u;
    u.hasBpm = true;
    u.bpm = bpm;
    return u;
}

TEST(HostPositionKeeper, AnUpdateInsideABlockHoldsFromItsOffsetOnAndLeavesTheBlocksStartAsItWas)
{
    // Each case: a rolling transport at one tempo, a block in which the host changes the
    // tempo (or jumps) `offset` frames in, and the block starts before, of and after it.
    struct Case
    {
        const char* what;
        double bpm;
        hostpos::Update change;
        uint32_t offset, block;
        double nextStart;   // the block after the change starts here
    };
    auto jumpTo = [](double beat) {
        hostpos::Update u;
        u.hasBeat = true;
        u.beat = beat;
        return u;
    };
    const Case cases[] = {
        { "90 to 120 BPM 16000 frames into a block at beat 15", 90.0, tempoOnly(120.0), 16000, 48000,
          15.0 + 16000.0 * 90.0 / 2.88e6 + 32000.0 * 120.0 / 2.88e6 },
        { "90 to 999 BPM late in a short block", 90.0, tempoOnly(999.0), 450, 500,
          15.0 + 450.0 * 90.0 / 2.88e6 + 50.0 * 999.0 / 2.88e6 },
        { "40 to 1000 BPM on the block's last frame", 40.0, tempoOnly(1000.0), 4095, 4096,
          15.0 + 4095.0 * 40.0 / 2.88e6 + 1.0 * 1000.0 / 2.88e6 },
        { "120 to 60 BPM", 120.0, tempoOnly(60.0), 100, 512, 15.0 + 100.0 * 120.0 / 2.88e6 + 412.0 * 60.0 / 2.88e6 },
        { "a jump to beat 40 inside the block", 90.0, jumpTo(40.0), 300, 500, 40.0 + 200.0 * 90.0 / 2.88e6 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        hostpos::Keeper k(48000.0);
        auto start = jalvAt(3, 0.0, c.bpm);
        start.hasBeat = true;
        start.beat = 12.0;
        k.take(start, 0);
        const auto toBeat15 = (uint32_t) std::lround(3.0 * 2.88e6 / c.bpm);   // three beats
        k.advance(toBeat15 - c.block);
        const double before = k.atBlockStart().ppq;
        k.advance(c.block);
        ASSERT_NEAR(k.atBlockStart().ppq, 15.0, 1e-9);
        const double blockStart = k.atBlockStart().ppq;

        k.take(c.change, c.offset);
        EXPECT_EQ(k.atBlockStart().ppq, blockStart);   // the start as it was
        EXPECT_EQ(k.atBlockStart().bpm, c.bpm);
        k.advance(c.block);
        const double next = k.atBlockStart().ppq;
        EXPECT_NEAR(next, c.nextStart, 1e-9);
        EXPECT_GT(blockStart, before);
        EXPECT_GT(next, blockStart);   // no step back from a tempo change (nor this jump)
        k.advance(c.block);
        EXPECT_GT(k.atBlockStart().ppq, next);
    }
}

TEST(HostPositionKeeper, CountsQuarterNotesWhateverTheHostsBeatUnit)
{
    // The host's bar and barBeat count beatUnit notes and its tempo counts quarter notes (as
    // hosts send the tempo their user set); a play head counts quarter notes, so that a 6/8
    // session gives the LV2 build what the VST3 build gets in the same host. One update, as
    // from a host that speaks only on changes.
    struct Case
    {
        const char* what;
        hostpos::Update update;
        double ppq, bpm, barStart;   // at the update
        double ppqOneSecondLater;
    };
    auto withBeat = [](hostpos::Update u, double beat) {
        u.hasBeat = true;
        u.beat = beat;
        return u;
    };
    hostpos::Update noUnit = jalvAt(0, 0.0, 120.0);
    noUnit.hasBeatUnit = noUnit.hasBar = noUnit.hasBarBeat = false;
    const Case cases[] = {
        { "4/4 at 120, bar 2 + 1 beat", jalvAt(2, 1.0, 120.0), 9.0, 120.0, 8.0, 11.0 },
        { "6/8 at 90, bar 2 + 3 eighths", inMeter(jalvAt(2, 3.0, 90.0), 6.0, 8), 7.5, 90.0, 6.0, 9.0 },
        { "12/8 at 120, bar 1 + 5 eighths", inMeter(jalvAt(1, 5.0, 120.0), 12.0, 8), 8.5, 120.0, 6.0, 10.5 },
        { "3/2 at 60, bar 1 + 1 half", inMeter(jalvAt(1, 1.0, 60.0), 3.0, 2), 8.0, 60.0, 6.0, 9.0 },
        // JUCE's host, the one that sends a running time:beat: its beat and barBeat count
        // quarter notes (its play head's), whatever the meter.
        { "7/8 from JUCE's host: time:beat 4.5 quarter notes, 1 into the bar",
          withBeat(inMeter(jalvAt(1, 1.0, 120.0), 7.0, 8), 4.5), 4.5, 120.0, 3.5, 6.5 },
        { "no beat unit: quarter notes", withBeat(noUnit, 3.0), 3.0, 120.0, 0.0, 5.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        hostpos::Keeper k(48000.0);
        k.take(c.update, 0);
        auto p = k.atBlockStart();
        EXPECT_DOUBLE_EQ(p.ppq, c.ppq);
        EXPECT_DOUBLE_EQ(p.bpm, c.bpm);
        if (c.update.hasBar)
        {
            EXPECT_DOUBLE_EQ(p.barStartPpq, c.barStart);
        }
        k.advance(48000);
        EXPECT_DOUBLE_EQ(k.atBlockStart().ppq, c.ppqOneSecondLater);
    }
}

namespace
{
// A host that sends its position at the start of every cycle of 1024 frames, as Ardour does:
// its tempo counted in its tempo note (`tempoNote` quarter notes; a quarter note is 1), bar
// and barBeat (a float) in the meter's notes. Ardour 7 counts barBeat's fraction in quarter
// notes whatever the meter (`ardourFraction`); jalv counts it in the meter's notes.
struct EveryCycleHost
{
    double quartersPerMinute;
    double tempoNote;
    double beatsPerBar;
    int64_t beatUnit;
    bool ardourFraction = true;

    static constexpr uint32_t kCycle = 1024;
    double quartersAt(int64_t frame) const { return (double) frame * quartersPerMinute / (60.0 * 48000.0); }
    double beatsAt(int64_t frame) const { return quartersAt(frame) * (double) beatUnit / 4.0; }
    hostpos::Update at(int64_t frame, double speed = 1.0) const
    {
        const double beats = beatsAt(frame);
        const double bar = std::floor(beats / beatsPerBar), inBar = beats - bar * beatsPerBar;
        const double whole = std::floor(inBar), part = inBar - whole;
        const double barBeat = whole + (ardourFraction ? part * 4.0 / (double) beatUnit : part);
        auto u = withFrame(jalvAt((int64_t) bar, (float) barBeat, quartersPerMinute / tempoNote, speed), frame);
        return inMeter(u, beatsPerBar, beatUnit);
    }
};
} // namespace

TEST(HostPositionKeeper, AHostThatSendsEveryCycleGivesItsTempoNoteByItsAdvance)
{
    // Ardour counts a session's tempo in its tempo note, by default the quarter. A session
    // that counts it in eighths sends what a quarter-note session sends at that number; its
    // beats come at half the rate. At the quarter the play head has the host's quarter notes
    // from the start; in another note, once the host has rolled three of its beats: the
    // position exactly, the tempo in quarter notes, through a relocation and a stop.
    const struct
    {
        const char* what;
        EveryCycleHost host;
    } cases[] = {
        { "6/8 at 90 quarter notes", { 90.0, 1.0, 6.0, 8 } },
        { "3/8 at 120 quarter notes", { 120.0, 1.0, 3.0, 8 } },
        { "12/8 at 120 quarter notes", { 120.0, 1.0, 12.0, 8 } },
        { "6/8 at 90 quarter notes, barBeat in eighths", { 90.0, 1.0, 6.0, 8, false } },
        { "6/8 at 120 eighths (60 quarter notes)", { 60.0, 0.5, 6.0, 8 } },
        { "6/8 at 120 eighths, barBeat in eighths", { 60.0, 0.5, 6.0, 8, false } },
        { "3/4 at 120 eighths (60 quarter notes)", { 60.0, 0.5, 3.0, 4 } },
        { "6/8 at 45 halves (90 quarter notes)", { 90.0, 2.0, 6.0, 8 } },
    };
    constexpr int kRelocateAt = 300, kStopAt = 400, kCycles = 420;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto& host = c.host;
        const double namedBpm = host.quartersPerMinute / host.tempoNote;
        // Back to the start of bar 1 while rolling, then stopped.
        const int64_t barOne = (int64_t) std::llround(host.beatsPerBar * 4.0 / (double) host.beatUnit * 60.0
                                                      / host.quartersPerMinute * 48000.0);
        hostpos::Keeper k(48000.0);
        k.take(host.at(0, 0.0), 0);   // stopped
        k.advance(EveryCycleHost::kCycle);
        int parted = 0;
        for (int cycle = 0; cycle < kCycles; ++cycle)
        {
            const int64_t frame = cycle < kRelocateAt ? (int64_t) cycle * EveryCycleHost::kCycle
                                                      : barOne + (int64_t) (std::min(cycle, kStopAt) - kRelocateAt) * EveryCycleHost::kCycle;
            k.take(host.at(frame, cycle < kStopAt ? 1.0 : 0.0), 0);
            const auto p = k.atBlockStart();
            const bool parts = std::fabs(p.ppq - host.quartersAt(frame)) > 1e-6 || p.bpm != host.quartersPerMinute;
            if (cycle == 0)
            {
                EXPECT_EQ(p.bpm, namedBpm);   // before any advance: the tempo the host names
            }
            const bool threeBeatsIn = cycle >= kRelocateAt || host.beatsAt(frame) >= 3.0;
            if (parts && (host.tempoNote == 1.0 || threeBeatsIn))
            {
                ++parted;
                ADD_FAILURE() << "cycle " << cycle << ": ppq " << p.ppq << " against " << host.quartersAt(frame)
                              << ", tempo " << p.bpm;
            }
            k.advance(EveryCycleHost::kCycle);
            if (parted > 3)
                break;
        }
    }
}

TEST(HostPositionKeeper, OnlyASteadyRunGivesARate)
{
    // A host at 120 eighths (60 quarter notes) in 6/8 whose every twentieth update spoils
    // the run before it has counted its beats, one that sends each position twice, and one
    // whose beats come at a rate no tempo note gives: the tempo stays the quarter notes the
    // host names. Unspoiled, the same host gives its eighths.
    const EveryCycleHost eighths { 60.0, 0.5, 6.0, 8 };
    const EveryCycleHost noNote { 42.0, 0.35, 6.0, 8 };   // 120 named
    struct Case
    {
        const char* what;
        const EveryCycleHost& host;
        std::function<void(int cycle, int64_t& frame, hostpos::Update& u)> spoil;
        bool twice;
        double inQuarters;   // the named tempo x this at the end
    };
    const auto none = [](int, int64_t&, hostpos::Update&) {};
    const Case cases[] = {
        { "unspoiled", eighths, none, false, 0.5 },
        { "relocated by 512 frames", eighths,
          [&](int cycle, int64_t& frame, hostpos::Update& u) {
              if (cycle % 20 == 19)
                  u = eighths.at(frame += 512);
          },
          false, 1.0 },
        { "a change of speed", eighths,
          [](int cycle, int64_t&, hostpos::Update& u) { u.speed = cycle % 40 < 20 ? 1.0 : 1.5; }, false, 1.0 },
        { "a change of tempo", eighths,
          [](int cycle, int64_t&, hostpos::Update& u) { u.bpm = cycle % 40 < 20 ? 120.0 : 120.25; }, false, 1.0 },
        { "a change of meter", eighths,
          [](int cycle, int64_t&, hostpos::Update& u) { u.beatsPerBar = cycle % 40 < 20 ? 6.0 : 12.0; }, false, 1.0 },
        { "each position sent twice: no frames between", eighths, none, true, 1.0 },
        { "a rate no tempo note gives", noNote, none, false, 1.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        hostpos::Keeper k(48000.0);
        int64_t frame = 0;
        hostpos::Update u;
        for (int cycle = 0; cycle < 400; ++cycle, frame += EveryCycleHost::kCycle)
        {
            u = c.host.at(frame);
            c.spoil(cycle, frame, u);
            k.take(u, 0);
            if (c.twice)
                k.take(u, 0);
            const auto p = k.atBlockStart();
            ASSERT_TRUE(std::isfinite(p.ppq) && std::isfinite(p.bpm));
            k.advance(EveryCycleHost::kCycle);
        }
        EXPECT_EQ(k.atBlockStart().bpm, u.bpm * c.inQuarters);
    }
}

TEST(HostPositionKeeper, TheBarStartsBarBeatBeforeThePositionThroughAChangeOfMeter)
{
    // Two bars of 4/4 at 120 (eight quarter notes in four seconds), then 6/8 at 120 (quarter notes:
    // six eighths every 1.5 s).
    hostpos::Keeper k(48000.0);
    k.take(withFrame(jalvAt(0, 0.0, 120.0), 0), 0);
    k.advance(192000);
    k.take(withFrame(inMeter(jalvAt(2, 0.0, 120.0), 6.0, 8), 192000), 0);
    auto p = k.atBlockStart();
    EXPECT_DOUBLE_EQ(p.ppq, 8.0);   // where the host has not moved, the kept position holds
    EXPECT_DOUBLE_EQ(p.barStartPpq, 8.0);
    EXPECT_EQ(p.bar, 2);
    EXPECT_DOUBLE_EQ(p.bpm, 120.0);
    k.advance(72000);   // three quarter notes: one bar of 6/8
    p = k.atBlockStart();
    EXPECT_DOUBLE_EQ(p.ppq, 11.0);
    EXPECT_DOUBLE_EQ(p.barStartPpq, 11.0);
    EXPECT_EQ(p.bar, 3);

    // Halfway into the bar the host restates its position: the bar started 1.5 before.
    k.advance(36000);
    k.take(withFrame(inMeter(jalvAt(3, 3.0, 120.0), 6.0, 8), 300000), 0);
    p = k.atBlockStart();
    EXPECT_DOUBLE_EQ(p.ppq, 12.5);
    EXPECT_DOUBLE_EQ(p.barStartPpq, 11.0);

    // After a jump nothing is kept: bar and barBeat as if 6/8 had held since bar 0.
    k.take(withFrame(inMeter(jalvAt(1, 0.0, 120.0), 6.0, 8), 0), 0);
    p = k.atBlockStart();
    EXPECT_DOUBLE_EQ(p.ppq, 3.0);
    EXPECT_DOUBLE_EQ(p.barStartPpq, 3.0);
}

namespace
{
// A song as a host plays it, in cycles of 1024 frames at 48 kHz: one meter, `bpm` quarter
// notes a minute until the start of bar `changeBar` (from 0), `newBpm` from there on.
struct Song
{
    double beatsPerBar;
    int64_t beatUnit;
    double bpm, newBpm;
    int64_t changeBar = 6;

    static constexpr int64_t kCycle = 1024;
    static constexpr double kRate = 48000.0;
    double q() const { return 4.0 / (double) beatUnit; }
    double changeQuarter() const { return (double) changeBar * beatsPerBar * q(); }
    double changeFrame() const { return changeQuarter() * 60.0 / bpm * kRate; }
    double tempoAt(int64_t frame) const { return (double) frame < changeFrame() ? bpm : newBpm; }
    double quartersAt(int64_t frame) const
    {
        if ((double) frame < changeFrame())
            return (double) frame * bpm / (60.0 * kRate);
        return changeQuarter() + ((double) frame - changeFrame()) * newBpm / (60.0 * kRate);
    }
    int64_t frameOf(double quarters) const
    {
        // The first frame at or after it.
        if (quarters < changeQuarter())
            return (int64_t) std::ceil(quarters * 60.0 / bpm * kRate - 1e-9);
        return (int64_t) std::ceil(changeFrame() + (quarters - changeQuarter()) * 60.0 / newBpm * kRate - 1e-9);
    }
};

// How a host names a position in its fields.
enum class Names
{
    OnceABeat,        // the JACK host of the tests below: bar from 0, time:beat the beat within the
                      // bar from 1, barBeat the beats before the bar, in the cycle where the beat changes
    BeatInBarFromZero,    // every cycle: time:beat and barBeat both the beats into the bar
    BeatInBarFromOne,     // every cycle: time:beat the beat within the bar from 1, barBeat into the bar
    JucesHost,            // every cycle: time:beat and barBeat in quarter notes (its play head's)
};

hostpos::Update named(Names how, const Song& song, int64_t frame, double speed)
{
    const double quarters = song.quartersAt(frame), beats = quarters / song.q();
    const double bar = std::floor(beats / song.beatsPerBar + 1e-9), inBar = beats - bar * song.beatsPerBar;
    hostpos::Update u = inMeter(withFrame(jalvAt((int64_t) bar, inBar, song.tempoAt(frame), speed), frame),
                                song.beatsPerBar, song.beatUnit);
    u.hasBeat = true;
    switch (how)
    {
    case Names::OnceABeat:
        u.beat = std::floor(inBar + 1e-9) + 1.0;
        u.barBeat = bar * song.beatsPerBar;
        break;
    case Names::BeatInBarFromZero: u.beat = inBar; break;
    case Names::BeatInBarFromOne: u.beat = inBar + 1.0; break;
    case Names::JucesHost:
        u.beat = quarters;
        u.barBeat = inBar * song.q();
        break;
    }
    return u;
}
} // namespace

TEST(HostPositionKeeper, AHostWhoseBeatFieldsReadOtherwiseIsFollowedOnItsOwnBarGrid)
{
    // Hosts read time:beat and barBeat their own ways. Whatever they send, the play head
    // has the host's quarter notes, its tempo in quarter notes and its bars, in every cycle
    // of a 60 s song with a tempo change at bar 6, then after a stop, a relocation to the
    // start of bar 2 and a roll. A host that sends once a beat, up to a cycle after it, is
    // followed exactly: the kept position lies inside the beat it names.
    const struct
    {
        const char* what;
        Names how;
        Song song;
    } cases[] = {
        { "once a beat, 4/4 at 90", Names::OnceABeat, { 4.0, 4, 90.0, 90.0 } },
        { "once a beat, 4/4 at 140", Names::OnceABeat, { 4.0, 4, 140.0, 140.0 } },
        { "once a beat, 6/8 at 90", Names::OnceABeat, { 6.0, 8, 90.0, 90.0 } },
        { "once a beat, 3/8 at 120", Names::OnceABeat, { 3.0, 8, 120.0, 120.0 } },
        { "once a beat, 12/8 at 60", Names::OnceABeat, { 12.0, 8, 60.0, 60.0 } },
        { "once a beat, 6/8, 90 then 140 from bar 6", Names::OnceABeat, { 6.0, 8, 90.0, 140.0 } },
        { "once a beat, 4/4, 140 then 90 from bar 6", Names::OnceABeat, { 4.0, 4, 140.0, 90.0 } },
        // In bar 0 its fields read as JUCE's host's do, whose quarter notes are the
        // host's beats only in a meter of quarter notes.
        { "beat within the bar from 0, 4/4", Names::BeatInBarFromZero, { 4.0, 4, 90.0, 140.0 } },
        { "beat within the bar from 1, 6/8", Names::BeatInBarFromOne, { 6.0, 8, 90.0, 140.0 } },
        { "JUCE's host, 6/8", Names::JucesHost, { 6.0, 8, 90.0, 140.0 } },
        { "JUCE's host, 3/2: barBeat past beatsPerBar in quarter notes", Names::JucesHost, { 3.0, 2, 90.0, 140.0 } },
    };
    constexpr int64_t kSong = 60 * 48000, kStop = kSong, kStopped = 20;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const Song& song = c.song;
        const int64_t barTwo = song.frameOf(2.0 * song.beatsPerBar * song.q());
        hostpos::Keeper k(Song::kRate);
        int64_t frame = 0;
        double lastBeatSent = -1.0;
        double lastSpeed = -1.0;
        int failures = 0, sent = 0;
        for (int64_t cycle = 0; cycle < kSong / Song::kCycle + kStopped + kSong / Song::kCycle / 4 && failures < 3; ++cycle)
        {
            const int64_t stopCycle = kStop / Song::kCycle;
            const bool stopped = cycle >= stopCycle && cycle < stopCycle + kStopped;
            if (cycle == stopCycle + 1)
                frame = barTwo;   // relocated while stopped
            const double speed = stopped ? 0.0 : 1.0;
            const double beatIndex = std::floor(song.quartersAt(frame) / song.q() + 1e-9);
            const bool send = c.how != Names::OnceABeat || beatIndex != lastBeatSent || speed != lastSpeed;
            if (send)
            {
                k.take(named(c.how, song, frame, speed), 0);
                ++sent;
            }
            lastBeatSent = beatIndex;
            lastSpeed = speed;
            const auto p = k.atBlockStart();
            const double quarters = song.quartersAt(frame);
            const double barLength = song.beatsPerBar * song.q();
            const double bar = std::floor(quarters / barLength + 1e-9);
            // Relocated, the host names the frame at or after bar 2's start: within a frame.
            const double tolerance = cycle > stopCycle ? 1e-4 : 1e-9;
            if (! p.hasPpq || std::fabs(p.ppq - quarters) > tolerance || p.bpm != song.tempoAt(frame) || p.speed != speed
                || ! p.hasBar || p.bar != (int64_t) bar || std::fabs(p.barStartPpq - bar * barLength) > 1e-6)
            {
                ++failures;
                ADD_FAILURE() << "cycle " << cycle << " frame " << frame << ": ppq " << p.ppq << " against " << quarters
                              << ", tempo " << p.bpm << " against " << song.tempoAt(frame) << ", bar " << p.bar
                              << " from " << p.barStartPpq << " against " << bar << " from " << bar * barLength;
            }
            k.advance((uint32_t) Song::kCycle);
            if (! stopped)
                frame += Song::kCycle;
        }
        if (c.how == Names::OnceABeat)
        {
            EXPECT_LT(sent, 60 * 7);   // about once a beat, not every cycle
        }
    }
}

TEST(HostPositionKeeper, AHostThatSendsOnceABeatIsFollowedAfterARelocationIntoABeat)
{
    // Relocated into the middle of a beat, the host names only the beat: the position is
    // that beat's start until the host names the next one, then within a cycle of the host's.
    const Song song { 6.0, 8, 90.0, 90.0 };
    hostpos::Keeper k(Song::kRate);
    const int64_t into = song.frameOf((2.0 * 6.0 + 2.4) * song.q());   // bar 2, 2.4 eighths in
    k.take(named(Names::OnceABeat, song, into, 1.0), 0);
    EXPECT_DOUBLE_EQ(k.atBlockStart().ppq, (2.0 * 6.0 + 2.0) * song.q());
    EXPECT_DOUBLE_EQ(k.atBlockStart().barStartPpq, 2.0 * 6.0 * song.q());
    double lastBeat = std::floor(song.quartersAt(into) / song.q());
    for (int64_t frame = into + Song::kCycle; frame < into + 48000; frame += Song::kCycle)
    {
        k.advance((uint32_t) Song::kCycle);
        const double beat = std::floor(song.quartersAt(frame) / song.q());
        if (beat != lastBeat)
        {
            k.take(named(Names::OnceABeat, song, frame, 1.0), 0);
            const double behind = song.quartersAt(frame) - k.atBlockStart().ppq;
            EXPECT_GE(behind, 0.0);
            EXPECT_LT(behind, (double) Song::kCycle * song.bpm / (60.0 * Song::kRate));
            EXPECT_DOUBLE_EQ(k.atBlockStart().barStartPpq, 2.0 * 6.0 * song.q());
        }
        lastBeat = beat;
    }
}

// Sets `value` to `v`, or leaves the field out.
template <typename T>
std::function<void(hostpos::Update&, bool)> field(T hostpos::Update::*value, bool hostpos::Update::*flag,
                                                 typename std::common_type<T>::type v)
{
    return [=](hostpos::Update& u, bool spoil) {
        if (spoil)
            u.*value = v;
        else
            u.*flag = false;
    };
}

TEST(HostPositionKeeper, AFieldOutsideWhatAHostCanMeanIsIgnored)
{
    // Each case spoils one field of a sound update; the keeper must keep what it had, as if
    // the host had left the field out, through blocks as long as a host may make them.
    using hostpos::Update;
    constexpr double kHuge = 1e300, kInf = std::numeric_limits<double>::infinity();
    constexpr int64_t kTop = std::numeric_limits<int64_t>::max();
    struct Case
    {
        const char* what;
        std::function<void(Update&, bool spoil)> change;   // spoil the field, or leave it out
    };
    const Case cases[] = {
        { "speed 1e300", field(&Update::speed, &Update::hasSpeed, kHuge) },
        { "speed -1e9", field(&Update::speed, &Update::hasSpeed, -1e9) },
        { "speed NaN", field(&Update::speed, &Update::hasSpeed, std::nan("")) },
        { "tempo 1e300", field(&Update::bpm, &Update::hasBpm, kHuge) },
        { "tempo infinite", field(&Update::bpm, &Update::hasBpm, kInf) },
        { "tempo 0", field(&Update::bpm, &Update::hasBpm, 0.0) },
        { "tempo -120", field(&Update::bpm, &Update::hasBpm, -120.0) },
        { "tempo 5000", field(&Update::bpm, &Update::hasBpm, 5000.0) },
        { "frame INT64_MAX - 10", field(&Update::frame, &Update::hasFrame, kTop - 10) },
        { "frame -1", field(&Update::frame, &Update::hasFrame, -1) },
        { "bar INT64_MAX", field(&Update::bar, &Update::hasBar, kTop) },
        { "bar -3", field(&Update::bar, &Update::hasBar, -3) },
        { "barBeat 1e300", field(&Update::barBeat, &Update::hasBarBeat, kHuge) },
        { "barBeat -1", field(&Update::barBeat, &Update::hasBarBeat, -1.0) },
        { "beat 1e300", field(&Update::beat, &Update::hasBeat, kHuge) },
        { "beat -1e300", field(&Update::beat, &Update::hasBeat, -kHuge) },
        { "4e300 beats a bar", field(&Update::beatsPerBar, &Update::hasBeatsPerBar, 4 * kHuge) },
        { "0 beats a bar", field(&Update::beatsPerBar, &Update::hasBeatsPerBar, 0.0) },
        { "-4 beats a bar", field(&Update::beatsPerBar, &Update::hasBeatsPerBar, -4.0) },
        { "beat unit 0", field(&Update::beatUnit, &Update::hasBeatUnit, 0) },
        { "beat unit -4", field(&Update::beatUnit, &Update::hasBeatUnit, -4) },
        { "beat unit 2^40", field(&Update::beatUnit, &Update::hasBeatUnit, int64_t { 1 } << 40) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto sound = withFrame(jalvAt(3, 0.5, 100.0), 500000);
        sound.hasBeat = true;
        sound.beat = 12.5;
        Update spoilt = sound, without = sound;
        c.change(spoilt, true);
        c.change(without, false);
        hostpos::Keeper a(48000.0), b(48000.0);
        for (auto* k : { &a, &b })
        {
            k->take(withFrame(jalvAt(2, 1.5, 90.0), 96000), 0);
            k->advance(4800);
        }
        a.take(spoilt, 0);
        b.take(without, 0);
        for (const uint32_t frames : { 0u, 4800u, 0xffffffffu, 0xffffffffu })
        {
            a.advance(frames);
            b.advance(frames);
            const auto p = a.atBlockStart(), q = b.atBlockStart();
            EXPECT_EQ(p.speed, q.speed);
            EXPECT_EQ(p.hasBpm, q.hasBpm);
            EXPECT_EQ(p.bpm, q.bpm);
            EXPECT_EQ(p.hasPpq, q.hasPpq);
            EXPECT_EQ(p.ppq, q.ppq);
            EXPECT_EQ(p.beatsPerBar, q.beatsPerBar);
            EXPECT_EQ(p.beatUnit, q.beatUnit);
            EXPECT_EQ(p.bar, q.bar);
            EXPECT_EQ(p.barStartPpq, q.barStartPpq);
            EXPECT_EQ(p.frame, q.frame);
        }
    }
}

TEST(HostPositionKeeper, WhateverItIsSentTheTimeStaysInsideItsRangeAndThePositionFinite)
{
    // The far ends of what is believed, run for as long as a host can make it run.
    using hostpos::limits::kMaxFrame;
    struct Case
    {
        const char* what;
        double speed, bpm;
        int64_t frame;
        int64_t beatUnit;
    };
    const Case cases[] = {
        { "running back at the fastest speed from near the start", -64.0, 1000.0, 1000, 1 },
        { "running on at the fastest speed from near the last frame", 64.0, 1000.0, kMaxFrame - 10, 1 },
        { "the slowest tempo in the longest beats", 64.0, 1.0, 0, 64 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        hostpos::Keeper k(48000.0);
        auto u = inMeter(withFrame(jalvAt(5, 0.0, c.bpm, c.speed), c.frame), 64.0, c.beatUnit);
        k.take(u, 0);
        for (int block = 0; block < 4096; ++block)
        {
            k.advance(0xffffffffu);
            const auto p = k.atBlockStart();
            ASSERT_TRUE(p.frame >= 0 && p.frame <= kMaxFrame) << p.frame;
            ASSERT_TRUE(std::isfinite(p.ppq) && std::isfinite(p.barStartPpq) && std::isfinite(p.bpm));
            ASSERT_GE(p.bar, 0);
        }
    }
    // A rate no host runs at leaves the keeper without a position: no time in seconds,
    // no beat step, from a division by it.
    for (const double rate : { 0.0, -48000.0, std::nan(""), std::numeric_limits<double>::infinity() })
    {
        hostpos::Keeper k(rate);
        k.take(jalvAt(1, 0.0, 120.0), 0);
        EXPECT_FALSE(k.known()) << rate;
    }
}
} // namespace
