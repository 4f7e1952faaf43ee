#pragma once
// The lit push button of the panel: off, bright or dark, each with normal, over and down
// images, a blink override and a disabled image. Clicks count only on its visible pixels.
#include <JuceHeader.h>

#include <array>

#include "widgets/BlinkControlInterface.h"
#include "widgets/OptionalLabel.h"

class WidgetBlinkButton : public juce::Button, public BlinkControlInterface
{
public:
    enum BlinkButtonState : int
    {
        litOff = 0,
        litBright = 1,
        litDark = 2
    };

    WidgetBlinkButton(const juce::String& name, bool withLabel);
    ~WidgetBlinkButton() override;

    // Images 1..10: off normal, over, down; bright normal, over, down; dark normal, over,
    // down; disabled. Turns the button off.
    void setImages(const juce::Image& offNormal, const juce::Image& offOver, const juce::Image& offDown,
                   const juce::Image& brightNormal, const juce::Image& brightOver, const juce::Image& brightDown,
                   const juce::Image& darkNormal, const juce::Image& darkOver, const juce::Image& darkDown,
                   const juce::Image& disabled);

    // Child label setters; without a label they do nothing.
    void setColour(int colourId, juce::Colour colour) { label.setColour(colourId, colour); }
    void setJustificationType(const juce::Justification& justification) { label.setJustificationType(justification); }
    void setFont(const juce::Font& font);
    void setText(const juce::String& newText) { label.setText(newText); }

    juce::Justification getJustificationType() const { return label.getJustificationType(); }
    juce::Font getFont() const { return label.getFont(); }
    juce::String getText() const { return label.getText(); }

    bool isDark() const { return blinkButtonState == litDark; }
    bool isBright() const { return blinkButtonState == litBright; }

    bool hitTest(int x, int y) override;
    void paintButton(juce::Graphics& g, bool isMouseOver, bool isButtonDown) override;
    void resized() override;

    // The lit state the editor writes directly (it repaints the button after a change).
    BlinkButtonState blinkButtonState = litOff;

private:
    // Number 1..9 of the image for the current lit, blink, hover and press state.
    int currentImageNumber() const;
    int normalImageNumber() const;
    // Number 1..10 of the image paint draws, and its opacity.
    int paintedImageNumber(float& opacity) const;
    void updateLabelPressEffect();

    std::array<juce::Image, 10> images;
    OptionalLabel label;
    float labelBaseHeight = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(WidgetBlinkButton)
};
