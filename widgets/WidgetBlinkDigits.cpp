/*
 * Draws a number right-aligned over three background cells, leaving leading zeros blank. While
 * disabled or in the dark blink phase only the backgrounds are drawn.
 */
#include "widgets/WidgetBlinkDigits.h"

#include <cstdlib>

#include "widgets/ImageList.h"

WidgetBlinkDigits::WidgetBlinkDigits(const juce::String& name)
{
    setName(name);
    setComponent(this);
    setInterceptsMouseClicks(false, false);
}

void WidgetBlinkDigits::setImages(const juce::Image& background, const juce::Image digits[10], const juce::Image& minus)
{
    backgroundImage = background;
    for (size_t i = 0; i < digitImages.size(); ++i)
        digitImages[i] = digits != nullptr ? digits[i] : juce::Image();
    minusImage = minus;
    repaint();
}

void WidgetBlinkDigits::setNumberValue(int value)
{
    // The range keeps the hundreds digit a valid image index and leaves a negative number a free
    // cell for its sign.
    if (value == number || value < -99 || value > 999)
        return;
    number = value;
    repaint();
}

void WidgetBlinkDigits::paint(juce::Graphics& g)
{
    for (int cell = 0; cell < 3; ++cell)
        widgetimages::draw(g, backgroundImage, cell * cellPitch, 0);

    if (! isEnabled() || isBlinkDark())
        return;

    const int magnitude = std::abs(number);
    // -5 splits into 0, 0, 5: the first cell stays blank, the second takes the minus, the third
    // the 5.
    const int digits[3] = { magnitude / 100, magnitude / 10 % 10, magnitude % 10 };
    bool drawing = false;
    for (int cell = 0; cell < 3; ++cell)
    {
        const bool units = cell == 2;
        if (drawing || units || digits[cell] != 0)
        {
            // From the first drawn digit on, zeros are drawn too, so 105 keeps its middle zero;
            // the units cell always draws, so 0 shows one digit.
            drawing = true;
            widgetimages::draw(g, digitImages[(size_t) digits[cell]], cell * cellPitch, 0);
        }
        else if (number < 0 && digits[cell + 1] != 0)
        {
            // The leading blank just before the first non-zero digit carries the sign.
            widgetimages::draw(g, minusImage, cell * cellPitch, 0);
        }
    }
}
