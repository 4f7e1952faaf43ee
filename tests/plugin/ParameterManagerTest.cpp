// The manager's change paths: the host's road, the panel's roads, the display dispatch,
// gestures, and the split between the state part and the notify part across threads.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>

#include "tests/plugin/ShellTestSupport.h"

using namespace shelltest;
using namespace tvqrow;

namespace
{
// A fixture with a panel registered.
struct PanelFixture : ShellFixture
{
    // Both recorders are members, so they die before the ShellFixture base does. The destructor
    // has to take them off the two listener lists first, or the processor and the manager would be
    // left with pointers to dead objects.
    RecordingPanel panel;
    RecordingHost host;
    PanelFixture()
    {
        manager().addListener(&panel);
        processor->addListener(&host);
    }
    ~PanelFixture()
    {
        processor->removeListener(&host);
        manager().removeListener(&panel);
    }
    // Drains the queue before it empties the records. The other way round, notifications left over
    // from a test's setup would be delivered later and counted as results of the step under test.
    void clearRecords()
    {
        manager().dispatchPendingNotifications();
        panel.clear();
        host.events.clear();
    }
};

// Joins before it returns, so the state part of the change is complete and the captured references
// are still alive. What is left for the message thread is the notify part, which stays queued
// until someone dispatches or pumps.
void automateOnAudioThread(ShellFixture& f, int row, float value)
{
    std::thread audio([&] { f.automate(row, value); });
    audio.join();
}
} // namespace

TEST(HostRoad, XpadRowsAndNoiseIgnoredWhileStoppedAndTakenWhilePlaying)
{
    PanelFixture f;
    // The manager takes ownership of the link; the raw pointer is kept only to read what was sent,
    // and is good for as long as the manager holds this link.
    auto* link = new RecordingLink();
    f.manager().setHardwareLink(std::unique_ptr<HardwareLink>(link));

    for (int row : { KickButton, SnareButton, ClapButton, HihatButton, XpadTouch, NoiseButton })
    {
        f.setTransport(false);
        f.automate(row, 1.0f);
        EXPECT_EQ(f.manager().getParameterRaw(row), 0) << row;
        f.setTransport(true);
        f.automate(row, 1.0f);
        EXPECT_EQ(f.manager().getParameterRaw(row), 1) << row;
        // Goes back to 0 while the transport still runs, because the gate would refuse it once the
        // next pass has stopped the transport. The row is then left at the 0.0 that the expected
        // answers carry.
        f.automate(row, 0.0f);
    }
    f.setTransport(false);
    f.automate(XpadPosition, 0.6f);
    EXPECT_EQ(f.manager().getParameterRaw(XpadPosition), 0);

    // A row that is never gated goes through while stopped.
    f.automate(IsolatorButton, 1.0f);
    EXPECT_EQ(f.manager().getParameterRaw(IsolatorButton), 1);

    // Accepted host changes go to a linked unit and are not reported back to the host; a
    // refused one is answered with the row's own value (no gesture), so that the host
    // shows what the plug-in holds.
    f.manager().dispatchPendingNotifications();
    bool kickSent = false;
    for (const auto& s : link->sent)
        kickSent = kickSent || (s.row == KickButton && s.value == 1.0f);
    EXPECT_TRUE(kickSent);
    // Seven refusals were made, six buttons and the position, so seven events are expected in that
    // order. The whole list is compared, which means that an accepted 1.0 reported back to the
    // host would show up as an extra entry.
    std::vector<std::pair<int, float>> answered;
    for (const auto& e : f.host.events)
    {
        EXPECT_EQ(e.kind, HostEvent::changed) << e.index;
        answered.push_back({ e.index, e.value });
    }
    const std::vector<std::pair<int, float>> expected = { { KickButton, 0.0f }, { SnareButton, 0.0f },
                                                          { ClapButton, 0.0f }, { HihatButton, 0.0f },
                                                          { XpadTouch, 0.0f },  { NoiseButton, 0.0f },
                                                          { XpadPosition, 0.0f } };
    EXPECT_EQ(answered, expected);

    // The host's echo of such an answer equals the row's value: it is not answered again.
    f.host.events.clear();
    // Both rows hold 0 and the transport is stopped, so these calls meet the same gate as the
    // refused ones above. If they were answered too, the host and the plug-in could go on
    // answering each other without end.
    f.automate(NoiseButton, 0.0f);
    f.automate(XpadPosition, 0.0f);
    f.manager().dispatchPendingNotifications();
    EXPECT_TRUE(f.host.events.empty());
}

