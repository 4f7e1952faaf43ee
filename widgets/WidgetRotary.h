#pragma once
// The panel's knobs: standard rotary sliders drawn from turned skin images.
#include <JuceHeader.h>

class WidgetRotary;

// Draws a WidgetRotary from its images, turned between the knob's own angles or, while
// both are -1, the slider's rotary parameters.
class WidgetRotaryLookAndFeel : public juce::LookAndFeel_V2
{
public:
    WidgetRotaryLookAndFeel() = default;

    void setWidgetRotary(WidgetRotary* knob) { rotary = knob; }
    void setRotaryAngle(float start, float end);

    void drawRotarySlider(juce::Graphics& g, int x, int y, int width, int height, float sliderPosProportional,
                          float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider) override;

    // The angle drawn for a position 0..1: the own arc unless both own angles are -1.
    static float angleFor(float sliderPosProportional, float ownStart, float ownEnd, float sliderStart,
                          float sliderEnd);

private:
    float startAngle = -1.0f;
    float endAngle = -1.0f;
    WidgetRotary* rotary = nullptr;
};

class WidgetRotary : public juce::Slider
{
public:
    explicit WidgetRotary(const juce::String& name);
    ~WidgetRotary() override;

    void setImages(const juce::Image& knob, const juce::Image& knobOver, const juce::Image& staticOverlay,
                   const juce::Image& rotatingOverlay);

    // Radians, JUCE's convention (0 up, clockwise); (-1, -1) keeps the slider's own arc.
    void setRotaryAngle(float startAngle, float endAngle);

    // knobOver while the pointer is over the knob and knobOver is set, else knob.
    juce::Image getCurrentImage() const;
    juce::Image getStaticOverlay() const { return staticOverlayImage; }
    juce::Image getRotatingOverlay() const { return rotatingOverlayImage; }

    void mouseEnter(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;

private:
    juce::Image knobImage, knobOverImage, staticOverlayImage, rotatingOverlayImage;
    bool hoverFlag = false;
    WidgetRotaryLookAndFeel lookAndFeel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(WidgetRotary)
};
