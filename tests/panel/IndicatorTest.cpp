// The display-only widgets: tempo digits, level meter, scene light, step LED, connection
// indicator; each checked on rendered pixels against solid-colour images.
#include <gtest/gtest.h>

#include "tests/panel/PanelTestSupport.h"
#include "widgets/WidgetBlinkDigits.h"
#include "widgets/WidgetImageComponent.h"
#include "widgets/WidgetImageSelector.h"
#include "widgets/WidgetLabel.h"
#include "widgets/WidgetLevelMeter.h"
#include "widgets/WidgetSceneLedOpacity.h"
#include "widgets/WidgetStepLed.h"

using paneltest::colourFor;
using paneltest::near;
using paneltest::render;
using paneltest::solidImage;

namespace
{
// Numbers 0..9 are the digits' own colours, so the background and the minus sign take numbers
// beyond them. digitCells tells the pictures apart by colour alone, so two pictures that share a
// colour could not be told apart.
constexpr int backgroundNumber = 20;
constexpr int minusNumber = 11;

// What each of the three cells shows: a digit 0..9, '-' or ' ' (background only).
std::string digitCells(WidgetBlinkDigits& digits)
{
    // One picture serves all three cells, so the returned string describes a single paint of the
    // widget.
    const juce::Image image = render(digits);
    std::string cells;
    for (int cell = 0; cell < 3; ++cell)
    {
        // Samples the centre of each 20 by 28 cell: x is 10, 30 and 50, y is 14.
        const juce::Colour pixel = image.getPixelAt(cell * 20 + 10, 14);
        // The '?' survives when no known colour matches, so an unexpected pixel shows up as a
        // readable mismatch in the compared string.
        char c = '?';
        if (near(pixel, colourFor(backgroundNumber)))
            c = ' ';
        else if (near(pixel, colourFor(minusNumber)))
            c = '-';
        // Runs even after a background or minus match, and a digit match overrides them. Digits
        // are matched against colours 0..9 whatever set the widget holds, and a shifted set shows
        // itself that way.
        for (int d = 0; d < 10; ++d)
            if (near(pixel, colourFor(d)))
                c = (char) ('0' + d);
        cells += c;
    }
    return cells;
}

// Gives digit d the colour firstNumber + d, while background and minus keep theirs. With
// firstNumber 0 digitCells reads back the true digits; any other start makes every digit read as a
// different one.
void giveDigitImages(WidgetBlinkDigits& digits, int firstNumber)
{
    juce::Image images[10];
    for (int d = 0; d < 10; ++d)
        images[d] = solidImage(20, 28, colourFor(firstNumber + d));
    // The digit array goes in without a count, so all ten entries are filled before the call.
    digits.setImages(solidImage(20, 28, colourFor(backgroundNumber)), images, solidImage(20, 28, colourFor(minusNumber)));
}
} // namespace

TEST(WidgetBlinkDigits, NumbersDrawnCellByCell)
{
    WidgetBlinkDigits digits("7SegLed");
    digits.setBounds(0, 0, 60, 28);
    giveDigitImages(digits, 0);
    // No number has been set yet: a new widget shows 0, right-aligned, with the two leading cells
    // left as background.
    EXPECT_EQ(digitCells(digits), "  0");

    struct Case
    {
        // value is what gets set, shown is what the getter must return afterwards, and cells is
        // what the three cells must look like.
        int value;
        int shown;
        const char* cells;
    };
    // The rows share one widget and run in order. The row with 5 must stay directly before 1000
    // and -100, because those two are refused and the 5 is what remains. Between them the rows
    // cover both ends of the accepted range, -99 and 999.
    const Case cases[] = {
        { 120, 120, "120" }, { 7, 7, "  7" }, { 0, 0, "  0" }, { 100, 100, "100" }, { -7, -7, " -7" },
        { -42, -42, "-42" }, { -99, -99, "-99" }, { -10, -10, "-10" }, { 999, 999, "999" }, { 5, 5, "  5" },
        { 1000, 5, "  5" }, { -100, 5, "  5" }, // out of range: the number stays
        { 60, 60, " 60" },
    };
    for (const auto& c : cases)
    {
        digits.setNumberValue(c.value);
        EXPECT_EQ(digits.getNumberValue(), c.shown) << c.value;
        EXPECT_EQ(digitCells(digits), c.cells) << c.value;
    }
}