TEST(HostRoad, XpadPositionMovesTheEnginePosition)
{
    ShellFixture f;
    f.setTransport(true);
    struct Case { float host; int position; int dsp; };
    // The position is the host's value times 5, and the engine position is one less: 0.6 gives 3
    // and 2, 0.2 gives 1 and 0, and 0.0 gives 0 and -1, which means released. Each case differs
    // from the one before it, so each is a real change.
    for (const auto& c : { Case { 0.6f, 3, 2 }, Case { 0.0f, 0, -1 }, Case { 1.0f, 5, 4 }, Case { 0.2f, 1, 0 } })
    {
        f.automate(XpadPosition, c.host);
        EXPECT_EQ(f.manager().getParameterRaw(XpadPosition), c.position) << c.host;
        EXPECT_EQ(f.manager().getParameterRaw(XpadDspPosition), c.dsp) << c.host;
    }
}

TEST(HostRoad, AudioThreadChangesReachThePanelOnlyOnTheMessageThreadInOrder)
{
    PanelFixture f;
    // Must come before the thread starts, as the test counts exactly 100 calls. The volume begins
    // at 0 and the thread sends 1/255 to 100/255, so each step changes the stored value by one and
    // no call can be saved as a repeat.
    f.clearRecords();
    std::thread audio([&] {
        for (int v = 1; v <= 100; ++v)
            f.automate(SceneVolume, (float) v / 255.0f);
    });
    audio.join();
    // The state part is done at once, on the audio thread...
    EXPECT_EQ(f.manager().getParameterRaw(SceneVolume), 100);
    // ...the panel hears of it only when the message thread drains the queue.
    EXPECT_TRUE(f.panel.calls.empty());
    f.manager().dispatchPendingNotifications();
    const auto calls = f.panel.callsFor("value", SceneVolume);
    ASSERT_EQ(calls.size(), 100u);
    for (int i = 0; i < 100; ++i)
    {
        EXPECT_EQ(calls[(size_t) i].b, i + 1);
        EXPECT_EQ(calls[(size_t) i].thread, std::this_thread::get_id());
    }
}

TEST(DeferredChanges, LandBeforeALaterChangeAndNeverInsideIt)
{
    PanelFixture f;
    // Posted from another thread, the change is not applied there but waits for the message
    // thread. The join makes sure it is already waiting when the panel's change is made below;
    // without it the order of the two would be left to chance.
    std::thread other([&] { f.manager().postToSelf(SceneVolume, 50); });
    other.join();
    // A panel change on the message thread lands what waits first, as it was made first,
    // and then applies its own: the deferred change runs whole, before it, not inside it.
    f.manager().setParameterNotifyForGui(OutputVolume, 10);
    EXPECT_EQ(f.manager().getParameterRaw(OutputVolume), 10);
    EXPECT_EQ(f.manager().getParameterRaw(SceneVolume), 50);
    f.manager().dispatchPendingNotifications();
    ASSERT_EQ(f.host.valuesOf(SceneVolume).size(), 1u);
    // Gesture begins and ends are filtered out, so that only the order of the two values is
    // compared. SceneVolume has to come first although the call on this thread named OutputVolume.
    std::vector<int> told;
    for (const auto& e : f.host.events)
        if (e.kind == HostEvent::changed && (e.index == SceneVolume || e.index == OutputVolume))
            told.push_back(e.index);
    EXPECT_EQ(told, (std::vector<int> { SceneVolume, OutputVolume }));
}

TEST(HostRoad, TheMessageLoopDrainsTheQueueByItself)
{
    PanelFixture f;
    f.clearRecords();
    automateOnAudioThread(f, OutputVolume, 1.0f);
    // Nothing here calls the dispatch by hand, so only the running message loop can deliver the
    // value. The wait also asks for an empty queue, since the panel may hear its value while other
    // notifications are still pending.
    pumpUntil([&] { return ! f.panel.callsFor("value", OutputVolume).empty() && ! f.manager().hasPendingNotifications(); });
    EXPECT_EQ(f.panel.callsFor("value", OutputVolume).size(), 1u);
    EXPECT_FALSE(f.manager().hasPendingNotifications());
}

