// The rotary knob: turned images checked where a marker must land for each angle, the
// static overlay never turning, and hover.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/panel/PanelTestSupport.h"
#include "widgets/WidgetRotary.h"

using paneltest::mouseAt;
using paneltest::render;

namespace
{
constexpr int size = 64;
// Centre 32 plus radius 24 keeps a 5-pixel marker between 5.5 and 58.5, so it stays inside the
// 64-pixel image and no turn can clip it.
constexpr float radius = 24.0f;

// A transparent knob-sized image with a 5 x 5 marker centred at angle a (0 up, clockwise)
// and the given radius from the centre.
juce::Image markerImage(juce::Colour colour, float angle)
{
    juce::Image image(juce::Image::ARGB, size, size, true);
    juce::Graphics g(image);
    g.setColour(colour);
    // Sine drives x and minus cosine drives y because y grows downwards: angle 0 gives (32, 8),
    // the top, and half pi gives (56, 32), the right.
    const float cx = 32.0f + radius * std::sin(angle), cy = 32.0f - radius * std::cos(angle);
    g.fillRect(juce::Rectangle<float>(cx - 2.5f, cy - 2.5f, 5.0f, 5.0f));
    return image;
}

// True when the rendered image has the colour at angle a on the marker circle.
bool markerAt(const juce::Image& image, juce::Colour colour, float angle)
{
    const int x = juce::roundToInt(32.0f + radius * std::sin(angle));
    const int y = juce::roundToInt(32.0f - radius * std::cos(angle));
    // The tolerance of 40 absorbs edge blending in the turned image and the rounding to whole
    // pixels. Any two of the marker colours differ by 255 in some channel, so it cannot mix them
    // up.
    return paneltest::near(image.getPixelAt(x, y), colour, 40);
}

std::unique_ptr<WidgetRotary> knob()
{
    auto r = std::make_unique<WidgetRotary>("SceneRotary");
    r->setRange(0.0, 255.0, 1.0);
    // With no text box the whole 64 x 64 bounds belong to the knob, so its centre is the (32, 32)
    // that the marker sums assume.
    r->setTextBoxStyle(juce::Slider::NoTextBox, false, 0, 0);
    r->setBounds(0, 0, size, size);
    return r;
}

const juce::Colour knobColour = juce::Colours::red, overColour = juce::Colours::yellow,
                   staticColour = juce::Colours::blue, rotatingColour = juce::Colours::lime;
} // namespace

TEST(WidgetRotaryLookAndFeel, AngleTable)
{
    const float pi = juce::MathConstants<float>::pi;
    struct Case
    {
        float pos, ownStart, ownEnd, sliderStart, sliderEnd, angle;
    };
    // 3.6651914 and 8.9011793 are 210 and 510 degrees, an arc of 300 degrees (5.2359879). The last
    // row runs backwards from 0 to -1, so half way is -0.5; its end of -1 alone does not call up
    // the slider's arc.
    const Case cases[] = {
        { 0.0f, -1.0f, -1.0f, 1.2f * pi, 2.8f * pi, 1.2f * pi },
        { 1.0f, -1.0f, -1.0f, 1.2f * pi, 2.8f * pi, 2.8f * pi },
        { 0.0f, 3.6651914f, 8.9011793f, 1.2f * pi, 2.8f * pi, 3.6651914f },
        { 1.0f, 3.6651914f, 8.9011793f, 1.2f * pi, 2.8f * pi, 8.9011793f },
        { 128.0f / 255.0f, 3.6651914f, 8.9011793f, 0.0f, 1.0f, 3.6651914f + 128.0f / 255.0f * 5.2359879f },
        { 1.0f, -1.0f, 2.0f, 1.2f * pi, 2.8f * pi, 2.0f }, // only (-1, -1) selects the slider's arc
        { 0.0f, -1.0f, 2.0f, 1.2f * pi, 2.8f * pi, -1.0f },
        { 0.5f, 0.0f, -1.0f, 1.0f, 3.0f, -0.5f },
    };
    for (const auto& c : cases)
        EXPECT_NEAR(WidgetRotaryLookAndFeel::angleFor(c.pos, c.ownStart, c.ownEnd, c.sliderStart, c.sliderEnd), c.angle, 1e-5f)
            << c.pos << " " << c.ownStart << " " << c.ownEnd;
    // 128 on the editor's arc points just past straight up (about 360.6 degrees).
    EXPECT_NEAR(juce::radiansToDegrees(WidgetRotaryLookAndFeel::angleFor(128.0f / 255.0f, 3.6651914f, 8.9011793f, 0, 0)), 360.6f, 0.1f);
}

