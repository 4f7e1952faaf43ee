// The panel's movements, driven by calling the editor's timer callbacks: blinking in step,
// the Release FX chase, the loop and overdub flashes and the bank-shift display.
#include "tests/panel/EditorTestSupport.h"
#include "skins/SkinResources.h"
#include "widgets/WidgetBlinkButton.h"
#include "widgets/WidgetXpadControl.h"

using editortest::EditorRig;
using E = Tvq7700pluginAudioProcessorEditor;
using namespace tvqrow;

namespace
{
int lit(EditorRig& rig, const char* name) { return (int) rig.child<WidgetBlinkButton>(name).blinkButtonState; }
int blink(EditorRig& rig, const char* name) { return (int) rig.child<WidgetBlinkButton>(name).getBlinkState(); }
juce::Colour textColour(EditorRig& rig, const char* name)
{
    // The pad's label is its only child.
    auto& b = rig.child<WidgetBlinkButton>(name);
    return b.getNumChildComponents() > 0 ? b.getChildComponent(0)->findColour(juce::Label::textColourId) : juce::Colour();
}
void post(EditorRig& rig, int type, int id, int value)
{
    rig.editor->postQueue(id, value, {}, type);
    rig.editor->handleAsyncUpdate();
}
} // namespace

TEST(EditorAnimations, BlinkingStartsDarkAndStaysInStep)
{
    EditorRig rig;
    auto& editor = rig.open();
    post(rig, E::ReqBlink, IsolatorButton, 1);
    EXPECT_EQ(blink(rig, "IsolatorButton"), 1) << "dark at once";
    editor.timerCallback(0);
    EXPECT_EQ(blink(rig, "IsolatorButton"), 2) << "bright on the next tick";

    // A second button starts while the first is bright: both restart dark, in phase.
    post(rig, E::ReqBlink, LpfEchoButton, 1);
    for (int tick = 0; tick < 5; ++tick)
    {
        SCOPED_TRACE(tick);
        EXPECT_EQ(blink(rig, "LpfEchoButton"), blink(rig, "IsolatorButton"));
        EXPECT_EQ(blink(rig, "IsolatorButton"), tick % 2 == 0 ? 1 : 2);
        editor.timerCallback(0);
    }
    // A bank LED joins without restarting the clock; a 0 stops a blink.
    const int phase = blink(rig, "IsolatorButton");
    post(rig, E::ReqBlink, BankLed3Button, 1);
    EXPECT_EQ(blink(rig, "IsolatorButton"), phase);
    post(rig, E::ReqBlink, IsolatorButton, 0);
    EXPECT_EQ(blink(rig, "IsolatorButton"), 0);
    post(rig, E::ReqBlink, XpadButton, 1);
    EXPECT_EQ(blink(rig, "X-PADButton"), 0) << "rows without a blink display do not blink";
}

