// The front panel's interlocks as the manager applies them: exclusive groups, the order in
// which the host hears a group change, Tap and AUTO, OverDub releasing Hold, Delete and
// Mute, bank shift on empty banks, the latching of the Isolate and Scene sections while
// the Release lever is out, and the display values.
#include <gtest/gtest.h>

#include "tests/plugin/ShellTestSupport.h"
#include "params/FrontPanelRules.h"

using namespace shelltest;
using namespace tvqrow;

namespace
{
// Gives each test a fresh processor with a recording host and a recording panel attached. The
// presses go through the manager, whose rules decide which rows change, and the tests then read
// the raw rows or the records. The transport runs from the start, because some rows refuse to
// switch on while it stands.
struct RulesFixture : ShellFixture
{
    RecordingHost host;
    RecordingPanel panel;
    RulesFixture()
    {
        processor->addListener(&host);
        manager().addListener(&panel);
        setTransport(true);
        // Delivers what the setup itself queued before both records are emptied, so that a test
        // sees only notifications it caused.
        manager().dispatchPendingNotifications();
        host.events.clear();
        panel.clear();
    }
    // The recorders are members of this fixture and are destroyed before the inherited processor
    // and its manager, so they must be unhooked here or the two would keep dangling listeners.
    ~RulesFixture()
    {
        manager().removeListener(&panel);
        processor->removeListener(&host);
    }
    int raw(int row) { return manager().getParameterRaw(row); }
    // Takes a raw step and converts it with the row's own scale, as the manager expects a float.
    // The rules still run, but nothing is dispatched: a test that needs the queued part must
    // dispatch it.
    void set(int row, int v) { manager().setParameter(row, manager().getElement(row)->getParameterFloat(v), false); }
    // Presses the button once and drains the queue, so rows and records are both up to date on
    // return.
    void toggle(int row)
    {
        manager().setToggleButtonNotifyForGui(row);
        manager().dispatchPendingNotifications();
    }
    // The cast is unchecked; it relies on the manager building a FrontPanelRules, which the first
    // test below verifies with a dynamic_cast.
    FrontPanelRules& rules() { return static_cast<FrontPanelRules&>(manager().rules()); }
    // Both ends are inclusive and the result is in ascending row order, so it can be compared
    // directly with an expected list.
    std::vector<int> litOf(int first, int last)
    {
        std::vector<int> out;
        for (int i = first; i <= last; ++i)
            if (raw(i) != 0)
                out.push_back(i);
        return out;
    }
};
} // namespace

TEST(Interlocks, TheManagerBuildsTheFrontPanelRules)
{
    ParameterManager m;
    EXPECT_NE(dynamic_cast<FrontPanelRules*>(&m.rules()), nullptr);
}

TEST(Interlocks, CutAddOverALitIsolatorReportsIsolatorOffFirst)
{
    RulesFixture f;
    f.toggle(IsolatorButton);
    // Forgets the first press, leaving only what CutAdd causes in the record.
    f.host.events.clear();
    f.toggle(CutAddButton);
    std::vector<std::pair<int, float>> changes;
    // Gesture begins and ends are skipped, but the order of the value changes is kept. The
    // comparison fails if CutAdd's 1 arrives before Isolator's 0, when a host would briefly see
    // two lit rows in one group.
    for (const auto& e : f.host.events)
        if (e.kind == HostEvent::changed)
            changes.push_back({ e.index, e.value });
    const std::vector<std::pair<int, float>> expected = { { IsolatorButton, 0.0f }, { CutAddButton, 1.0f } };
    EXPECT_EQ(changes, expected);
    EXPECT_EQ(f.litOf(11, 14), std::vector<int> { CutAddButton });
}

