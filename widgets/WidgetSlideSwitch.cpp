/*
 * Shows the picture that belongs to the current index and turns a mouse position along the
 * switch's axis into an index. setImages supplies both the pictures and the count that divides the
 * length into zones.
 */
#include "widgets/WidgetSlideSwitch.h"

#include "widgets/ImageList.h"
#include "widgets/IndexMaps.h"

WidgetSlideSwitch::WidgetSlideSwitch(const juce::String& name, bool isHorizontal)
    : PressIndexControl(name), horizontal(isHorizontal)
{
}

void WidgetSlideSwitch::setImages(const juce::Image* normal, const juce::Image* over, int numImages)
{
    normalImages = widgetimages::copyList(normal, numImages);
    overImages = widgetimages::copyList(over, numImages);
    // A negative count is stored as 0, so indexFromMouse never passes on a negative number of
    // zones.
    count = juce::jmax(0, numImages);
    repaint();
}

int WidgetSlideSwitch::indexFromMouse(const juce::MouseEvent& e) const
{
    return indexmaps::zoneIndex((float) (horizontal ? e.x : e.y), (float) (horizontal ? getWidth() : getHeight()), count);
}

void WidgetSlideSwitch::paint(juce::Graphics& g)
{
    const int index = getCurrentIndex();
    const juce::Image normal = widgetimages::at(normalImages, index);
    if (! isEnabled())
    {
        widgetimages::draw(g, normal, 0, 0, 0.3f);
        return;
    }
    const juce::Image over = widgetimages::at(overImages, index);
    // A position without a valid over picture keeps its normal one while hovered.
    widgetimages::draw(g, hoverFlag && over.isValid() ? over : normal, 0, 0);
}