TEST(WidgetBlinkDigits, DarkPhaseAndDisabledShowOnlyTheBackground)
{
    WidgetBlinkDigits digits("7SegLed");
    digits.setBounds(0, 0, 60, 28);
    giveDigitImages(digits, 0);
    // A three-digit number fills every cell, so a cell that stays lit in the dark phase cannot
    // hide behind a blank leading position.
    digits.setNumberValue(128);

    struct Case
    {
        // The blink state is written as a plain number and cast in the loop. Only state 1 blanks
        // an enabled widget; 0 and 2 both show the number.
        int blink;
        bool enabled;
        const char* cells;
    };
    // The last two rows repeat the states that show the number, this time disabled, so their blank
    // cells come from the disabled flag and not from the blink state.
    const Case cases[] = { { 1, true, "   " }, { 2, true, "128" }, { 0, true, "128" }, { 0, false, "   " }, { 2, false, "   " } };
    for (const auto& c : cases)
    {
        digits.setBlinkState(static_cast<BlinkControlInterface::BlinkState>(c.blink));
        digits.setEnabled(c.enabled);
        EXPECT_EQ(digitCells(digits), c.cells) << c.blink << c.enabled;
    }
    EXPECT_FALSE(digits.hitTest(5, 5));
}

TEST(WidgetBlinkDigits, SecondImageSetReplacesTheFirst)
{
    WidgetBlinkDigits digits("7SegLed");
    digits.setBounds(0, 0, 60, 28);
    giveDigitImages(digits, 0);
    // The number is set once and not again after the image swap, so the second reading proves that
    // the stored value is repainted with the new pictures.
    digits.setNumberValue(12);
    EXPECT_EQ(digitCells(digits), " 12");
    // Digit d now drawn in colour d + 2: "12" reads as "34".
    giveDigitImages(digits, 2);
    EXPECT_EQ(digitCells(digits), " 34");
}

namespace
{
constexpr int meterOff = 1, meterOn = 2;

// One character per segment of the panel's meter (12 segments, 16 pixels): '#' lit, '.' not.
std::string meterSegments(WidgetLevelMeter& meter)
{
    // Rendered once per call, so all twelve characters describe the same state of bar and peak
    // mark.
    const juce::Image image = render(meter);
    std::string segments;
    for (int k = 0; k < 12; ++k)
    {
        // Samples the middle of each segment: x is 8, 24, 40 and so on up to 168. For segment 11
        // the middle would be 184, outside the 177-pixel picture, so the position is capped at the
        // last column, 176.
        const juce::Colour pixel = image.getPixelAt(juce::jmin(176, k * 16 + 8), 6);
        segments += near(pixel, colourFor(meterOn)) ? '#' : near(pixel, colourFor(meterOff)) ? '.' : '?';
    }
    return segments;
}

// Builds the meter that meterSegments can read; its sample positions depend on these sizes. The
// level area is 176 pixels wide for 12 segments, which makes 176 / (12 - 1) = 16 pixels per
// segment.
std::unique_ptr<WidgetLevelMeter> panelMeter()
{
    auto meter = std::make_unique<WidgetLevelMeter>("InLevelMeter", true);
    meter->setBounds(0, 0, 177, 12);
    meter->setImages(solidImage(177, 12, colourFor(meterOff)), solidImage(177, 12, colourFor(meterOn)), { 0, 0, 176, 12 }, 12);
    return meter;
}
} // namespace

