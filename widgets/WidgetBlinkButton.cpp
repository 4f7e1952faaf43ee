/*
 * Picks one of ten images from the lit state, blink phase, hover and press. normalImageNumber
 * gives the first image of a lit group, currentImageNumber steps on to its over or down image, and
 * paintedImageNumber adds the disabled case. Numbers start at 1, so an array access subtracts one.
 * Painting also adjusts the label's font height to the press state, measured from labelBaseHeight.
 */
#include "widgets/WidgetBlinkButton.h"

#include "widgets/ImageList.h"

WidgetBlinkButton::WidgetBlinkButton(const juce::String& name, bool withLabel)
    : juce::Button(name), label(*this, name, withLabel)
{
    setName(name);
    setComponent(this);
    labelBaseHeight = label.getFont().getHeight();
}

WidgetBlinkButton::~WidgetBlinkButton() = default;

void WidgetBlinkButton::setImages(const juce::Image& offNormal, const juce::Image& offOver, const juce::Image& offDown,
                                  const juce::Image& brightNormal, const juce::Image& brightOver,
                                  const juce::Image& brightDown, const juce::Image& darkNormal,
                                  const juce::Image& darkOver, const juce::Image& darkDown,
                                  const juce::Image& disabled)
{
    images = { offNormal, offOver, offDown, brightNormal, brightOver, brightDown, darkNormal, darkOver, darkDown, disabled };
    blinkButtonState = litOff;
    setMouseCursor(juce::MouseCursor::PointingHandCursor);
    repaint();
}

void WidgetBlinkButton::setFont(const juce::Font& font)
{
    if (label.get() == nullptr)
        return;
    label.setFont(font);
    // The unpressed height is kept apart because the label's own font height changes with each
    // press.
    labelBaseHeight = font.getHeight();
}

int WidgetBlinkButton::normalImageNumber() const
{
    // Effective lit state: the blink phase while blinking, else the stored state.
    if (isBlink())
        return isBlinkDark() ? 7 : 4;
    if (blinkButtonState == litBright)
        return 4;
    if (blinkButtonState == litDark)
        return 7;
    return 1; // off, and any value outside 0..2
}

int WidgetBlinkButton::currentImageNumber() const
{
    const int normal = normalImageNumber();
    // Only the off group's over and down images are tested, and the result counts for the lit
    // groups too. Pressed while bright gives 6, or 5 when the off group has no down image.
    const int over = images[1].isNull() ? normal : normal + 1;
    const int down = images[2].isNull() ? over : normal + 2;

    if (isDown() || getToggleState())
        return down;
    if (isOver())
        return over;
    return normal;
}

int WidgetBlinkButton::paintedImageNumber(float& opacity) const
{
    opacity = 1.0f;
    int number = currentImageNumber();
    if (! isEnabled())
    {
        if (images[9].isValid())
            number = 10;
        else
        {
            // Starts again from the normal image, so hover and press do not show on a faded
            // button.
            number = normalImageNumber();
            opacity = 0.3f;
        }
    }
    return number;
}

void WidgetBlinkButton::updateLabelPressEffect()
{
    auto* child = label.get();
    if (child == nullptr)
        return;
    const bool pressed = isDown() || getToggleState();
    // Derived from the base height, not the current one, so repeated paints do not shrink the text
    // further: 15 becomes 14 while pressed and 15 again afterwards.
    const float height = pressed && labelBaseHeight >= 1.0f ? labelBaseHeight - 1.0f : labelBaseHeight;
    if (child->getFont().getHeight() != height)
        child->setFont(child->getFont().withHeight(height));
}

bool WidgetBlinkButton::hitTest(int x, int y)
{
    // Uses the current image, not the painted one, so the disabled image never shapes the
    // clickable area. Before setImages no point is hit.
    return widgetimages::opaqueAt(images[(size_t) currentImageNumber() - 1], x, y);
}

void WidgetBlinkButton::paintButton(juce::Graphics& g, bool, bool)
{
    updateLabelPressEffect();
    float opacity = 1.0f;
    const int number = paintedImageNumber(opacity);
    widgetimages::draw(g, images[(size_t) number - 1], 0, 0, opacity);
}

void WidgetBlinkButton::resized()
{
    if (auto* child = label.get())
        child->setBounds(getLocalBounds());
}
