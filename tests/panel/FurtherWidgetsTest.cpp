// The widgets the panel does not place: about box, MIDI-channel grid, blink LED, scene LED,
// slide switch, splash screen, drawable and text buttons.
#include <gtest/gtest.h>

#include <vector>

#include "tests/panel/PanelTestSupport.h"
#include "widgets/IndexMaps.h"
#include "widgets/WidgetAboutBox.h"
#include "widgets/WidgetBlinkLed.h"
#include "widgets/WidgetDrawableButton.h"
#include "widgets/WidgetMidiChSelector.h"
#include "widgets/WidgetSceneLed.h"
#include "widgets/WidgetSlideSwitch.h"
#include "widgets/WidgetSplashScreen.h"
#include "widgets/WidgetTextButton.h"

using paneltest::colourFor;
using paneltest::mouseAt;
using paneltest::near;
using paneltest::pumpUntilIdle;
using paneltest::render;
using paneltest::solidImage;

namespace
{
// Rows of the image holding a light pixel: the height of the drawn text.
int textRows(const juce::Image& image)
{
    // Counts a row once however many light pixels it holds, because the inner loop ends at the
    // first hit. The alpha test keeps faint or transparent pixels out, so the count rises with the
    // font height and can be compared between two renderings.
    int rows = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt(x, y).getBrightness() > 0.5f && image.getPixelAt(x, y).getAlpha() > 128)
            {
                ++rows;
                break;
            }
    return rows;
}

// Calls paint() directly on a context whose font is already set. A widget that sets no font of its
// own then draws at contextFontHeight, while one with its own font gives the same result for any
// height passed here.
juce::Image paintWithContextFont(juce::Component& c, float contextFontHeight)
{
    juce::Image image(juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
    juce::Graphics g(image);
    g.setFont(juce::Font(contextFontHeight));
    c.paint(g);
    return image;
}
} // namespace

// The timer callback is called by hand, so the test checks the 8000 ms interval without waiting
// for it. Each way of hiding must also stop the timer, or a late tick could hit a box that was
// shown again.
TEST(WidgetAboutBox, HidesAfterItsTimeOrOnAClick)
{
    WidgetAboutBox box("About");
    box.setBounds(0, 0, 200, 100);

    // The time is set before the box is shown, since showing it is what starts the timer with that
    // interval.
    box.setHiddenTime(8000);
    box.setVisible(true);
    EXPECT_TRUE(box.isTimerRunning());
    EXPECT_EQ(box.getTimerInterval(), 8000);
    box.timerCallback();
    EXPECT_FALSE(box.isVisible());
    EXPECT_FALSE(box.isTimerRunning());

    box.setVisible(true);
    box.mouseDown(mouseAt(box, 5, 5)); // clicked before its time
    EXPECT_FALSE(box.isVisible());
    EXPECT_FALSE(box.isTimerRunning());

    // A hidden time of 0 means no timer at all rather than an immediate hide, so the click is what
    // closes the box here.
    box.setHiddenTime(0);
    box.setVisible(true);
    EXPECT_FALSE(box.isTimerRunning()); // stays until clicked
    EXPECT_TRUE(box.isVisible());
    box.mouseDown(mouseAt(box, 5, 5));
    EXPECT_FALSE(box.isVisible());
}

TEST(WidgetAboutBox, TextInItsOwnFontOrTheContextFont)
{
    WidgetAboutBox box("About");
    box.setBounds(0, 0, 300, 120);
    // A black background adds no light pixels, so textRows() sees nothing but the white text.
    box.setImage(solidImage(300, 120, juce::Colours::black));

    // Four arguments: the drawing context's font decides the text height.
    box.setDisplayString("Version", 10, 60, 280);
    // This height at 12 points is also the reference for the six-argument call below, which must
    // match it exactly even under a 40 point context font.
    const int small = textRows(paintWithContextFont(box, 12.0f));
    const int large = textRows(paintWithContextFont(box, 40.0f));
    EXPECT_GT(small, 3);
    EXPECT_GT(large, small + 10);

    // Six arguments: the own font, whatever the context's.
    box.setDisplayString("Version", 10, 60, 280, 12.0f, juce::Font::plain);
    EXPECT_EQ(textRows(paintWithContextFont(box, 40.0f)), small);

    // The text colour: a dark text leaves no light pixels.
    box.setTextColour(juce::Colours::darkgrey);
    // Dark grey has a brightness below the 0.5 threshold of textRows(), so zero rows shows that
    // the new colour replaced the light one.
    EXPECT_EQ(textRows(paintWithContextFont(box, 40.0f)), 0);
}

