#pragma once
// A picture with a text over it that hides itself on a click or after its hidden time.
#include <JuceHeader.h>

#include "widgets/OverlayText.h"

class WidgetAboutBox : public juce::ImageComponent, public juce::Timer
{
public:
    explicit WidgetAboutBox(const juce::String& name);

    // Without a font the text is drawn in the drawing context's current font.
    void setDisplayString(const juce::String& text, int x, int y, int maxWidth);
    void setDisplayString(const juce::String& text, int x, int y, int maxWidth, float fontHeight, int styleFlags);
    void setTextColour(const juce::Colour& colour) { overlay.colour = colour; }
    // 0 keeps the box open until it is clicked.
    void setHiddenTime(int ms) { hiddenTime = ms; }

    void setVisible(bool shouldBeVisible) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;
    void timerCallback() override;

private:
    OverlayText overlay;
    int hiddenTime = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(WidgetAboutBox)
};
