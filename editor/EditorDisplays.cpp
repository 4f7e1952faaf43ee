// How the model's requests show on the panel: each row on its widget, the blink states,
// the meters and the other displays, and the range and name labels, whose texts come
// from the display-string rules. Every write here is silent: showing a value never calls
// back into the model, opens no gesture and sends nothing to the unit.
#include "editor/PluginEditor.h"

#include "core/PluginProcessor.h"
#include "skins/SkinResources.h"
#include "widgets/WidgetBlinkButton.h"
#include "widgets/WidgetBlinkDigits.h"
#include "widgets/WidgetImageSelector.h"
#include "widgets/WidgetLabel.h"
#include "widgets/WidgetLevelMeter.h"
#include "widgets/WidgetSceneLedOpacity.h"
#include "widgets/WidgetSeesawButton.h"
#include "widgets/WidgetStepLed.h"

using namespace tvqeditor;
using namespace tvqrow;

namespace
{
// The label rules read the model through this.
class ModelSource final : public DisplayStrings::Source
{
public:
    // Holds a reference, not a copy, so the manager must outlive this object; here it is built as
    // a temporary for a single rule call.
    explicit ModelSource(ParameterManager& m) : manager(m) {}
    int getParameterRaw(int row) const override { return manager.getParameterRaw(row); }
    int getCustomizeData(int index) const override
    {
        // An index below 0 or from kNumValues upwards gives -1 without asking the manager, so a
        // rule may probe freely; the parameter read above has no such check.
        return index >= 0 && index < tvqcustomize::kNumValues ? manager.getCustomizeData(index) : -1;
    }

private:
    ParameterManager& manager;
};

// The cast is unchecked: T must be the real class of the child with that name, or a base of it. A
// misspelt name or wrong T is not caught by the compiler.
template <typename T>
T* childAs(const Tvq7700pluginAudioProcessorEditor& e, const char* name)
{
    return static_cast<T*>(e.getChild(name));
}

// A name without a label is skipped. The text is set without notification, so label listeners do
// not take it for an edit.
void setLabelText(const Tvq7700pluginAudioProcessorEditor& e, const char* name, const juce::String& text)
{
    if (auto* label = childAs<juce::Label>(e, name))
        label->setText(text, juce::dontSendNotification);
}

// Writes a widget's flag and repaints it on a real change, so repeated values from the model cost
// no painting. The flag is normally a member of c itself, which is why callers need a valid widget
// before they can even form the arguments.
template <typename T>
void setFlag(juce::Component* c, T& flag, T value)
{
    if (flag != value)
    {
        flag = value;
        c->repaint();
    }
}
} // namespace

//==============================================================================
// Helpers

WidgetBlinkButton* Tvq7700pluginAudioProcessorEditor::buttonOfRow(int row) const noexcept
{
    // kChildren and children are parallel: entry i of the table describes the widget at index i.
    // The kind test comes before the cast because other kinds of widget can carry the same row
    // number. The first match wins.
    for (int i = 0; i < kNumChildren; ++i)
    {
        const auto& s = kChildren[i];
        if ((s.kind == ChildKind::blinkButton || s.kind == ChildKind::blinkButtonWithLabel) && s.row == row)
            return static_cast<WidgetBlinkButton*>(children[(size_t) i].get());
    }
    // Null means that the row has no blink button; setLit and setLitWithText accept that, but
    // callers that use the pointer directly have to check or know their row.
    return nullptr;
}

// Compares before writing, so an unchanged state causes no repaint. The state is cast straight to
// the enum, so callers must pass one of its values.
void Tvq7700pluginAudioProcessorEditor::setLit(WidgetBlinkButton* button, int state)
{
    if (button == nullptr || (int) button->blinkButtonState == state)
        return;
    button->blinkButtonState = (WidgetBlinkButton::BlinkButtonState) state;
    button->repaint();
}

// Sets the lamp and the text colour separately. A colourState outside 0 to 2 leaves the text as it
// is; within it, 1 is bright, 2 is dark and 0 is the half tone.
void Tvq7700pluginAudioProcessorEditor::setLitWithText(int row, int state, int colourState)
{
    auto* button = buttonOfRow(row);
    setLit(button, state);
    if (button == nullptr || colourState < 0 || colourState > 2)
        return;
    // The colour is looked up on each call, even when setLit found the state unchanged, so
    // repeating the same state after a skin change still brings the text to the new skin's colour.
    const auto colours = getSkinColourSet(manager().currentSkin.load());
    const juce::Colour colour = colourState == 1   ? colours.textColourBright
                                : colourState == 2 ? colours.textColourDark
                                                   : colours.textColourHarf;
    button->setColour(juce::Label::textColourId, colour);
}