// The chase as a table: the lit states after each tick, the X-PAD column only with X-PAD on.
TEST(EditorAnimations, ReleaseFxChaseStepsByTickAndStopsAtTheFifteenth)
{
    struct Step
    {
        int isolator, shaveAdd, gateComp, bpfEcho, reverbDown, roll, kick, index;
    };
    // Lit states after ticks 1..13 (steps 0..12), from the start's all dark; -9: not checked.
    const Step steps[] = {
        { 1, 2, 2, 2, 2, 1, 2, -9 }, { 0, 1, 2, 2, 2, 0, 1, 0 },  { 2, 0, 2, 2, 2, 2, 0, 1 },
        { 2, 2, 2, 2, 2, 2, 2, 2 },  { 2, 2, 1, 2, 2, 2, 2, 3 },  { 2, 2, 0, 2, 2, 2, 2, 4 },
        { 2, 2, 2, 1, 2, 2, 2, -1 }, { 2, 2, 2, 0, 2, 2, 2, -1 }, { 2, 2, 2, 2, 2, 2, 2, -1 },
        { 2, 2, 2, 2, 2, 2, 2, -1 }, { 2, 2, 2, 2, 1, 2, 2, -1 }, { 2, 2, 2, 2, 0, 2, 2, -1 },
        { 2, 2, 2, 2, 2, 2, 2, -1 },
    };
    for (const bool xpad : { true, false })
    {
        SCOPED_TRACE(xpad ? "X-PAD on" : "X-PAD off");
        EditorRig rig;
        auto& editor = rig.open();
        auto& pm = rig.pm();
        pm.setParameter(XpadButton, xpad ? 1.0f : 0.0f, true);
        pm.setParameterNotifyForGui(ReleaseLever, 1);
        rig.drain();
        post(rig, E::ReqDisplayValue, ReleaseLed, 1);   // the lever leaves 0
        rig.drain();
        ASSERT_EQ(pm.getParameterRaw(XpadButton), xpad ? 1 : 0);
        ASSERT_TRUE(editor.isTimerRunning(1));
        EXPECT_EQ(editor.getTimerInterval(1), 45);
        EXPECT_EQ(editor.GetReleaseFXNotAnimationFlag(), xpad);
        EXPECT_EQ(lit(rig, "IsolatorButton"), 2) << "the sections go dark when the chase starts";

        auto& strip = rig.child<WidgetXpadControl>("XpadControl");
        for (int i = 0; i < (int) std::size(steps); ++i)
        {
            SCOPED_TRACE(testing::Message() << "tick " << i + 1);
            if (i == 4)
            {
                pm.setParameterNotifyForGui(ReleaseLever, 3);   // pulled further: re-paced
                rig.drain();
            }
            editor.timerCallback(1);
            rig.drain();
            const auto& s = steps[i];
            EXPECT_EQ(lit(rig, "IsolatorButton"), s.isolator);
            EXPECT_EQ(lit(rig, "Shave/AddButton"), s.shaveAdd);
            EXPECT_EQ(lit(rig, "Gate/CompButton"), s.gateComp);
            EXPECT_EQ(lit(rig, "BpfEchoButton"), s.bpfEcho);
            EXPECT_EQ(lit(rig, "HpfEchoButton"), s.bpfEcho) << "the lower row moves with the upper";
            EXPECT_EQ(lit(rig, "ReverbDownButton"), s.reverbDown);
            if (xpad)
            {
                EXPECT_EQ(lit(rig, "RollButton"), s.roll);
                EXPECT_EQ(lit(rig, "KickButton"), s.kick);
                if (s.index != -9)
                {
                    EXPECT_EQ(strip.getCurrentIndex(), s.index);
                }
            }
            else
            {
                EXPECT_EQ(lit(rig, "KickButton"), 0) << "the X-PAD column stays still";
            }
        }
        EXPECT_EQ(editor.getTimerInterval(1), 25) << "ticks 25 ms apart after the lever moved to 3";
        editor.timerCallback(1);   // step 13: the wind-up
        rig.drain();
        EXPECT_EQ(pm.GetReleaseFXIAnimationNowFlag(), 0);
        EXPECT_TRUE(editor.isTimerRunning(1));
        editor.timerCallback(1);   // the 15th tick
        EXPECT_FALSE(editor.isTimerRunning(1)) << "stopped with the lever still pulled";
    }
}

TEST(EditorAnimations, LettingTheLeverGoEndsTheChaseAndRestoresTheButtons)
{
    EditorRig rig;
    auto& editor = rig.open();
    auto& pm = rig.pm();
    pm.setToggleButtonNotifyForGui(EchoButton);
    pm.setParameterNotifyForGui(ReleaseLever, 2);
    rig.drain();
    post(rig, E::ReqDisplayValue, ReleaseLed, 2);
    rig.drain();
    EXPECT_EQ(editor.getTimerInterval(1), 35);
    editor.timerCallback(1);
    rig.drain();
    EXPECT_EQ(lit(rig, "JetEchoButton"), 2);
    post(rig, E::ReqDisplayValue, ReleaseLed, 3);   // a move between positions re-paces
    EXPECT_EQ(editor.getTimerInterval(1), 25);
    pm.setParameterNotifyForGui(ReleaseLever, 0);
    rig.drain();
    post(rig, E::ReqDisplayValue, ReleaseLed, 0);
    rig.drain();
    EXPECT_FALSE(editor.isTimerRunning(1));
    EXPECT_EQ(lit(rig, "JetEchoButton"), pm.getParameterRaw(EchoButton)) << "the button shows its row again";
    EXPECT_EQ(pm.GetReleaseFXIAnimationNowFlag(), 0);
}