TEST(HostRoad, AFullQueueLosesNoValueOnThePanel)
{
    PanelFixture f;
    f.clearRecords();
    std::thread audio([&] {
        // Even passes move SceneVolume and odd ones Sub2Volume, and nothing drains the queue
        // meanwhile. The last pass, 19999, leaves Sub2Volume at 19999 % 256 = 31; the call after
        // the loop then puts SceneVolume at 200.
        for (int i = 0; i < 20000; ++i)
            f.automate(i % 2 == 0 ? SceneVolume : Sub2Volume, (float) (i % 256) / 255.0f);
        f.automate(SceneVolume, 200.0f / 255.0f);
    });
    audio.join();
    // Proves that the queue did overflow. Without this check a larger queue would let the test
    // pass without ever reaching the case it is about.
    EXPECT_GT(f.manager().getDroppedNotificationCount(), 0);
    f.manager().dispatchPendingNotifications();
    // The last value the panel hears of each row is the value in force.
    int lastScene = -1, lastSub2 = -1;
    // Later calls overwrite earlier ones, so what remains is the last value heard per row. The
    // start value of -1 is one that no volume takes: a row whose notifications were all lost fails
    // the comparison below.
    for (const auto& c : f.panel.calls)
    {
        if (c.what == "value" && c.a == SceneVolume) lastScene = c.b;
        if (c.what == "value" && c.a == Sub2Volume) lastSub2 = c.b;
    }
    EXPECT_EQ(lastScene, 200);
    EXPECT_EQ(lastSub2, f.manager().getParameterRaw(Sub2Volume));
}

TEST(DisplayDispatch, WhatThePanelIsToldForEachKindOfRow)
{
    // One row of the table: raw is the row's own value, fromPanel says whether the panel asked for
    // it, and expected is the complete list of panel calls in order. A missing, extra or swapped
    // call fails the case.
    struct Case
    {
        const char* name;
        int row;
        int raw;
        bool fromPanel;
        std::vector<PanelCall> expected;
    };
    // The cases share one fixture and run from top to bottom, so the state carries over: 41
    // follows 40 on the same knob, lever 3 follows lever 2, and OverDub goes off only after it was
    // on. Moving or removing a case can turn the next one into a change that changes nothing.
    const std::vector<Case> cases = {
        { "knob from host", IsoLowVolume, 40, false, { { "value", IsoLowVolume, 40 } } },
        { "knob from panel is already shown", IsoLowVolume, 41, true, {} },
        { "X-PAD level shows the stored value", XpadLevelVolume, 7, false, { { "value", XpadLevelVolume, 7 } } },
        { "Scene FX lit and blinking", EchoButton, 1, false, { { "value", EchoButton, 1 }, { "blink", EchoButton, 1 } } },
        { "OverDub on", OverDubButton, 1, false,
          { { "overDub", 0, 1 }, { "value", OverDubButton, 1 }, { "blink", OverDubButton, 1 } } },
        { "OverDub off", OverDubButton, 0, false,
          { { "overDub", 0, 5 }, { "value", OverDubButton, 0 }, { "blink", OverDubButton, 0 } } },
        { "lever moves the release LED", ReleaseLever, 2, false,
          { { "value", ReleaseLever, 2 }, { "display", ReleaseLed, 2 } } },
        { "lever from panel: only the LED", ReleaseLever, 3, true, { { "display", ReleaseLed, 3 } } },
        { "bank shift", BankShiftButton, 1, false, { { "value", BankShiftButton, 1 }, { "bankShift", BankShiftButton, 1 } } },
        { "bank LED", BankLed2Button, 1, false, { { "value", BankLed2Button, 1 }, { "bankShift", BankShiftButton, 1 } } },
        { "slide switch shows its position", UserSwitch, 1, false,
          { { "value", UserSwitch, 1 }, { "blink", UserSwitch, 1 } } },
        { "output volume as on/off", OutputVolume, 200, false,
          { { "value", OutputVolume, 1 }, { "blink", OutputVolume, 1 } } },
        { "engine position", XpadDspPosition, 3, false, { { "value", XpadDspPosition, 3 } } },
    };

    PanelFixture f;
    // The dispatch alone: no interlock switches a row of the table off or latches it.
    f.manager().setPanelRules(std::make_unique<IndependentControls>(f.manager()));
    f.setTransport(true);
    for (const auto& c : cases)
    {
        auto* e = f.manager().getElement(c.row);
        // setParameter takes the float of the host's side, so the table's raw value is converted
        // by the row's own element. The manager then converts it back, and the panel is expected
        // to see the figure from the table.
        const float host = e->getParameterFloat(c.raw);
        if (c.fromPanel)
            e->setParameterForGui(c.raw);   // the value comes back as the panel's request
        // Comes after the panel's request is stored and before the change is made, so the list
        // compared below holds the calls of this one change and nothing from the previous case.
        f.clearRecords();
        f.manager().setParameter(c.row, host, false);
        EXPECT_EQ(f.panel.calls, c.expected) << c.name;
    }
}

