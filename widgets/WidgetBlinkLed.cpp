/*
 * Chooses one of three images from enablement, blink phase and lit state, in that order of
 * precedence, and draws it at the top left corner.
 */
#include "widgets/WidgetBlinkLed.h"

#include "widgets/ImageList.h"

WidgetBlinkLed::WidgetBlinkLed(const juce::String& name)
{
    setName(name);
    setComponent(this);
}

void WidgetBlinkLed::setImages(const juce::Image& dark, const juce::Image& half, const juce::Image& bright)
{
    darkImage = dark;
    halfImage = half;
    brightImage = bright;
    repaint();
}

void WidgetBlinkLed::paint(juce::Graphics& g)
{
    // Disabled: dark. Blinking: the phase, never the half image. Otherwise the lit state.
    const juce::Image* image = &darkImage;
    if (isEnabled())
    {
        if (isBlink())
            image = isBlinkDark() ? &darkImage : &brightImage;
        else if (isBright())
            image = &brightImage;
        else if (isHalf())
            image = &halfImage;
    }
    // An image that was not set is empty and draws nothing, so the component stays blank until
    // setImages is called.
    widgetimages::draw(g, *image, 0, 0);
}
