/*
 * Shows one image from a list, chosen by index, and lets mouse clicks pass through. While disabled
 * it shows image 0, but the stored index is kept.
 */
#include "widgets/WidgetStepLed.h"

#include "widgets/ImageList.h"

WidgetStepLed::WidgetStepLed(const juce::String& name)
{
    setName(name);
    setInterceptsMouseClicks(false, false);
}

void WidgetStepLed::setImages(const juce::Image* newImages, int count)
{
    images = widgetimages::copyList(newImages, count);
    repaint();
}

void WidgetStepLed::setCurrentIndex(int index)
{
    // With no images yet, index 0 and above are dropped, so setImages has to come first.
    if (index >= (int) images.size() || index == currentIndex)
        return;
    currentIndex = index;
    repaint();
}

void WidgetStepLed::paint(juce::Graphics& g)
{
    juce::Image image = isEnabled() ? widgetimages::at(images, currentIndex) : juce::Image();
    if (image.isNull())
        image = widgetimages::at(images, 0);
    widgetimages::draw(g, image, 0, 0);
}