TEST(DisplayDispatch, TheLitXpadSoundIsShownByItsDisplayValue)
{
    PanelFixture f;
    // The display value is set by hand before the change. The transport is never started here:
    // setParameter is called directly, and the panel is still told, whereas automation of this row
    // through the host's road is refused while stopped.
    f.manager().getElement(SnareButton)->setDisplayParameter(1);
    f.clearRecords();
    f.manager().setParameter(SnareButton, 1.0f, false);
    const std::vector<PanelCall> expected = { { "value", SnareButton, 1 }, { "blink", SnareButton, 1 } };
    EXPECT_EQ(f.panel.calls, expected);
}

TEST(PanelRoad, ValueEqualToTheStoredOneReachesTheHostButNoListener)
{
    PanelFixture f;
    auto* e = f.manager().getElement(SceneVolume);
    // Raised by hand, so that finding it down afterwards proves the panel's change cleared it even
    // though the value stayed the same. A flag that was down from the start would prove nothing.
    e->setTakeOverFlag(true);
    f.clearRecords();
    f.manager().setParameterNotifyForGui(SceneVolume, 0);   // already 0
    EXPECT_EQ(f.host.valuesOf(SceneVolume).size(), 1u);
    EXPECT_FALSE(e->getTakeOverFlag());   // the unit's knob must pick the value up again
    EXPECT_TRUE(f.panel.calls.empty());
}

TEST(PanelRoad, HoldCannotBeSwitchedOnDuringOverdub)
{
    PanelFixture f;
    f.manager().setParameter(OverDubButton, 1.0f, false);
    // The link is installed after OverDub is on. clearRecords does not empty link->sent, so a send
    // caused by the setup would stay in the list that has to be empty at the end.
    auto* link = new RecordingLink();
    f.manager().setHardwareLink(std::unique_ptr<HardwareLink>(link));
    f.clearRecords();
    f.manager().setParameterNotifyForGui(HoldButton, 1);
    // Drains before the checks. A report of the refused change that was merely queued would
    // otherwise be missed, and the three empty lists would say nothing about it.
    f.manager().dispatchPendingNotifications();
    EXPECT_EQ(f.manager().getParameterRaw(HoldButton), 0);
    EXPECT_TRUE(f.host.events.empty());
    EXPECT_TRUE(f.panel.calls.empty());
    EXPECT_TRUE(link->sent.empty());
}

TEST(PanelRoad, ToggleSwitchesTheLitSiblingOffAndReportsItFirst)
{
    PanelFixture f;
    auto* rules = new RecordingRules(f.manager());
    // These two fields script the interlock: when CutAddButton is pressed, the rules name
    // IsolatorButton as its sibling. The test thus depends on how the manager treats a sibling and
    // not on which buttons the real rules pair.
    rules->siblingOf = CutAddButton;
    rules->sibling = IsolatorButton;
    f.manager().setPanelRules(std::unique_ptr<PanelRules>(rules));
    // The sibling has to be lit beforehand, or there would be nothing to switch off. The clearing
    // that follows keeps this 1.0 out of the reported values.
    f.manager().setParameter(IsolatorButton, 1.0f, false);
    f.clearRecords();

    f.manager().setToggleButtonNotifyForGui(CutAddButton);
    EXPECT_EQ(f.manager().getParameterRaw(IsolatorButton), 0);
    EXPECT_EQ(f.manager().getParameterRaw(CutAddButton), 1);
    std::vector<std::pair<int, float>> reported;
    // Only value changes are kept, as the gestures around them are not part of the rule. With the
    // sibling's 0.0 reported before the button's 1.0, a host that records the changes has no
    // moment at which both rows are on.
    for (const auto& e : f.host.events)
        if (e.kind == HostEvent::changed)
            reported.emplace_back(e.index, e.value);
    const std::vector<std::pair<int, float>> expected = { { IsolatorButton, 0.0f }, { CutAddButton, 1.0f } };
    EXPECT_EQ(reported, expected);

    // Toggling again switches it off.
    f.manager().setToggleButtonNotifyForGui(CutAddButton);
    EXPECT_EQ(f.manager().getParameterRaw(CutAddButton), 0);
}

