#pragma once
// One host parameter: row 0..51 of gParaTable as the host sees it. Every call forwards to
// the ParameterManager; the host's own changes take the host's road (never echoed back).
#include <JuceHeader.h>

class ParameterManager;

class TvqHostParameter final : public juce::AudioProcessorParameterWithID
{
public:
    TvqHostParameter(ParameterManager& manager, int row);

    int getRow() const noexcept { return row; }

    float getValue() const override;
    void setValue(float newValue) override;
    float getDefaultValue() const override;
    juce::String getName(int maximumStringLength) const override;
    juce::String getLabel() const override { return {}; }
    int getNumSteps() const override;
    // Buttons, switches, the lever and the position are short lists of states; a knob's
    // 256 steps reach the host as one continuous control (the model still keeps whole
    // steps, so every value a host sends lands on a step and states are unchanged).
    bool isDiscrete() const override;
    bool isBoolean() const override;
    juce::String getText(float normalisedValue, int maximumStringLength) const override;
    float getValueForText(const juce::String& text) const override;

    // The fixed identifier hosts store in their projects: the row's table name.
    static juce::String idForRow(int row);

private:
    ParameterManager& manager;
    const int row;
};