TEST(Interlocks, EachGroupKeepsOneRowLit)
{
    // The presses are applied in order and lit is what remains at the end. With BpfEcho, Echo,
    // Echo, the second press replaces BpfEcho and the third switches Echo off, so the list is
    // empty.
    struct Case { const char* name; int first, last; std::vector<int> presses; std::vector<int> lit; };
    const std::vector<Case> cases = {
        { "Scene FX: Echo over BpfEcho", 30, 39, { BpfEchoButton, EchoButton }, { EchoButton } },
        { "Scene FX: Echo again leaves none", 30, 39, { BpfEchoButton, EchoButton, EchoButton }, {} },
        { "Isolate FX by the host", 11, 14, { GateDriveButton, TransRollButton }, { TransRollButton } },
        { "Delete and Mute", 50, 51, { DeleteButton, MuteButton }, { MuteButton } },
    };
    for (const auto& c : cases)
    {
        RulesFixture f;
        for (int row : c.presses)
        {
            if (c.first == 11)
                f.automate(row, 1.0f);   // the host's road applies the same groups
            else
                f.toggle(row);
        }
        EXPECT_EQ(f.litOf(c.first, c.last), c.lit) << c.name;
    }
}

TEST(Interlocks, QuantizeTogglesSwitchNoOtherRow)
{
    RulesFixture f;
    f.set(OutputVolume, 200);
    f.toggle(EchoButton);
    std::vector<int> before;
    for (int row = 0; row < kNumRows; ++row)
        before.push_back(f.raw(row));
    // Two presses bring Quantize's own row back to its starting value, so the whole table can be
    // compared without an exception.
    f.toggle(QuantizeButton);
    f.toggle(QuantizeButton);
    for (int row = 0; row < kNumRows; ++row)
        EXPECT_EQ(f.raw(row), before[(size_t) row]) << row;
}

TEST(Interlocks, TapSwitchesAutoOffUnlessANudgeIsHeld)
{
    struct Case { bool nudgeHeld; int autoAfter; };
    for (const auto& c : { Case { false, 0 }, Case { true, 1 } })
    {
        RulesFixture f;
        f.set(AutoButton, 1);
        // The nudge has to be held before the tap, since the rule looks at it when Tap goes on:
        // with it held AUTO stays 1, without it AUTO drops to 0.
        if (c.nudgeHeld)
            f.set(NudgePlusButton, 1);
        f.manager().setParameterNotifyForGui(TapButton, 1);
        f.manager().dispatchPendingNotifications();
        EXPECT_EQ(f.raw(AutoButton), c.autoAfter) << c.nudgeHeld;
    }
}

TEST(Interlocks, OverDubOnReleasesHoldDeleteAndMute)
{
    RulesFixture f;
    f.set(HoldButton, 1);
    f.set(MuteButton, 1);
    f.manager().setParameterNotifyForGui(OverDubButton, 1);
    f.manager().dispatchPendingNotifications();
    EXPECT_EQ(f.raw(OverDubButton), 1);
    EXPECT_EQ(f.raw(HoldButton), 0);
    EXPECT_EQ(f.raw(MuteButton), 0);
    // And Hold cannot come back while OverDub is on.
    f.manager().setParameterNotifyForGui(HoldButton, 1);
    f.manager().dispatchPendingNotifications();
    EXPECT_EQ(f.raw(HoldButton), 0);
}

// The control number is the row minus 10 and the value is 127, so Roll on row 16 is sent as
// control 6. With several sounds lit, only the last in row order is sent.
TEST(Interlocks, OverDubOffSendsALinkedUnitTheMuteControlOfTheLitSound)
{
    struct Case
    {
        const char* what;
        std::vector<int> lit;   // rows 16..20 whose display value is 1
        bool linked;
        std::vector<std::pair<int, int>> sent;
    };
    const Case cases[] = {
        { "Kick lit", { KickButton }, true, { { KickButton - 10, 127 } } },
        { "Roll lit", { RollButton }, true, { { RollButton - 10, 127 } } },
        { "the last lit in row order", { SnareButton, HihatButton }, true, { { HihatButton - 10, 127 } } },
        { "none lit", {}, true, {} },
        { "not linked", { ClapButton }, false, {} },
    };
    for (const Case& c : cases)
    {
        RulesFixture f;
        // The manager takes ownership below; the raw pointer is kept only to read the record while
        // the fixture lives and must not be deleted here.
        auto* link = new RecordingLink();
        link->sending = c.linked;
        f.manager().setHardwareLink(std::unique_ptr<HardwareLink>(link));
        f.set(OverDubButton, 1);
        for (int row : c.lit)
        {
            ParameterElement* lit = f.manager().getElement(row);
            ASSERT_NE(lit, nullptr) << c.what;
            // Sets the display value directly on the element, because pressing the buttons would
            // leave just one sound lit and the two-sound case could not be built.
            lit->setDisplayParameter(1);
        }
        // Drops whatever was sent while OverDub went on, so only the switch-off is compared.
        link->additional.clear();
        f.set(OverDubButton, 0);
        EXPECT_EQ(link->additional, c.sent) << c.what;
        // Expected in every case, so the request does not depend on a link or on a lit sound.
        EXPECT_EQ(f.rules().GetOSCAndRollOFFRequest(), 2) << c.what;
    }
}

