// The input map: every gesture on the panel becomes a request to the ParameterManager.
// No handler shows a value itself; the model's answer comes back through the queue.
#include "editor/PluginEditor.h"

#include "core/PluginProcessor.h"
#include "skins/SkinApply.h"
#include "widgets/WidgetImageSelector.h"
#include "widgets/WidgetRotary.h"
#include "widgets/WidgetSeesawButton.h"

using namespace tvqeditor;

int Tvq7700pluginAudioProcessorEditor::indexOf(const juce::Component* c) const noexcept
{
    // Without this test a null pointer would match the first empty slot in children and be taken
    // for a real widget.
    if (c == nullptr)
        return -1;
    for (int i = 0; i < kNumChildren; ++i)
        if (children[(size_t) i].get() == c)
            return i;
    return -1;
}

// Selects by input kind as well as row, which makes the cast to WidgetRotary valid; a row without
// a knob gives null.
WidgetRotary* Tvq7700pluginAudioProcessorEditor::knobOfRow(int row) const noexcept
{
    for (int i = 0; i < kNumChildren; ++i)
        if (kChildren[i].input == Input::knob && kChildren[i].row == row)
            return static_cast<WidgetRotary*>(children[(size_t) i].get());
    return nullptr;
}

void Tvq7700pluginAudioProcessorEditor::showKnobValue(int row, int value)
{
    // A knob under the user's hand is not moved by its own values coming back late.
    auto* knob = knobOfRow(row);
    // The null test has to stay first: indexOf would return -1 for a null knob, and that must not
    // be used as an array index.
    if (knob == nullptr || knobDragging[(size_t) indexOf(knob)])
        return;
    // Set without notification, so sliderValueChanged does not run and the value is not sent back
    // to the model it came from.
    knob->setValue((double) value, juce::dontSendNotification);
}

//==============================================================================
// Buttons

void Tvq7700pluginAudioProcessorEditor::buttonClicked(juce::Button* b)
{
    // The settings window's buttons are compared by pointer first, before the lookup in the
    // panel's table, which ignores buttons it does not know. Momentary and nudge buttons match
    // none of the branches below, since they work through buttonStateChanged.
    auto& pm = manager();
    auto& w = *settingWindow;
    if (b == w.okButton.get())
    {
        settingsOk();
        return;
    }
    if (b == w.cancelButton.get())
    {
        if (w.isVisible())
            settingsCancel();
        return;
    }
    // The radio pair keeps itself exclusive; OK reads it.
    if (b == w.onButton.get() || b == w.offButton.get())
        return;

    const int i = indexOf(b);
    if (i < 0)
        return;
    const auto& s = kChildren[i];
    if (s.input == Input::toggle)
    {
        pm.setToggleButtonNotifyForGui(s.row);
    }
    else if (s.input == Input::load)
    {
        showLoadMenu(&pm);
    }
    else if (s.input == Input::linkOff)
    {
        // Sends the state the button has after the click: 1 when it is now on, 0 when off.
        sendLinkOffRequestToHardware(b->getToggleState() ? 1 : 0);
        repaint();
    }
    else if (s.input == Input::settings)
    {
        // The settings button works both ways: a second click while the window is open counts as
        // cancel. The controls are filled from the model before the window is shown.
        if (! w.isVisible())
        {
            initSettingWindow();
            w.setVisible(true);
            w.okButton->grabKeyboardFocus();
        }
        else
        {
            settingsCancel();
        }
    }
}

// JUCE calls this for hover changes as well as for presses and releases, so the filtering is left
// to simpleButtonNotify. Toggle buttons pass through without effect.
void Tvq7700pluginAudioProcessorEditor::buttonStateChanged(juce::Button* b)
{
    const int i = indexOf(b);
    if (i < 0)
        return;
    const auto& s = kChildren[i];
    if (s.input == Input::momentary)
    {
        simpleButtonNotify(b, s.row);
    }
    else if (s.input == Input::nudge)
    {
        // The pressed side chooses the row, 1 for plus and 2 for minus; side 0 belongs to neither
        // and sends nothing.
        const int side = static_cast<WidgetSeesawButton*>(b)->seesawSide;
        if (side == 1)
            simpleButtonNotify(b, tvqrow::NudgePlusButton);
        else if (side == 2)
            simpleButtonNotify(b, tvqrow::NudgeMinusButton);
    }
}