// Hands the texts on in list order, so where two carry the same id the later one is requested
// last. The parameterString flag separates a knob's parameter name from its range or value text,
// because both use the same row as id.
void Tvq7700pluginAudioProcessorEditor::postLabels(const DisplayStrings::LabelTexts& texts)
{
    auto* pm = &manager();
    for (const auto& t : texts)
    {
        if (t.parameterString)
            setParameterStringRequest(pm, t.id, t.text);
        else
            setStringRequest(pm, t.id, t.text);
    }
}

//==============================================================================
// Rows

void Tvq7700pluginAudioProcessorEditor::JudgeNormalDisplay(int row, int value)
{
    // Entry point for showing one row's value. Several branches reach beyond the row's own widget
    // and recompute labels from the model, so the model should already hold the new value when
    // this runs.
    auto& pm = manager();
    switch (row)
    {
        case QuantizeButton:
        case AutoButton:
        case InputButton:
        case XpadButton:
        case DeleteButton:
        case MuteButton:
            setLit(buttonOfRow(row), value);
            break;

        case TapButton:
        case BankShiftButton:
            // These two are handled as plain buttons with a toggle state, not blink buttons, so
            // they are found by name; the BankShiftButton row belongs to the child called
            // BankButton.
            if (auto* b = childAs<juce::Button>(*this, row == TapButton ? "TapButton" : "BankButton"))
                b->setToggleState(value != 0, juce::dontSendNotification);
            break;

        case NudgePlusButton:
        case NudgeMinusButton:
        {
            // Two rows share this one see-saw, so a change in either row has to be weighed against
            // the other.
            auto* nudge = childAs<WidgetSeesawButton>(*this, "NudgeButton");
            const int other = row == NudgePlusButton ? NudgeMinusButton : NudgePlusButton;
            if (value != 0)
            {
                // The side is stored before the toggling below, so that the repaint it causes
                // already sees the new side: 1 for plus, 2 for minus.
                nudge->seesawSide = row == NudgePlusButton ? 1 : 2;
                // Off and on again: the side just chosen is painted even if it was on.
                nudge->setToggleState(false, juce::dontSendNotification);
                nudge->setToggleState(true, juce::dontSendNotification);
            }
            else if (pm.getParameterRaw(other) == 0)
            {
                // Neutral is shown once both rows are 0. If plus falls to 0 while minus is still
                // 1, this branch is skipped and the minus side stays lit.
                nudge->seesawSide = 0;
                nudge->setToggleState(false, juce::dontSendNotification);
                // Setting a toggle that is already off does not repaint, so the change of side
                // needs its own call.
                nudge->repaint();
            }
            break;
        }

        case IsoLowVolume:
        case IsoMidVolume:
        case IsoHiVolume:
        case XpadLevelVolume:
        case PitchVolume:
        case SceneVolume:
        case Sub2Volume:
            showKnobValue(row, value);
            break;

        case Sub1Volume:
            // The Sub1 texts can depend on the knob's position, so they are refreshed along with
            // it; the other knobs in this switch just move.
            showKnobValue(row, value);
            SceneFxSub1ParamUpdate(value);
            break;

        case IsolatorButton:
        case CutAddButton:
        case TransRollButton:
        case GateDriveButton:
            // The labels for this row's change go first and the full recalculation follows, so
            // where both write the same label the result drawn from all rows stands.
            setLit(buttonOfRow(row), value);
            IsoFxParamUpdate(row, value);
            IsoFxAllParamUpdate();
            break;

        case RollButton:
        case KickButton:
        case SnareButton:
        case ClapButton:
        case HihatButton:
            UpDateNormalDisplayXpadFXButton(row, value);
            break;

        case OverDubButton:
            UpDateNormalDisplayOverDubButton(value);
            break;

        case HoldButton:
        {
            setLit(buttonOfRow(row), value);
            auto* strip = childAs<WidgetXpadControl>(*this, "XpadControl");
            // The strip draws the hold state itself, so the flag is kept in step with the button's
            // lamp.
            setFlag(strip, strip->holdFlag, value != 0);
            break;
        }

        case XpadTouch:
        {
            auto* strip = childAs<WidgetXpadControl>(*this, "XpadControl");
            setFlag(strip, strip->padOnFlag, value != 0);
            break;
        }

        case VinylBrakeSwitch:
        case EchoSwitch:
        case BackSpinSwitch:
            UpDateNormalDisplayReleaseFX(row, value);
            break;

        case ReleaseLever:
            // Lever and label are updated together, and the label is worked out from the value
            // passed in, not from a second read of the model.
            childAs<WidgetReleaseLever>(*this, "ReleaseLever")->setCurrentIndex(value, true);
            ReleaseLeverParamUpdate(value);
            break;

        case DefaultSwitch:
            UpDateNormalDisplayDefaultSw(row, value);
            break;

        case UserSwitch:
            UpDateNormalDisplayUserSw(row, value);
            break;

        case BankLed1Button:
        case BankLed2Button:
        case BankLed3Button:
        case BankLed4Button:
            UpDateNormalDisplayBankLED(row, value);
            break;

        case XpadDspPosition:
            childAs<WidgetXpadControl>(*this, "XpadControl")->setCurrentIndex(value, true);
            break;

        default:
            // Rows not named above end here, including ones that have nothing to do with scene
            // effects; the callee's range check drops those.
            UpDateNormalDisplaySceneFXButton(row, value);
            break;
    }
}

