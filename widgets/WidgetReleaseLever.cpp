/*
 * Maps the mouse height to a lever position and paints the picture for it. indexFromMouse and
 * released are private hooks open to the base class PressIndexControl as a friend.
 */
#include "widgets/WidgetReleaseLever.h"

#include "widgets/ImageList.h"
#include "widgets/IndexMaps.h"

WidgetReleaseLever::WidgetReleaseLever(const juce::String& name) : PressIndexControl(name)
{
}

void WidgetReleaseLever::setImages(const juce::Image* normal, const juce::Image* over, int numPositions)
{
    normalImages = widgetimages::copyList(normal, numPositions);
    overImages = widgetimages::copyList(over, numPositions);
    // A negative count becomes 0.
    positions = juce::jmax(0, numPositions);
    repaint();
}

int WidgetReleaseLever::indexFromMouse(const juce::MouseEvent& e) const
{
    return indexmaps::releaseLeverIndex(e.y, getHeight(), positions);
}

void WidgetReleaseLever::released()
{
    // Springs back, also while disabled.
    setIndexFromMouse(0);
}

void WidgetReleaseLever::paint(juce::Graphics& g)
{
    // A disabled lever is drawn dimmed at rest, whatever its index.
    if (! isEnabled())
    {
        widgetimages::draw(g, widgetimages::at(normalImages, 0), 0, 0, 0.3f);
        return;
    }
    const int index = getCurrentIndex();
    // A position without a valid over picture keeps its normal one while hovered.
    const juce::Image over = widgetimages::at(overImages, index);
    widgetimages::draw(g, hoverFlag && over.isValid() ? over : widgetimages::at(normalImages, index), 0, 0);
}
