// The tempo panel inside the manager: the internal tempo and its display, tap tempo on a
// scripted microsecond clock, nudge and its display, the unit's TAP + NUDGE tempo steps,
// AUTO following the host, and the blinking of the tempo while AUTO waits for the host.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "tests/plugin/ShellTestSupport.h"
#include "params/TempoSection.h"

using namespace shelltest;
using namespace tvqrow;

namespace
{
// The real tempo panel on a clock the test moves by hand.
class ScriptedClockTempo : public TempoSection
{
public:
    using TempoSection::TempoSection;
    int64_t now = 10000000;
    int64_t GetMicroTime() override { return now; }
};

// A host whose tempo and transport the test sets.
class TempoHead : public juce::AudioPlayHead
{
public:
    double bpm = 120.0;
    bool playing = false;
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm(bpm);
        info.setPpqPosition(0.0);
        info.setIsPlaying(playing);
        return info;
    }
};

// A linked unit that counts the tempo sends and the tempo each one carried.
class TempoCountingLink : public NoUnit
{
public:
    explicit TempoCountingLink(ParameterManager& m) : manager(m) {}
    std::atomic<int> bpmSends { 0 };
    std::vector<double> sentTempos;
    bool isSending() const override { return true; }
    bool IsConnect() const override { return true; }
    void SendBpmToHardware() override
    {
        ++bpmSends;
        sentTempos.push_back(manager.GetInternalBPM());
    }

private:
    ParameterManager& manager;
};

struct TempoFixture : ShellFixture
{
    RecordingPanel panel;
    TempoHead head;
    ScriptedClockTempo* tempo = nullptr;
    TempoCountingLink* link = nullptr;

    TempoFixture()
    {
        auto t = std::make_unique<ScriptedClockTempo>(manager());
        tempo = t.get();
        manager().setTempoPanel(std::move(t));
        auto l = std::make_unique<TempoCountingLink>(manager());
        link = l.get();
        manager().setHardwareLink(std::move(l));
        manager().addListener(&panel);
        processor->setPlayHead(&head);
    }
    ~TempoFixture()
    {
        processor->setPlayHead(nullptr);
        manager().removeListener(&panel);
    }
    void setPlaying(bool playing)
    {
        head.playing = playing;
        runBlock();
    }

    void settle()
    {
        manager().dispatchPendingNotifications();
    }
    void clearRecords()
    {
        settle();
        panel.clear();
        link->bpmSends = 0;
        link->sentTempos.clear();
    }
    // A press and release of TAP at the scripted time, through the main change path.
    void tapAt(int64_t micros)
    {
        tempo->now = micros;
        manager().setParameter(TapButton, 1.0f);
        manager().setParameter(TapButton, 0.0f);
    }
    void tapIntervals(std::initializer_list<int> ms)
    {
        int64_t t = tempo->now;
        tapAt(t);
        for (int interval : ms)
        {
            t += (int64_t) interval * 1000;
            tapAt(t);
        }
    }
    std::vector<int> shownTempos() const
    {
        std::vector<int> out;
        for (const auto& c : panel.callsFor("display", SevenSegments))
            out.push_back(c.b);
        return out;
    }
    void runBlocksOnAudioThread(int blocks)
    {
        std::thread audio([&] {
            for (int b = 0; b < blocks; ++b)
                runBlock();
        });
        audio.join();
    }
    BeatManager& clock() { return processor->getBeatManager(); }
};
} // namespace

//==============================================================================
// Tap tempo