// The raw value follows the press and is back at 0 after the release, while the display value
// remembers the last sound pressed. After Kick and then Clap, only Clap still shows 1.
TEST(Interlocks, SoundButtonsAreMomentaryButLitOneAtATime)
{
    RulesFixture f;
    for (int row : { KickButton, ClapButton })
    {
        f.set(row, 1);
        f.set(row, 0);
    }
    for (int row = RollButton; row <= HihatButton; ++row)
    {
        EXPECT_EQ(f.raw(row), 0) << row;
        EXPECT_EQ(f.manager().getElementsDisplayParameter(row), row == ClapButton ? 1 : 0) << row;
    }
}

TEST(Interlocks, BankShiftOnAnEmptyBankLightsNothingAndSoundsNothing)
{
    RulesFixture f;
    f.processor->getEngine();   // the factory banks hold no sample
    f.set(BankShiftButton, 1);
    f.set(KickButton, 1);
    f.manager().dispatchPendingNotifications();
    EXPECT_EQ(f.raw(BankLed1Button), 0);
    EXPECT_EQ(f.manager().getElementsDisplayParameter(KickButton), 0);   // not the lit sound
    f.set(KickButton, 0);
    f.set(RollButton, 1);   // no bank lit: dropped
    f.manager().dispatchPendingNotifications();
    EXPECT_TRUE(f.litOf(46, 49).empty());
}

TEST(Interlocks, PositionIsFrozenWhileDeleteOrMuteIsHeld)
{
    RulesFixture f;
    f.set(XpadDspPosition, 2);
    f.set(DeleteButton, 1);
    // This write is refused and the row stays at 2; the test sends 4 again after Delete is
    // released.
    f.set(XpadDspPosition, 4);
    EXPECT_EQ(f.raw(XpadDspPosition), 2);
    f.set(DeleteButton, 0);
    f.set(XpadDspPosition, 4);
    EXPECT_EQ(f.raw(XpadDspPosition), 4);
}

TEST(ReleaseMode, SwitchingTheRunningIsolatorOffKeepsItUntilTheLeverReturns)
{
    RulesFixture f;
    f.set(UserSwitch, 1);
    f.set(DefaultSwitch, 0);
    f.manager().setCustomizeData(163, 1);   // Echo (the selected Release FX) keeps Isolate FX running
    f.toggle(IsolatorButton);
    f.set(ReleaseLever, 2);
    f.toggle(IsolatorButton);   // off, as the user asks
    EXPECT_EQ(f.raw(IsolatorButton), 1);   // still running
    // The user's wish is held apart from the row: the rules already record 0 while the row still
    // reads 1, and the row follows once the lever is back at 0.
    EXPECT_EQ(f.rules().getParameterIntoReleaseFX(IsolatorButton), 0);
    // The lever springs back on the panel: the Isolator stops.
    f.manager().setParameterNotifyingHost(ReleaseLever, 0.0f);
    f.manager().dispatchPendingNotifications();
    EXPECT_EQ(f.raw(IsolatorButton), 0);
}