TEST(WidgetLevelMeter, PeakHoldAndDecayDrivenByTicks)
{
    // The three things that can happen to a meter: a new level arrives, the bar falls by one, or
    // the peak hold ends. Only the level step uses the row's value.
    enum Step { level, decay, peakEnd };
    struct Case
    {
        Step step;
        int value;
        int current, peak;
        const char* segments;
    };
    // Each row starts from the state the previous one left, so rows cannot be moved or removed
    // alone. After level 5 and two decays, for example, the bar covers segments 0..2 and the peak
    // of 5 still lights segment 4, giving "###.#". Level 11 is the highest accepted one.
    const Case cases[] = {
        { level, 0, 0, 0, "............" },
        { level, 5, 5, 5, "#####......." },
        { level, 3, 5, 5, "#####......." }, // at or below the bar: no change
        { decay, 0, 4, 5, "#####......." }, // the peak mark stays on segment 4
        { decay, 0, 3, 5, "###.#......." },
        { level, 4, 4, 5, "#####......." }, // above the bar, not above the peak
        { level, 12, 4, 5, "#####......." }, // beyond the meter: ignored
        { level, -1, 4, 5, "#####......." },
        { peakEnd, 0, 4, 0, "####........" },
        { level, 11, 11, 11, "###########." }, // the full 176-pixel area
        { decay, 0, 10, 11, "###########." },
        { decay, 0, 9, 11, "#########.#." },
    };
    auto meter = panelMeter();
    int row = 0;
    for (const auto& c : cases)
    {
        // Timer steps call the callback directly instead of waiting for real time, which keeps the
        // order of decay and peak end exact.
        if (c.step == level)
            meter->setCurrentLevel(c.value);
        else
            meter->timerCallback(c.step == decay ? WidgetLevelMeter::DecayTimer : WidgetLevelMeter::PeakHoldTimer);
        EXPECT_EQ(meter->getCurrentLevel(), c.current) << "row " << row;
        EXPECT_EQ(meter->getPeakLevel(), c.peak) << "row " << row;
        EXPECT_EQ(meterSegments(*meter), c.segments) << "row " << row;
        ++row;
    }

    // Segment 11 spans x 176..191: only its first column lies inside the pictures.
    const juce::Image image = render(*meter);
    // Column 175 is the last one of segment 10, which spans 160..175. The bar has fallen to 9 by
    // now, so the peak mark of 11 is what lights it.
    EXPECT_TRUE(near(image.getPixelAt(175, 6), colourFor(meterOn)));
}

TEST(WidgetLevelMeter, TimersRunOnlyWhileTheBarFallsOrAPeakIsHeld)
{
    auto meter = panelMeter();
    // A new meter has nothing to animate, so neither timer may run before the first level.
    EXPECT_FALSE(meter->isTimerRunning(WidgetLevelMeter::PeakHoldTimer));
    EXPECT_FALSE(meter->isTimerRunning(WidgetLevelMeter::DecayTimer));

    meter->setCurrentLevel(9);
    EXPECT_EQ(meter->getTimerInterval(WidgetLevelMeter::PeakHoldTimer), 2000);
    EXPECT_EQ(meter->getTimerInterval(WidgetLevelMeter::DecayTimer), 180);

    // Nine ticks bring the bar from 9 to 0. The timer is checked before each tick, so it has to
    // keep running up to the last one and stop only when the bar reaches 0.
    for (int tick = 1; tick <= 9; ++tick)
    {
        EXPECT_TRUE(meter->isTimerRunning(WidgetLevelMeter::DecayTimer)) << tick;
        meter->timerCallback(WidgetLevelMeter::DecayTimer);
        EXPECT_EQ(meter->getCurrentLevel(), 9 - tick);
    }
    EXPECT_FALSE(meter->isTimerRunning(WidgetLevelMeter::DecayTimer));
    // The bar is gone but the peak of 9 still lights segment 8, and its own timer keeps running
    // until the hold ends.
    EXPECT_EQ(meterSegments(*meter), "........#...");
    EXPECT_TRUE(meter->isTimerRunning(WidgetLevelMeter::PeakHoldTimer));
    meter->timerCallback(WidgetLevelMeter::PeakHoldTimer);
    EXPECT_FALSE(meter->isTimerRunning(WidgetLevelMeter::PeakHoldTimer));
    EXPECT_EQ(meterSegments(*meter), "............");
}