TEST(TapTempoPanel, TapsSetTheTempoAsTheUnitMeasuresIt)
{
    struct Case
    {
        const char* what;
        std::initializer_list<int> intervalsMs;
        double bpm;
    };
    const Case cases[] = {
        { "taps 500 ms apart", { 500, 500, 500 }, 120.0 },
        { "taps 600 ms apart", { 600, 600 }, 100.0 },
        { "a third tap 540 ms later averages to 520 ms", { 500, 540 }, 115.38 },
        { "a third tap 700 ms later restarts: no new tempo", { 500, 700 }, 120.0 },
        { "after the restart the next interval counts alone", { 500, 700, 400 }, 150.0 },
        { "a third tap 100 ms off (16.6 %) still counts", { 600, 700 }, 92.31 },
        { "a pause of 2 s restarts the measurement", { 600, 2000 }, 100.0 },
        { "taps 50 ms apart give the top of the range", { 50, 50 }, 999.9000244140625 },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        TempoFixture f;
        f.manager().setParameter(AutoButton, 0.0f);
        f.manager().SetInternalBPM(90.0);
        f.tapIntervals(c.intervalsMs);
        EXPECT_NEAR(f.manager().GetInternalBPM(), c.bpm, 1e-9);
        f.settle();
        EXPECT_EQ(f.manager().getDisplayElement(SevenSegments)->getParameter(),
                  std::min(999, (int) c.bpm));
    }
}

TEST(TapTempoPanel, ASingleTapOrTapsTooCloseToMeasureChangeNothing)
{
    TempoFixture f;
    f.manager().setParameter(AutoButton, 0.0f);
    f.manager().SetInternalBPM(90.0);
    f.clearRecords();

    f.tapAt(5000000);
    EXPECT_EQ(f.manager().GetInternalBPM(), 90.0);
    // The same microsecond again and 20 µs later: no interval to divide by, the taps are
    // ignored and the measurement still waits for its second tap.
    f.tapAt(5000000);
    f.tapAt(5000020);
    EXPECT_EQ(f.manager().GetInternalBPM(), 90.0);
    EXPECT_EQ(f.tempo->GetTapState(), 1);
    f.settle();
    EXPECT_TRUE(f.shownTempos().empty());
    EXPECT_EQ(f.link->bpmSends.load(), 0);

    f.tapAt(5500000);   // 500 ms after the first
    EXPECT_DOUBLE_EQ(f.manager().GetInternalBPM(), 120.0);
}

TEST(TapTempoPanel, AutoSwitchedOnRestartsTheMeasurement)
{
    TempoFixture f;
    f.manager().setParameter(AutoButton, 0.0f);
    f.manager().SetInternalBPM(90.0);
    f.tapAt(1000000);
    f.manager().setParameter(AutoButton, 1.0f);
    f.manager().setParameter(AutoButton, 0.0f);
    f.tapAt(1500000);   // counts as a first tap again
    EXPECT_EQ(f.manager().GetInternalBPM(), 90.0);
    f.tapAt(2000000);
    EXPECT_DOUBLE_EQ(f.manager().GetInternalBPM(), 120.0);
}

TEST(TapTempoPanel, NoTapWhileANudgeButtonIsDown)
{
    TempoFixture f;
    f.manager().setParameter(AutoButton, 0.0f);
    f.manager().SetInternalBPM(90.0);
    f.manager().setParameter(NudgeMinusButton, 1.0f);
    f.tapIntervals({ 500, 500 });
    EXPECT_EQ(f.manager().GetInternalBPM(), 90.0);
    EXPECT_EQ(f.tempo->GetTapState(), 0);
}

// The second tap of a measurement restarts the beat grid at the tap, and the next frame
// folds the nudge into the clock.
TEST(TapTempoPanel, TheSecondTapRestartsTheGridAndDropsTheNudge)
{
    TempoFixture f;
    f.manager().setParameter(AutoButton, 0.0f);
    for (int b = 0; b < 20; ++b)
        f.runBlock();   // 40 frames: the beat phase stands at 40/750
    for (int k = 0; k < 12; ++k)
        f.clock().IncrementNudgeCount();
    const double before = f.clock().GetBasePlayPosition();
    const double nudge = f.clock().CalcNudgeBendValueForCompare();
    ASSERT_GT(nudge, 0.0);

    f.tapIntervals({ 500 });
    f.runBlock();   // 64 samples: two frames

    EXPECT_EQ(f.clock().GetNudgeCount(), 0);
    EXPECT_NEAR(f.clock().GetBasePlayPosition(), before + nudge + 2.0 / 750.0, 1e-9);
    // Phase of the one-beat division: two frames since the grid restarted at the tap.
    EXPECT_NEAR(f.clock().GetDirectBeatTime(7), 2.0 / 750.0, 1e-9);
}

//==============================================================================
// The tempo and its display