TEST(WidgetSplashScreen, DrawsItsImageThenWhiteText)
{
    WidgetSplashScreen splash;
    splash.setBounds(0, 0, 200, 80);
    splash.setImage(solidImage(200, 80, colourFor(3)));
    EXPECT_TRUE(near(render(splash).getPixelAt(100, 40), colourFor(3)));
    // Zero rows before any text is set shows that the image colour itself is not counted as light,
    // so the rows counted next come from the text.
    EXPECT_EQ(textRows(render(splash)), 0);
    splash.setDisplayString("Loading", 10, 40, 180, 20.0f, juce::Font::bold);
    EXPECT_GT(textRows(render(splash)), 5);
    // Going back to the four-argument form must drop the 20 point bold font set above; otherwise
    // both renderings would have the same height and the comparison would fail.
    splash.setDisplayString("Loading", 10, 40, 180);
    EXPECT_GT(textRows(paintWithContextFont(splash, 30.0f)), textRows(paintWithContextFont(splash, 10.0f)));
}

namespace
{
// Keeps the callbacks as strings in order of arrival. The index is read inside the callback, so
// "changed 5" also shows that the widget holds the new index by the time it notifies.
struct ChannelRecorder : WidgetMidiChSelector::Listener
{
    std::vector<std::string> calls;
    void midiChannelChanged(WidgetMidiChSelector* s) override { calls.push_back("changed " + std::to_string(s->getCurrentIndex())); }
    void midiChannelDragStarted(WidgetMidiChSelector*) override { calls.push_back("started"); }
    void midiChannelDragEnded(WidgetMidiChSelector*) override { calls.push_back("ended"); }
};

// Starts at 1 and feeds colourFor(), giving each layer its own colour so that one pixel tells
// which image was drawn there.
enum { background = 1, selectedCursor, hoverCursor, pressedCursor };

std::unique_ptr<WidgetMidiChSelector> selector()
{
    auto s = std::make_unique<WidgetMidiChSelector>("MidiCh");
    s->setBounds(0, 0, 300, 170);
    juce::Image back = solidImage(300, 170, colourFor(background));
    // Clears the top left 10 x 10 corner so that the hit test has a transparent spot to miss, such
    // as (5, 5).
    back.clear({ 0, 0, 10, 10 }, juce::Colours::transparentBlack);
    s->setImage(back, juce::RectanglePlacement::stretchToFit);
    s->setCursorImages(solidImage(42, 21, colourFor(selectedCursor)), solidImage(42, 21, colourFor(hoverCursor)),
                       solidImage(42, 21, colourFor(pressedCursor)));
    return s;
}

using Calls = std::vector<std::string>;
} // namespace

TEST(WidgetMidiChSelector, LabelsAndHitTest)
{
    auto s = selector();
    ASSERT_EQ(s->getNumChildComponents(), 16);
    for (int i = 0; i < 16; ++i)
    {
        auto* label = dynamic_cast<juce::Label*>(s->getChildComponent(i));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->getName(), "MidiChLabel");
        EXPECT_EQ(label->getText(), "CH" + juce::String(i + 1));
        // The cells lie in four columns 60 apart and four rows 30 apart. For i = 7 the column is 3
        // and the row is 1, which puts the label at x = 54 + 180 = 234 and y = 43 + 30 = 73.
        EXPECT_EQ(label->getBounds(), juce::Rectangle<int>(54 + 60 * (i % 4), 43 + 30 * (i / 4), 44, 23));
    }
    // Both settings are made on the selector but checked on a child label. findColour() does not
    // look at the parent by default, so the selector has to pass the colour on to its labels.
    s->setFontSize(9.0f, juce::Font::bold);
    s->setColour(juce::Label::textColourId, juce::Colours::red);
    auto* label = dynamic_cast<juce::Label*>(s->getChildComponent(7));
    EXPECT_FLOAT_EQ(label->getFont().getHeight(), 9.0f);
    EXPECT_TRUE(label->getFont().isBold());
    EXPECT_EQ(label->findColour(juce::Label::textColourId), juce::Colours::red);

    EXPECT_FALSE(s->hitTest(5, 5)); // transparent background pixel
    EXPECT_TRUE(s->hitTest(120, 75));
    // x = 400 lies beyond the 300 pixel width, so there is no background pixel to test and the
    // answer must still be false.
    EXPECT_FALSE(s->hitTest(400, 75));
}

