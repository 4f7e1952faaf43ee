// The panel's own movements on the editor's timers: the Release FX chase while the lever
// is pulled, the overdub and loop flashes of the X-PAD buttons and the bank-shift display,
// and what the panel shows while a Release FX runs.
#include "editor/PluginEditor.h"

#include "core/PluginProcessor.h"
#include "widgets/WidgetBlinkButton.h"

using namespace tvqrow;

namespace
{
// JUCE's timers repeat until stopped, so each flash is made one-shot by its end routine, which
// stops the timer that called it.
constexpr int kChaseTimer = 1, kOverDubTimer = 2, kLoopTimer = 3;
constexpr int kFlashIntervalMs = 75;

// The chase interval at lever position 1, 2, 3 (0 for any other position: no chase).
int chaseIntervalMs(int position)
{
    // A higher lever position gives a shorter interval, so the 14 ticks up to the wind-up take
    // about 630 ms at position 1 and 350 ms at position 3.
    switch (position)
    {
        case 1: return 45;
        case 2: return 35;
        case 3: return 25;
        default: return 0;
    }
}

// One step of the chase: lit states of the Isolate and Scene buttons, and of the X-PAD
// section while it takes part (the sound pads with their text colour).
struct Lit
{
    // A row of kEnd closes a list. A list that fills its whole array carries no terminator,
    // because the loops over it also stop at the array's end.
    int8_t row, state;
};
struct ChaseStep
{
    Lit sections[6];
    // Played only while releaseFXNotAnimationFlag is set. Rows from RollButton to HihatButton go
    // through the pad display routine, the others are lit directly.
    Lit xpad[6];
    int8_t stripIndex;   // kKeep: unchanged
    int8_t phase;        // holdFlag and releaseFxPhase: 1 set, 0 cleared, -1 unchanged
};
// kKeep must differ from -1, because -1 is a real strip index here: step 6 passes it on to the
// strip.
constexpr int8_t kKeep = -2, kEnd = -1;
constexpr Lit kNone { kEnd, 0 };

// Each button passes through states 1, 0 and 2 on three successive steps, and neighbours start
// later, which makes the light travel. Row 11, for example, gets 1 at step 0, 0 at step 1 and 2 at
// step 2. A list shorter than its array needs kNone: the unfilled entries are zero-initialised and
// would otherwise be read as row 0.
constexpr ChaseStep kChase[] = {
    { { { 11, 1 }, kNone }, { { 16, 1 }, kNone }, kKeep, -1 },
    { { { 11, 0 }, { 12, 1 }, kNone }, { { 16, 0 }, { 46, 1 }, { 17, 1 }, kNone }, 0, 1 },
    { { { 11, 2 }, { 12, 0 }, kNone }, { { 16, 2 }, { 46, 0 }, { 17, 0 }, { 47, 1 }, { 18, 1 }, kNone }, 1, -1 },
    { { { 12, 2 }, { 13, 1 }, kNone }, { { 46, 2 }, { 17, 2 }, { 47, 0 }, { 18, 0 }, { 48, 1 }, { 19, 1 } }, 2, -1 },
    { { { 13, 0 }, { 14, 1 }, kNone }, { { 47, 2 }, { 18, 2 }, { 48, 0 }, { 19, 0 }, { 49, 1 }, { 20, 1 } }, 3, -1 },
    { { { 13, 2 }, { 14, 0 }, kNone }, { { 48, 2 }, { 19, 2 }, { 49, 0 }, { 20, 0 }, { 21, 1 }, { 22, 1 } }, 4, -1 },
    { { { 14, 2 }, { 30, 1 }, { 35, 1 }, kNone }, { { 49, 2 }, { 20, 2 }, { 21, 0 }, { 22, 0 }, kNone }, -1, 0 },
    { { { 30, 0 }, { 35, 0 }, { 31, 1 }, { 36, 1 }, kNone }, { { 21, 2 }, { 22, 2 }, kNone }, kKeep, -1 },
    { { { 30, 2 }, { 35, 2 }, { 31, 0 }, { 36, 0 }, { 32, 1 }, { 37, 1 } }, { kNone }, kKeep, -1 },
    { { { 31, 2 }, { 36, 2 }, { 32, 0 }, { 37, 0 }, { 33, 1 }, { 38, 1 } }, { kNone }, kKeep, -1 },
    { { { 32, 2 }, { 37, 2 }, { 33, 0 }, { 38, 0 }, { 34, 1 }, { 39, 1 } }, { kNone }, kKeep, -1 },
    { { { 33, 2 }, { 38, 2 }, { 34, 0 }, { 39, 0 }, kNone }, { kNone }, kKeep, -1 },
    { { { 34, 2 }, { 39, 2 }, kNone }, { kNone }, kKeep, -1 },
};
constexpr int kChaseSteps = int(sizeof(kChase) / sizeof(kChase[0]));   // then the wind-up step
// Adding or removing a step moves the wind-up to another tick, so the count is pinned here.
static_assert(kChaseSteps == 13);

template <typename T>
void setFlag(juce::Component* c, T& flag, T value)
{
    // Repainting only on a real change lets callers set flags on each tick without redrawing the
    // widget. Both arguments must deduce the same T, so integer values are turned into bool with a
    // comparison first.
    if (flag != value)
    {
        flag = value;
        c->repaint();
    }
}

bool isSectionRow(int row)
{
    // Two separate ranges are needed because the X-PAD rows lie between GateDriveButton and
    // BpfEchoButton, and loops from IsolatorButton to ReverbDownButton must skip them.
    return (row >= IsolatorButton && row <= GateDriveButton) || (row >= BpfEchoButton && row <= ReverbDownButton);
}
} // namespace