TEST(TempoDisplay, RoundedWithAutoOnTruncatedWithItOffAndKeptInRange)
{
    struct Case { int autoOn; double set; double stored; int shown; };
    const Case cases[] = {
        { 1, 127.6, 127.6, 128 },   { 0, 127.6, 127.6, 127 },   { 1, 127.4, 127.4, 127 },
        { 0, 127.99, 127.99, 127 }, { 1, 20.0, 40.0, 40 },      { 0, 20.0, 40.0, 40 },
        { 1, 1200.0, 999.9000244140625, 999 },                  { 0, 1200.0, 999.9000244140625, 999 },
        { 1, 999.6, 999.6, 999 },   { 1, 39.9, 40.0, 40 },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "AUTO " << c.autoOn << ", " << c.set << " BPM");
        TempoFixture f;
        f.manager().setParameter(AutoButton, (float) c.autoOn);
        f.manager().SetInternalBPM(c.stored == 90.0 ? 91.0 : 90.0);
        f.clearRecords();

        EXPECT_TRUE(f.manager().SetInternalBPM(c.set));
        EXPECT_DOUBLE_EQ(f.manager().GetInternalBPM(), c.stored);
        f.settle();
        EXPECT_EQ(f.shownTempos(), std::vector<int> { c.shown });
        EXPECT_EQ(f.manager().getDisplayElement(SevenSegments)->getParameter(), c.shown);
        EXPECT_EQ(f.link->sentTempos, std::vector<double> { c.stored });

        // The same tempo again, or one that clamps to it, is no change: nothing new is
        // shown or sent.
        EXPECT_FALSE(f.manager().SetInternalBPM(c.set));
        EXPECT_FALSE(f.manager().SetInternalBPM(c.stored));
        f.settle();
        EXPECT_EQ(f.shownTempos().size(), 1u);
        EXPECT_EQ(f.link->bpmSends.load(), 1);
    }
}

TEST(TempoDisplay, BeatLengthAndTheMicrosecondClock)
{
    TempoFixture f;
    struct Case { double bpm; int ms; };
    for (const Case& c : { Case { 120.0, 500 }, Case { 40.0, 1500 }, Case { 999.9, 60 }, Case { 133.0, 451 },
                         Case { 0.5, 54464 }, Case { 1e-300, 0 }, Case { 0.0, 0 } })
        EXPECT_EQ(f.manager().CalcTimeParam(c.bpm), c.ms) << c.bpm;
    EXPECT_DOUBLE_EQ(f.tempo->CalcNudgeBendValue(), 120.0 / 60000.0);

    // A duration across the wrap of the clock, and an ordinary one.
    EXPECT_EQ(f.manager().GetMicroDurationUseTick(INT64_MIN + 5, INT64_MAX - 10), 16);
    EXPECT_EQ(f.manager().GetMicroDurationUseTick(2500000, 2000000), 500000);

    // The real clock counts microseconds.
    TempoSection real(f.manager());
    const int64_t t0 = real.GetMicroTime();
    juce::Thread::sleep(20);
    const int64_t elapsed = real.GetMicroDurationUseTick(real.GetMicroTime(), t0);
    EXPECT_GE(elapsed, 19000);
    EXPECT_LT(elapsed, 2000000);
}

// Under AUTO the audio thread sets the host's tempo on every frame: only a change is shown
// and sent to the unit, even for a host tempo outside the range, and the panel hears of it
// on the message thread.
TEST(TempoDisplay, AutoFollowsTheHostTempoAndSendsOnlyChanges)
{
    struct Case { double host; double stored; int shown; };
    const Case cases[] = { { 130.0, 130.0, 130 }, { 1500.0, 999.9000244140625, 999 }, { 12.0, 40.0, 40 },
                           { 87.5, 87.5, 88 } };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.host);
        TempoFixture f;
        f.head.bpm = c.host;
        f.clearRecords();
        f.runBlocksOnAudioThread(40);   // 80 frames
        f.settle();
        EXPECT_DOUBLE_EQ(f.manager().GetInternalBPM(), c.stored);
        EXPECT_EQ(f.link->bpmSends.load(), 1);
        EXPECT_EQ(f.shownTempos(), std::vector<int> { c.shown });
        for (const auto& call : f.panel.calls)
            EXPECT_EQ(call.thread, std::this_thread::get_id());

        // A tempo change in the host: one more send.
        f.head.bpm = 140.0;
        f.runBlocksOnAudioThread(40);
        f.settle();
        EXPECT_EQ(f.link->bpmSends.load(), 2);
        EXPECT_EQ(f.shownTempos().back(), 140);
    }
}

