// The blink interface and the three image buttons, checked on rendered pixels: each image
// is one solid colour, so the colour of a pixel names the image that was drawn.
#include <gtest/gtest.h>

#include "tests/panel/PanelTestSupport.h"
#include "widgets/BlinkControlInterface.h"
#include "widgets/WidgetBlinkButton.h"
#include "widgets/WidgetSeesawButton.h"
#include "widgets/WidgetSimpleImageButton.h"

using paneltest::colourFor;
using paneltest::render;
using paneltest::solidImage;

namespace
{
// The pixel at (x, y) names image n at opacity alpha (n 0: nothing drawn).
::testing::AssertionResult showsImage(const juce::Image& rendered, int n, float alpha, int x = 5, int y = 5)
{
    const juce::Colour pixel = rendered.getPixelAt(x, y);
    // For n 0 the expected colour serves only the failure message, as the check below then looks
    // at nothing but the alpha.
    const juce::Colour expected = n == 0 ? juce::Colours::transparentBlack : colourFor(n).withAlpha(alpha);
    // An undrawn pixel must have alpha exactly 0, whatever its colour channels say. For a drawn
    // one the last argument leaves room for rounding: an opacity of 0.3 is 76.5 of 255, which no
    // 8-bit pixel can hold.
    if (n == 0 ? pixel.getAlpha() == 0 : paneltest::near(pixel, expected, 4))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixel " << pixel.toDisplayString(true) << ", expected image " << n
                                         << " " << expected.toDisplayString(true);
}

// Component and blink interface in one object, so a repaint asked for by the interface lands on a
// component that a RepaintCounter can watch.
struct BlinkOwner : juce::Component, BlinkControlInterface
{
    BlinkOwner() { setComponent(this); }
};
} // namespace

// Each row starts from a new owner, brings it to the first state and counts only the repaints
// caused by the second call. A value outside 0 to 2 must leave the old state in place: 2 then 3
// still reads 2 and repaints nothing.
TEST(BlinkControlInterface, SetBlinkStateStoresChangesAndRepaintsOnlyThen)
{
    struct Case
    {
        int from, to, expected, repaints;
    };
    const Case cases[] = {
        { 0, 1, 1, 1 }, { 1, 2, 2, 1 }, { 2, 0, 0, 1 }, { 0, 2, 2, 1 },
        { 1, 1, 1, 0 }, // the state it already has
        { 2, 3, 2, 0 }, // above 2
        { 0, 255, 0, 0 },
    };
    for (const auto& c : cases)
    {
        BlinkOwner owner;
        owner.setBlinkState(static_cast<BlinkControlInterface::BlinkState>(c.from));
        // The counter is attached after the starting state is set. Any earlier and the repaint of
        // that first change would be counted too, giving 2 instead of 1 for the row 1 -> 2.
        paneltest::RepaintCounter counter(owner);
        owner.setBlinkState(static_cast<BlinkControlInterface::BlinkState>(c.to));
        EXPECT_EQ(owner.getBlinkState(), c.expected) << c.from << " -> " << c.to;
        EXPECT_EQ(counter.count, c.repaints) << c.from << " -> " << c.to;
        // The three queries must agree with the stored number: 0 is not blinking, 1 is the dark
        // phase and 2 the bright one.
        EXPECT_EQ(owner.isBlink(), c.expected != 0);
        EXPECT_EQ(owner.isBlinkDark(), c.expected == 1);
        EXPECT_EQ(owner.isBlinkBright(), c.expected == 2);
    }

    // Without an owner the state is stored all the same.
    BlinkControlInterface bare;
    // No setComponent call was made here, so the setter has to manage without a component to
    // repaint.
    bare.setBlinkState(BlinkControlInterface::blinkBright);
    EXPECT_TRUE(bare.isBlinkBright());
}