void Tvq7700pluginAudioProcessorEditor::animationTimerCallback(int timerId)
{
    auto& pm = manager();
    // While bank shift is on, the pads show the banks, so the flash timers do nothing but keep
    // ticking. The first tick after bank shift returns to 0 then ends the flash and stops the
    // timer.
    const int bankShift = pm.getParameterRaw(BankShiftButton);
    switch (timerId)
    {
        case kChaseTimer:
            ReleaseFXAnimationNow();
            break;
        case kOverDubTimer:
            if (bankShift == 0 && pm.getParameterRaw(OverDubButton) != 0)
                OverDubAnimationDisplayOff();
            break;
        case kLoopTimer:
            if (bankShift == 0)
                LoopAnimationOff();
            break;
        default:
            break;
    }
}

//==============================================================================
// Release FX chase

void Tvq7700pluginAudioProcessorEditor::startChaseTimer(int position)
{
    // Position 0 starts nothing and also leaves a running timer alone, so callers that change the
    // speed stop the timer first.
    if (const int ms = chaseIntervalMs(position); ms > 0)
        startTimer(kChaseTimer, ms);
}

// Puts the panel into a neutral state and starts the chase from step 0. The later steps are played
// from the timer through ReleaseFXAnimationNow.
void Tvq7700pluginAudioProcessorEditor::ReleaseFXAnimationStart()
{
    auto& pm = manager();
    releaseFxStep = 0;
    startChaseTimer(pm.getParameterRaw(ReleaseLever));
    for (int row = IsolatorButton; row <= ReverbDownButton; ++row)
        if (isSectionRow(row))
        {
            // State 2 without blinking is the starting point, as the table touches only a few
            // buttons per step and relies on the rest being at 2 already.
            postQueue(row, 2, {}, ReqValueIntoReleaseFX);
            postQueue(row, 0, {}, ReqBlinkIntoReleaseFX);
        }
    if (pm.getParameterRaw(XpadButton) != 0)
    {
        // This comes before the X-PAD section start because both draw the pads, and state 2 from
        // the section start has to be the last one drawn.
        if (pm.JudgeBankLEDDisplayOKOrNG() == 0)
            BankShiftDisplayOff();
        ReleaseFXAnimationStartXPadSection();
    }
    // Decides once per chase whether the X-PAD lists are played, so chaseStep need not read the
    // X-PAD row on each step.
    SetReleaseFXNotAnimationFlag();
    lastLeverPosition = pm.getParameterRaw(ReleaseLever);
}

