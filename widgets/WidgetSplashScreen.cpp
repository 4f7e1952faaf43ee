/*
 * Paints a splash image at the top left corner with an overlay text above it. Both
 * setDisplayString overloads fill the same overlay; the longer one also passes a font height and
 * style flags.
 */
#include "widgets/WidgetSplashScreen.h"

WidgetSplashScreen::WidgetSplashScreen()
{
    setName("SplashScreen");
}

void WidgetSplashScreen::setImage(const juce::Image& image)
{
    splashImage = image;
    repaint();
}

void WidgetSplashScreen::setDisplayString(const juce::String& text, int x, int y, int maxWidth)
{
    overlay.set(text, x, y, maxWidth);
}

void WidgetSplashScreen::setDisplayString(const juce::String& text, int x, int y, int maxWidth, float fontHeight,
                                          int styleFlags)
{
    overlay.set(text, x, y, maxWidth, fontHeight, styleFlags);
}

void WidgetSplashScreen::paint(juce::Graphics& g)
{
    if (splashImage.isValid())
        g.drawImageAt(splashImage, 0, 0);
    // Drawn after the image, which would otherwise cover the text.
    overlay.draw(g);
}
