/*
 * Paints one knob image at an offset proportional to the current index and maps mouse positions
 * back to an index. Both directions work along the axis chosen at construction and share the
 * position count; the margin affects only the mouse side.
 */
#include "widgets/WidgetSlideSwitchKnob.h"

#include "widgets/ImageList.h"
#include "widgets/IndexMaps.h"

WidgetSlideSwitchKnob::WidgetSlideSwitchKnob(const juce::String& name, bool isHorizontal)
    : PressIndexControl(name), horizontal(isHorizontal)
{
}

void WidgetSlideSwitchKnob::setImages(juce::Image knob, juce::Image knobOver, int numPositions, int newMargin)
{
    knobImage = knob;
    knobOverImage = knobOver;
    // At least two positions keep the divisor positions - 1 in paint from becoming zero.
    positions = juce::jmax(2, numPositions);
    margin = newMargin;
    repaint();
}

int WidgetSlideSwitchKnob::indexFromMouse(const juce::MouseEvent& e) const
{
    const int p = horizontal ? e.x : e.y;
    return indexmaps::slideSwitchKnobIndex(p, horizontal ? getWidth() : getHeight(), margin, positions);
}

void WidgetSlideSwitchKnob::paint(juce::Graphics& g)
{
    const bool enabled = isEnabled();
    const juce::Image& image = enabled && hoverFlag && knobOverImage.isValid() ? knobOverImage : knobImage;
    if (image.isNull())
        return;

    const int switchLength = horizontal ? getWidth() : getHeight();
    const int imageLength = horizontal ? image.getWidth() : image.getHeight();
    // The knob travels the switch length less its own length. With length 100, a knob of 20 and 5
    // positions, step is 20: index 3 draws at 60, and index 4 at 80, flush with the far end.
    const float step = (float) (switchLength - imageLength) / (float) (positions - 1);
    // An index set beyond the positions keeps the knob at the nearer end.
    const int index = juce::jlimit(0, positions - 1, getCurrentIndex());
    const int offset = (int) ((float) index * step);

    widgetimages::draw(g, image, horizontal ? offset : 0, horizontal ? 0 : offset, enabled ? 1.0f : 0.3f);
}
