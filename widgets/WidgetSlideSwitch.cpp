#include "widgets/WidgetSlideSwitch.h"

#include "widgets/ImageList.h"
#include "widgets/IndexMaps.h"

WidgetSlideSwitch::WidgetSlideSwitch(const juce::String& name, bool isHorizontal)
    : IndexControl(name), horizontal(isHorizontal)
{
}

void WidgetSlideSwitch::setImages(const juce::Image* normal, const juce::Image* over, int numImages)
{
    normalImages = widgetimages::copyList(normal, numImages);
    overImages = widgetimages::copyList(over, numImages);
    count = juce::jmax(0, numImages);
    repaint();
}

void WidgetSlideSwitch::sendDragStart()
{
    callIndexListeners(*this, listeners, [this](Listener& l) { l.slideSwitchDragStarted(this); });
}

void WidgetSlideSwitch::sendDragEnd()
{
    callIndexListeners(*this, listeners, [this](Listener& l) { l.slideSwitchDragEnded(this); });
}

void WidgetSlideSwitch::handleAsyncUpdate()
{
    callIndexListeners(*this, listeners, [this](Listener& l) { l.slideSwitchChanged(this); });
}

void WidgetSlideSwitch::mouseDownDragCommon(const juce::MouseEvent& e)
{
    if (isEnabled())
        setIndexFromMouse(indexmaps::zoneIndex((float) (horizontal ? e.x : e.y),
                                               (float) (horizontal ? getWidth() : getHeight()), count));
}

void WidgetSlideSwitch::mouseDown(const juce::MouseEvent& e)
{
    juce::Component::BailOutChecker checker(this);
    sendDragStart();
    if (! checker.shouldBailOut())
        mouseDownDragCommon(e);
}

void WidgetSlideSwitch::mouseDrag(const juce::MouseEvent& e)
{
    mouseDownDragCommon(e);
}

void WidgetSlideSwitch::mouseUp(const juce::MouseEvent&)
{
    sendDragEnd();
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
    widgetimages::draw(g, hoverFlag && over.isValid() ? over : normal, 0, 0);
}