namespace
{
// Builds a button whose image n is filled with colour n. Bit n - 1 of the mask leaves image n as a
// default, empty juce::Image: a mask of 6 (binary 110) empties images 2 and 3. The order is
// normal, over, down for the off state (1 to 3), for lit state 1 (4 to 6) and for lit state 2 (7
// to 9), then the disabled image 10.
std::unique_ptr<WidgetBlinkButton> blinkButtonWithImages(unsigned emptyMask)
{
    // The false leaves out the label, so nothing but the images can colour a pixel.
    auto b = std::make_unique<WidgetBlinkButton>("Button", false);
    juce::Image im[10];
    for (int n = 1; n <= 10; ++n)
        if ((emptyMask & (1u << (n - 1))) == 0)
            im[n - 1] = solidImage(20, 10, colourFor(n));
    b->setImages(im[0], im[1], im[2], im[3], im[4], im[5], im[6], im[7], im[8], im[9]);
    // The button gets the size of the images, so the default test pixel (5, 5) lies inside
    // whichever one is drawn.
    b->setBounds(0, 0, 20, 10);
    return b;
}

// Mask bit for image n, counted from 1: empty(3) is 4 and empty(10) is 512. Masks combine with |,
// and n must be at least 1, or the shift count is negative.
constexpr unsigned empty(int n) { return 1u << (n - 1); }

enum Press { normal, over, down, toggled };

// Puts the button in the hover, pressed or toggled-on state.
void press(juce::Button& b, Press p)
{
    // There is no branch for normal: a button that was just made is already in that state, so the
    // helper expects a fresh one. The toggle is set without notification, so no click or state
    // listener takes part.
    if (p == over)
        b.setState(juce::Button::buttonOver);
    else if (p == down)
        b.setState(juce::Button::buttonDown);
    else if (p == toggled)
        b.setToggleState(true, juce::dontSendNotification);
}
} // namespace

// For an enabled button with all images the expected number is 3 * group + press + 1, with group 0
// for off and press 0 normal, 1 over, 2 down or toggled. Lit state 2 while hovering gives 3 * 2 +
// 1 + 1 = 8. The rows with empty images then test the fallbacks.
TEST(WidgetBlinkButton, ImageChoiceTable)
{
    struct Case
    {
        // Both are plain ints so that rows can hold values outside the enums. The two enums number
        // dark and bright the opposite way round: lit 1 and blink 2 lead to images 4 to 6, lit 2
        // and blink 1 to images 7 to 9.
        int lit, blink;
        Press press;
        bool enabled;
        unsigned emptyImages;
        int image;
        float alpha;
    };
    const Case cases[] = {
        // lit state, hover and press
        { 0, 0, normal, true, 0, 1, 1.0f }, { 0, 0, over, true, 0, 2, 1.0f },
        { 0, 0, down, true, 0, 3, 1.0f }, { 0, 0, toggled, true, 0, 3, 1.0f },
        { 1, 0, normal, true, 0, 4, 1.0f }, { 1, 0, over, true, 0, 5, 1.0f }, { 1, 0, down, true, 0, 6, 1.0f },
        { 2, 0, normal, true, 0, 7, 1.0f }, { 2, 0, over, true, 0, 8, 1.0f }, { 2, 0, down, true, 0, 9, 1.0f },
        { 7, 0, normal, true, 0, 1, 1.0f }, { -1, 0, over, true, 0, 2, 1.0f }, // outside 0..2: off
        // the blink phase overrides the lit state
        { 1, 1, normal, true, 0, 7, 1.0f }, { 1, 2, normal, true, 0, 4, 1.0f },
        { 0, 2, over, true, 0, 5, 1.0f }, { 0, 1, down, true, 0, 9, 1.0f }, { 2, 2, toggled, true, 0, 6, 1.0f },
        // an empty image 2 makes every over image the normal one
        { 1, 0, over, true, empty(2), 4, 1.0f }, { 0, 0, over, true, empty(2), 1, 1.0f },
        { 2, 0, down, true, empty(2), 9, 1.0f },
        // an empty image 3 makes every down image the over one
        { 1, 0, down, true, empty(3), 5, 1.0f }, { 2, 0, toggled, true, empty(3), 8, 1.0f },
        { 1, 0, down, true, empty(2) | empty(3), 4, 1.0f },
        // other empty images are drawn as nothing
        { 1, 0, over, true, empty(5), 0, 1.0f }, { 2, 0, down, true, empty(9), 0, 1.0f },
        { 0, 0, normal, true, empty(1), 0, 1.0f },
        // disabled: image 10 whatever the state, else the normal image at 0.3
        { 1, 1, normal, false, 0, 10, 1.0f }, { 2, 0, normal, false, 0, 10, 1.0f },
        { 1, 0, normal, false, empty(10), 4, 0.3f }, { 2, 0, normal, false, empty(10), 7, 0.3f },
        { 0, 2, normal, false, empty(10), 4, 0.3f }, { 0, 0, normal, false, empty(10), 1, 0.3f },
    };

    int row = 0;
    for (const auto& c : cases)
    {
        // A new button per row keeps the toggle, hover and blink state of one row out of the next.
        auto b = blinkButtonWithImages(c.emptyImages);
        b->blinkButtonState = static_cast<WidgetBlinkButton::BlinkButtonState>(c.lit);
        b->setBlinkState(static_cast<BlinkControlInterface::BlinkState>(c.blink));
        // Enablement comes before the press because juce::Button works out its state again from
        // the real mouse when enablement changes, which would undo a forced hover or press.
        b->setEnabled(c.enabled);
        press(*b, c.press);
        EXPECT_TRUE(showsImage(render(*b), c.image, c.alpha)) << "row " << row;
        ++row;
    }
}