TEST(EditorAnimations, LoopFlashDarkensForOneTickAndWaitsForTheBankShift)
{
    EditorRig rig;
    auto& editor = rig.open();
    auto& pm = rig.pm();
    const auto colours = getSkinColourSet(pm.currentSkin.load());
    post(rig, E::ReqLoopAnimation, 0x02, 1);   // slot 0 starts its loop again
    EXPECT_EQ(lit(rig, "KickButton"), 2);
    EXPECT_EQ(textColour(rig, "KickButton"), colours.textColourDark);
    EXPECT_EQ(lit(rig, "SnareButton"), 0);
    ASSERT_TRUE(editor.isTimerRunning(3));
    EXPECT_EQ(editor.getTimerInterval(3), 75);

    // While the bank shift is held the tick does nothing and the timer runs on.
    pm.setParameter(BankShiftButton, 1.0f, true);
    editor.timerCallback(3);
    EXPECT_EQ(lit(rig, "KickButton"), 2);
    EXPECT_TRUE(editor.isTimerRunning(3));
    pm.setParameter(BankShiftButton, 0.0f, true);
    editor.timerCallback(3);
    EXPECT_EQ(lit(rig, "KickButton"), 0) << "restored at the first tick after the release";
    EXPECT_FALSE(editor.isTimerRunning(3));
}

TEST(EditorAnimations, OverdubFlashEndsAtTheNextTick)
{
    EditorRig rig;
    auto& editor = rig.open();
    auto& pm = rig.pm();
    pm.setToggleButtonNotifyForGui(OverDubButton);
    rig.drain();
    post(rig, E::ReqOverDubAnimation, 0, 1);   // OVERDUB switched on
    EXPECT_EQ(lit(rig, "RollButton"), 1);
    EXPECT_EQ(lit(rig, "HihatButton"), 1);
    EXPECT_TRUE(rig.child<WidgetXpadControl>("XpadControl").overDubFlag);

    // The sequencer plays the snare: it flashes for one 75 ms tick.
    const unsigned short mute = pm.GetMuteCommand(), exclusive = pm.GetExclusiveCommand();
    post(rig, E::ReqOverDubAnimation, 0x04, 3);
    ASSERT_TRUE(editor.isTimerRunning(2));
    const bool sounds = (mute & 0x04) != 0;
    EXPECT_EQ(lit(rig, "SnareButton"), ! sounds ? 0 : (exclusive & 0x04) ? 2 : 1);
    editor.timerCallback(2);
    EXPECT_FALSE(editor.isTimerRunning(2));
    EXPECT_EQ(lit(rig, "SnareButton"), ! sounds ? 2 : (exclusive & 0x04) ? 1 : 0) << "the display-off";

    post(rig, E::ReqOverDubAnimation, 0, 5);   // OVERDUB switched off
    rig.drain();
    EXPECT_FALSE(rig.child<WidgetXpadControl>("XpadControl").overDubFlag);
    EXPECT_EQ(lit(rig, "SnareButton"), 0);
}