// Start and end of the gesture are reported inside the mouse calls, while the change arrives once
// messages are pumped. Pumping first clears messages left by earlier tests, which could otherwise
// run in the middle of this one.
TEST(WidgetMidiChSelector, ChoosingACellReportsLaterAndHides)
{
    pumpUntilIdle();
    auto s = selector();
    ChannelRecorder recorder;
    s->addListener(&recorder);
    s->setHiddenTime(5000);
    s->setVisible(true);
    EXPECT_EQ(s->getTimerInterval(), 5000);

    // Press on the sixth cell ("CH6": row 1, column 1) and release over it.
    s->mouseDown(mouseAt(*s, 120, 75));
    EXPECT_EQ(recorder.calls, Calls({ "started" }));
    // Cursor pixels are read above the labels (which start 3 rows into each cell).
    const juce::Image pressed = render(*s);
    EXPECT_TRUE(near(pressed.getPixelAt(115, 71), colourFor(pressedCursor)));
    // The press draws its own cursor but leaves the selected cursor on cell 0; the selection moves
    // after the release.
    EXPECT_TRUE(near(pressed.getPixelAt(55, 41), colourFor(selectedCursor))); // cell 0 at first
    s->mouseUp(mouseAt(*s, 120, 75));
    EXPECT_EQ(recorder.calls, Calls({ "started", "ended" }));
    EXPECT_FALSE(s->isVisible());
    EXPECT_FALSE(s->isTimerRunning());
    pumpUntilIdle();
    EXPECT_EQ(recorder.calls, Calls({ "started", "ended", "changed 5" }));
    EXPECT_EQ(s->getCurrentIndex(), 5);
    const juce::Image chosen = render(*s);
    EXPECT_TRUE(near(chosen.getPixelAt(115, 71), colourFor(selectedCursor)));
    EXPECT_TRUE(near(chosen.getPixelAt(55, 41), colourFor(background)));

    // A release outside every cell changes nothing but still hides.
    recorder.calls.clear();
    s->setVisible(true);
    s->mouseDown(mouseAt(*s, 120, 75));
    // The drag leaves cell 5 for (20, 20), left of and above the first cell. The release position
    // decides the outcome, not the cell where the press began.
    s->mouseDrag(mouseAt(*s, 20, 20));
    s->mouseUp(mouseAt(*s, 20, 20));
    EXPECT_FALSE(s->isVisible());
    pumpUntilIdle();
    EXPECT_EQ(recorder.calls, Calls({ "started", "ended" }));
    EXPECT_EQ(s->getCurrentIndex(), 5);

    // Left alone, it hides after its hidden time.
    s->setVisible(true);
    EXPECT_TRUE(s->isTimerRunning());
    s->timerCallback();
    EXPECT_FALSE(s->isVisible());
    EXPECT_FALSE(s->isTimerRunning());
}

TEST(WidgetMidiChSelector, HoverSilentSetAndDisabled)
{
    pumpUntilIdle();
    auto s = selector();
    ChannelRecorder recorder;
    s->addListener(&recorder);

    // Cell 15 is the last one, in column 3 and row 3. Its label starts at (234, 133), so the pixel
    // read at (235, 131) lies in the cell just above the label.
    s->mouseMove(mouseAt(*s, 240, 135)); // cell 15
    EXPECT_TRUE(near(render(*s).getPixelAt(235, 131), colourFor(hoverCursor)));
    s->mouseExit(mouseAt(*s, 400, 400));
    EXPECT_TRUE(near(render(*s).getPixelAt(235, 131), colourFor(background)));

    // A silent set neither notifies nor moves the selected cursor; out of range is dropped.
    s->setCurrentIndex(15, true);
    // The two calls after this one ask for a notification, so an empty recorder shows that 16 and
    // -1 were rejected and not merely stored silently.
    s->setCurrentIndex(16, false);
    s->setCurrentIndex(-1, false);
    pumpUntilIdle();
    EXPECT_TRUE(recorder.calls.empty());
    EXPECT_EQ(s->getCurrentIndex(), 15);
    s->mouseMove(mouseAt(*s, 240, 135)); // hover on the current index: no hover cursor
    const juce::Image image = render(*s);
    EXPECT_TRUE(near(image.getPixelAt(235, 131), colourFor(background)));
    // The index and the selected cursor are separate state: after the silent set the index is 15
    // while the cursor still marks cell 0.
    EXPECT_TRUE(near(image.getPixelAt(55, 41), colourFor(selectedCursor)));

    s->setEnabled(false);
    int cx = 0, cy = 0;
    // A disabled selector finds no cell under the mouse, which is why the click below still
    // reports its start and end and hides the widget but leaves the index at 15.
    EXPECT_EQ(s->getIndexFromMouse(mouseAt(*s, 120, 75), cx, cy), -1);
    EXPECT_TRUE(near(render(*s).getPixelAt(55, 41), colourFor(background)));
    s->setVisible(true);
    s->mouseDown(mouseAt(*s, 120, 75));
    s->mouseUp(mouseAt(*s, 120, 75));
    EXPECT_FALSE(s->isVisible());
    pumpUntilIdle();
    EXPECT_EQ(recorder.calls, Calls({ "started", "ended" }));
    EXPECT_EQ(s->getCurrentIndex(), 15);
}

