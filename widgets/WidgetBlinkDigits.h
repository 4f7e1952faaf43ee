#pragma once
// The three-cell seven-segment tempo display (-99..999), blinkable.
#include <JuceHeader.h>

#include <array>

#include "widgets/BlinkControlInterface.h"

class WidgetBlinkDigits : public juce::Component, public BlinkControlInterface
{
public:
    explicit WidgetBlinkDigits(const juce::String& name);

    // digits: ten images, digit 0 first.
    void setImages(const juce::Image& background, const juce::Image digits[10], const juce::Image& minus);

    // A number outside -99..999 is dropped.
    void setNumberValue(int value);
    int getNumberValue() const { return number; }

    bool hitTest(int, int) override { return false; }
    void paint(juce::Graphics& g) override;

    // The digit cells are this far apart, whatever the images' width.
    static constexpr int cellPitch = 20;

private:
    juce::Image backgroundImage, minusImage;
    std::array<juce::Image, 10> digitImages;
    int number = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(WidgetBlinkDigits)
};