// Serves both the start of a chase and an X-PAD change while a Release FX runs, see
// UpDateIntoReleaseFXDisplayXPadSourceButton. The strip's releaseFxFlag stays set until
// ReleaseFXAnimationEndXPadSection clears it.
void Tvq7700pluginAudioProcessorEditor::ReleaseFXAnimationStartXPadSection()
{
    auto& pm = manager();
    for (int row = RollButton; row <= HihatButton; ++row)
        UpDateDirectionDisplayXpadFXButton(row, 2);
    for (int row = BankLed1Button; row <= BankLed4Button; ++row)
        postQueue(row, 2, {}, ReqValueIntoReleaseFX);
    // The child table creates this name as a WidgetXpadControl, which the unchecked cast depends
    // on. Renaming the child or changing its kind means changing each of these lookups.
    auto* strip = static_cast<WidgetXpadControl*>(getChild("XpadControl"));
    setFlag(strip, strip->releaseFxFlag, true);
    postQueue(XpadDspPosition, -1, {}, ReqValueIntoReleaseFX);
    postQueue(HoldButton, 2, {}, ReqValueIntoReleaseFX);
    // A pending overdub flash would otherwise end during the Release FX and redraw the pads that
    // were just set to 2.
    stopTimer(kOverDubTimer);
    // During the chase the overdub button stays at 2 without blinking. Outside it, the button
    // shows the Release FX's own value: 0 gives state 2 and no blink, anything else gives state 1
    // and a blink.
    if (pm.GetReleaseFXIAnimationNowFlag() != 0)
    {
        postQueue(OverDubButton, 2, {}, ReqValueIntoReleaseFX);
        postQueue(OverDubButton, 0, {}, ReqBlinkIntoReleaseFX);
    }
    else
    {
        const int r = pm.getParameterIntoReleaseFX(OverDubButton);
        postQueue(OverDubButton, r == 0 ? 2 : 1, {}, ReqValueIntoReleaseFX);
        postQueue(OverDubButton, r, {}, ReqBlinkIntoReleaseFX);
    }
}

void Tvq7700pluginAudioProcessorEditor::ReleaseFXAnimationConfig(int position)
{
    // A lever move only changes the speed of a chase that is already running, it does not start
    // one. The step counter is kept, and at position 0 the timer stays stopped.
    if (! isTimerRunning(kChaseTimer))
        return;
    stopTimer(kChaseTimer);
    startChaseTimer(position);
}

void Tvq7700pluginAudioProcessorEditor::ReleaseFXAnimationNow()
{
    auto& pm = manager();
    const int position = pm.getParameterRaw(ReleaseLever);
    // If the lever has moved since the start, the timer is set to the new interval, or stays
    // stopped at position 0. The current step is still played below.
    if (position != lastLeverPosition)
    {
        stopTimer(kChaseTimer);
        startChaseTimer(position);
    }
    pm.UpdateCustomizeDataReleaseFXInfo();
    // Both results are rows, with 0 for a group that has nothing on. They are read after the
    // update above and matter only at the wind-up step.
    const int iso = pm.GetGroupIndexIsOnIntoReleaseFX(IsolatorButton, GateDriveButton);
    const int scene = pm.GetGroupIndexIsOnIntoReleaseFX(BpfEchoButton, ReverbDownButton);
    chaseStep(releaseFxStep, iso, scene);
    // Steps 0 to 12 play the table, step 13 is the wind-up and step 14 stops the timer. The
    // counter goes back to 0 only in ReleaseFXAnimationStart.
    ++releaseFxStep;
}

void Tvq7700pluginAudioProcessorEditor::chaseStep(int step, int iso, int scene)
{
    auto& pm = manager();
    if (step < kChaseSteps)
    {
        const auto& s = kChase[step];
        for (const auto& lit : s.sections)
        {
            if (lit.row == kEnd)
                break;
            setLit(buttonOfRow(lit.row), lit.state);
        }
        // Despite its name, the flag being true means that the X-PAD takes part. When it is false,
        // the strip below stays untouched as well.
        if (! releaseFXNotAnimationFlag)
            return;
        for (const auto& lit : s.xpad)
        {
            if (lit.row == kEnd)
                break;
            if (lit.row >= RollButton && lit.row <= HihatButton)
                UpDateDirectionDisplayXpadFXButton(lit.row, lit.state);
            else
                setLit(buttonOfRow(lit.row), lit.state);
        }
        auto* strip = static_cast<WidgetXpadControl*>(getChild("XpadControl"));
        if (s.stripIndex != kKeep)
            strip->setCurrentIndex(s.stripIndex, true);
        // Phase 1 sets both flags, while phase 0 clears releaseFxPhase alone. The strip's holdFlag
        // is put back from the Hold row in ReleaseFXAnimationEndXPadSection.
        if (s.phase == 1)
            setFlag(strip, strip->holdFlag, true);
        if (s.phase >= 0)
            setFlag(strip, strip->releaseFxPhase, s.phase == 1);
        return;
    }

    if (step == kChaseSteps)
    {
        // The wind-up: the sections show what the Release FX leaves behind.
        pm.SetReleaseFXIAnimationEndFlag();
        // Row 0 stands for "no effect on in this group", and then the section keeps the state 2
        // that the chase left.
        if (iso != 0)
            ReleaseFXAnimationEndIsoSection(iso);
        if (scene != 0)
            ReleaseFXAnimationEndSceneSection(scene);
        if (pm.JudgeBankLEDDisplayOKOrNG() != 0)
            showBankShiftAnimation(BankShiftButton, pm.getParameterRaw(BankShiftButton));
        if (pm.JudgeXPadSectionUpDateOKOrNG() != 0)
            ReleaseFXAnimationEndXPadSection();
        // This must follow ReleaseFXAnimationEndXPadSection, which posts the plain overdub value
        // and a blink of 0. With the lever still pulled, the Release FX's overdub state has to
        // come after those.
        if (pm.getParameterRaw(XpadButton) != 0 && pm.getParameterRaw(OverDubButton) != 0
            && pm.getParameterRaw(ReleaseLever) > 0)
        {
            const int r = pm.getParameterIntoReleaseFX(OverDubButton);
            postQueue(OverDubButton, r == 0 ? 2 : 1, {}, ReqValueIntoReleaseFX);
            postQueue(OverDubButton, r, {}, ReqBlinkIntoReleaseFX);
            postQueue(XpadTouch, pm.getParameterRaw(XpadTouch), {}, ReqValueIntoReleaseFX);
        }
        return;
    }

    // Reached one tick after the wind-up. The timer is stopped here and not there, so the wind-up
    // is played exactly once per chase.
    stopTimer(kChaseTimer);
    pm.SetReleaseFXIAnimationEndFlag();
}

