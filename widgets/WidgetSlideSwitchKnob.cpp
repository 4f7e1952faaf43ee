#include "widgets/WidgetSlideSwitchKnob.h"

#include "widgets/ImageList.h"
#include "widgets/IndexMaps.h"

WidgetSlideSwitchKnob::WidgetSlideSwitchKnob(const juce::String& name, bool isHorizontal)
    : IndexControl(name), horizontal(isHorizontal)
{
}

void WidgetSlideSwitchKnob::setImages(juce::Image knob, juce::Image knobOver, int numPositions, int newMargin)
{
    knobImage = knob;
    knobOverImage = knobOver;
    positions = juce::jmax(2, numPositions);
    margin = newMargin;
    repaint();
}

void WidgetSlideSwitchKnob::sendDragStart()
{
    callIndexListeners(*this, listeners, [this](Listener& l) { l.slideSwitchDragStarted(this); });
}

void WidgetSlideSwitchKnob::sendDragEnd()
{
    callIndexListeners(*this, listeners, [this](Listener& l) { l.slideSwitchDragEnded(this); });
}

void WidgetSlideSwitchKnob::handleAsyncUpdate()
{
    callIndexListeners(*this, listeners, [this](Listener& l) { l.slideSwitchChanged(this); });
}

void WidgetSlideSwitchKnob::mouseDownDragCommon(const juce::MouseEvent& e)
{
    if (! isEnabled())
        return;
    const int p = horizontal ? e.x : e.y;
    setIndexFromMouse(indexmaps::slideSwitchKnobIndex(p, horizontal ? getWidth() : getHeight(), margin, positions));
}

void WidgetSlideSwitchKnob::mouseDown(const juce::MouseEvent& e)
{
    juce::Component::BailOutChecker checker(this);
    sendDragStart();
    if (! checker.shouldBailOut())
        mouseDownDragCommon(e);
}

void WidgetSlideSwitchKnob::mouseDrag(const juce::MouseEvent& e)
{
    mouseDownDragCommon(e);
}

void WidgetSlideSwitchKnob::mouseUp(const juce::MouseEvent& e)
{
    juce::Component::mouseUp(e);
    sendDragEnd();
}

void WidgetSlideSwitchKnob::paint(juce::Graphics& g)
{
    const bool enabled = isEnabled();
    const juce::Image& image = enabled && hoverFlag && knobOverImage.isValid() ? knobOverImage : knobImage;
    if (image.isNull())
        return;

    const int switchLength = horizontal ? getWidth() : getHeight();
    const int imageLength = horizontal ? image.getWidth() : image.getHeight();
    const float step = (float) (switchLength - imageLength) / (float) (positions - 1);
    // An index set beyond the positions keeps the knob at the nearer end.
    const int index = juce::jlimit(0, positions - 1, getCurrentIndex());
    const int offset = (int) ((float) index * step);

    widgetimages::draw(g, image, horizontal ? offset : 0, horizontal ? 0 : offset, enabled ? 1.0f : 0.3f);
}