//==============================================================================
// Nudge

TEST(NudgePanel, HoldingNudgeShowsThePercentageThenTheTempoComesBack)
{
    TempoFixture f;
    f.manager().setParameter(AutoButton, 0.0f);
    f.runBlock();   // the clock has a step: one nudge count is 1 ms of beats
    f.clearRecords();

    f.manager().setParameterNotifyForGui(NudgePlusButton, 1);
    f.settle();
    EXPECT_EQ(f.panel.callsFor("gfx", 0), std::vector<PanelCall> { PanelCall("gfx", 0, 1) });
    EXPECT_EQ(f.shownTempos(), std::vector<int> { 0 });

    pumpMessages(400);
    const int count = f.clock().GetNudgeCount();
    EXPECT_GE(count, 5);   // about one count per 25 ms
    EXPECT_LE(count, 17);
    const auto shown = f.shownTempos();
    ASSERT_GE(shown.size(), 2u);
    for (size_t i = 1; i < shown.size(); ++i)
        EXPECT_GE(shown[i], shown[i - 1]);
    // 1.5 frames of 1/750 beat per count: a fifth of a percent each.
    EXPECT_EQ(shown.back(), f.clock().GetNudgePercentage());
    EXPECT_NEAR(shown.back(), count * 0.2, 1.0);

    // The bend holds the clock back by the nudged time.
    const double before = f.clock().GetBasePlayPosition();
    for (int b = 0; b < 50; ++b)
        f.runBlock();   // 100 frames
    EXPECT_NEAR(f.clock().GetBasePlayPosition(), before + 100.0 / 750.0 - count * 1.5 / 750.0, 1e-9);

    // Released: the percentage stays for the 500 ms hold, then the tempo and the clock's
    // graphic go. The hold is checked as the display timer's state, not by the wall
    // clock (a timer thread may run a timer's first period short by its last sleep).
    f.manager().setParameterNotifyForGui(NudgePlusButton, 0);
    f.clearRecords();
    auto& timers = f.manager().getTimers();
    ASSERT_TRUE(pumpUntil([&] {
        return timers.getTimerInterval(ParameterManager::kTimerNudgeDisplay) == 500
               || ! f.panel.callsFor("gfx", 0).empty();
    }, 2000));
    EXPECT_TRUE(f.panel.callsFor("gfx", 0).empty()) << "the graphic went before the hold";
    ASSERT_TRUE(pumpUntil([&] { return ! f.panel.callsFor("gfx", 0).empty(); }, 2000));
    EXPECT_EQ(timers.getTimerInterval(ParameterManager::kTimerNudgeDisplay), 0) << "the hold ends the display timer";
    EXPECT_EQ(f.panel.callsFor("gfx", 0), std::vector<PanelCall> { PanelCall("gfx", 0, 0) });
    EXPECT_EQ(f.shownTempos().back(), 120);
    EXPECT_EQ(f.clock().GetNudgeCount(), count);   // no count after the release
}

TEST(NudgePanel, NudgeWhileTapIsHeldShowsNothing)
{
    TempoFixture f;
    f.runBlock();
    f.manager().setParameter(TapButton, 1.0f);
    f.clearRecords();
    f.manager().setParameterNotifyForGui(NudgeMinusButton, 1);
    pumpMessages(100);
    EXPECT_TRUE(f.panel.callsFor("gfx", 0).empty());
    EXPECT_EQ(f.clock().GetNudgeCount(), 0);
}

