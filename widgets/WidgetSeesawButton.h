#pragma once
// One button split into a left and a right half, pressed on either side (the nudge).
#include <JuceHeader.h>

class WidgetSeesawButton : public juce::Button
{
public:
    explicit WidgetSeesawButton(const juce::String& name);

    void setImages(const juce::Image& normal, const juce::Image& over, const juce::Image& downLeft,
                   const juce::Image& downRight);

    void mouseMove(const juce::MouseEvent& e) override;
    void mouseEnter(const juce::MouseEvent& e) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void paintButton(juce::Graphics& g, bool isMouseOver, bool isButtonDown) override;

    // 0 none, 1 right half, 2 left half; written by the mouse and by the editor.
    int seesawSide = 0;

private:
    juce::Image chosenImage() const;

    juce::Image normalImage, overImage, downLeftImage, downRightImage;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(WidgetSeesawButton)
};
