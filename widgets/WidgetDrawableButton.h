#pragma once
// JUCE's drawable button under the kit's name.
#include <JuceHeader.h>

class WidgetDrawableButton : public juce::DrawableButton
{
public:
    WidgetDrawableButton(const juce::String& name, juce::DrawableButton::ButtonStyle buttonStyle)
        : juce::DrawableButton(name, buttonStyle)
    {
    }
};