TEST(PanelRoad, SectionsAreReentrantOnTheSameThread)
{
    // A panel that answers a value by setting the same row again, inside the row's section.
    struct EchoingPanel : RecordingPanel
    {
        ParameterManager* m = nullptr;
        int depth = 0;
        void setValueRequest(ParameterManager* pm, int row, int value) override
        {
            RecordingPanel::setValueRequest(pm, row, value);
            // Only the first value is answered. Setting the row from here calls this method again
            // before the first call has returned; depth is then 1, the condition is false and the
            // recursion ends. A lock that its own thread could not take twice would hang at this
            // point.
            if (row == InputButton && depth++ == 0)
                m->setParameterNotifyForGui(InputButton, 1);
        }
    };
    ShellFixture f;
    EchoingPanel panel;
    panel.m = &f.manager();
    f.manager().addListener(&panel);
    f.manager().setToggleButtonNotifyForGui(InputButton);   // 1 -> 0, the panel sets it back to 1
    EXPECT_EQ(f.manager().getParameterRaw(InputButton), 1);
    // The panel is declared after the fixture and so is destroyed before it; it has to leave the
    // listener list while it still exists.
    f.manager().removeListener(&panel);
}

TEST(PanelRoad, PositionOnThePanelSetsTheHostsPositionRowOnTheMessageThread)
{
    PanelFixture f;
    f.clearRecords();
    f.manager().setParameterNotifyForGui(XpadDspPosition, 2);
    EXPECT_EQ(f.manager().getParameterRaw(XpadDspPosition), 2);
    EXPECT_EQ(f.manager().getParameterRaw(XpadPosition), 0);   // not inside the panel's change
    // The host's row follows later, from the message loop, so the test pumps until it arrives.
    // Engine position 2 is host position 3, and 3 / 5 is the 0.6 that the host is told; the
    // release to -1 further down brings the row back to 0.
    pumpUntil([&] { return f.manager().getParameterRaw(XpadPosition) == 3; });
    EXPECT_EQ(f.manager().getParameterRaw(XpadPosition), 3);
    ASSERT_EQ(f.host.valuesOf(XpadPosition).size(), 1u);
    EXPECT_FLOAT_EQ(f.host.valuesOf(XpadPosition)[0].value, 0.6f);

    f.manager().setParameterNotifyForGui(XpadDspPosition, -1);   // released
    pumpUntil([&] { return f.manager().getParameterRaw(XpadPosition) == 0; });
    EXPECT_EQ(f.manager().getParameterRaw(XpadPosition), 0);
    EXPECT_EQ(f.manager().getParameterRaw(XpadDspPosition), -1);
}

TEST(Gestures, PanelKnobDragIsOneGestureThatThePanelCloses)
{
    PanelFixture f;
    f.clearRecords();
    f.processor->beginParameterChangeGesture(SceneVolume);   // the panel's drag starts
    for (int v : { 10, 20, 30 })
    {
        f.manager().setParameterNotifyForGui(SceneVolume, v);
        // The pause gives the gesture timer time to run out between values. If it closed a gesture
        // that the panel holds open, the next value would need a new one and the host would count
        // several begins instead of one.
        pumpMessages(30);   // longer than the 20 ms gesture timer
    }
    EXPECT_EQ(f.host.count(HostEvent::begin, SceneVolume), 1);
    EXPECT_EQ(f.host.count(HostEvent::end, SceneVolume), 0);
    f.processor->endParameterChangeGesture(SceneVolume);
    EXPECT_EQ(f.host.count(HostEvent::end, SceneVolume), 1);
    EXPECT_EQ(f.host.valuesOf(SceneVolume).size(), 3u);
}