TEST(WidgetRotary, RenderedAnglesAndOverlays)
{
    const float pi = juce::MathConstants<float>::pi;
    struct Case
    {
        bool ownAngles;
        float start, end;
        double value;
        float angle;
    };
    const Case cases[] = {
        { false, -1.0f, -1.0f, 0.0, 1.2f * pi }, // the slider's default arc
        { false, -1.0f, -1.0f, 255.0, 2.8f * pi },
        { true, -1.0f, -1.0f, 255.0, 2.8f * pi },
        { true, 3.6651914f, 8.9011793f, 0.0, 3.6651914f },
        { true, 3.6651914f, 8.9011793f, 255.0, 8.9011793f },
        { true, 3.6651914f, 8.9011793f, 128.0, 3.6651914f + 128.0f / 255.0f * 5.2359879f },
        { true, -1.0f, 2.0f, 255.0, 2.0f },
        { true, -1.0f, 2.0f, 0.0, -1.0f },
    };
    // Static overlay marker at 90 degrees; rotating overlay marker half a turn from the knob's.
    const float staticAngle = 0.5f * pi;
    for (const auto& c : cases)
    {
        auto r = knob();
        // The rotating overlay starts half a turn ahead of the knob picture, so it must show at
        // the knob's angle plus pi if both turn together.
        r->setImages(markerImage(knobColour, 0.0f), markerImage(knobColour, 0.0f), markerImage(staticColour, staticAngle),
                     markerImage(rotatingColour, pi));
        // Rows without own angles skip the call and so cover the widget's initial state.
        if (c.ownAngles)
            r->setRotaryAngle(c.start, c.end);
        r->setValue(c.value, juce::dontSendNotification);
        const juce::Image image = render(*r);
        EXPECT_TRUE(markerAt(image, knobColour, c.angle)) << c.value << " at " << c.angle;
        EXPECT_TRUE(markerAt(image, rotatingColour, c.angle + pi)) << c.value << " at " << c.angle;
        // remainder folds the gap into -pi to pi: 2.8 pi less 0.5 pi is 2.3 pi, which folds to 0.3
        // pi (0.94) and is checked. Only the row with angle 2.0 is skipped, its gap of 0.43
        // bringing the two markers close together.
        if (std::abs(std::remainder(c.angle - staticAngle, 2.0f * pi)) > 0.5f)
        {
            EXPECT_TRUE(markerAt(image, staticColour, staticAngle)) << c.value;
            EXPECT_FALSE(markerAt(image, knobColour, staticAngle)) << c.value;
        }
        EXPECT_FALSE(markerAt(image, knobColour, c.angle + 0.5f * pi)) << c.value;
    }
}

TEST(WidgetRotary, HoverShowsKnobOverAndEmptyImagesDrawNothing)
{
    auto r = knob();
    r->setImages(markerImage(knobColour, 0.0f), markerImage(overColour, 0.0f), {}, {});
    // Value 0 on an arc from 0 leaves the markers at the top, so only the choice of picture can
    // change the result.
    r->setRotaryAngle(0.0f, 1.0f);
    r->setValue(0.0, juce::dontSendNotification);
    EXPECT_TRUE(markerAt(render(*r), knobColour, 0.0f));
    r->mouseEnter(mouseAt(*r, 30, 30));
    EXPECT_TRUE(markerAt(render(*r), overColour, 0.0f));
    r->mouseExit(mouseAt(*r, 90, 90));
    EXPECT_TRUE(markerAt(render(*r), knobColour, 0.0f));

    // An empty knobOver keeps the knob while hovered.
    r->setImages(markerImage(knobColour, 0.0f), {}, {}, {});
    r->mouseEnter(mouseAt(*r, 30, 30));
    EXPECT_TRUE(markerAt(render(*r), knobColour, 0.0f));

    // This knob gets no setImages call, so a visible pixel here could only come from some default
    // slider drawing.
    auto bare = knob();
    const juce::Image image = render(*bare);
    for (int y = 0; y < size; y += 4)
        for (int x = 0; x < size; x += 4)
            ASSERT_EQ(image.getPixelAt(x, y).getAlpha(), 0) << x << "," << y;
    EXPECT_EQ(bare->getSliderStyle(), juce::Slider::RotaryVerticalDrag);
    EXPECT_EQ(bare->getMouseCursor(), juce::MouseCursor(juce::MouseCursor::PointingHandCursor));
}