TEST(WidgetBlinkLed, ImageTable)
{
    enum { dark = 1, half, bright };
    WidgetBlinkLed led("Led");
    led.setBounds(0, 0, 10, 10);
    led.setImages(solidImage(10, 10, colourFor(dark)), solidImage(10, 10, colourFor(half)), solidImage(10, 10, colourFor(bright)));
    struct Case
    {
        int state, blink;
        bool enabled;
        int image;
    };
    // Blink state 1 forces dark and 2 forces bright whatever the LED state is, and 0 lets the LED
    // state choose. Disabled wins over both, as in the last row, where blink 2 still draws dark.
    // An unknown state such as 5 draws dark.
    const Case cases[] = {
        { 0, 0, true, dark }, { 1, 0, true, half }, { 2, 0, true, bright }, { 5, 0, true, dark },
        { 1, 1, true, dark }, { 1, 2, true, bright }, { 1, 1, true, dark }, // blinking: never half
        { 0, 2, true, bright }, { 2, 1, true, dark }, { 2, 0, false, dark }, { 1, 2, false, dark },
    };
    for (const auto& c : cases)
    {
        led.ledState = c.state;
        led.setBlinkState(static_cast<BlinkControlInterface::BlinkState>(c.blink));
        led.setEnabled(c.enabled);
        EXPECT_TRUE(near(render(led).getPixelAt(5, 5), colourFor(c.image))) << c.state << " " << c.blink;
        // The queries follow ledState alone, not what is drawn: with state 1 and blink 1 the LED
        // looks dark, yet isHalf() is true and isDark() is false.
        EXPECT_EQ(led.isHalf(), c.state == 1);
        EXPECT_EQ(led.isBright(), c.state == 2);
        EXPECT_EQ(led.isDark(), c.state != 1 && c.state != 2);
    }
    // The point is inside the bounds, so a false answer means the LED lets mouse events through to
    // what lies beneath.
    EXPECT_FALSE(led.hitTest(5, 5));
}

TEST(WidgetSceneLed, ImageTableAndIndexRange)
{
    juce::Image up[3], down[3];
    for (int i = 0; i < 3; ++i)
    {
        up[i] = solidImage(10, 10, colourFor(2 + i));
        down[i] = solidImage(10, 10, colourFor(6 + i));
    }
    // An empty image in the middle of the set covers the fallback: scene state 2 with index 1 must
    // draw the off image, colour 1.
    down[1] = juce::Image();
    WidgetSceneLed led("SceneLed");
    led.setBounds(0, 0, 10, 10);
    led.setImages(solidImage(10, 10, colourFor(1)), up, down, 3);

    struct Case
    {
        int state, index, current;
        bool enabled;
        int image;
    };
    // Colours are 1 for off, 2 to 4 for up and 6 to 8 for down, so state 1 with index 2 gives 4
    // and state 2 with index 2 gives 8. The order of the rows matters: 3 and -1 are dropped, so
    // those rows keep index 1 from the row before them and draw up[1], colour 3.
    const Case cases[] = {
        { 0, 2, 2, true, 1 }, { 1, 2, 2, true, 4 }, { 2, 2, 2, true, 8 }, { 2, 1, 1, true, 1 }, // missing: off
        { 1, 3, 1, true, 3 }, { 1, -1, 1, true, 3 }, // outside 0..count - 1: dropped
        { 1, 0, 0, false, 1 }, { 3, 0, 0, true, 1 },
    };
    for (const auto& c : cases)
    {
        led.sceneState = c.state;
        led.setEnabled(c.enabled);
        led.setCurrentIndex(c.index);
        EXPECT_EQ(led.getCurrentIndex(), c.current);
        EXPECT_TRUE(near(render(led).getPixelAt(5, 5), colourFor(c.image))) << c.state << " " << c.index;
    }
    led.sceneState = 2;
    EXPECT_TRUE(led.isScene());
    EXPECT_TRUE(led.isSceneDown());
    EXPECT_FALSE(led.isSceneUp());
    EXPECT_FALSE(led.hitTest(5, 5));
}