// TAP held on the unit with a NUDGE button: 1 BPM at once, then after a second 1 BPM every
// 25 ms until a button is let go.
TEST(NudgePanel, TapAndNudgeOnTheUnitStepTheTempo)
{
    TempoFixture f;
    f.manager().setParameter(AutoButton, 0.0f);
    f.manager().SetInternalBPM(120.0);
    auto unit = [&](int row, int value) {
        f.manager().setParameter(row, (float) value);
        f.manager().processByMidi(row, value);
    };
    unit(TapButton, 1);
    unit(NudgePlusButton, 1);
    EXPECT_DOUBLE_EQ(f.manager().GetInternalBPM(), 121.0);
    pumpMessages(700);
    EXPECT_DOUBLE_EQ(f.manager().GetInternalBPM(), 121.0);
    pumpMessages(800);   // 1.5 s held
    const double stepped = f.manager().GetInternalBPM();
    EXPECT_GT(stepped, 121.0);
    EXPECT_LE(stepped, 145.0);

    unit(NudgePlusButton, 0);
    pumpMessages(200);
    EXPECT_DOUBLE_EQ(f.manager().GetInternalBPM(), stepped);

    // NUDGE − the same way, from the top of the range.
    f.manager().SetInternalBPM(1200.0);
    unit(NudgeMinusButton, 1);
    EXPECT_DOUBLE_EQ(f.manager().GetInternalBPM(), 998.9000244140625);
    unit(NudgeMinusButton, 0);
    unit(TapButton, 0);
    pumpMessages(100);
    EXPECT_DOUBLE_EQ(f.manager().GetInternalBPM(), 998.9000244140625);
}

//==============================================================================
// Blink

TEST(TempoBlink, BlinksWhileAutoWaitsForAPlayingHost)
{
    TempoFixture f;
    f.setPlaying(false);
    f.clearRecords();
    auto blinks = [&] { return f.panel.callsFor("displayBlink", SevenSegments); };

    // AUTO on (the default), host stopped: blinking at the next 1000 ms check.
    ASSERT_TRUE(pumpUntil([&] { return ! blinks().empty(); }, 1500));
    EXPECT_EQ(blinks(), std::vector<PanelCall> { PanelCall("displayBlink", SevenSegments, 1) });
    EXPECT_TRUE(f.tempo->isBlinkOn());

    // The host plays: the blink stops at the next check.
    f.panel.clear();
    f.setPlaying(true);
    ASSERT_TRUE(pumpUntil([&] { return ! blinks().empty(); }, 1500));
    EXPECT_EQ(blinks(), std::vector<PanelCall> { PanelCall("displayBlink", SevenSegments, 0) });

    // Stopped again, then AUTO off: blinking, then still.
    f.panel.clear();
    f.setPlaying(false);
    ASSERT_TRUE(pumpUntil([&] { return ! blinks().empty(); }, 1500));
    f.panel.clear();
    f.manager().setParameter(AutoButton, 0.0f);
    ASSERT_TRUE(pumpUntil([&] { return ! blinks().empty(); }, 1500));
    EXPECT_EQ(blinks(), std::vector<PanelCall> { PanelCall("displayBlink", SevenSegments, 0) });
    f.panel.clear();
    pumpMessages(1100);
    EXPECT_TRUE(blinks().empty());
}

TEST(TempoBlink, ANudgeStopsTheBlinkAndItsEndStartsItAgainAtOnce)
{
    TempoFixture f;
    f.runBlock();
    f.manager().initializeGuiValue();   // AUTO on and stopped: blinking from the start
    f.clearRecords();
    ASSERT_TRUE(f.tempo->isBlinkOn());
    auto blinks = [&] { return f.panel.callsFor("displayBlink", SevenSegments); };

    f.manager().setParameterNotifyForGui(NudgePlusButton, 1);
    f.settle();
    EXPECT_EQ(blinks(), std::vector<PanelCall> { PanelCall("displayBlink", SevenSegments, 0) });
    pumpMessages(100);
    f.manager().setParameterNotifyForGui(NudgePlusButton, 0);
    f.panel.clear();
    ASSERT_TRUE(pumpUntil([&] { return ! f.panel.callsFor("gfx", 0).empty(); }, 2000));
    // Blinking again together with the tempo, not a second later.
    EXPECT_EQ(blinks(), std::vector<PanelCall> { PanelCall("displayBlink", SevenSegments, 1) });
}
