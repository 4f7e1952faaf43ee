#pragma once
// The panel's text labels and the child labels of other widgets. Display only: clicks pass
// through to what lies below.
#include <JuceHeader.h>

class WidgetLabel : public juce::Label
{
public:
    WidgetLabel(const juce::String& name, const juce::String& text) : juce::Label(name, text)
    {
        setInterceptsMouseClicks(false, false);
    }

    bool hitTest(int, int) override { return false; }
};