void Tvq7700pluginAudioProcessorEditor::UpDateNormalDisplaySceneFXButton(int row, int value)
{
    // Needed because the default branch passes on whatever row it gets. It also relies on the
    // scene buttons being numbered without gaps from BpfEchoButton to ReverbDownButton.
    if (row < BpfEchoButton || row > ReverbDownButton)
        return;
    setLit(buttonOfRow(row), value);
    SceneFxParamUpdate(row, value);
    SceneFxAllParamUpdate();
    // The scene LED is derived from the model's rows and not from value, since another scene
    // button may still be on when this one goes off.
    SceneLEDUpdate();
}

void Tvq7700pluginAudioProcessorEditor::UpDateNormalDisplayOverDubButton(int value)
{
    setLit(buttonOfRow(OverDubButton), value);
    // Delete and mute can be used while overdub is exactly 1; 0 or another state disables both.
    getChild("DeleteButton")->setEnabled(value == 1);
    getChild("MuteButton")->setEnabled(value == 1);
}

void Tvq7700pluginAudioProcessorEditor::UpDateNormalDisplayReleaseFX(int row, int value)
{
    // Three rows drive one switch, and a row going to 0 says nothing about the new position.
    // Moving from vinyl brake to echo, the 0 for the first is ignored and the 1 for the second
    // moves the knob.
    if (row < VinylBrakeSwitch || row > BackSpinSwitch || value == 0)
        return;
    // The row's offset is the position, so the three rows must stay consecutive and in the order
    // that slideSwitchChanged uses: 0 vinyl brake, 1 echo, 2 back spin.
    childAs<WidgetSlideSwitchKnob>(*this, "ReleaseSwitch")->setCurrentIndex(row - VinylBrakeSwitch, true);
    postLabels(DisplayStrings::releaseFxLabel(row, value));
    // The lever has not moved, but its text is worked out again now that another release effect is
    // selected.
    ReleaseLeverParamUpdate(manager().getParameterRaw(ReleaseLever));
}

void Tvq7700pluginAudioProcessorEditor::UpDateNormalDisplayDefaultSw(int row, int value)
{
    showSettingSwitch(row, value, 0);
}

void Tvq7700pluginAudioProcessorEditor::UpDateNormalDisplayUserSw(int row, int value)
{
    showSettingSwitch(row, value, 1);
}

// Shared by the default row (position 0) and the user row (position 1). As with the release
// switch, the row that is turned on moves the knob and names the setting.
void Tvq7700pluginAudioProcessorEditor::showSettingSwitch(int row, int value, int position)
{
    if (value != 0)
    {
        childAs<WidgetSlideSwitchKnob>(*this, "SettingSwitch")->setCurrentIndex(position, true);
        postLabels(DisplayStrings::settingLabel(row, value));
    }
    // Runs for a 0 as well, because either row changing can alter the values from which the label
    // rules build their texts.
    allLabelsUpdate();
}