// Unlike the wind-up, which shows the Release FX's values, this returns the sections to the rows'
// own values. It also works in the middle of a chase, since it stops the timer itself.
void Tvq7700pluginAudioProcessorEditor::ReleaseFXAnimationEnd()
{
    auto& pm = manager();
    const int xpad = pm.getParameterRaw(XpadButton);
    pm.SetReleaseFXIAnimationEndFlag();
    for (int row = IsolatorButton; row <= ReverbDownButton; ++row)
        if (isSectionRow(row))
            pm.NotifyToGuiSetRequestValue(row, pm.getParameterRaw(row), false);
    if (xpad != 0)
        ReleaseFXAnimationEndXPadSection();
    ClearReleaseFXNotAnimationFlag();
    stopTimer(kChaseTimer);
}

void Tvq7700pluginAudioProcessorEditor::SetReleaseFXNotAnimationFlag()
{
    // Compares with exactly 1, whereas other places here treat any nonzero X-PAD value as on.
    releaseFXNotAnimationFlag = manager().getParameterRaw(XpadButton) == 1;
}

void Tvq7700pluginAudioProcessorEditor::ClearReleaseFXNotAnimationFlag()
{
    releaseFXNotAnimationFlag = false;
}

void Tvq7700pluginAudioProcessorEditor::ReleaseFXAnimationEndIsoSection(int row)
{
    ReleaseFXAnimationEndSection(row);
}

void Tvq7700pluginAudioProcessorEditor::ReleaseFXAnimationEndSceneSection(int row)
{
    ReleaseFXAnimationEndSection(row);
}

// Shows what the Release FX holds for the row, not the row's own value. A value of 0 posts state 2
// and no blink; a value of 3 would post state 1 and a blink of 1, since the blink request is
// reduced to 0 or 1.
void Tvq7700pluginAudioProcessorEditor::ReleaseFXAnimationEndSection(int row)
{
    const int r = manager().getParameterIntoReleaseFX(row);
    postQueue(row, r == 0 ? 2 : 1, {}, ReqValueIntoReleaseFX);
    postQueue(row, r != 0 ? 1 : 0, {}, ReqBlinkIntoReleaseFX);
}