TEST(EditorAnimations, BankShiftShowsTheBankLedsOnTheSoundButtons)
{
    EditorRig rig;
    rig.fillSamplerSlots();
    rig.open();
    auto& pm = rig.pm();
    const auto colours = getSkinColourSet(pm.currentSkin.load());
    pm.setParameter(BankLed3Button, 1.0f, true);
    rig.drain();
    post(rig, E::ReqBankShiftAnimation, BankShiftButton, 1);
    for (const char* led : { "Bank1Led", "Bank2Led", "Bank3Led", "Bank4Led" })
        EXPECT_EQ(blink(rig, led), 1) << led;
    EXPECT_EQ(lit(rig, "RollButton"), 2);
    EXPECT_EQ(lit(rig, "ClapButton"), 1) << "bank 3 is lit";
    EXPECT_EQ(textColour(rig, "ClapButton"), colours.textColourBright);
    EXPECT_EQ(lit(rig, "KickButton"), 2);
    EXPECT_EQ(textColour(rig, "KickButton"), colours.textColourDark);

    post(rig, E::ReqBankShiftAnimation, BankShiftButton, 0);
    rig.drain();
    for (const char* led : { "Bank1Led", "Bank2Led", "Bank3Led", "Bank4Led" })
        EXPECT_EQ(blink(rig, led), 0) << led;
    EXPECT_EQ(lit(rig, "Bank3Led"), 1);
    EXPECT_EQ(lit(rig, "RollButton"), 0);
}

TEST(EditorAnimations, ClosingWithEveryTimerRunningLeavesNoTimerAndNoStaleChaseMark)
{
    EditorRig rig;
    auto& editor = rig.open();
    auto& pm = rig.pm();
    post(rig, E::ReqLoopAnimation, 0x02, 1);
    pm.setToggleButtonNotifyForGui(OverDubButton);
    rig.drain();
    post(rig, E::ReqOverDubAnimation, 0x02, 3);
    ASSERT_TRUE(editor.isTimerRunning(2));
    pm.setParameter(XpadButton, 0.0f, true);   // the chase leaves the overdub flash running
    pm.setParameterNotifyForGui(ReleaseLever, 1);
    rig.drain();
    post(rig, E::ReqDisplayValue, ReleaseLed, 1);
    for (int id : { 0, 1, 2, 3 })
        ASSERT_TRUE(editor.isTimerRunning(id)) << "timer " << id;
    editor.timerCallback(1);
    ASSERT_EQ(pm.GetReleaseFXIAnimationNowFlag(), 1) << "the model marks the chase running while the lever is out";
    rig.editor.reset();
    shelltest::pumpMessages(120);   // any timer left behind would fire into the closed panel
    EXPECT_EQ(pm.GetReleaseFXIAnimationNowFlag(), 1) << "the lever is still out: the chase is under way";

    // Let go with no panel open: the next panel ends the mark, so the bank LEDs are not kept
    // hidden by a chase that ended with its panel.
    pm.setParameterNotifyForGui(ReleaseLever, 0);
    pm.dispatchPendingNotifications();
    rig.open();
    EXPECT_EQ(pm.GetReleaseFXIAnimationNowFlag(), 0);
    EXPECT_EQ(pm.JudgeBankLEDDisplayOKOrNG(), 1);
}