TEST(WidgetLevelMeter, DisabledFewSegmentsAndVertical)
{
    auto meter = panelMeter();
    // The level is set before the meter is disabled and not again afterwards, so the six segments
    // that return on enabling prove that disabling hides the level without clearing it.
    meter->setCurrentLevel(6);
    meter->setEnabled(false);
    EXPECT_EQ(meterSegments(*meter), "............");
    meter->setEnabled(true);
    EXPECT_EQ(meterSegments(*meter), "######......");

    // Fewer than two segments: no levels at all, the off picture shows.
    for (int segments : { 1, 0, -3 })
    {
        // The segment size comes from segments - 1, which is 0 or negative for these counts. The
        // meter has to accept them, start no decay timer and still paint.
        WidgetLevelMeter small("m", true);
        small.setBounds(0, 0, 177, 12);
        small.setImages(solidImage(177, 12, colourFor(meterOff)), solidImage(177, 12, colourFor(meterOn)), { 0, 0, 0, 12 }, segments);
        small.setCurrentLevel(0);
        EXPECT_FALSE(small.isTimerRunning(WidgetLevelMeter::DecayTimer));
        EXPECT_TRUE(near(render(small).getPixelAt(3, 6), colourFor(meterOff))) << segments;
    }

    // Vertical: 4 segments of 10 rows, segment 0 at the bottom.
    WidgetLevelMeter vertical("v", false);
    vertical.setBounds(0, 0, 8, 40);
    vertical.setImages(solidImage(8, 40, colourFor(meterOff)), solidImage(8, 40, colourFor(meterOn)), { 0, 0, 8, 30 }, 4);
    // The level area is 30 rows high for 4 segments, so a segment has 30 / (4 - 1) = 10 rows.
    // Level 2 lights segments 0 and 1, which are rows 20..39.
    vertical.setCurrentLevel(2);
    const juce::Image image = render(vertical);
    const int rows[] = { 35, 25, 15, 5 }; // segments 0..3 (segment 0 from row 30)
    const bool lit[] = { true, true, false, false };
    for (int k = 0; k < 4; ++k)
        EXPECT_TRUE(near(image.getPixelAt(4, rows[k]), colourFor(lit[k] ? meterOn : meterOff))) << k;
}