void Tvq7700pluginAudioProcessorEditor::simpleButtonNotify(juce::Button* button, int row)
{
    auto& pm = manager();
    // Only a held mouse button presses. A button released before its down state was
    // painted (a quick click) flashes itself down once more after the release; that is
    // not a second press.
    const bool down = button->isDown() && juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown();
    // Comparing with the model's value turns a stream of state changes into single edges. Hovering
    // at 0 sends nothing, pressing sends 1, further callbacks while held find 1 and stay quiet,
    // and the release sends 0 once.
    const int last = pm.getParameterForGui(row);
    if (down && last == 0)
        pm.setParameterNotifyForGui(row, 1);
    else if (! down && last != 0)
        pm.setParameterNotifyForGui(row, 0);
}

//==============================================================================
// Knobs

void Tvq7700pluginAudioProcessorEditor::sliderDragStarted(juce::Slider* slider)
{
    const int i = indexOf(slider);
    if (i < 0 || kChildren[i].input != Input::knob)
        return;
    // From here until the drag ends, showKnobValue leaves this knob alone. The host gesture opened
    // next must be closed by sliderDragEnded with the same row.
    knobDragging[(size_t) i] = true;
    owner.beginParameterChangeGesture(kChildren[i].row);
}

void Tvq7700pluginAudioProcessorEditor::sliderValueChanged(juce::Slider* slider)
{
    const int i = indexOf(slider);
    if (i < 0 || kChildren[i].input != Input::knob)
        return;
    const int row = kChildren[i].row;
    const int value = (int) slider->getValue();   // truncated toward zero
    manager().setParameterNotifyForGui(row, value);
    // The Sub1 text follows the hand at once, using the knob's own value instead of waiting for
    // the model's answer to come back.
    if (row == tvqrow::Sub1Volume)
        SceneFxSub1ParamUpdate(value);
}

void Tvq7700pluginAudioProcessorEditor::sliderDragEnded(juce::Slider* slider)
{
    const int i = indexOf(slider);
    if (i < 0 || kChildren[i].input != Input::knob)
        return;
    const int row = kChildren[i].row;
    // Where the model's reports to the host are queued (a plug-in bundle's host thread is
    // not the message thread), the knob's last values go out before its gesture closes.
    manager().dispatchPendingNotifications();
    owner.endParameterChangeGesture(row);
    // Has to be cleared before the call below, which would otherwise return without moving the
    // knob.
    knobDragging[(size_t) i] = false;
    // Values that came back during the drag were not shown, so the knob is now set to what the
    // model really holds.
    showKnobValue(row, manager().getParameterRaw(row));
}

//==============================================================================
// Switches, lever and the X-PAD strip

void Tvq7700pluginAudioProcessorEditor::slideSwitchChanged(WidgetSlideSwitchKnob* sw)
{
    const int i = indexOf(sw);
    if (i < 0)
        return;
    const int position = sw->getCurrentIndex();
    // Sends a 1 for the newly selected row; the row that was on before is not reported here.
    // Position 0 is vinyl brake, 1 is echo and anything above is back spin.
    if (kChildren[i].input == Input::releaseSwitch)
        manager().setSlideSwitchNotifyForGui(position == 1   ? tvqrow::EchoSwitch
                                             : position > 1 ? tvqrow::BackSpinSwitch
                                                            : tvqrow::VinylBrakeSwitch,
                                             1);
    else if (kChildren[i].input == Input::settingSwitch)
        manager().setSlideSwitchNotifyForGui(position != 0 ? tvqrow::UserSwitch : tvqrow::DefaultSwitch, 1);
}

void Tvq7700pluginAudioProcessorEditor::releaseLeverChanged(WidgetReleaseLever* lever)
{
    if (indexOf(lever) < 0)
        return;
    // The same position goes to the model and to the label, so the text is right before the
    // model's answer arrives.
    const int position = lever->getCurrentIndex();
    manager().setParameterNotifyForGui(tvqrow::ReleaseLever, position);
    ReleaseLeverParamUpdate(position);
}

void Tvq7700pluginAudioProcessorEditor::xpadControlChanged(WidgetXpadControl* strip, int type)
{
    if (indexOf(strip) < 0)
        return;
    auto& pm = manager();
    // Types 0 and 2 report the strip's current position. Type 1 reports -1, no position, unless
    // Hold is on, in which case nothing is sent and the last position stays in force.
    if (type == 0 || type == 2)
        pm.setParameterNotifyForGui(tvqrow::XpadDspPosition, strip->getCurrentIndex());
    else if (type == 1 && pm.getParameterRaw(tvqrow::HoldButton) == 0)
        pm.setParameterNotifyForGui(tvqrow::XpadDspPosition, -1);
}

