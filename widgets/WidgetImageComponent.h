#pragma once
// A fixed picture of the panel (label line, knob shadow, badge); clicks pass through.
#include <JuceHeader.h>

class WidgetImageComponent : public juce::ImageComponent
{
public:
    explicit WidgetImageComponent(const juce::String& name) : juce::ImageComponent(name)
    {
        setInterceptsMouseClicks(false, false);
    }

    bool hitTest(int, int) override { return false; }
};