// Blinking only covers the lit state and never rewrites it. The button is lit bright, so it shows
// image 7 in the dark phase and image 4 again once blinking stops, even though the last phase was
// dark.
TEST(WidgetBlinkButton, BlinkStopsBackToTheLitStateAndSetImagesTurnsItOff)
{
    auto b = blinkButtonWithImages(0);
    b->blinkButtonState = WidgetBlinkButton::litBright;
    EXPECT_TRUE(b->isBright());
    b->setBlinkState(BlinkControlInterface::blinkDark);
    EXPECT_TRUE(showsImage(render(*b), 7, 1.0f));
    b->setBlinkState(BlinkControlInterface::blinkBright);
    EXPECT_TRUE(showsImage(render(*b), 4, 1.0f));
    b->setBlinkState(BlinkControlInterface::blinkDark);
    b->setBlinkState(BlinkControlInterface::notBlinking);
    EXPECT_TRUE(showsImage(render(*b), 4, 1.0f));

    // Lit dark is set just before setImages so that the return to litOff below is a real change
    // and not the initial value.
    b->blinkButtonState = WidgetBlinkButton::litDark;
    EXPECT_TRUE(b->isDark());
    // Colour 11 belongs to none of the ten images set earlier, so seeing it proves that the new
    // set replaced the old one.
    const juce::Image other = solidImage(20, 10, colourFor(11));
    b->setImages(other, {}, {}, {}, {}, {}, {}, {}, {}, {});
    EXPECT_EQ(b->blinkButtonState, WidgetBlinkButton::litOff);
    EXPECT_TRUE(showsImage(render(*b), 11, 1.0f));
    EXPECT_EQ(b->getMouseCursor(), juce::MouseCursor(juce::MouseCursor::PointingHandCursor));
}