TEST(WidgetSceneLedOpacity, OpacityFollowsTheIndex)
{
    // Starts at 1 and follows the order of the setImages arguments, so each name is also the
    // colour number of its picture.
    enum { off = 1, upMax, downMax, upMin, downMin };
    WidgetSceneLedOpacity led("SceneLed");
    led.setBounds(0, 0, 150, 150);
    led.setImages(solidImage(150, 150, colourFor(off)), solidImage(150, 150, colourFor(upMax)),
                  solidImage(150, 150, colourFor(downMax)), solidImage(150, 150, colourFor(upMin)),
                  solidImage(150, 150, colourFor(downMin)), 256);

    // The expected blend: the lower picture at full strength with the upper one over it at the
    // given alpha. For 256 levels the alpha is index / 255, so index 128 gives about 0.5.
    const auto over = [](int lower, int upper, float alpha) { return colourFor(lower).overlaidWith(colourFor(upper).withAlpha(alpha)); };
    struct Case
    {
        int state, index;
        bool enabled;
        juce::Colour expected;
    };
    const Case cases[] = {
        { 1, 0, true, colourFor(off) }, // index 0: off even in a scene
        { 0, 200, true, colourFor(off) },
        { 1, 255, true, colourFor(upMax) },
        { 2, 255, true, colourFor(downMax) },
        { 2, 128, true, over(downMin, downMax, 128.0f / 255.0f) },
        { 1, 64, true, over(upMin, upMax, 64.0f / 255.0f) },
        { 3, 255, true, colourFor(downMax) }, // any other scene state counts as the lower row
        { 1, 255, false, colourFor(off) }, // disabled: off takes the max image's place
        { 1, 128, false, over(upMin, off, 128.0f / 255.0f) },
    };
    for (const auto& c : cases)
    {
        led.sceneState = c.state;
        led.setEnabled(c.enabled);
        led.setCurrentIndex(c.index);
        EXPECT_EQ(led.getCurrentIndex(), c.index);
        // The tolerance of 3 leaves room for rounding in the blended rows.
        EXPECT_TRUE(near(render(led).getPixelAt(75, 75), c.expected, 3))
            << c.state << " " << c.index << " " << render(led).getPixelAt(75, 75).toDisplayString(true);
    }
    // The last row left the widget disabled with state 1 and index 128. Both answers therefore
    // depend on the scene state alone, and 128 is the index that the refused values below must
    // leave in place.
    EXPECT_EQ(led.isScene(), true);
    EXPECT_TRUE(led.isSceneUp());

    // Outside 0..levels - 1 the index stays.
    for (int bad : { 256, 1000, -1 })
    {
        led.setCurrentIndex(bad);
        EXPECT_EQ(led.getCurrentIndex(), 128) << bad;
    }
}

TEST(WidgetSceneLedOpacity, MissingImagesFallBackToOff)
{
    WidgetSceneLedOpacity led("SceneLed");
    led.setBounds(0, 0, 10, 10);
    led.setImages(solidImage(10, 10, colourFor(1)), {}, {}, {}, {}, 256);
    led.sceneState = 1;
    // Full index in the upper state asks for the upper max picture, which was passed empty; the
    // off picture has to stand in for it.
    led.setCurrentIndex(255);
    EXPECT_TRUE(near(render(led).getPixelAt(5, 5), colourFor(1)));

    // A smaller step count later never makes the opacity exceed 1 or divide by zero.
    led.setImages(solidImage(10, 10, colourFor(1)), solidImage(10, 10, colourFor(2)), {}, solidImage(10, 10, colourFor(4)), {}, 1);
    // The index is still 255 while the new count is 1, so index / (count - 1) would divide by 0.
    // The max picture, colour 2, has to appear at full opacity.
    EXPECT_TRUE(near(render(led).getPixelAt(5, 5), colourFor(2)));

    WidgetSceneLedOpacity bare("SceneLed");
    bare.setBounds(0, 0, 10, 10);
    // Without any images the widget paints nothing, so the pixel stays transparent.
    EXPECT_EQ(render(bare).getPixelAt(5, 5).getAlpha(), 0);
    EXPECT_FALSE(bare.hitTest(5, 5));
}

