/*
 * Draws a slider as a knob by rotating pictures. The slider keeps the pictures and the hover flag;
 * its own look and feel object, which points back to it, fetches them on each draw and turns them
 * by the angle for the slider position.
 */
#include "widgets/WidgetRotary.h"

void WidgetRotaryLookAndFeel::setRotaryAngle(float start, float end)
{
    startAngle = start;
    endAngle = end;
}

float WidgetRotaryLookAndFeel::angleFor(float pos, float ownStart, float ownEnd, float sliderStart, float sliderEnd)
{
    // Both values must be exactly -1 to select the slider's arc; a single -1 is an ordinary angle.
    // With an own arc of -2.5 to 2.5, position 0.75 gives -2.5 + 0.75 * 5 = 1.25.
    if (ownStart == -1.0f && ownEnd == -1.0f)
        return sliderStart + pos * (sliderEnd - sliderStart);
    return ownStart + pos * (ownEnd - ownStart);
}

void WidgetRotaryLookAndFeel::drawRotarySlider(juce::Graphics& g, int, int, int width, int height,
                                               float sliderPosProportional, float rotaryStartAngle,
                                               float rotaryEndAngle, juce::Slider&)
{
    if (rotary == nullptr)
        return;

    const float angle = angleFor(sliderPosProportional, startAngle, endAngle, rotaryStartAngle, rotaryEndAngle);
    // The pivot is the centre of the drawing area while pictures start at 0, 0, so a picture of
    // another size would swing off centre.
    const auto turn = juce::AffineTransform::rotation(angle, (float) width * 0.5f, (float) height * 0.5f);

    const juce::Image knob = rotary->getCurrentImage();
    if (knob.isValid())
        g.drawImageTransformed(knob, turn);
    // Drawn between the knob and the rotating overlay, so it covers the first and lies under the
    // second.
    const juce::Image staticOverlay = rotary->getStaticOverlay();
    if (staticOverlay.isValid())
        g.drawImageAt(staticOverlay, 0, 0);
    const juce::Image rotatingOverlay = rotary->getRotatingOverlay();
    if (rotatingOverlay.isValid())
        g.drawImageTransformed(rotatingOverlay, turn);
}

WidgetRotary::WidgetRotary(const juce::String& name) : juce::Slider(name)
{
    setSliderStyle(juce::Slider::RotaryVerticalDrag);
    setMouseCursor(juce::MouseCursor::PointingHandCursor);
    lookAndFeel.setWidgetRotary(this);
    setLookAndFeel(&lookAndFeel);
}

WidgetRotary::~WidgetRotary()
{
    // The look and feel is a member and is destroyed before the Slider base, so the slider must
    // let go of it first.
    setLookAndFeel(nullptr);
}

void WidgetRotary::setImages(const juce::Image& knob, const juce::Image& knobOver, const juce::Image& staticOverlay,
                             const juce::Image& rotatingOverlay)
{
    knobImage = knob;
    knobOverImage = knobOver;
    staticOverlayImage = staticOverlay;
    rotatingOverlayImage = rotatingOverlay;
    repaint();
}

void WidgetRotary::setRotaryAngle(float startAngle, float endAngle)
{
    lookAndFeel.setRotaryAngle(startAngle, endAngle);
    repaint();
}

juce::Image WidgetRotary::getCurrentImage() const
{
    return hoverFlag && knobOverImage.isValid() ? knobOverImage : knobImage;
}

void WidgetRotary::mouseEnter(const juce::MouseEvent& e)
{
    // The base handler still runs, as the slider has hover handling of its own.
    juce::Slider::mouseEnter(e);
    hoverFlag = true;
    repaint();
}

void WidgetRotary::mouseExit(const juce::MouseEvent& e)
{
    juce::Slider::mouseExit(e);
    hoverFlag = false;
    repaint();
}