// Rebuilds the derived texts from the model, with the lever position read there too. It suits
// changes that touch many values at once, such as a loaded customize file.
void Tvq7700pluginAudioProcessorEditor::allLabelsUpdate()
{
    IsoFxAllParamUpdate();
    SceneFxAllParamUpdate();
    ReleaseLeverParamUpdate(manager().getParameterRaw(ReleaseLever));
    XPadUpdate();
}

void Tvq7700pluginAudioProcessorEditor::UpDateNormalDisplayXpadFXButton(int row, int value)
{
    if (row < RollButton || row > HihatButton)
        return;
    auto& pm = manager();
    const int bank = pm.JudgeBankSw();
    // Decides how an unlit button looks. Bank 0 means no bank, and testing it first keeps bank - 1
    // from becoming -1. With bank 2 and SnareButton at 0, slot 1 of bank index 1 is asked: enabled
    // gives state 0, disabled gives state 2, which darkens lamp and text. Roll has no slot and
    // rests at 0.
    const bool resting = bank == 0 || row == RollButton || pm.getEachSlotEnableState(bank - 1, row - KickButton);
    UpDateDirectionDisplayXpadFXButton(row, value != 0 ? 1 : (resting ? 0 : 2));
}

// Roll changes its lamp alone, while the four sound buttons use the same number for lamp and text
// colour. Other rows are ignored.
void Tvq7700pluginAudioProcessorEditor::UpDateDirectionDisplayXpadFXButton(int row, int state)
{
    if (row == RollButton)
        setLit(buttonOfRow(row), state);
    else if (row >= KickButton && row <= HihatButton)
        setLitWithText(row, state, state);
}

void Tvq7700pluginAudioProcessorEditor::UpDateNormalDisplayBankLED(int row, int value)
{
    if (row < BankLed1Button || row > BankLed4Button)
        return;
    auto& pm = manager();
    const int n = row - BankLed1Button;
    auto* led = buttonOfRow(row);
    // Whether the LED can be clicked follows the bank's enable state in the model and is separate
    // from whether it is lit.
    led->setEnabled(pm.getBankEnableState(n));
    setLit(led, value);
    BankButtonUpdate();
    // While bank shift is on, sound button n mirrors bank n: value 1 shows as lit with bright
    // text, anything else as state 2 with dark text. BankLed3Button, for example, is shown on
    // ClapButton.
    if (pm.getParameterRaw(BankShiftButton) != 0)
    {
        // The sound buttons stand in for the bank LEDs.
        if (value == 1)
            setLitWithText(KickButton + n, 1, 1);
        else
            setLitWithText(KickButton + n, 2, 2);
        // Leaves before the blink reset below, so with bank shift on the LED's blink state is not
        // touched here.
        return;
    }
    led->setBlinkState(BlinkControlInterface::notBlinking);
}

void Tvq7700pluginAudioProcessorEditor::BankButtonUpdate()
{
    auto& pm = manager();
    int bank = -1;
    // Takes the lowest bank whose LED row is not 0 and stops there; bank stays -1 when none is on.
    for (int b = 0; b < 4 && bank < 0; ++b)
        if (pm.getParameterRaw(BankLed1Button + b) != 0)
            bank = b;
    static const char* const padNames[4] = { "KICK", "SNARE", "CLAP", "HI HAT" };
    for (int slot = 0; slot < 4; ++slot)
    {
        juce::String text = padNames[slot];
        // With a bank chosen, an enabled slot shows the first five characters of its file name, so
        // "Groove" becomes "Groov", and a disabled slot goes blank. Without a bank the fixed pad
        // names stay.
        if (bank >= 0)
            text = pm.getEachSlotEnableState(bank, slot) ? pm.getFileName(bank, slot).substring(0, 5) : juce::String();
        if (auto* b = buttonOfRow(KickButton + slot); b != nullptr && b->getText() != text)
            b->setText(text);
    }
}