TEST(Gestures, KnobValuesFromTheUnitCloseTwentyMillisecondsAfterTheLast)
{
    // The gesture's end is a real 20 ms timer. A run in which this thread was held up
    // long enough for it to run out between two values (a busy machine) shows nothing
    // and is made again; only the runs in which every value came soon enough count.
    using Clock = std::chrono::steady_clock;
    // Lies 5 ms below the timer's 20 ms, so that a run which counts was well clear of the moment
    // at which the gesture may end by itself.
    const auto soonEnough = std::chrono::milliseconds(15);
    bool counted = false;
    for (int run = 0; run < 50 && ! counted; ++run)
    {
        PanelFixture f;
        f.clearRecords();
        // Values that arrive the way the unit's do: through the host-notifying path.
        bool inTime = true;
        auto posted = Clock::now();
        for (int v : { 50, 60, 70 })
        {
            // The time is taken before the post and becomes the start of the next interval. The
            // measured gap therefore includes the whole delivery and is never shorter than the
            // real gap between two values, so a slow run cannot pass as a quick one.
            const auto before = Clock::now();
            f.manager().postToSelf(Sub1Volume, v);
            ASSERT_TRUE(pumpUntil([&] { return f.manager().getParameterRaw(Sub1Volume) == v; }));
            // The first value has no earlier one to be late for, so 50 is exempt. One late value
            // spoils the run for good, as inTime is never set back to true within it.
            inTime = inTime && (v == 50 || Clock::now() - posted < soonEnough);
            posted = before;
            juce::Thread::sleep(2);
        }
        // The counts are read before the clock is checked. If the check came first, a stall
        // between the two could let the timer run out and give an end that looks like a failure in
        // a run already accepted.
        const int begins = f.host.count(HostEvent::begin, Sub1Volume);
        const int endsSoon = f.host.count(HostEvent::end, Sub1Volume);
        if (! inTime || Clock::now() - posted >= soonEnough)
            continue;
        counted = true;
        EXPECT_EQ(begins, 1);
        EXPECT_EQ(endsSoon, 0);
        ASSERT_TRUE(pumpUntil([&] { return f.host.count(HostEvent::end, Sub1Volume) >= 1; }, 30000));
        EXPECT_EQ(f.host.count(HostEvent::end, Sub1Volume), 1);
        EXPECT_EQ(f.manager().getParameterRaw(Sub1Volume), 70);

        // A button's gesture closes at once.
        f.manager().postToSelf(InputButton, 0);
        // InputButton starts at 1, so posting 0 is a real change and this wait cannot end early.
        // Its gesture's end is counted right after the wait, with no pause for a timer.
        ASSERT_TRUE(pumpUntil([&] { return f.manager().getParameterRaw(InputButton) == 0; }));
        EXPECT_EQ(f.host.count(HostEvent::begin, InputButton), 1);
        EXPECT_EQ(f.host.count(HostEvent::end, InputButton), 1);
    }
    // Without this, a machine too slow in all 50 runs would skip every check above and the test
    // would pass with nothing tested.
    EXPECT_TRUE(counted) << "in 50 runs this thread was never quick enough to send three values within 15 ms";
}