namespace
{
// What the chase shows: the lit and blink states of every blink button, the strip's
// index and flags, and the model's chase mark.
juce::StringArray chaseShown(EditorRig& rig)
{
    juce::StringArray s;
    for (auto* c : rig.editor->getChildren())
        if (auto* b = dynamic_cast<WidgetBlinkButton*>(c))
            s.add(c->getName() + " " + juce::String((int) b->blinkButtonState) + "/" + juce::String((int) b->getBlinkState()));
    auto& strip = rig.child<WidgetXpadControl>("XpadControl");
    s.add("strip " + juce::String(strip.getCurrentIndex()) + " hold " + juce::String((int) strip.holdFlag) + " relFx "
          + juce::String((int) strip.releaseFxFlag) + " phase " + juce::String((int) strip.releaseFxPhase));
    s.add("mark " + juce::String(rig.pm().GetReleaseFXIAnimationNowFlag()));
    return s;
}

// The lever pulled to 1 with X-PAD on and bank 3 lit, the panel opened before the pull or
// after it; then the chase tick by tick, with BANK SHIFT held over ticks 8 and 9 and
// Noise switched on at tick 12 (after the chase's last step of the bank LEDs and of Noise).
std::vector<juce::StringArray> runChase(bool openBeforePull)
{
    EditorRig rig;
    rig.fillSamplerSlots();
    auto& pm = rig.pm();
    pm.setParameter(XpadButton, 1.0f, true);
    pm.setParameter(BankLed3Button, 1.0f, true);
    if (openBeforePull)
    {
        rig.open();
        pm.setParameterNotifyForGui(ReleaseLever, 1);
        rig.drain();
        post(rig, E::ReqDisplayValue, ReleaseLed, 1);
    }
    else
    {
        pm.setParameterNotifyForGui(ReleaseLever, 1);
        pm.dispatchPendingNotifications();
        EXPECT_EQ(pm.GetReleaseFXIAnimationNowFlag(), 1) << "the model marks the chase running";
        rig.open();
        EXPECT_TRUE(rig.editor->isTimerRunning(1)) << "the new panel starts the chase of the pulled lever";
    }
    rig.drain();
    std::vector<juce::StringArray> shown { chaseShown(rig) };
    for (int tick = 1; tick <= 15; ++tick)
    {
        if (tick == 8 || tick == 10)
            pm.setParameterNotifyForGui(BankShiftButton, tick == 8 ? 1 : 0);
        if (tick == 12)
            pm.setToggleButtonNotifyForGui(NoiseButton);
        rig.drain();
        rig.editor->timerCallback(1);
        rig.drain();
        shown.push_back(chaseShown(rig));
    }
    EXPECT_FALSE(rig.editor->isTimerRunning(1));
    return shown;
}
} // namespace

// The lever pulled while no panel is open (a host's automation, the unit's lever): a panel
// opened then shows the chase, bank LEDs and sections as one that was open at the pull.
// Compared from tick 7, when the chase has passed over the X-PAD column: a new panel's
// settings list previews the stored skin once, asynchronously, and that re-skin shows the
// pads the chase has not reached yet as the model has them (off), not dark.
TEST(EditorAnimations, APanelOpenedWhileTheLeverIsPulledShowsTheChaseAsAnOpenPanelDoes)
{
    const auto reference = runChase(true);
    const auto late = runChase(false);
    ASSERT_EQ(late.size(), reference.size());
    for (size_t i = 7; i < reference.size(); ++i)
    {
        juce::StringArray diff;
        for (int k = 0; k < reference[i].size(); ++k)
            if (reference[i][k] != late[i][k])
                diff.add(reference[i][k] + " against " + late[i][k]);
        EXPECT_TRUE(diff.isEmpty()) << "tick " << i << ": " << diff.joinIntoString(", ");
    }
    EXPECT_EQ(reference.back()[reference.back().size() - 1], "mark 0") << "the wind-up ends the mark";
}

// The lever pulled and let go while no panel was open leaves the mark with no chase to end
// it; a panel opened then starts no chase and shows the bank LEDs and the bank shift.
TEST(EditorAnimations, AChaseMarkLeftByALeverLetGoWithoutAPanelIsEndedByTheNextPanel)
{
    EditorRig rig;
    rig.fillSamplerSlots();
    auto& pm = rig.pm();
    pm.setParameter(XpadButton, 1.0f, true);
    pm.setParameter(BankLed3Button, 1.0f, true);
    pm.setParameterNotifyForGui(ReleaseLever, 2);
    pm.setParameterNotifyForGui(ReleaseLever, 0);
    pm.dispatchPendingNotifications();
    ASSERT_EQ(pm.GetReleaseFXIAnimationNowFlag(), 1) << "no panel ended the mark";

    auto& editor = rig.open();
    EXPECT_EQ(pm.GetReleaseFXIAnimationNowFlag(), 0);
    EXPECT_FALSE(editor.isTimerRunning(1));
    EXPECT_EQ(lit(rig, "Bank3Led"), 1);
    pm.setParameterNotifyForGui(BankShiftButton, 1);
    rig.drain();
    for (const char* led : { "Bank1Led", "Bank2Led", "Bank3Led", "Bank4Led" })
        EXPECT_EQ(blink(rig, led), 1) << led << " shows the bank shift";
    EXPECT_EQ(lit(rig, "ClapButton"), 1) << "bank 3 on its sound button";
}