// One effect from each section is lit before the lever moves, and neither is pressed again: the
// return alone must clear both rows.
TEST(ReleaseMode, FactorySettingsStopTheRunningEffectsWhenTheLeverReturns)
{
    RulesFixture f;
    f.toggle(GateDriveButton);
    f.toggle(SpiralUpButton);
    f.set(ReleaseLever, 1);
    EXPECT_EQ(f.raw(GateDriveButton), 1);   // running while the lever is out
    EXPECT_EQ(f.raw(SpiralUpButton), 1);
    f.manager().setParameterNotifyingHost(ReleaseLever, 0.0f);
    f.manager().dispatchPendingNotifications();
    EXPECT_EQ(f.raw(GateDriveButton), 0);
    EXPECT_EQ(f.raw(SpiralUpButton), 0);
}

// Latching does not protect an effect from its own group: CutAdd replaces Isolator with the lever
// still out. Compare the next test, where an effect chosen with nothing else lit does keep
// running.
TEST(ReleaseMode, ChoosingAnotherEffectWhileTheLeverIsOutStopsTheFirstAtOnce)
{
    RulesFixture f;
    f.toggle(IsolatorButton);
    f.set(ReleaseLever, 1);
    f.toggle(CutAddButton);
    EXPECT_EQ(f.raw(IsolatorButton), 0);
    EXPECT_EQ(f.raw(CutAddButton), 1);
    // CutAdd was chosen over a lit effect: switching it off stops it at once as well.
    f.toggle(CutAddButton);
    EXPECT_EQ(f.raw(CutAddButton), 0);
}

TEST(ReleaseMode, AnEffectSwitchedOnWhileTheLeverIsOutIsLatchedLikeARunningOne)
{
    RulesFixture f;
    f.set(ReleaseLever, 3);
    f.toggle(EchoButton);
    EXPECT_EQ(f.raw(EchoButton), 1);
    f.toggle(EchoButton);
    EXPECT_EQ(f.raw(EchoButton), 1);   // runs on until the lever returns
    // The lever comes back through the host's automation: the frame after ends the effect.
    f.automate(ReleaseLever, 0.0f);
    f.runBlock();
    f.manager().dispatchPendingNotifications();
    EXPECT_EQ(f.raw(EchoButton), 0);
}

// The Scene effect is lit before the lever goes out and is not pressed again. Under the USER
// settings made here its row must still read 1 after the block that ends the Release FX.
TEST(ReleaseMode, UserSceneCallbackKeepsTheSceneRunningAfterTheLever)
{
    RulesFixture f;
    f.set(UserSwitch, 1);
    f.set(DefaultSwitch, 0);
    f.set(EchoSwitch, 1);
    f.manager().setCustomizeData(164, 1);   // Echo's SceneCb
    f.toggle(HpfEchoButton);
    f.set(ReleaseLever, 2);
    f.automate(ReleaseLever, 0.0f);
    f.runBlock();
    f.manager().dispatchPendingNotifications();
    EXPECT_EQ(f.raw(HpfEchoButton), 1);
}

TEST(Displays, MetersSegmentsAndTheSceneLedStayInTheirRows)
{
    struct Case { int display; float x; int shown; };
    const Case cases[] = {
        { InputLevelMeter, 1.0f, 9 },   { InputLevelMeter, 0.09f, 0 },  { OutputLevelMeter, 0.1f, 1 },
        { OutputLevelMeter, 3.0f, 11 }, { OutputLevelMeter, 0.7943282f, 8 },
        { SceneLed, 0.0f, 50 },         { SceneLed, 0.5f, 153 },        { SceneLed, 1.0f, 255 },
        { SceneLed, 7.0f, 255 },
    };
    for (const auto& c : cases)
    {
        RulesFixture f;
        f.manager().setDisplayParameter(c.display, c.x);
        f.manager().dispatchPendingNotifications();
        EXPECT_EQ(f.manager().getDisplayElement(c.display)->getParameter(), c.shown) << c.display << " " << c.x;
        // Must stop the test here, as back() on an empty list is undefined. The last call is the
        // one compared, so the panel has to end on the same value the element holds.
        ASSERT_FALSE(f.panel.callsFor("display", c.display).empty());
        EXPECT_EQ(f.panel.callsFor("display", c.display).back().b, c.shown);
    }
}