void Tvq7700pluginAudioProcessorEditor::ReleaseFXAnimationEndXPadSection()
{
    auto& pm = manager();
    const int overDub = pm.getParameterRaw(OverDubButton);
    // With bank shift on, the pads and bank LEDs belong to the bank-shift display, so they are
    // left alone here.
    if (pm.getParameterRaw(BankShiftButton) == 0)
    {
        // While overdub is on, the pads are drawn by the overdub display below instead.
        if (overDub == 0)
            for (int row = RollButton; row <= HihatButton; ++row)
                postQueue(row, pm.getDisplayParameterXPAD(row), {}, ReqValue);
        for (int row = BankLed1Button; row <= BankLed4Button; ++row)
            postQueue(row, pm.getParameterRaw(row), {}, ReqValue);
    }
    if (overDub == 1)
    {
        // Kind 3 places the strip position and starts a pad flash; kind 2 then puts the pads into
        // their resting state and stops the flash timer. In the other order, a flash would be left
        // pending.
        showOverDubAnimation(pm.GetOverDubAnimationCommand(), 3);
        showOverDubAnimation(pm.GetOverDubAnimationCommand(), 2);
    }
    else
    {
        showOverDubAnimation(pm.GetOverDubAnimationCommand(), 5);
        // Posted here as well because with bank shift on, kind 5 does not get as far as
        // OverDubAnimationOff, which also posts the position.
        postQueue(XpadDspPosition, pm.getParameterRaw(XpadDspPosition), {}, ReqValue);
    }
    auto* strip = static_cast<WidgetXpadControl*>(getChild("XpadControl"));
    setFlag(strip, strip->holdFlag, pm.getParameterRaw(HoldButton) != 0);
    setFlag(strip, strip->releaseFxFlag, false);
    setFlag(strip, strip->padOnFlag, pm.getParameterRaw(XpadTouch) != 0);
    for (int row : { BankShiftButton, OverDubButton, HoldButton })
        postQueue(row, pm.getParameterRaw(row), {}, ReqValue);
    // Ends a blink that the Release FX may have left on the overdub button.
    postQueue(OverDubButton, 0, {}, ReqBlinkIntoReleaseFX);
}

//==============================================================================
// While a Release FX runs

void Tvq7700pluginAudioProcessorEditor::setValueRequestIntoReleaseFX(int row, int value)
{
    // Rows that look different during a Release FX have their own routine, and the rest fall
    // through to the normal display. The X-PAD row ignores the value, as its routine asks the
    // processor which state applies.
    if (row == XpadButton)
        UpDateIntoReleaseFXDisplayXPadSourceButton();
    else if (row >= IsolatorButton && row <= GateDriveButton)
        UpDateIntoReleaseFXDisplayIsoFXButton(row, value);
    else if (row >= BpfEchoButton && row <= ReverbDownButton)
        UpDateIntoReleaseFXDisplaySceneFXButton(row, value);
    else if (row == OverDubButton)
        UpDateIntoReleaseFXDisplayOverDubButton(value);
    else if (row == XpadTouch)
        UpDateIntoReleaseFXDisplayXPadTouch(value);
    else if (row >= VinylBrakeSwitch && row <= BackSpinSwitch)
        UpDateIntoReleaseFXDisplayReleaseFX(row, value);
    else if (row == DefaultSwitch || row == UserSwitch)
        UpDateIntoReleaseFXDisplayUserSw(row, value);
    else
        setValueRequest(row, value);
}

// The lit state is the Release FX's; the labels follow the row's own value.
void Tvq7700pluginAudioProcessorEditor::UpDateIntoReleaseFXDisplayIsoFXButton(int row, int value)
{
    setLit(buttonOfRow(row), value);
    IsoFxParamUpdate(row, manager().getParameterRaw(row));
    IsoFxAllParamUpdate();
}

void Tvq7700pluginAudioProcessorEditor::UpDateIntoReleaseFXDisplaySceneFXButton(int row, int value)
{
    setLit(buttonOfRow(row), value);
    SceneFxParamUpdate(row, manager().getParameterRaw(row));
    SceneFxAllParamUpdate();
    SceneLEDUpdate();
}

void Tvq7700pluginAudioProcessorEditor::UpDateIntoReleaseFXDisplayOverDubButton(int value)
{
    // With overdub itself off, the button is held at 2 whatever value was requested.
    setLit(buttonOfRow(OverDubButton), manager().getParameterRaw(OverDubButton) != 0 ? value : 2);
}

void Tvq7700pluginAudioProcessorEditor::UpDateIntoReleaseFXDisplayReleaseFX(int row, int value)
{
    UpDateNormalDisplayReleaseFX(row, value);
}

void Tvq7700pluginAudioProcessorEditor::UpDateIntoReleaseFXDisplayUserSw(int row, int value)
{
    JudgeNormalDisplay(row, value);
}

void Tvq7700pluginAudioProcessorEditor::UpDateIntoReleaseFXDisplayXPadTouch(int value)
{
    auto& pm = manager();
    // When the Release FX has its own overdub value, that value decides the button, and touching
    // the strip must not override it.
    if (pm.getParameterIntoReleaseFX(OverDubButton) != 0)
        return;
    if (value == 0)
    {
        postQueue(OverDubButton, 2, {}, ReqValueIntoReleaseFX);
        postQueue(OverDubButton, 0, {}, ReqBlinkIntoReleaseFX);
    }
    else if (pm.getParameterRaw(OverDubButton) != 0)
    {
        // A touch makes the button blink only while overdub is on. A touch with overdub off posts
        // nothing.
        postQueue(OverDubButton, 2, {}, ReqValueIntoReleaseFX);
        postQueue(OverDubButton, 2, {}, ReqBlinkIntoReleaseFX);
    }
}