TEST(WidgetSlideSwitch, ZonesPaintAndNotifications)
{
    struct Zone
    {
        int x, width, count, index;
    };
    // With width 60 and 3 zones each zone is 20 wide, so 19 gives 0, 20 gives 1 and 40 gives 2.
    // Positions outside are clamped to the first or last zone, a count of 1 or 0 gives 0, and a
    // width of 0 gives the last index.
    const Zone zones[] = { { 0, 60, 3, 0 }, { 19, 60, 3, 0 }, { 20, 60, 3, 1 }, { 40, 60, 3, 2 }, { 90, 60, 3, 2 },
                           { -3, 60, 3, 0 }, { 10, 60, 1, 0 }, { 10, 60, 0, 0 }, { 10, 0, 3, 2 } };
    for (const auto& z : zones)
        EXPECT_EQ(indexmaps::zoneIndex((float) z.x, (float) z.width, z.count), z.index) << z.x << " " << z.width << " " << z.count;

    pumpUntilIdle();
    struct Recorder : WidgetSlideSwitch::Listener
    {
        std::vector<std::string> calls;
        void slideSwitchChanged(WidgetSlideSwitch* s) override { calls.push_back("changed " + std::to_string(s->getCurrentIndex())); }
        void slideSwitchDragStarted(WidgetSlideSwitch*) override { calls.push_back("started"); }
        void slideSwitchDragEnded(WidgetSlideSwitch*) override { calls.push_back("ended"); }
    } recorder;

    juce::Image normal[3], over[3];
    for (int i = 0; i < 3; ++i)
    {
        normal[i] = solidImage(60, 20, colourFor(1 + i));
        over[i] = solidImage(60, 20, colourFor(5 + i));
    }
    WidgetSlideSwitch sw("Switch", true);
    sw.setBounds(0, 0, 60, 20);
    sw.setImages(normal, over, 3);
    sw.addListener(&recorder);

    // x = 45 falls in the third zone, 40 to 59, hence index 2.
    sw.mouseDown(mouseAt(sw, 45, 5));
    sw.mouseUp(mouseAt(sw, 45, 5));
    EXPECT_EQ(recorder.calls, Calls({ "started", "ended" }));
    // The index is already set before any message is pumped; just the "changed" callback waits for
    // the message loop.
    EXPECT_EQ(sw.getCurrentIndex(), 2); // no spring back
    pumpUntilIdle();
    EXPECT_EQ(recorder.calls, Calls({ "started", "ended", "changed 2" }));
    EXPECT_TRUE(near(render(sw).getPixelAt(30, 10), colourFor(3)));
    sw.mouseEnter(mouseAt(sw, 45, 5));
    EXPECT_TRUE(near(render(sw).getPixelAt(30, 10), colourFor(7)));
    sw.setEnabled(false);
    // The mouse is still over the switch, but a disabled one goes back to the normal image, drawn
    // at 0.3 opacity. The tolerance of 4 allows for rounding in the blend.
    EXPECT_TRUE(near(render(sw).getPixelAt(30, 10), colourFor(3).withAlpha(0.3f), 4));

    recorder.calls.clear();
    // Both calls are silent, so the recorder must stay empty even after pumping. Unlike the
    // channel selector, the switch accepts an index beyond its images.
    sw.setCurrentIndex(0, true);
    sw.setCurrentIndex(9, true); // an index without image draws nothing
    EXPECT_EQ(render(sw).getPixelAt(30, 10).getAlpha(), 0);
    pumpUntilIdle();
    EXPECT_TRUE(recorder.calls.empty());
}

TEST(KitButtons, TextAndDrawableButtons)
{
    WidgetTextButton text("OK");
    EXPECT_EQ(text.getName(), "OK");
    EXPECT_EQ(text.getTooltip(), "");
    // Standard cursors of the same type compare equal, so a newly made one can serve as the
    // expected value.
    EXPECT_EQ(text.getMouseCursor(), juce::MouseCursor(juce::MouseCursor::PointingHandCursor));

    WidgetDrawableButton drawable("Icon", juce::DrawableButton::ImageOnButtonBackground);
    EXPECT_EQ(drawable.getName(), "Icon");
    EXPECT_EQ(drawable.getStyle(), juce::DrawableButton::ImageOnButtonBackground);
}
