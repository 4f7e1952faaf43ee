/*
 * Paints one picture from an upper or a lower list, chosen by sceneState and the current index.
 * Writing sceneState does not repaint by itself, unlike setCurrentIndex.
 */
#include "widgets/WidgetSceneLed.h"

#include "widgets/ImageList.h"

WidgetSceneLed::WidgetSceneLed(const juce::String& name)
{
    setName(name);
}

void WidgetSceneLed::setImages(const juce::Image& off, const juce::Image* up, const juce::Image* down, int numImages)
{
    offImage = off;
    upImages = widgetimages::copyList(up, numImages);
    downImages = widgetimages::copyList(down, numImages);
    count = juce::jmax(0, numImages);
    repaint();
}

void WidgetSceneLed::setCurrentIndex(int index)
{
    if (index < 0 || index >= count || index == currentIndex)
        return;
    currentIndex = index;
    repaint();
}

void WidgetSceneLed::paint(juce::Graphics& g)
{
    // The image stays null when disabled, in any other state or without a picture for the step,
    // and the off picture is then drawn.
    juce::Image image;
    if (isEnabled() && sceneState == 1)
        image = widgetimages::at(upImages, currentIndex);
    else if (isEnabled() && sceneState == 2)
        image = widgetimages::at(downImages, currentIndex);
    widgetimages::draw(g, image.isValid() ? image : offImage, 0, 0);
}