void Tvq7700pluginAudioProcessorEditor::UpDateIntoReleaseFXDisplayXPadSourceButton()
{
    // A nonzero answer means that the section may show its normal state again; otherwise it is put
    // back into its Release FX state.
    if (manager().JudgeXPadSectionUpDateOKOrNG() != 0)
        ReleaseFXAnimationEndXPadSection();
    else
        ReleaseFXAnimationStartXPadSection();
}

void Tvq7700pluginAudioProcessorEditor::setBlinkRequestIntoReleaseFX(int row, int on)
{
    if (on != 0)
        ResetBlinkTimerState();
    // Section rows take the requested blink. Rows other than these and overdub ignore it and are
    // judged by their own current value.
    if (isSectionRow(row))
        JudgeNormalBlinkDisplay(row, on);
    else if (row == OverDubButton)
        UpDateIntoReleaseFXBlinkOverDubButton(on);
    else
        JudgeNormalBlinkDisplay(row, manager().getParameterRaw(row));
}

void Tvq7700pluginAudioProcessorEditor::UpDateIntoReleaseFXBlinkOverDubButton(int on)
{
    if (on != 0)
        ResetBlinkTimerState();
    auto* button = buttonOfRow(OverDubButton);
    auto* strip = static_cast<WidgetXpadControl*>(getChild("XpadControl"));
    const bool overDub = manager().getParameterRaw(OverDubButton) != 0;
    // Both conditions are needed: a blink request while overdub is off stops the blinking. The
    // strip's flag below follows the overdub row alone.
    button->setBlinkState(overDub && on != 0 ? BlinkControlInterface::blinkDark : BlinkControlInterface::notBlinking);
    setFlag(strip, strip->overDubFlag, overDub);
}

//==============================================================================
// Loop flash

void Tvq7700pluginAudioProcessorEditor::showLoopAnimation(int mask, int kind)
{
    auto& pm = manager();
    const int animating = pm.GetReleaseFXIAnimationNowFlag();
    const int bankShift = pm.getParameterRaw(BankShiftButton);
    const int xpad = pm.getParameterRaw(XpadButton);
    const int lever = pm.getParameterRaw(ReleaseLever);
    pm.UpdateCustomizeDataReleaseFXInfo();
    // With bank shift and X-PAD both off, the flash is shown even during a chase. Otherwise it
    // needs bank shift not 1, no chase running and no pulled lever with the X-PAD on. X-PAD 1 with
    // lever 0 and no chase shows it, for example, but lever 2 hides it.
    const bool shown = (bankShift == 0 && xpad == 0) || (bankShift != 1 && ! (xpad == 1 && lever > 0) && animating != 1);
    if (shown)
        JudgeLoopAnimation((unsigned short) mask, kind);
}

void Tvq7700pluginAudioProcessorEditor::JudgeLoopAnimation(unsigned short mask, int kind)
{
    // Kind 1 starts a flash and kind 2 ends it at once; other kinds are ignored.
    if (kind == 1)
        LoopAnimation(mask);
    else if (kind == 2)
        LoopAnimationOff();
}

void Tvq7700pluginAudioProcessorEditor::LoopAnimation(unsigned short mask)
{
    // Bit n stands for the pad n rows after RollButton, so a mask of 0x0A lights pads 1 and 3. Bit
    // 0, the Roll pad, is not drawn here.
    for (int pad = 1; pad <= 4; ++pad)
        if ((mask >> pad) & 1)
            setLitWithText(RollButton + pad, 2, 2);
    if (mask != 0)
        startTimer(kLoopTimer, kFlashIntervalMs);
}

void Tvq7700pluginAudioProcessorEditor::LoopAnimationOff()
{
    auto& pm = manager();
    // A playing sampler 0 takes priority, then the overdub display, which redraws all five pads,
    // and last the pad's normal value.
    if (pm.GetSamplerPlayState(0) != 0)
        setLitWithText(KickButton, 1, 1);
    else if (pm.getParameterRaw(OverDubButton) != 0)
        OverDubAnimationDisplayOff();
    else
        setValueRequest(KickButton, pm.getDisplayParameterXPAD(KickButton));
    stopTimer(kLoopTimer);
}

//==============================================================================
// Overdub display

