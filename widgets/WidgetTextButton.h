#pragma once
// JUCE's text button with the kit's pointing-hand cursor and no tooltip.
#include <JuceHeader.h>

class WidgetTextButton : public juce::TextButton
{
public:
    explicit WidgetTextButton(const juce::String& name) : juce::TextButton(name)
    {
        setMouseCursor(juce::MouseCursor::PointingHandCursor);
    }
};
