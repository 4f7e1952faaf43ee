/*
 * Paints a light whose brightness comes from laying a max picture over a min picture with an
 * opacity taken from the index. sceneState picks the pair of pictures; a plain write to it causes
 * no repaint.
 */
#include "widgets/WidgetSceneLedOpacity.h"

#include "widgets/ImageList.h"

WidgetSceneLedOpacity::WidgetSceneLedOpacity(const juce::String& name)
{
    setName(name);
    setInterceptsMouseClicks(false, false);
}

void WidgetSceneLedOpacity::setImages(const juce::Image& off, const juce::Image& upMax, const juce::Image& downMax,
                                      const juce::Image& upMin, const juce::Image& downMin, int numLevels)
{
    offImage = off;
    upMaxImage = upMax;
    downMaxImage = downMax;
    upMinImage = upMin;
    downMinImage = downMin;
    levels = numLevels;
    repaint();
}

void WidgetSceneLedOpacity::setCurrentIndex(int index)
{
    if (index < 0 || index >= levels || index == brightnessIndex)
        return;
    brightnessIndex = index;
    repaint();
}

void WidgetSceneLedOpacity::paint(juce::Graphics& g)
{
    // Every nonzero state other than 1 uses the lower-row pictures.
    const bool up = sceneState == 1;
    const juce::Image& maxImage = up ? upMaxImage : downMaxImage;
    juce::Image upper = sceneState == 0 || maxImage.isNull() ? offImage : maxImage;
    if (! isEnabled())
        upper = offImage;
    if (upper.isNull())
        return;

    // Index 0 shows the off picture alone, even with a scene active.
    if (sceneState != 0 && brightnessIndex != 0)
    {
        const juce::Image& minImage = up ? upMinImage : downMinImage;
        widgetimages::draw(g, minImage.isValid() ? minImage : offImage, 0, 0);
        // An index kept from a larger step count is drawn fully bright.
        const float opacity = levels > 1 ? juce::jmin(1.0f, (float) brightnessIndex / (float) (levels - 1)) : 1.0f;
        // With 5 levels, index 2 gives 2 / 4 = 0.5 and index 4 gives full opacity. With one level
        // the division by 0 is avoided.
        widgetimages::draw(g, upper, 0, 0, opacity);
    }
    else
    {
        widgetimages::draw(g, offImage, 0, 0);
    }
}