void Tvq7700pluginAudioProcessorEditor::showOverDubAnimation(int mask, int kind)
{
    auto& pm = manager();
    const int bankShift = pm.getParameterRaw(BankShiftButton);
    pm.UpdateCustomizeDataReleaseFXInfo();
    // Nothing is drawn while the X-PAD section is not allowed to update, so callers need not check
    // this themselves.
    if (pm.JudgeXPadSectionUpDateOKOrNG() == 0)
        return;
    // Bank shift takes over the pads but not the strip, so the strip part below runs in either
    // case.
    if (bankShift != 1)
        JudgeOverDubAnimation((unsigned short) mask, kind);
    JudgeOverDubAnimationForXPad((unsigned short) mask, kind);
}

void Tvq7700pluginAudioProcessorEditor::JudgeOverDubAnimationForXPad(unsigned short mask, int kind)
{
    const unsigned short mute = manager().GetMuteCommand();
    if (kind == 4)
        OverDubAnimationXPadBaseUpdate(mute);
    else if (kind == 3)
        OverDubAnimationXPad(mask, mute);
}

void Tvq7700pluginAudioProcessorEditor::OverDubAnimationXPadBaseUpdate(unsigned short mute)
{
    // For kind 4 the caller's mask holds a row number, so the strip bits are read afresh from the
    // processor.
    OverDubAnimationXPad(manager().GetOverDubAnimationCommand(), mute);
}

void Tvq7700pluginAudioProcessorEditor::JudgeOverDubAnimation(unsigned short mask, int kind)
{
    const unsigned short mute = manager().GetMuteCommand();
    switch (kind)
    {
        case 1: OverDubAnimationStart(); break;
        case 2: OverDubAnimationDisplayOff(); break;
        case 3: OverDubAnimation(mask, mute); break;
        // For this kind the argument is not a bit mask but the row of the pressed pad.
        case 4: OverDubAnimationDirectButton(mask); break;
        case 5: OverDubAnimationOff(); break;
        default: break;
    }
}

void Tvq7700pluginAudioProcessorEditor::OverDubAnimationStart()
{
    for (int row = RollButton; row <= HihatButton; ++row)
        UpDateDirectionDisplayXpadFXButton(row, 1);
    postQueue(XpadDspPosition, -1, {}, ReqValue);
    auto* strip = static_cast<WidgetXpadControl*>(getChild("XpadControl"));
    setFlag(strip, strip->overDubFlag, true);
    // Without this, the end of an earlier flash would redraw the pads that were just set to 1.
    stopTimer(kOverDubTimer);
}

// Draws the flash for the pads whose bit is set in the first mask. With changed 0x05, sounding
// 0x04 and no exclusive bits, pad 0 gets state 0 and pad 2 gets state 1, while the others stay as
// they are. Callers pass the mute command as the second mask.
void Tvq7700pluginAudioProcessorEditor::OverDubAnimation(unsigned short changed, unsigned short sounding)
{
    const unsigned short exclusive = manager().GetExclusiveCommand();
    for (int pad = 0; pad <= 4; ++pad)
    {
        const unsigned bit = 1u << pad;
        if ((changed & bit) == 0)
            continue;
        const bool sounds = (sounding & bit) != 0, inExclusive = (exclusive & bit) != 0;
        if (pad == 0)
            setLit(buttonOfRow(RollButton), sounds ? (inExclusive ? 2 : 1) : 0);
        else if (! sounds)
            setLitWithText(RollButton + pad, 0, 0);
        else if (inExclusive)
            setLitWithText(RollButton + pad, 2, 2);
        else
            setLitWithText(RollButton + pad, 1, 1);
    }
    // The low byte holds the pads and the bits above it the strip position, so a change of
    // position alone starts no pad flash.
    if ((changed & 0xFF) != 0)
        startTimer(kOverDubTimer, kFlashIntervalMs);
}

void Tvq7700pluginAudioProcessorEditor::OverDubAnimationDisplayOff()
{
    auto& pm = manager();
    const unsigned short mute = pm.GetMuteCommand(), exclusive = pm.GetExclusiveCommand();
    for (int pad = 0; pad <= 4; ++pad)
    {
        const unsigned bit = 1u << pad;
        const bool muted = (mute & bit) != 0, inExclusive = (exclusive & bit) != 0;
        // The resting states differ from the flash states of the same bits: a clear mute bit rests
        // at 2 but flashes 0, a set one rests at 0 but flashes 1, and a set one that is also
        // exclusive rests at 1 but flashes 2.
        const int state = ! muted ? 2 : (inExclusive ? 1 : 0);
        auto* button = buttonOfRow(RollButton + pad);
        if (pad == 0 || (int) button->blinkButtonState == state)
            setLit(button, state);   // the text colour changes only with the lit state
        else
            setLitWithText(RollButton + pad, state, state);
    }
    stopTimer(kOverDubTimer);
}