TEST(WidgetBlinkButton, HitTestFollowsTheAlphaOfTheCurrentImage)
{
    // Off normal: left half transparent, one faint pixel at (2, 2). Off over: fully opaque.
    juce::Image offNormal = solidImage(20, 10, juce::Colours::red);
    // Clears columns 0 to 9 over the full height and leaves columns 10 to 19 red.
    offNormal.clear({ 0, 0, 10, 10 }, juce::Colours::transparentBlack);
    // Alpha 1 of 255 is the smallest that is not transparent. It must still count as a hit, so the
    // test is for any alpha at all and not for a visible amount.
    offNormal.setPixelAt(2, 2, juce::Colour(0x01ff0000));
    const juce::Image offOver = solidImage(20, 10, juce::Colours::blue);

    WidgetBlinkButton b("Button", false);
    b.setImages(offNormal, offOver, {}, {}, {}, {}, {}, {}, {}, {});
    b.setBounds(0, 0, 20, 10);

    struct Case
    {
        int x, y;
        bool over, hit;
    };
    // The points (20, 5) and (5, 10) lie one past the last column and row, and x -1 one before the
    // first, so they check that the edges are exclusive and that outside points miss.
    const Case cases[] = {
        { 5, 5, false, false }, { 2, 2, false, true }, { 15, 5, false, true },
        { 20, 5, false, false }, { -1, 5, false, false }, { 5, 10, false, false },
        { 5, 5, true, true }, // the over image is opaque there
    };
    for (const auto& c : cases)
    {
        // The state is forced before the call because it selects the image that is tested: (5, 5)
        // misses on the normal image and hits on the over image.
        b.setState(c.over ? juce::Button::buttonOver : juce::Button::buttonNormal);
        EXPECT_EQ(b.hitTest(c.x, c.y), c.hit) << c.x << "," << c.y << " over " << c.over;
    }

    // With no image at all there is no alpha to find, so even a point inside the bounds misses.
    WidgetBlinkButton noImages("Bare", false);
    noImages.setBounds(0, 0, 20, 10);
    EXPECT_FALSE(noImages.hitTest(5, 5));
}

TEST(WidgetBlinkButton, LabelFollowsBoundsAndShrinksWhilePressed)
{
    WidgetBlinkButton b("KickButton", true);
    b.setBounds(3, 4, 48, 26);
    auto* label = dynamic_cast<juce::Label*>(b.getChildComponent(0));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->getName(), "KickButtonLabel");
    // Label bounds are relative to the button, so its own position (3, 4) must not show up here.
    EXPECT_EQ(label->getBounds(), juce::Rectangle<int>(0, 0, 48, 26));
    bool clicks = true, childClicks = true;
    // Both flags start as true, so the false checked next can only have come from the call. A
    // label that took clicks would keep them from the button below it.
    label->getInterceptsMouseClicks(clicks, childClicks);
    EXPECT_FALSE(clicks);

    b.setText("KICK");
    b.setJustificationType(juce::Justification::centredLeft);
    b.setColour(juce::Label::textColourId, juce::Colours::red);
    EXPECT_EQ(b.getText(), "KICK");
    EXPECT_EQ(b.getJustificationType(), juce::Justification(juce::Justification::centredLeft));
    EXPECT_EQ(label->findColour(juce::Label::textColourId), juce::Colours::red);

    struct Case
    {
        float base;
        bool pressed;
        float shown;
    };
    // A press takes 1 off the font height, 12 to 11 and 1.5 to 0.5. A base of 0.5 stays as it is,
    // since the result would be negative.
    const Case cases[] = { { 12.0f, true, 11.0f }, { 12.0f, false, 12.0f }, { 0.5f, true, 0.5f }, { 1.5f, true, 0.5f } };
    for (const auto& c : cases)
    {
        b.setFont(juce::Font(c.base));
        b.setState(c.pressed ? juce::Button::buttonDown : juce::Button::buttonNormal);
        EXPECT_FALSE(b.hitTest(1, 1)); // no images; and no side effect on the label
        // The button is already down here and the height is still the base: the shrinking happens
        // during painting, not in setState or hitTest. That is why the second check follows the
        // render, and why each row sets its font anew.
        EXPECT_FLOAT_EQ(b.getFont().getHeight(), c.base);
        render(b);
        EXPECT_FLOAT_EQ(b.getFont().getHeight(), c.shown) << c.base << " pressed " << c.pressed;
    }

    // Without a label every label setter does nothing.
    WidgetBlinkButton bare("Bare", false);
    bare.setText("x");
    bare.setFont(juce::Font(30.0f));
    bare.setColour(juce::Label::textColourId, juce::Colours::red);
    EXPECT_EQ(bare.getText(), "");
    // The setters must not create a label on demand, so the button still has no child.
    EXPECT_EQ(bare.getNumChildComponents(), 0);
    EXPECT_EQ(bare.getJustificationType(), juce::Justification(juce::Justification::centred));
}