void Tvq7700pluginAudioProcessorEditor::JudgeNormalBlinkDisplay(int row, int on)
{
    // Blinking is limited to the isolator group, the scene group and the bank LEDs. The two effect
    // groups count as sections, which restart the shared blink timing.
    const bool section = (row >= IsolatorButton && row <= GateDriveButton) || (row >= BpfEchoButton && row <= ReverbDownButton);
    if (! section && (row < BankLed1Button || row > BankLed4Button))
        return;
    if (section && on != 0)
        ResetBlinkTimerState();   // a newly blinking button starts in step with the others
    // A button switched to blinking starts from the dark state; switching it off ends the blinking
    // without changing the lamp's own state.
    if (auto* b = buttonOfRow(row))
        b->setBlinkState(on != 0 ? BlinkControlInterface::blinkDark : BlinkControlInterface::notBlinking);
}

void Tvq7700pluginAudioProcessorEditor::SceneLEDUpdate()
{
    auto& pm = manager();
    // 10 stands for no scene button lit, one past the last offset, and also keeps the loop running
    // until a button is found.
    int lit = 10;
    for (int k = 0; k < 10 && lit == 10; ++k)
        if (pm.getParameterRaw(BpfEchoButton + k) == 1)
            lit = k;
    auto* led = childAs<WidgetSceneLedOpacity>(*this, "SceneLed");
    led->setCurrentIndex(lit < 10 ? 1 : 0);
    // Offsets 0 to 4 give scene state 1, offsets 5 to 9 give 2, and none gives 0. If the button at
    // offset 7 is on, the LED gets index 1 and state 2.
    setFlag(led, led->sceneState, lit < 5 ? 1 : lit < 10 ? 2 : 0);
}

//==============================================================================
// Displays

void Tvq7700pluginAudioProcessorEditor::setDisplayValueRequest(int display, int value)
{
    switch (display)
    {
        case InputLevelMeter:
        case OutputLevelMeter:
        {
            auto* meter = childAs<WidgetLevelMeter>(*this, display == InputLevelMeter ? "InLevelMeter" : "OutLevelMeter");
            // Meter values arrive often, so an unchanged level is not passed on.
            if (meter->getCurrentLevel() != value)
                meter->setCurrentLevel(value);
            break;
        }
        case SevenSegments:
            sevenSegments->setNumberValue(value);
            break;
        case SceneLed:
            childAs<WidgetSceneLedOpacity>(*this, "SceneLed")->setCurrentIndex(value);
            break;
        case ReleaseLed:
        {
            auto* led = childAs<WidgetStepLed>(*this, "ReleaseLed");
            // Must be read before the new index is set, since the old step decides between
            // starting and continuing the animation.
            const int previous = led->getCurrentIndex();
            led->setCurrentIndex(value);
            // Stepping 0, 3, 5, 0 starts the animation at 3, adjusts it at 5 and ends it at the
            // last 0. A value of 0 or less ends it even if the LED was already off.
            if (value <= 0)
                ReleaseFXAnimationEnd();
            else if (previous == 0)
                ReleaseFXAnimationStart();
            else
                ReleaseFXAnimationConfig(value);
            break;
        }
        default:
            break;
    }
}

//==============================================================================
// Labels

void Tvq7700pluginAudioProcessorEditor::setStringRequest(int row, const juce::String& text)
{
    juce::String minimum, maximum;
    parseMinMaxString(text, minimum, maximum);
    // Captures the two halves by reference, so it always writes the text split just above; one
    // call fills both ends of a knob's range.
    const auto pair = [&](const char* minName, const char* maxName) {
        setLabelText(*this, minName, minimum);
        setLabelText(*this, maxName, maximum);
    };
    switch (row)
    {
        case IsoLowVolume: pair("IsoLowMinLabel", "IsoLowMaxLabel"); break;
        case IsoMidVolume: pair("IsoMidMinLabel", "IsoMidMaxLabel"); break;
        case IsoHiVolume: pair("IsoHiMinLabel", "IsoHiMaxLabel"); break;
        case XpadLevelVolume: pair("XpadMinLabel", "XpadMaxLabel"); break;
        case PitchVolume: pair("PitchMinLabel", "PitchMaxLabel"); break;
        case SceneVolume: pair("SceneMinLabel", "SceneMaxLabel"); break;
        case Sub2Volume: pair("Sub2MinLabel", "Sub2MaxLabel"); break;
        case Sub1Volume:
            // Sub1 has two layouts. A text with a comma, such as "0,100", is a range and fills the
            // outer labels; one without, such as "1/4", is a single value and goes in the middle.
            if (text.containsChar(','))
            {
                pair("Sub1MinLabel", "Sub1MaxLabel");
                // Each layout clears the other's labels, otherwise an old value would stay visible
                // between the new range ends.
                setLabelText(*this, "Sub1MidLabel", {});
            }
            else
            {
                setLabelText(*this, "Sub1MidLabel", text);
                setLabelText(*this, "Sub1MinLabel", {});
                setLabelText(*this, "Sub1MaxLabel", {});
            }
            break;
        // The three release effects share one label, so the last text requested is the one shown.
        case VinylBrakeSwitch:
        case EchoSwitch:
        case BackSpinSwitch: setLabelText(*this, "ReleaseLabel", text); break;
        case ReleaseLever: setLabelText(*this, "ReleaseLeverLabel", text); break;
        case DefaultSwitch:
        case UserSwitch: setLabelText(*this, "SettingLabel", text); break;
        case XpadDspPosition: parseAndSetXpadString(text); break;
        default:
            // The remaining rows with a text are the pad buttons, whose caption is the button's
            // own text. Any other row is ignored.
            if (row >= RollButton && row <= HihatButton)
                if (auto* b = buttonOfRow(row))
                    b->setText(text);
            break;
    }
}

