#pragma once
// A splash picture with a text over it. A plain component: JUCE 7's own splash screen has
// no default constructor, puts itself on the desktop and deletes itself, so the owner here
// places, shows and deletes it like any other child.
#include <JuceHeader.h>

#include "widgets/OverlayText.h"

class WidgetSplashScreen : public juce::Component
{
public:
    WidgetSplashScreen();

    void setImage(const juce::Image& image);
    void setDisplayString(const juce::String& text, int x, int y, int maxWidth);
    void setDisplayString(const juce::String& text, int x, int y, int maxWidth, float fontHeight, int styleFlags);

    void paint(juce::Graphics& g) override;

private:
    juce::Image splashImage;
    OverlayText overlay;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(WidgetSplashScreen)
};
