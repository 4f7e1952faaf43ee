#pragma once
// A three-level LED (dark, half, bright) that can blink between dark and bright.
#include <JuceHeader.h>

#include "widgets/BlinkControlInterface.h"

class WidgetBlinkLed : public juce::Component, public BlinkControlInterface
{
public:
    explicit WidgetBlinkLed(const juce::String& name);

    void setImages(const juce::Image& dark, const juce::Image& half, const juce::Image& bright);

    bool isDark() const { return ledState != 1 && ledState != 2; }
    bool isHalf() const { return ledState == 1; }
    bool isBright() const { return ledState == 2; }

    bool hitTest(int, int) override { return false; }
    void paint(juce::Graphics& g) override;

    // 0 dark, 1 half, 2 bright; written directly by the owner.
    int ledState = 0;

private:
    juce::Image darkImage, halfImage, brightImage;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(WidgetBlinkLed)
};