TEST(InitializeGuiValue, ResendsTheModelAndReleasesAHeldBankShift)
{
    PanelFixture f;
    f.manager().setParameter(BankShiftButton, 1.0f, false);
    f.manager().setParameter(IsoMidVolume, 99.0f / 255.0f, false);
    f.manager().setParameter(CutAddButton, 1.0f, false);
    // The setup has already sent calls for these same rows. They are cleared so that the single
    // calls counted below can only come from initializeGuiValue.
    f.clearRecords();

    f.manager().initializeGuiValue();
    EXPECT_EQ(f.manager().getParameterRaw(BankShiftButton), 0);
    // Looks at the last call only: earlier calls for the row are allowed, but the panel must be
    // left showing the shift released.
    EXPECT_EQ(f.panel.callsFor("value", BankShiftButton).back().b, 0);
    EXPECT_EQ(f.panel.callsFor("value", IsoMidVolume).size(), 1u);
    EXPECT_EQ(f.panel.callsFor("value", IsoMidVolume)[0].b, 99);
    EXPECT_EQ(f.panel.callsFor("blink", CutAddButton).size(), 1u);
    EXPECT_TRUE(f.panel.callsFor("value", TapButton).empty());   // rows at 0 are not re-sent
    EXPECT_EQ(f.panel.callsFor("display", SevenSegments).size(), 1u);
    EXPECT_EQ(f.panel.callsFor("display", SevenSegments)[0].b, 120);
    // AUTO on and the host stopped: the tempo blinks.
    const auto blinks = f.panel.callsFor("displayBlink", SevenSegments);
    // The blink is first switched off and then on. While the host plays, the second call is left
    // out, which is why the last check of this test expects one call instead of two.
    ASSERT_EQ(blinks.size(), 2u);
    EXPECT_EQ(blinks[0].b, 0);
    EXPECT_EQ(blinks[1].b, 1);

    // With the host playing it only stops blinking: the transport is what the audio thread saw.
    f.setTransport(true);
    // Taking the play head away leaves the stored state as the only source that still says
    // playing. Code that asked the play head at this point would not find a running transport and
    // would start the blink.
    f.processor->setPlayHead(nullptr);
    f.clearRecords();
    f.manager().initializeGuiValue();
    EXPECT_EQ(f.panel.callsFor("displayBlink", SevenSegments).size(), 1u);
}

TEST(Listeners, MostRecentFirstAndOneRemovedDuringACallIsSkipped)
{
    struct Logging : RecordingPanel
    {
        std::vector<int>* log = nullptr;
        int id = 0;
        ParameterManager* m = nullptr;
        ParameterManagerListener* removeOnCall = nullptr;
        void setValueRequest(ParameterManager* pm, int row, int value) override
        {
            // The id is logged before the removal, so the log shows who was called even when that
            // call changes the listener list the manager is walking through.
            log->push_back(id);
            if (removeOnCall != nullptr)
                m->removeListener(removeOnCall);
            RecordingPanel::setValueRequest(pm, row, value);
        }
    };
    ShellFixture f;
    std::vector<int> log;
    Logging a, b, c;
    for (auto* l : { &a, &b, &c })
    {
        l->log = &log;
        l->m = &f.manager();
        f.manager().addListener(l);
    }
    // The order of registration was a, b, c, so the calls go c, b, a. If this second registration
    // were taken, a would move to the front or be called twice, and 1 would appear in the log.
    f.manager().addListener(&a);   // a second registration is ignored
    c.id = 3;
    b.id = 2;
    a.id = 1;
    // c is called first and removes a before its turn comes. b is still reached, so the expected
    // log is 3, 2 without a 1: removal during the walk must neither call the removed listener nor
    // skip the next one.
    c.removeOnCall = &a;
    f.manager().setParameter(OutputVolume, 1.0f, false);
    EXPECT_EQ(log, (std::vector<int> { 3, 2 }));
    f.manager().removeListener(&b);
    f.manager().removeListener(&c);
}

TEST(EdgeFlags, EveryAcceptedChangeRaisesItsRowsEdge)
{
    ParameterManager m;
    std::atomic<int> up[kNumRows] {}, down[kNumRows] {};
    m.SetPointerEdgeUp(up);
    m.SetPointerEdgeDown(down);

    m.setParameter(KickButton, 1.0f, false);
    m.setParameter(IsolatorButton, 0.0f, false);   // unchanged: no edge
    m.setParameter(InputButton, 0.0f, false);
    m.setParameter(XpadDspPosition, 0.5f, false);
    // Reads the edge and resets it in one step. If it were left at 1, the check after the release
    // could not tell a newly raised edge from this one.
    EXPECT_EQ(up[XpadDspPosition].exchange(0), 1);
    m.setParameter(XpadDspPosition, -0.25f, false);   // released: row 53 still rises
    EXPECT_EQ(up[KickButton].load(), 1);
    EXPECT_EQ(down[KickButton].load(), 0);
    EXPECT_EQ(up[IsolatorButton].load() + down[IsolatorButton].load(), 0);
    EXPECT_EQ(down[InputButton].load(), 1);
    EXPECT_EQ(up[XpadDspPosition].load(), 1);
    EXPECT_EQ(down[XpadDspPosition].load(), 0);
}