// Touch is a row of its own, apart from the position, so the model can tell a finger resting on
// the strip from a held position. The matching 0 is sent when the drag ends.
void Tvq7700pluginAudioProcessorEditor::xpadControlDragStarted(WidgetXpadControl* strip)
{
    if (indexOf(strip) >= 0)
        manager().setParameterNotifyForGui(tvqrow::XpadTouch, 1);
}

void Tvq7700pluginAudioProcessorEditor::xpadControlDragEnded(WidgetXpadControl* strip)
{
    if (indexOf(strip) >= 0)
        manager().setParameterNotifyForGui(tvqrow::XpadTouch, 0);
}

//==============================================================================
// Settings panel

void Tvq7700pluginAudioProcessorEditor::initSettingWindow()
{
    auto& pm = manager();
    auto& w = *settingWindow;
    w.midiChannel->lookAndFeelChanged();
    // Item ids are the channel plus 1, because JUCE reserves id 0 for no selection; settingsOk
    // takes the 1 off again. Channel 0 is therefore item 1.
    w.midiChannel->setSelectedId(pm.getMidiCH() + 1, juce::sendNotificationAsync);
    w.bodyColour->lookAndFeelChanged();
    // The notification is asynchronous, so if the selection changes, comboBoxChanged runs its
    // preview after this method has returned.
    w.bodyColour->setSelectedId(bodyColourItemForSkinSetting(pm.skinSetting.load()), juce::sendNotificationAsync);
    if (! pm.getPlugAndPlayStatus())
    {
        w.offButton->setToggleState(true, juce::sendNotification);
        pm.notifyToDisconnect();
    }
    else
    {
        w.onButton->setToggleState(true, juce::sendNotification);
    }
}

void Tvq7700pluginAudioProcessorEditor::settingsOk()
{
    auto& w = *settingWindow;
    // Nothing is applied while the window is hidden, since its controls may then hold old choices.
    if (! w.isVisible())
        return;
    auto& pm = manager();
    if (w.onButton->getToggleState())
    {
        pm.setPlugAndPlayStatus(true);
        // With the on button chosen, the indicator and LINK OFF change straight away just if the
        // unit is already connected; otherwise NotifyMidiStatusChanged does it when code 1
        // arrives.
        if (pm.GetConnectionStatus())
        {
            connectIndicator->setCurrentIndex(1);
            linkOffButton->setEnabled(true);
            pm.ReqDeviceColor();
        }
    }
    else
    {
        pm.setPlugAndPlayStatus(false);
        connectIndicator->setCurrentIndex(0);
        pm.notifyToDisconnect();
        linkOffButton->setEnabled(false);
        // Switched off without notification, so buttonClicked does not run and no LINK OFF request
        // goes out.
        linkOffButton->setToggleState(false, juce::dontSendNotification);
        pm.linkStatus.store(0);
        repaint();
    }
    pm.setMidiCH(w.midiChannel->getSelectedId() - 1);
    pm.notifyToDisconnect();
    // Stored before the images are updated, so the panel is drawn with the new choice and not the
    // former one.
    pm.skinSetting.store(skinSettingForBodyColourItem(w.bodyColour->getSelectedId()));
    UpdateComponentImage();
    w.setVisible(false);
}

void Tvq7700pluginAudioProcessorEditor::settingsCancel()
{
    UpdateComponentImage();   // drops a body colour preview
    settingWindow->setVisible(false);
}

void Tvq7700pluginAudioProcessorEditor::mouseDown(const juce::MouseEvent&)
{
    // A press that reaches the panel while the window is open dismisses it like Cancel, and the
    // choices made in it are not stored.
    if (settingWindow->isVisible())
        settingsCancel();
}

void Tvq7700pluginAudioProcessorEditor::comboBoxChanged(juce::ComboBox* box)
{
    // The MIDI channel box needs no reaction here; its selection is read when OK is pressed.
    if (box != settingWindow->bodyColour.get())
        return;
    // A preview: the chosen skin is shown but not stored.
    applySkin(chooseSkinForBodyColourItem(box->getSelectedId(), manager().deviceColour.load()));
    repaint();
    manager().initializeGuiValue();
}

void Tvq7700pluginAudioProcessorEditor::sendLinkOffRequestToHardware(int status)
{
    manager().ReqLinkOff(status);
}