TEST(WidgetStepLed, IndexAndFallbackToImageZero)
{
    juce::Image images[4];
    for (int n = 0; n < 3; ++n)
        images[n] = solidImage(7, 64, colourFor(n + 1));
    // images[3] stays empty
    WidgetStepLed led("ReleaseLed");
    led.setBounds(0, 0, 7, 64);
    led.setImages(images, 4);

    struct Case
    {
        // image is a colour number, one more than the position in the array: 3 means images[2],
        // and 1 means the fallback images[0].
        int index, current, image;
        bool enabled;
    };
    // Refused and accepted indexes differ here: 4 is dropped and leaves 2, whereas 3 and -1 are
    // stored although no picture belongs to them. The last row stores its index while disabled,
    // and only the painting falls back.
    const Case cases[] = {
        { 2, 2, 3, true }, { 4, 2, 3, true }, // at or above the count: dropped
        { 1, 1, 2, true }, { 3, 3, 1, true }, // no image: image 0
        { -1, -1, 1, true }, // negative: image 0
        { 2, 2, 1, false }, // disabled: image 0
    };
    for (const auto& c : cases)
    {
        led.setEnabled(c.enabled);
        led.setCurrentIndex(c.index);
        EXPECT_EQ(led.getCurrentIndex(), c.current) << c.index;
        EXPECT_TRUE(near(render(led).getPixelAt(3, 30), colourFor(c.image))) << c.index;
    }

    // A second image set replaces the first.
    led.setEnabled(true);
    juce::Image second[2] = { solidImage(7, 64, colourFor(7)), solidImage(7, 64, colourFor(8)) };
    // The index was 2 before the swap, which has no picture in a set of two, so the first picture
    // of the new set shows.
    led.setImages(second, 2);
    EXPECT_TRUE(near(render(led).getPixelAt(3, 30), colourFor(7)));
    led.setCurrentIndex(1);
    EXPECT_TRUE(near(render(led).getPixelAt(3, 30), colourFor(8)));
    // A null array with a count of 3 must not be read. It also drops the previous pictures, which
    // leaves the pixel transparent.
    led.setImages(nullptr, 3);
    EXPECT_EQ(render(led).getPixelAt(3, 30).getAlpha(), 0);
}

TEST(WidgetImageSelector, IndexRangeAndDisabledOpacity)
{
    juce::Image images[2] = { solidImage(112, 95, colourFor(1)), solidImage(112, 95, colourFor(2)) };
    WidgetImageSelector connect("CONNECT");
    connect.setBounds(0, 0, 112, 95);
    connect.setImages(images, 2);

    struct Case
    {
        int index, current, image;
    };
    // Unlike the step LED, this widget refuses a negative index too: -1 leaves the 1 from the row
    // before. The last row returns to 0, which the disabled check below relies on.
    const Case cases[] = { { 1, 1, 2 }, { 2, 1, 2 }, { -1, 1, 2 }, { 0, 0, 1 } };
    for (const auto& c : cases)
    {
        connect.setCurrentIndex(c.index);
        EXPECT_EQ(connect.getCurrentIndex(), c.current);
        EXPECT_TRUE(near(render(connect).getPixelAt(50, 50), colourFor(c.image)));
    }
    connect.setEnabled(false);
    // Disabled keeps the same picture and only lowers its opacity to 0.3. Colours at low alpha
    // lose precision in a premultiplied image, so the tolerance is wider here.
    EXPECT_TRUE(near(render(connect).getPixelAt(50, 50), colourFor(1).withAlpha(0.3f), 4));

    juce::Image second[1] = { solidImage(112, 95, colourFor(5)) };
    connect.setEnabled(true);
    connect.setImages(second, 1);
    EXPECT_TRUE(near(render(connect).getPixelAt(50, 50), colourFor(5)));
    connect.setCurrentIndex(1);
    // With a single picture the only valid index is 0, so the request for 1 is dropped.
    EXPECT_EQ(connect.getCurrentIndex(), 0);
}

TEST(DisplayWidgets, NeverTakeTheMouse)
{
    WidgetBlinkDigits digits("d");
    WidgetLevelMeter meter("m", true);
    WidgetSceneLedOpacity scene("s");
    WidgetStepLed step("l");
    WidgetImageSelector selector("c");
    WidgetImageComponent picture("p");
    WidgetLabel label("t", "text");
    // A new display-only widget belongs in this list. The loop calls hitTest through the base
    // class, so it reaches each widget's own override.
    juce::Component* widgets[] = { &digits, &meter, &scene, &step, &selector, &picture, &label };
    for (auto* w : widgets)
    {
        w->setBounds(0, 0, 20, 20);
        EXPECT_FALSE(w->hitTest(5, 5)) << w->getName();
    }
    EXPECT_EQ(label.getText(), "text");
}
