/*
 * A button that remembers which half the pointer was on and shows a matching pressed picture. The
 * mouse handlers store the side in seesawSide, and chosenImage combines it with the button state
 * when painting.
 */
#include "widgets/WidgetSeesawButton.h"

#include "widgets/ImageList.h"
#include "widgets/IndexMaps.h"

WidgetSeesawButton::WidgetSeesawButton(const juce::String& name) : juce::Button(name)
{
    setName(name);
    setMouseCursor(juce::MouseCursor::PointingHandCursor);
}

void WidgetSeesawButton::setImages(const juce::Image& normal, const juce::Image& over, const juce::Image& downLeft,
                                   const juce::Image& downRight)
{
    normalImage = normal;
    overImage = over;
    downLeftImage = downLeft;
    downRightImage = downRight;
    repaint();
}

void WidgetSeesawButton::mouseMove(const juce::MouseEvent& e)
{
    if (isEnabled())
        seesawSide = indexmaps::seesawSide(e.x, getWidth());
}

void WidgetSeesawButton::mouseEnter(const juce::MouseEvent&)
{
    // Entering changes nothing: the side and the button state stay until a move or press.
}

void WidgetSeesawButton::mouseDown(const juce::MouseEvent& e)
{
    if (! isEnabled())
        return;
    // The side is stored before the base handler, which changes the button state and may notify
    // listeners; they would otherwise read the side of an earlier move.
    seesawSide = indexmaps::seesawSide(e.x, getWidth());
    juce::Button::mouseDown(e);
}

juce::Image WidgetSeesawButton::chosenImage() const
{
    const juce::Image over = overImage.isValid() ? overImage : normalImage;
    // A toggled button looks pressed with the mouse up too. Side 0, or a side without its picture,
    // falls back to the over picture, and that in turn to the normal one.
    if (isDown() || getToggleState())
    {
        if (seesawSide == 2 && downLeftImage.isValid())
            return downLeftImage;
        if (seesawSide == 1 && downRightImage.isValid())
            return downRightImage;
        return over;
    }
    return isOver() ? over : normalImage;
}

void WidgetSeesawButton::paintButton(juce::Graphics& g, bool, bool)
{
    if (! isEnabled())
        widgetimages::draw(g, normalImage, 0, 0, 0.3f);
    else
        widgetimages::draw(g, chosenImage(), 0, 0);
}
