/*
 * Draws a button from up to four images and passes bounds and colours on to an optional child
 * label. The image getters supply fallbacks, and paintButton chooses among them by enabled state
 * first, then pressed or toggled, then hover. When the label exists, the button's own text goes on
 * top, in the label's font but the button's colours.
 */
#include "widgets/WidgetSimpleImageButton.h"

#include "widgets/ImageList.h"

WidgetSimpleImageButton::WidgetSimpleImageButton(const juce::String& name, bool withLabel)
    : juce::Button(name), label(*this, name, withLabel)
{
    setName(name);
    setMouseCursor(juce::MouseCursor::PointingHandCursor);
}

WidgetSimpleImageButton::~WidgetSimpleImageButton() = default;

void WidgetSimpleImageButton::setImages(const juce::Image& normal, const juce::Image& over, const juce::Image& down,
                                        const juce::Image& disabled)
{
    normalImage = normal;
    overImage = over;
    downImage = down;
    disabledImage = disabled;
    repaint();
}

void WidgetSimpleImageButton::setLabelBounds(int x, int y, int w, int h)
{
    if (auto* child = label.get())
        child->setBounds(x, y, w, h);
}

// Colours set here reach the child label alone, while drawButtonText reads the button's own
// through findColour. Component::setColour is not virtual, so a call through a base reference
// bypasses this one.
void WidgetSimpleImageButton::setColour(int colourId, juce::Colour colour)
{
    if (label.get() == nullptr)
        return;
    label.setColour(colourId, colour);
    repaint();
}

juce::Image WidgetSimpleImageButton::getOverImage() const
{
    return overImage.isValid() ? overImage : normalImage;
}

juce::Image WidgetSimpleImageButton::getDownImage() const
{
    return downImage.isValid() ? downImage : getOverImage();
}

juce::Image WidgetSimpleImageButton::getDisabledImage() const
{
    return disabledImage.isValid() ? disabledImage : normalImage;
}

void WidgetSimpleImageButton::paintButton(juce::Graphics& g, bool, bool)
{
    // A valid disabled image is drawn at full opacity; the normal image standing in for it is
    // dimmed to 0.3.
    if (! isEnabled())
        widgetimages::draw(g, getDisabledImage(), 0, 0, disabledImage.isValid() ? 1.0f : 0.3f);
    else if (isDown() || getToggleState())
        widgetimages::draw(g, getDownImage(), 0, 0);
    else if (isOver())
        widgetimages::draw(g, getOverImage(), 0, 0);
    else
        widgetimages::draw(g, normalImage, 0, 0);

    if (label.get() != nullptr)
        drawButtonText(g);
}

void WidgetSimpleImageButton::drawButtonText(juce::Graphics& g)
{
    const juce::Font font = label.getFont();
    g.setFont(font);
    const auto colourId = getToggleState() ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId;
    g.setColour(findColour(colourId).withMultipliedAlpha(isEnabled() ? 1.0f : 0.5f));

    // For a 100 by 40 button with a font 15 high, yIndent is 4, cornerSize 20 and fontHeight 9. An
    // unconnected side is then indented by min(9, 12) = 9 and a connected one by min(9, 7) = 7.
    const int yIndent = juce::jmin(4, proportionOfHeight(0.3f));
    const int cornerSize = juce::jmin(getWidth(), getHeight()) / 2;
    const int fontHeight = juce::roundToInt(font.getHeight() * 0.6f);
    const int leftIndent = juce::jmin(fontHeight, 2 + cornerSize / (isConnectedOnLeft() ? 4 : 2));
    const int rightIndent = juce::jmin(fontHeight, 2 + cornerSize / (isConnectedOnRight() ? 4 : 2));

    g.drawFittedText(getButtonText(), leftIndent, yIndent, getWidth() - leftIndent - rightIndent,
                     getHeight() - yIndent * 2, juce::Justification::centred, 2, 0.7f);
}
