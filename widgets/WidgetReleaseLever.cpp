#include "widgets/WidgetReleaseLever.h"

#include "widgets/ImageList.h"
#include "widgets/IndexMaps.h"

WidgetReleaseLever::WidgetReleaseLever(const juce::String& name) : IndexControl(name)
{
}

void WidgetReleaseLever::setImages(const juce::Image* normal, const juce::Image* over, int numPositions)
{
    normalImages = widgetimages::copyList(normal, numPositions);
    overImages = widgetimages::copyList(over, numPositions);
    positions = juce::jmax(0, numPositions);
    repaint();
}

void WidgetReleaseLever::sendDragStart()
{
    callIndexListeners(*this, listeners, [this](Listener& l) { l.releaseLeverDragStarted(this); });
}

void WidgetReleaseLever::sendDragEnd()
{
    callIndexListeners(*this, listeners, [this](Listener& l) { l.releaseLeverDragEnded(this); });
}

void WidgetReleaseLever::handleAsyncUpdate()
{
    callIndexListeners(*this, listeners, [this](Listener& l) { l.releaseLeverChanged(this); });
}

void WidgetReleaseLever::mouseDownDragCommon(const juce::MouseEvent& e)
{
    if (isEnabled())
        setIndexFromMouse(indexmaps::releaseLeverIndex(e.y, getHeight(), positions));
}

void WidgetReleaseLever::mouseDown(const juce::MouseEvent& e)
{
    juce::Component::BailOutChecker checker(this);
    sendDragStart();
    if (! checker.shouldBailOut())
        mouseDownDragCommon(e);
}

void WidgetReleaseLever::mouseDrag(const juce::MouseEvent& e)
{
    mouseDownDragCommon(e);
}

void WidgetReleaseLever::mouseUp(const juce::MouseEvent&)
{
    // Springs back, also while disabled.
    setIndexFromMouse(0);
    sendDragEnd();
}

void WidgetReleaseLever::paint(juce::Graphics& g)
{
    if (! isEnabled())
    {
        widgetimages::draw(g, widgetimages::at(normalImages, 0), 0, 0, 0.3f);
        return;
    }
    const int index = getCurrentIndex();
    const juce::Image over = widgetimages::at(overImages, index);
    widgetimages::draw(g, hoverFlag && over.isValid() ? over : widgetimages::at(normalImages, index), 0, 0);
}