TEST(CustomizeLoad, OnlyAFailedLoadIsAFailureAndOnlyASuccessIsPutInForce)
{
    struct Scripted : CustomizeSource
    {
        int result = 1002;
        bool loaded = false;
        void getFactoryValues(int32_t* out) const override { std::fill(out, out + tvqcustomize::kNumValues, 1); }
        // Gives 5 after a successful load and 1 otherwise, the same 1 as the factory values. Any
        // index read through the manager then tells whether the loaded values are in force.
        void getValues(int32_t* out) const override { std::fill(out, out + tvqcustomize::kNumValues, loaded ? 5 : 1); }
        int ReadCutomizeFile() override
        {
            // Set anew on every read, so only result 1000 marks the source as loaded.
            loaded = result == 1000;
            return result;
        }
        using CustomizeSource::ReadCutomizeFile;
        int ReadCutomizeFile(const juce::String&, const juce::String&, const juce::String&) override { return 1003; }
        juce::String getQcfPath() const override { return {}; }
        juce::String getSamplerFolder() const override { return {}; }
        juce::String getQcfTextInForce() const override { return {}; }
        void SetSamplerBankAddressInfo(unsigned, float*, unsigned, float** const*, float** const*) override {}
        bool getEachSlotEnableState(int, int) const override { return false; }
        SamplerSlotInfo getSlotInfo(int, int) const override { return {}; }
        uint32_t slotInfoSequence() const override { return 0; }
    };
    ShellFixture f;
    RecordingPanel panel;
    f.manager().addListener(&panel);
    auto* source = new Scripted();
    f.manager().setCustomizeSource(std::unique_ptr<CustomizeSource>(source));

    // The two loads that must change nothing run before the successful one. After a success the
    // flag and the values would already be in place, and a cancelled or failed load that wrongly
    // applied them could no longer be seen.
    source->result = 1002;   // cancelled
    EXPECT_TRUE(f.manager().loadCustomizeData());
    EXPECT_EQ(f.manager().GetCustomizeDataLoadedFlag(), 0);
    source->result = 1003;   // a bad file
    EXPECT_FALSE(f.manager().loadCustomizeData());
    EXPECT_EQ(f.manager().getCustomizeData(100), 1);
    EXPECT_TRUE(panel.callsFor("customize", 0).empty());
    source->result = 1000;
    EXPECT_TRUE(f.manager().loadCustomizeData());
    EXPECT_EQ(f.manager().GetCustomizeDataLoadedFlag(), 1);
    EXPECT_EQ(f.manager().getCustomizeData(100), 5);
    EXPECT_EQ(f.manager().getDefaultCustomizeData(100), 1);
    // One call in total: the cancelled load and the failed one told the panel nothing, and the
    // success told it once.
    EXPECT_EQ(panel.callsFor("customize", 0).size(), 1u);
    f.manager().removeListener(&panel);
}

TEST(CustomizeValues, FactoryDefaultsAtTheirIndexesAndNothingOutsideTheList)
{
    ParameterManager m;
    struct Case { int index; int value; };
    // The last two cases lie one step outside either end of the list: 272 is still a real entry
    // with the value 5, while -1 and 273 must read as 0. With no source installed, both getters
    // have to give the same figures.
    const Case cases[] = {
        { 0, 3 }, { 1, 2 }, { 5, 2 }, { 6, 0 },   // Isolator ranges
        { 33, 2 }, { 36, 5 }, { 38, 1 }, { 39, 2 }, { 43, 0 }, { 44, 1 }, { 55, 0 },
        { 151, 1 },                               // ReverbDown filter type
        { 152, 8 }, { 153, 5 }, { 154, 2 }, { 159, 5 }, { 162, 1 }, { 166, 5 },
        { 196, 3 }, { 197, 1 }, { 198, 0 }, { 205, 3 }, { 234, 11 }, { 235, 11 },
        { 268, 12 }, { 269, 14 }, { 270, 0 }, { 271, 3 }, { 272, 5 },
        { -1, 0 }, { 273, 0 },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(m.getDefaultCustomizeData(c.index), c.value) << c.index;
        EXPECT_EQ(m.getCustomizeData(c.index), c.value) << c.index;
    }
}