// Side 2 is the left half and side 1 the right. At width 56 the middle, 28, still counts as left
// and 29 is right. Positions outside the button, such as -4 and 80, give the nearer side. Entering
// alone must not set a side.
TEST(WidgetSeesawButton, SideFollowsTheMouseAndPickesTheDownImage)
{
    struct Case
    {
        int x, side;
    };
    const Case cases[] = { { 28, 2 }, { 29, 1 }, { 0, 2 }, { 55, 1 }, { -4, 2 }, { 80, 1 } };
    for (const auto& c : cases)
    {
        WidgetSeesawButton b("NudgeButton");
        b.setBounds(0, 0, 56, 26);
        b.mouseDown(paneltest::mouseAt(b, c.x, 5));
        EXPECT_EQ(b.seesawSide, c.side) << "press at " << c.x;
        // Cleared so that the move has to set the side itself and cannot pass on what the press
        // left behind.
        b.seesawSide = 0;
        b.mouseMove(paneltest::mouseAt(b, c.x, 5));
        EXPECT_EQ(b.seesawSide, c.side) << "move at " << c.x;
        b.seesawSide = 0;
        b.mouseEnter(paneltest::mouseAt(b, c.x, 5));
        EXPECT_EQ(b.seesawSide, 0) << "enter at " << c.x;
    }

    WidgetSeesawButton disabled("NudgeButton");
    disabled.setBounds(0, 0, 56, 26);
    disabled.seesawSide = 1;
    disabled.setEnabled(false);
    // x 3 would give side 2 on an enabled button, so the side staying at 1 shows that both
    // handlers ignored the mouse.
    disabled.mouseDown(paneltest::mouseAt(disabled, 3, 5));
    disabled.mouseMove(paneltest::mouseAt(disabled, 3, 5));
    EXPECT_EQ(disabled.seesawSide, 1);
    EXPECT_FALSE(disabled.isDown());
}

TEST(WidgetSeesawButton, ImageChoiceTable)
{
    struct Case
    {
        int side;
        Press press;
        bool enabled;
        unsigned emptyImages; // bits: 1 normal, 2 over, 3 downLeft, 4 downRight
        int image;
        float alpha;
    };
    // A down image is looked up by side, 3 for side 2 and 4 for side 1. With side 0, or when that
    // image is empty, the over image takes its place, and after that the normal one. Without hover
    // or press the side has no effect, and disabled is the normal image at 0.3.
    const Case cases[] = {
        { 2, down, true, 0, 3, 1.0f }, { 1, down, true, 0, 4, 1.0f }, { 2, toggled, true, 0, 3, 1.0f },
        { 0, down, true, 0, 2, 1.0f }, { 1, down, true, empty(4), 2, 1.0f },
        { 2, down, true, empty(3) | empty(2), 1, 1.0f },
        { 1, over, true, 0, 2, 1.0f }, { 1, over, true, empty(2), 1, 1.0f }, { 2, normal, true, 0, 1, 1.0f },
        { 2, normal, false, 0, 1, 0.3f },
    };
    int row = 0;
    for (const auto& c : cases)
    {
        juce::Image im[4];
        for (int n = 1; n <= 4; ++n)
            if ((c.emptyImages & empty(n)) == 0)
                im[n - 1] = solidImage(20, 10, colourFor(n));
        WidgetSeesawButton b("NudgeButton");
        b.setImages(im[0], im[1], im[2], im[3]);
        b.setBounds(0, 0, 20, 10);
        // The side is written directly, since press() forces the button state without any mouse
        // event that would set it.
        b.seesawSide = c.side;
        b.setEnabled(c.enabled);
        press(b, c.press);
        EXPECT_TRUE(showsImage(render(b), c.image, c.alpha)) << "row " << row;
        ++row;
    }
}

