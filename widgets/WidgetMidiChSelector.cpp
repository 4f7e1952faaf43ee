/*
 * Lets the user pick one of sixteen cells with the mouse and reports the choice to listeners.
 * Moves and drags keep a hover and a pressed cell, which paint marks over the background picture;
 * releasing the button commits the cell through setCurrentIndex and hides the grid. The index
 * lives in a juce::Value, with lastIndex as the copy that tells a new index from one already
 * handled. Change messages go out asynchronously, while drag start and end are sent from within
 * the mouse handlers.
 */
#include "widgets/WidgetMidiChSelector.h"

#include "widgets/ImageList.h"
#include "widgets/IndexControl.h"
#include "widgets/IndexMaps.h"

WidgetMidiChSelector::WidgetMidiChSelector(const juce::String& name) : juce::ImageComponent(name)
{
    for (int i = 0; i < numChannels; ++i)
    {
        auto& label = labels[(size_t) i];
        label = std::make_unique<WidgetLabel>(name + "Label", "CH" + juce::String(i + 1));
        // Columns are 60 pixels apart and rows 30: i = 5 is column 1, row 1, so CH6 sits at x 114,
        // y 73.
        label->setBounds(54 + 60 * (i % 4), 43 + 30 * (i / 4), 44, 23);
        addAndMakeVisible(*label);
    }
    setMouseCursor(juce::MouseCursor::PointingHandCursor);
    indexValue.addListener(this);
}

WidgetMidiChSelector::~WidgetMidiChSelector()
{
    indexValue.removeListener(this);
}

void WidgetMidiChSelector::setCursorImages(const juce::Image& selected, const juce::Image& hover,
                                           const juce::Image& pressed)
{
    selectedImage = selected;
    hoverImage = hover;
    pressedImage = pressed;
    repaint();
}

void WidgetMidiChSelector::setColour(int colourId, juce::Colour colour)
{
    for (auto& label : labels)
        label->setColour(colourId, colour);
}

void WidgetMidiChSelector::setJustificationType(const juce::Justification& justification)
{
    for (auto& label : labels)
        label->setJustificationType(justification);
}

void WidgetMidiChSelector::setFontSize(float height, int styleFlags)
{
    for (auto& label : labels)
        label->setFont(juce::Font(height, styleFlags));
}

void WidgetMidiChSelector::setCurrentIndex(int index, bool dontNotify)
{
    if (index < 0 || index >= numChannels || index == lastIndex)
        return;
    // Several changes before the message loop runs are merged into one midiChannelChanged, so a
    // listener reads the latest index and may not see those between.
    if (! dontNotify)
        triggerAsyncUpdate();
    // lastIndex is set before the Value, so that valueChanged finds both equal for this change and
    // does not notify a second time, which matters when dontNotify is set.
    lastIndex = index;
    indexValue = index;
    repaint();
}

void WidgetMidiChSelector::valueChanged(juce::Value&)
{
    const int index = getCurrentIndex();
    if (index != lastIndex)
        setCurrentIndex(index, false);
}

void WidgetMidiChSelector::addListener(Listener* listener)
{
    addIndexListener(listeners, listener);
}

void WidgetMidiChSelector::handleAsyncUpdate()
{
    callIndexListeners(*this, listeners, [this](Listener& l) { l.midiChannelChanged(this); });
}

void WidgetMidiChSelector::sendDragStart()
{
    callIndexListeners(*this, listeners, [this](Listener& l) { l.midiChannelDragStarted(this); });
}

void WidgetMidiChSelector::sendDragEnd()
{
    callIndexListeners(*this, listeners, [this](Listener& l) { l.midiChannelDragEnded(this); });
}

int WidgetMidiChSelector::getIndexFromMouse(const juce::MouseEvent& e, int& cellX, int& cellY) const
{
    // On this path cellX and cellY are left as they were; callers pass a fresh Cell, whose origin
    // is 0, 0.
    if (! isEnabled())
        return -1;
    return indexmaps::midiChannelCell(e.x, e.y, cellX, cellY);
}

void WidgetMidiChSelector::setVisible(bool shouldBeVisible)
{
    // Marks left from the last time the grid was open are cleared before it appears again.
    if (shouldBeVisible)
        hoverCell = pressedCell = Cell();
    juce::ImageComponent::setVisible(shouldBeVisible);
    // The countdown begins anew each time the grid is shown, even if it was already visible. A
    // hidden time of 0 or less leaves it open until a choice.
    stopTimer();
    if (shouldBeVisible && hiddenTime > 0)
        startTimer(hiddenTime);
}

bool WidgetMidiChSelector::hitTest(int x, int y)
{
    return widgetimages::opaqueAt(getImage(), x, y);
}

void WidgetMidiChSelector::updateHover(const juce::MouseEvent& e)
{
    Cell cell;
    cell.index = getIndexFromMouse(e, cell.x, cell.y);
    // Only a change of cell repaints; moves within one cell cost nothing more.
    if (cell.index != hoverCell.index)
    {
        hoverCell = cell;
        repaint();
    }
}

void WidgetMidiChSelector::updatePressed(const juce::MouseEvent& e)
{
    Cell cell;
    cell.index = getIndexFromMouse(e, cell.x, cell.y);
    if (cell.index != pressedCell.index)
    {
        pressedCell = cell;
        repaint();
    }
}

void WidgetMidiChSelector::mouseMove(const juce::MouseEvent& e)
{
    updateHover(e);
}

void WidgetMidiChSelector::mouseEnter(const juce::MouseEvent& e)
{
    updateHover(e);
}

void WidgetMidiChSelector::mouseExit(const juce::MouseEvent& e)
{
    updateHover(e);
}

void WidgetMidiChSelector::mouseDown(const juce::MouseEvent& e)
{
    // A listener may delete the selector during the drag start call; the checker notices this, and
    // no member may be touched afterwards.
    juce::Component::BailOutChecker checker(this);
    sendDragStart();
    if (checker.shouldBailOut())
        return;
    if (hoverCell.index >= 0)
    {
        hoverCell = Cell();
        repaint();
    }
    updatePressed(e);
}

void WidgetMidiChSelector::mouseDrag(const juce::MouseEvent& e)
{
    updatePressed(e);
}

void WidgetMidiChSelector::mouseUp(const juce::MouseEvent& e)
{
    Cell cell;
    cell.index = getIndexFromMouse(e, cell.x, cell.y);
    // A release outside every cell keeps the channel but still closes the grid. The selected
    // cursor moves here, from the cell origin found under the mouse.
    if (cell.index >= 0)
    {
        setCurrentIndex(cell.index, false);
        selectedCell = cell;
    }
    pressedCell = Cell();
    stopTimer();
    setVisible(false);
    // Sent last, so no member is used after the listeners have run.
    sendDragEnd();
}

void WidgetMidiChSelector::enablementChanged()
{
    repaint();
}

void WidgetMidiChSelector::timerCallback()
{
    stopTimer();
    setVisible(false);
}

void WidgetMidiChSelector::paint(juce::Graphics& g)
{
    juce::ImageComponent::paint(g);
    if (! isEnabled())
        return;

    const int current = getCurrentIndex();
    widgetimages::draw(g, selectedImage, selectedCell.x, selectedCell.y);
    // The current channel shows the selected picture alone, without a hover or pressed mark on
    // top.
    if (hoverCell.index >= 0 && hoverCell.index != current)
        widgetimages::draw(g, hoverImage, hoverCell.x, hoverCell.y);
    if (pressedCell.index >= 0 && pressedCell.index != current)
        widgetimages::draw(g, pressedImage, pressedCell.x, pressedCell.y);
}