// Two knobs have a separate label for the name of what they control; a request for another row has
// no effect.
void Tvq7700pluginAudioProcessorEditor::setParameterStringRequest(int row, const juce::String& text)
{
    if (row == Sub1Volume)
        setLabelText(*this, "Sub1ParaLabel", text);
    else if (row == Sub2Volume)
        setLabelText(*this, "Sub2ParaLabel", text);
}

void Tvq7700pluginAudioProcessorEditor::parseMinMaxString(const juce::String& text, juce::String& minimum,
                                                           juce::String& maximum)
{
    DisplayStrings::parseMinMaxString(text, minimum, maximum);
}

int Tvq7700pluginAudioProcessorEditor::GetMaxValueOfSub1Position(int position, int effectRow)
{
    return DisplayStrings::getMaxValueOfSub1Position(position, effectRow);
}

void Tvq7700pluginAudioProcessorEditor::parseAndSetXpadString(const juce::String& text)
{
    auto* strip = childAs<WidgetXpadControl>(*this, "XpadControl");
    const auto pads = DisplayStrings::splitXpadString(text);
    // The number of pads written is however many parts the split returns; pads beyond that keep
    // their old text.
    for (int pad = 0; pad < (int) pads.size(); ++pad)
        strip->setText(pad, pads[(size_t) pad]);
}

void Tvq7700pluginAudioProcessorEditor::IsoFxParamUpdate(int row, int on)
{
    // The temporary ModelSource lives until the end of this statement, long enough for the rule to
    // read the model through it and for the finished texts to be posted.
    postLabels(DisplayStrings::isoFxParamUpdate(ModelSource(manager()), row, on));
}

void Tvq7700pluginAudioProcessorEditor::IsoFxAllParamUpdate()
{
    postLabels(DisplayStrings::isoFxAllParamUpdate(ModelSource(manager())));
}

void Tvq7700pluginAudioProcessorEditor::SceneFxParamUpdate(int row, int on)
{
    postLabels(DisplayStrings::sceneFxParamUpdate(ModelSource(manager()), row, on));
}

void Tvq7700pluginAudioProcessorEditor::SceneFxAllParamUpdate()
{
    postLabels(DisplayStrings::sceneFxAllParamUpdate(ModelSource(manager())));
}

void Tvq7700pluginAudioProcessorEditor::SceneFxSub1ParamUpdate(int value)
{
    // This rule yields one text, so braces wrap it into the list that postLabels expects. The
    // value is a parameter so that a knob being turned can pass its own position.
    postLabels({ DisplayStrings::sceneFxSub1ParamUpdate(ModelSource(manager()), value) });
}

void Tvq7700pluginAudioProcessorEditor::ReleaseLeverParamUpdate(int position)
{
    // The position is passed in because releaseLeverChanged calls this with the lever's own index,
    // straight after reporting it to the model.
    postLabels({ DisplayStrings::releaseLeverParamUpdate(ModelSource(manager()), position) });
}

void Tvq7700pluginAudioProcessorEditor::XPadUpdate()
{
    postLabels(DisplayStrings::xPadUpdate(ModelSource(manager())));
}
