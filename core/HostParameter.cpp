/*
 * Translates between the 0..1 values a host works with and one row of gParaTable. Current values
 * are read from and written to the ParameterManager, so no copy is held here. Names, defaults and
 * step counts come from the table alone. Typed text is turned back into a value here, for rows
 * other than switches by a search over their steps.
 */
#include "core/HostParameter.h"

#include "params/ParameterManager.h"

#include <cmath>

TvqHostParameter::TvqHostParameter(ParameterManager& m, int r)
    : juce::AudioProcessorParameterWithID(juce::ParameterID { idForRow(r), 1 }, gParaTable[r].name),
      manager(m),
      row(r)
{
}

juce::String TvqHostParameter::idForRow(int r)
{
    return gParaTable[r].name;
}

float TvqHostParameter::getValue() const
{
    return manager.getParameter(row);
}

void TvqHostParameter::setValue(float newValue)
{
    manager.setParameterFromHost(row, newValue);
}

float TvqHostParameter::getDefaultValue() const
{
    const auto& t = gParaTable[row];
    // Needs a row whose maximum differs from its minimum.
    return (float) (t.defaultValue - t.minValue) / (float) (t.maxValue - t.minValue);
}

juce::String TvqHostParameter::getName(int maximumStringLength) const
{
    const juce::String rowName(gParaTable[row].name);
    return maximumStringLength > 0 ? rowName.substring(0, maximumStringLength) : rowName;
}

int TvqHostParameter::getNumSteps() const
{
    const auto& t = gParaTable[row];
    return t.maxValue - t.minValue + 1;
}

bool TvqHostParameter::isDiscrete() const
{
    // Longer than this, a list of states is a knob.
    constexpr int kLongestList = 16;
    return getNumSteps() <= kLongestList;
}

bool TvqHostParameter::isBoolean() const
{
    return gParaTable[row].kind == 1;
}

juce::String TvqHostParameter::getText(float normalisedValue, int maximumStringLength) const
{
    const auto text = manager.getParameterTextOf(row, normalisedValue);
    return maximumStringLength > 0 ? text.substring(0, maximumStringLength) : text;
}

float TvqHostParameter::getValueForText(const juce::String& text) const
{
    const auto& t = gParaTable[row];
    const auto range = t.maxValue - t.minValue;
    const auto trimmed = text.trim();
    if (t.kind == 1)
    {
        if (trimmed.equalsIgnoreCase("ON"))
            return 1.0f;
        if (trimmed.equalsIgnoreCase("OFF"))
            return 0.0f;
        // Any number but 0 means on; text without a number reads as 0 and means off.
        return trimmed.getFloatValue() != 0.0f ? 1.0f : 0.0f;
    }
    // The lowest step whose text shows the percentage asked for, or the nearest step.
    double percent = trimmed.upToFirstOccurrenceOf("%", false, false).getDoubleValue();
    // The limits keep the cast to int below in range.
    percent = std::isfinite(percent) ? juce::jlimit(-1.0, 1000.0, percent) : 0.0;
    int best = 0;
    double bestDistance = 1.0e30;
    for (int raw = 0; raw <= range; ++raw)
    {
        const float host = (float) raw / (float) range;
        const int shown = (int) (host * 100.0f);
        // Several steps can show the same percentage. With a range of 255, "50%" gives step 128,
        // since 127 still shows 49.
        if (shown == (int) percent && percent >= 0.0)
            return host;
        const double distance = std::abs((double) host * 100.0 - percent);
        // The strict comparison keeps the lower step on a tie. With a range of 3, "40%" ends on
        // step 1.
        if (distance < bestDistance)
        {
            bestDistance = distance;
            best = raw;
        }
    }
    return (float) best / (float) range;
}