void Tvq7700pluginAudioProcessorEditor::OverDubAnimationDirectButton(int row)
{
    const unsigned short mute = manager().GetMuteCommand();
    // This has to come first: it redraws all the pads and stops the timer, which would wipe out
    // the flash started below. A row outside the pads gets only this redraw.
    OverDubAnimationDisplayOff();
    if (row >= RollButton && row <= HihatButton)
        OverDubAnimation((unsigned short) (1u << (row - RollButton)), mute);
}

void Tvq7700pluginAudioProcessorEditor::OverDubAnimationOff()
{
    auto& pm = manager();
    for (int row = RollButton; row <= HihatButton; ++row)
        postQueue(row, pm.getDisplayParameterXPAD(row), {}, ReqValue);
    auto* strip = static_cast<WidgetXpadControl*>(getChild("XpadControl"));
    setFlag(strip, strip->overDubFlag, false);
    setFlag(strip, strip->overDubPhase, false);
    postQueue(XpadDspPosition, pm.getParameterRaw(XpadDspPosition), {}, ReqValue);
    stopTimer(kOverDubTimer);
}

void Tvq7700pluginAudioProcessorEditor::OverDubAnimationXPad(unsigned short positionBits, unsigned short mute)
{
    auto* strip = static_cast<WidgetXpadControl*>(getChild("XpadControl"));
    setFlag(strip, strip->overDubPhase, (mute & 0x0F00) == 0);
    // Bits 8 to 11 carry the position: 0x0302 gives 3 and so index 2, while 0x0002 gives 0 and so
    // index -1, no position.
    const int position = (positionBits >> 8) & 0x0F;   // a strip position + 1, 0 for none
    strip->setCurrentIndex(position - 1, true);
}

//==============================================================================
// Bank-shift display

void Tvq7700pluginAudioProcessorEditor::showBankShiftAnimation(int, int on)
{
    // The first argument is unused, as the display covers the whole bank group whichever row is
    // named.
    auto& pm = manager();
    pm.UpdateCustomizeDataReleaseFXInfo();
    if (pm.JudgeBankLEDDisplayOKOrNG() != 0)
        BankShiftDisplay(on);
}

void Tvq7700pluginAudioProcessorEditor::BankShiftDisplay(int on)
{
    if (on != 0)
        BankShiftDisplayStart();
    else
        BankShiftDisplayOff();
}

void Tvq7700pluginAudioProcessorEditor::BankShiftDisplayStart()
{
    auto& pm = manager();
    for (int row = BankLed1Button; row <= BankLed4Button; ++row)
        JudgeNormalBlinkDisplay(row, 1);
    setLit(buttonOfRow(RollButton), 2);
    for (int n = 0; n < 4; ++n)
    {
        // Pad KickButton + n mirrors bank LED n: state 1 for a bank that is on, 2 for one that is
        // off. This needs both groups of rows to be consecutive and in the same order.
        if (pm.getParameterRaw(BankLed1Button + n) != 0)
            setLitWithText(KickButton + n, 1, 1);
        else
            setLitWithText(KickButton + n, 2, 2);
    }
}

void Tvq7700pluginAudioProcessorEditor::BankShiftDisplayOff()
{
    auto& pm = manager();
    const bool xpadShown = pm.JudgeXPadSectionUpDateOKOrNG() != 0;
    // The pads go back to whatever is entitled to them: state 2 while the X-PAD section may not
    // update, the overdub display if overdub is on, or else their normal values.
    if (! xpadShown)
        for (int row = RollButton; row <= HihatButton; ++row)
            UpDateDirectionDisplayXpadFXButton(row, 2);
    else if (pm.getParameterRaw(OverDubButton) != 0)
        OverDubAnimationDisplayOff();
    else
        for (int row = RollButton; row <= HihatButton; ++row)
            setValueRequest(row, pm.getDisplayParameterXPAD(row));
    for (int row = BankLed1Button; row <= BankLed4Button; ++row)
    {
        postQueue(row, xpadShown ? pm.getParameterRaw(row) : 2, {}, ReqValue);
        // Ends the blinking that BankShiftDisplayStart switched on, whichever value the LED was
        // given.
        postQueue(row, 0, {}, ReqBlink);
    }
}
