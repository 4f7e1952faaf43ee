/*
 * Shows one picture of a list, chosen by index and dimmed to 0.3 opacity while disabled; paint
 * looks the picture up afresh, so a new list or index needs only a repaint.
 */
#include "widgets/WidgetImageSelector.h"

#include "widgets/ImageList.h"

WidgetImageSelector::WidgetImageSelector(const juce::String& name)
{
    setName(name);
    setInterceptsMouseClicks(false, false);
}

void WidgetImageSelector::setImages(const juce::Image* newImages, int count)
{
    // The index is kept when the list changes.
    images = widgetimages::copyList(newImages, count);
    repaint();
}

void WidgetImageSelector::setCurrentIndex(int index)
{
    if (index < 0 || index >= (int) images.size() || index == currentIndex)
        return;
    currentIndex = index;
    repaint();
}

void WidgetImageSelector::paint(juce::Graphics& g)
{
    widgetimages::draw(g, widgetimages::at(images, currentIndex), 0, 0, isEnabled() ? 1.0f : 0.3f);
}
