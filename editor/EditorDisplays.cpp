// How the model's requests show on the panel. The knobs show their rows' values here;
// the lit and blink states, the labels, the animations, the load dialog and the unit's
// connection and LINK status are shown by the display code that joins these handlers.
#include "editor/PluginEditor.h"

void Tvq7700pluginAudioProcessorEditor::JudgeNormalDisplay(int row, int value) { showKnobValue(row, value); }
void Tvq7700pluginAudioProcessorEditor::JudgeNormalBlinkDisplay(int, int) {}
void Tvq7700pluginAudioProcessorEditor::setStringRequest(int, const juce::String&) {}
void Tvq7700pluginAudioProcessorEditor::setParameterStringRequest(int, const juce::String&) {}
void Tvq7700pluginAudioProcessorEditor::setDisplayValueRequest(int, int) {}
void Tvq7700pluginAudioProcessorEditor::showLoadMenu() {}
void Tvq7700pluginAudioProcessorEditor::showOverDubAnimation(int, int) {}
void Tvq7700pluginAudioProcessorEditor::showLoopAnimation(int, int) {}
void Tvq7700pluginAudioProcessorEditor::showBankShiftAnimation(int, int) {}
void Tvq7700pluginAudioProcessorEditor::setValueRequestIntoReleaseFX(int, int) {}
void Tvq7700pluginAudioProcessorEditor::setBlinkRequestIntoReleaseFX(int, int) {}
void Tvq7700pluginAudioProcessorEditor::UpDateIntoReleaseFXDisplayXPadSourceButton() {}
void Tvq7700pluginAudioProcessorEditor::NotifyMidiStatusChanged(int) {}
void Tvq7700pluginAudioProcessorEditor::IsoFxAllParamUpdate() {}
void Tvq7700pluginAudioProcessorEditor::SceneFxAllParamUpdate() {}
void Tvq7700pluginAudioProcessorEditor::XPadUpdate() {}
void Tvq7700pluginAudioProcessorEditor::SceneFxSub1ParamUpdate(int) {}
void Tvq7700pluginAudioProcessorEditor::ReleaseLeverParamUpdate(int) {}
void Tvq7700pluginAudioProcessorEditor::animationTimerCallback(int) {}
