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
    bool isDiscrete() const override { return true; }
    bool isBoolean() const override;
    juce::String getText(float normalisedValue, int maximumStringLength) const override;
    float getValueForText(const juce::String& text) const override;

    // The fixed identifier hosts store in their projects: the row's table name.
    static juce::String idForRow(int row);

private:
    ParameterManager& manager;
    const int row;
};
