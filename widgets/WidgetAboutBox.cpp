/*
 * Shows a picture with text and times its own hiding from setVisible: a click and the timeout both
 * end in setVisible(false).
 */
#include "widgets/WidgetAboutBox.h"

WidgetAboutBox::WidgetAboutBox(const juce::String& name) : juce::ImageComponent(name)
{
}

void WidgetAboutBox::setDisplayString(const juce::String& text, int x, int y, int maxWidth)
{
    overlay.set(text, x, y, maxWidth);
}

void WidgetAboutBox::setDisplayString(const juce::String& text, int x, int y, int maxWidth, float fontHeight,
                                      int styleFlags)
{
    overlay.set(text, x, y, maxWidth, fontHeight, styleFlags);
}

void WidgetAboutBox::setVisible(bool shouldBeVisible)
{
    juce::ImageComponent::setVisible(shouldBeVisible);
    // Stopped whether showing or hiding, so showing the box again starts the full time afresh and
    // hiding it leaves no timeout pending.
    stopTimer();
    if (shouldBeVisible && hiddenTime > 0)
        startTimer(hiddenTime);
}

void WidgetAboutBox::mouseDown(const juce::MouseEvent&)
{
    stopTimer();
    setVisible(false);
}

void WidgetAboutBox::timerCallback()
{
    stopTimer();
    setVisible(false);
}

void WidgetAboutBox::paint(juce::Graphics& g)
{
    // The picture goes first, or it would cover the text.
    juce::ImageComponent::paint(g);
    overlay.draw(g);
}