TEST(WidgetSimpleImageButton, ImageChoiceTable)
{
    struct Case
    {
        Press press;
        bool enabled;
        unsigned emptyImages; // bits: 1 normal, 2 over, 3 down, 4 disabled
        int image;
        float alpha;
    };
    // The fallback runs from down to over to normal, so emptying images 3 and 2 leaves a pressed
    // button with image 1. An empty disabled image gives the normal one at 0.3.
    const Case cases[] = {
        { normal, true, 0, 1, 1.0f }, { over, true, 0, 2, 1.0f }, { down, true, 0, 3, 1.0f },
        { toggled, true, 0, 3, 1.0f }, { down, true, empty(3), 2, 1.0f }, { down, true, empty(3) | empty(2), 1, 1.0f },
        { over, true, empty(2), 1, 1.0f }, { normal, false, 0, 4, 1.0f }, { normal, false, empty(4), 1, 0.3f },
    };
    int row = 0;
    for (const auto& c : cases)
    {
        juce::Image im[4];
        for (int n = 1; n <= 4; ++n)
            if ((c.emptyImages & empty(n)) == 0)
                im[n - 1] = solidImage(20, 10, colourFor(n));
        WidgetSimpleImageButton b("TapButton", false);
        b.setImages(im[0], im[1], im[2], im[3]);
        b.setBounds(0, 0, 20, 10);
        b.setEnabled(c.enabled);
        press(b, c.press);
        EXPECT_TRUE(showsImage(render(b), c.image, c.alpha)) << "row " << row;
        // Holds in the rows with an empty over image too: the getter then has to give back a
        // drawable substitute. No row empties image 1, so there is one to fall back on.
        EXPECT_EQ(b.getOverImage().getPixelAt(0, 0).getAlpha() != 0, true);
        ++row;
    }
}

namespace
{
// Counts the rendered pixels close to a colour.
int countPixels(const juce::Image& image, juce::Colour colour)
{
    int n = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto p = image.getPixelAt(x, y);
            // Half-transparent edge pixels of the glyphs are left out, and each channel may differ
            // by up to 39. Red and lime lie 255 apart in two channels, so no pixel counts for
            // both.
            if (p.getAlpha() > 128 && std::abs(p.getRed() - colour.getRed()) < 40
                && std::abs(p.getGreen() - colour.getGreen()) < 40 && std::abs(p.getBlue() - colour.getBlue()) < 40)
                ++n;
        }
    return n;
}
} // namespace

TEST(WidgetSimpleImageButton, ButtonTextOnlyWithLabelInTheToggleColour)
{
    struct Case
    {
        bool withLabel, toggled;
        bool red, green;
    };
    const Case cases[] = { { false, false, false, false }, { false, true, false, false },
                           { true, false, true, false }, { true, true, false, true } };
    for (const auto& c : cases)
    {
        // juce::Button takes its name as its initial button text, so LOAD is what gets drawn.
        WidgetSimpleImageButton b("LOAD", c.withLabel);
        b.setBounds(0, 0, 112, 40);
        b.setLabelBounds(0, 0, 10, 10);
        // Large and bold, so that the strokes give well over the 20 solid pixels asked for below.
        b.setFont(juce::Font(30.0f, juce::Font::bold));
        // The qualified call stores the colour on the button itself, whatever setColour the widget
        // declares for its label.
        b.juce::Component::setColour(juce::TextButton::textColourOffId, juce::Colours::red);
        b.juce::Component::setColour(juce::TextButton::textColourOnId, juce::Colours::lime);
        b.setToggleState(c.toggled, juce::dontSendNotification);
        const juce::Image image = render(b);
        EXPECT_EQ(countPixels(image, juce::Colours::red) > 20, c.red) << c.withLabel << c.toggled;
        EXPECT_EQ(countPixels(image, juce::Colours::lime) > 20, c.green) << c.withLabel << c.toggled;
    }
}
