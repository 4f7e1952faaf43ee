/*
 * Keeps lastIndex, the index last taken over, in step with indexValue, and uses the difference
 * between them to tell a new mouse index from the echo of its own write.
 */
#include "widgets/IndexControl.h"

IndexControl::IndexControl(const juce::String& name)
{
    setName(name);
    setMouseCursor(juce::MouseCursor::PointingHandCursor);
    indexValue.addListener(this);
}

IndexControl::~IndexControl()
{
    indexValue.removeListener(this);
}

void IndexControl::setCurrentIndex(int index, bool dontNotify)
{
    if (index == lastIndex)
        return;
    if (! dontNotify)
        triggerAsyncUpdate();
    // Stored before indexValue is written, so the valueChanged that this write causes finds equal
    // indices and does not notify a second time.
    lastIndex = index;
    indexValue = index;
    repaint();
}

void IndexControl::valueChanged(juce::Value&)
{
    const int index = getCurrentIndex();
    if (index != lastIndex)
        setCurrentIndex(index, false);
}

void IndexControl::mouseEnter(const juce::MouseEvent&)
{
    hoverFlag = true;
    repaint();
}

void IndexControl::mouseExit(const juce::MouseEvent&)
{
    hoverFlag = false;
    repaint();
}

void IndexControl::enablementChanged()
{
    repaint();
}
