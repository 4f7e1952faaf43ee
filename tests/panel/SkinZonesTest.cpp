// The dressed indicators, knobs and performance controls: what they show in their states
// and which position a press picks, with the images and sizes the skins give them; and the
// overlapping Scene FX keys, each of which takes the clicks at its own centre.
#include "tests/panel/SkinTestSupport.h"

using skintest::compose;
using skintest::countDifferences;
using skintest::expected;
using skintest::Layer;
using skintest::Panel;

// Checks how a number is spread over three cells of 20 pixels. The same display object takes all
// the values in turn, so a digit left over from the value before would count as a difference.
TEST(SkinZones, SevenSegmentDigitsShowTheirImagesCellByCell)
{
    struct Case
    {
        int value;
        const char* cells[3]; // digit image over the cell background, "" for none
    };
    // Numbers stand at the right without leading zeros, and 0 still shows one digit. The sign 020
    // sits directly before the first digit: -5 leaves the left cell bare, while -50 fills all
    // three.
    const Case cases[] = {
        { 7, { "", "", "007" } },          { -5, { "", "020", "005" } },     { -50, { "020", "005", "000" } },
        { 128, { "001", "002", "008" } },  { 0, { "", "", "000" } },         { 90, { "", "009", "000" } },
    };
    Panel panel;
    for (int skin : skintest::kSkins)
    {
        panel.apply(skin);
        auto& d = panel.get<WidgetBlinkDigits>("7SegLed");
        const auto cell = expected(skin, "018");
        for (const auto& c : cases)
        {
            d.setNumberValue(c.value);
            // The three backgrounds come first and the digits over them. An entry "" decodes to an
            // invalid image, which compose passes over, so for 7 the cells at 0 and 20 stay bare
            // and 007 lies over the background at 40.
            const auto want = compose(60, 28,
                                      { { cell, 0 }, { cell, 20 }, { cell, 40 }, { expected(skin, c.cells[0]), 0 },
                                        { expected(skin, c.cells[1]), 20 }, { expected(skin, c.cells[2]), 40 } });
            EXPECT_EQ(countDifferences(paneltest::render(d), want), 0) << c.value << " in skin " << skin;
        }
    }
}

// A meter is the unlit image with the lit one over its left part, 16 pixels for each level. Only
// skin 2 is checked.
TEST(SkinZones, LevelMetersLightSixteenPixelsALevel)
{
    Panel panel;
    panel.apply(2);
    for (const char* name : { "InLevelMeter", "OutLevelMeter" })
    {
        auto& m = panel.get<WidgetLevelMeter>(name);
        const auto unlit = expected(2, "031"), lit = expected(2, "030");
        // No level has been set yet, so this also checks that a new meter starts at 0.
        const auto rendered0 = paneltest::render(m);
        EXPECT_EQ(countDifferences(rendered0, compose(177, 12, { { unlit } })), 0) << name << " at 0";

        // 11 is the highest level and lights 11 x 16 = 176 of the 177 columns. The picture is
        // therefore compared in two areas, x 0 to 175 with the lit image and column 176 with the
        // unlit one.
        m.setCurrentLevel(11);
        const auto rendered = paneltest::render(m);
        const auto allLit = compose(177, 12, { { lit } }), allUnlit = compose(177, 12, { { unlit } });
        EXPECT_EQ(countDifferences(rendered, allLit, { 0, 0, 176, 12 }), 0) << name << ": 176 pixels lit at 11";
        EXPECT_EQ(countDifferences(rendered, allUnlit, { 176, 0, 1, 12 }), 0) << name << ": the last column stays unlit";
        EXPECT_GT(countDifferences(allLit, allUnlit, { 0, 0, 176, 12 }), 0); // the two images tell apart

        m.setCurrentLevel(12); // twelve levels: not taken
        EXPECT_EQ(countDifferences(paneltest::render(m), rendered), 0);
    }
}

// Checks both directions for each switch: an index set from code puts the knob at its x, and a
// press at some x picks an index.
TEST(SkinZones, SlideSwitchKnobStandsAndPicksByZone)
{
    struct Case
    {
        const char* name;
        const char* knob;
        int positions;
        // Must hold one entry for each position, since the loop below indexes it without a check.
        std::vector<int> knobX;                   // the knob's x at each position
        std::vector<std::pair<int, int>> presses; // press x, position
    };
    // The presses sit on both sides of each zone border: 24 and 25 for SettingSwitch, 10 and 11,
    // then 21 and 22 for ReleaseSwitch. Positions outside the widget, such as -3 and 80 on a width
    // of 52, pick the nearest end.
    const Case cases[] = {
        { "SettingSwitch", "040", 2, { 0, 22 }, { { -3, 0 }, { 0, 0 }, { 24, 0 }, { 25, 1 }, { 51, 1 }, { 80, 1 } } },
        { "ReleaseSwitch", "041", 3, { 0, 6, 12 },
          { { 0, 0 }, { 10, 0 }, { 11, 1 }, { 21, 1 }, { 22, 2 }, { 39, 2 }, { 60, 2 } } },
    };
    Panel panel;
    for (int skin : skintest::kSkins)
    {
        panel.apply(skin);
        for (const auto& c : cases)
        {
            auto& s = panel.get<WidgetSlideSwitchKnob>(c.name);
            const auto knob = expected(skin, c.knob);
            for (int p = 0; p < c.positions; ++p)
            {
                s.setCurrentIndex(p, true);
                // Only the knob is expected, on a transparent ground; a track painted by the
                // switch itself would count as a difference.
                EXPECT_EQ(countDifferences(paneltest::render(s), compose(s.getWidth(), s.getHeight(), { { knob, c.knobX[(size_t) p] } })), 0)
                    << c.name << " at position " << p << " in skin " << skin;
            }
            for (const auto& [x, position] : c.presses)
            {
                s.mouseDown(paneltest::mouseAt(s, x, 5));
                s.mouseUp(paneltest::mouseAt(s, x, 5));
                // Read after the release: the switch stays where it was pressed, unlike the
                // release lever, which goes back to 0.
                EXPECT_EQ(s.getCurrentIndex(), position) << c.name << " pressed at " << x;
            }
            s.setCurrentIndex(0, true);
            paneltest::pumpUntilIdle();
        }
    }
}

// The height of a press picks the position, and letting go brings the lever back to 0. The index
// and the image are therefore checked while the button is still held down.
TEST(SkinZones, ReleaseLeverShowsItsPositionsAndPicksByHeight)
{
    // Pairs of y and position. The borders lie between 42 and 43, 50 and 51, and 59 and 60; y = 90
    // is below the 68 pixels of the lever and still picks the last position.
    const std::pair<int, int> presses[] = { { 0, 0 },  { 33, 0 }, { 42, 0 }, { 43, 1 }, { 50, 1 },
                                            { 51, 2 }, { 59, 2 }, { 60, 3 }, { 67, 3 }, { 90, 3 } };
    Panel panel;
    for (int skin : skintest::kSkins)
    {
        panel.apply(skin);
        auto& lever = panel.get<WidgetReleaseLever>("ReleaseLever");
        for (const auto& [y, position] : presses)
        {
            lever.mouseDown(paneltest::mouseAt(lever, 20, y));
            EXPECT_EQ(lever.getCurrentIndex(), position) << "pressed at " << y;
            paneltest::pumpUntilIdle();
            // Image suffixes count from 1 and positions from 0, so position 2 expects 042_03.
            const auto image = "042_0" + juce::String(position + 1);
            EXPECT_EQ(countDifferences(paneltest::render(lever), compose(58, 68, { { expected(skin, image) } })), 0)
                << "position " << position << " in skin " << skin;
            lever.mouseUp(paneltest::mouseAt(lever, 20, y));
            paneltest::pumpUntilIdle();
            EXPECT_EQ(lever.getCurrentIndex(), 0);
        }
    }
}

// First checks the five pad labels, then the picture for a current pad set from code, and last the
// picture while a pad is pressed.
TEST(SkinZones, XpadStripPadsLabelsAndPressZones)
{
    Panel panel;
    for (int skin : skintest::kSkins)
    {
        panel.apply(skin);
        auto& strip = panel.get<WidgetXpadControl>("XpadControl");
        ASSERT_EQ(strip.getNumChildComponents(), 5);
        for (int k = 0; k < 5; ++k)
        {
            auto* label = dynamic_cast<juce::Label*>(strip.getChildComponent(k));
            ASSERT_NE(label, nullptr);
            EXPECT_EQ(label->getName(), "Label" + juce::String(k));
            // Pads are drawn every 38 pixels with the label 2 pixels in, so the label of pad 4
            // starts at 154 and ends at 186, inside the strip's width of 188.
            EXPECT_EQ(label->getBounds(), juce::Rectangle<int>(2 + 38 * k, 15, 32, 13)) << "pad " << k;
            EXPECT_TRUE(label->isVisible());
            EXPECT_EQ(strip.getText(k), juce::String());
            EXPECT_EQ(strip.getJustificationType(k).getFlags(), juce::Justification::centred);
            EXPECT_FLOAT_EQ(strip.getFont(k).getHeight(), 10.0f);
            EXPECT_TRUE(strip.getFont(k).isBold());
            EXPECT_EQ(label->findColour(juce::Label::textColourId).getARGB(), juce::Colours::white.getARGB());
            EXPECT_EQ(label->findColour(juce::Label::backgroundColourId).getARGB(), 0u);
        }

        const auto stripImage = expected(skin, "036"), overlay = expected(skin, "160");
        // pad k current: the strip without pad k's cell, the pad image in the cell, the
        // overlay over all five pads
        const auto withPad = [&](int k, const juce::Image& padImage) {
            juce::Image want(juce::Image::ARGB, 188, 40, true);
            juce::Graphics g(want);
            {
                juce::Graphics::ScopedSaveState s(g);
                // The current pad's cell is cut out of the strip, so that nothing of the strip
                // shows through transparent pixels of the pad image. The saved state ends with the
                // block, which lifts the cut before the pad is drawn into that cell.
                g.excludeClipRegion({ 38 * k, 0, 38, 40 });
                g.drawImageAt(stripImage, 0, 0);
            }
            g.drawImageAt(padImage, 38 * k, 0);
            // Each overlay starts 2 pixels left of its pad and so reaches into the neighbouring
            // cell; the first one loses its two left columns at the edge. They come last because
            // they lie over the pad image too.
            for (int i = 0; i < 5; ++i)
                g.drawImageAt(overlay, -2 + 38 * i, 0);
            return want;
        };
        for (int k : { 4, 0, 2 })
        {
            // Choosing a pad from code makes it current but not sounding, so image 038 is expected
            // here, against 039 for a press.
            strip.setCurrentIndex(k, true);
            paneltest::pumpUntilIdle();
            EXPECT_EQ(countDifferences(paneltest::render(strip), withPad(k, expected(skin, "038"))), 0)
                << "pad " << k << " silent in skin " << skin;
        }

        // The press zones are fifths of the width 188, or 37.6 pixels, and not the drawn cells of
        // 38. x = 113 gives 113 x 5 / 188 = 3.005 and picks pad 3, although that pad's picture
        // starts at 114; x = 112 gives 2.98 and picks pad 2.
        const std::pair<int, int> presses[] = { { 0, 0 },   { 37, 0 },  { 38, 1 },  { 75, 1 }, { 76, 2 },
                                                { 112, 2 }, { 113, 3 }, { 150, 3 }, { 151, 4 }, { 187, 4 } };
        for (const auto& [x, pad] : presses)
        {
            strip.mouseDown(paneltest::mouseAt(strip, x, 20));
            EXPECT_EQ(strip.getCurrentIndex(), pad) << "pressed at " << x;
            paneltest::pumpUntilIdle();
            // the sounding pad 039 in its cell; the pad labels carry no text, so draw nothing
            EXPECT_EQ(countDifferences(paneltest::render(strip), withPad(pad, expected(skin, "039"))), 0)
                << "pad " << pad << " sounding in skin " << skin;
            strip.mouseUp(paneltest::mouseAt(strip, x, 20));
            paneltest::pumpUntilIdle();
        }
    }
}

// Compares stacks of images: the scene light for pairs of state and level, then the knobs at rest.
TEST(SkinZones, SceneLedAndKnobsDrawTheirImagesInOrder)
{
    Panel panel;
    for (int skin : skintest::kSkins)
    {
        panel.apply(skin);
        auto& led = panel.get<WidgetSceneLedOpacity>("SceneLed");
        struct Case
        {
            int state, level;
            std::vector<Layer> layers;
        };
        // State 0 shows 154 at full level too, and so does state 1 at level 0. Otherwise the upper
        // image lies over the lower one with an opacity of level / 255: 51 gives 0.2 and 102 gives
        // 0.4.
        const Case cases[] = {
            { 0, 255, { { expected(skin, "154") } } },
            { 1, 0, { { expected(skin, "154") } } },
            { 1, 255, { { expected(skin, "153") }, { expected(skin, "152") } } },
            { 2, 255, { { expected(skin, "151") }, { expected(skin, "150") } } },
            { 1, 51, { { expected(skin, "153") }, { expected(skin, "152"), 0, 0, 0.2f } } },
            { 2, 102, { { expected(skin, "151") }, { expected(skin, "150"), 0, 0, 0.4f } } },
        };
        for (const auto& c : cases)
        {
            led.sceneState = c.state;
            led.setCurrentIndex(c.level);
            // Drawn by hand because compose takes an initializer list, which cannot be made from
            // the vector stored in the case.
            juce::Image want(juce::Image::ARGB, 150, 150, true);
            {
                juce::Graphics g(want);
                for (const auto& l : c.layers)
                {
                    juce::Graphics::ScopedSaveState s(g);
                    g.setOpacity(l.opacity);
                    g.drawImageAt(l.image, 0, 0);
                }
            }
            EXPECT_EQ(countDifferences(paneltest::render(led), want), 0)
                << "scene state " << c.state << " level " << c.level << " in skin " << skin;
        }
        led.sceneState = 0;
        led.setCurrentIndex(0);

        // knobs at angle 0: body, fixed overlay, turning overlay, one over the other
        const std::pair<const char*, const char*> knobs[] = {
            { "IsolateLowRotary", "051 056 050" }, { "SceneRotary", "051 056 050" },
            { "X-PADLevelRotary", "055 058 054" }, { "PitchRotary", "053 057 052" },
            { "Sub2Rotary", "053 057 052" } };
        for (const auto& [name, images] : knobs)
        {
            auto& knob = panel.get<WidgetRotary>(name);
            // At angle 0 the turning overlay lies unrotated, so the decoded image can be compared
            // as it is.
            knob.setRotaryAngle(0.0f, 0.0f);
            const auto ids = juce::StringArray::fromTokens(images, " ", "");
            const auto want = compose(knob.getWidth(), knob.getHeight(),
                                      { { expected(skin, ids[0]) }, { expected(skin, ids[1]) }, { expected(skin, ids[2]) } });
            // The tolerance is 3 here instead of the usual 2.
            EXPECT_EQ(countDifferences(paneltest::render(knob), want, 3), 0) << name << " in skin " << skin;
        }
    }
}

// The squares of neighbouring keys overlap, so bounds alone do not settle who gets a click. The
// centre of BpfEchoButton is (641, 224), which also lies inside JetEchoButton's square from (641,
// 159); the click must still reach BpfEchoButton.
TEST(SkinHitTest, EachSceneFxKeyTakesTheClickAtItsCentreInEverySkin)
{
    const char* keys[] = { "BpfEchoButton", "JetEchoButton",   "NoiseButton",      "SpiralUpButton",   "ReverbUpButton",
                           "HpfEchoButton", "LpfEchoButton",   "CrushEchoButton",  "SpiralDownButton", "ReverbDownButton" };
    Panel panel;
    for (int skin : skintest::kSkins)
    {
        panel.apply(skin);
        for (const char* name : keys)
        {
            auto& key = panel.get<juce::Component>(name);
            const auto centre = key.getBounds().getCentre();
            // Compares addresses, so the key itself must be found, not a neighbour or a child
            // lying on it.
            EXPECT_EQ(panel.getComponentAt(centre), &key) << name << " in skin " << skin;
        }
    }
}

TEST(SkinZones, XpadPadLabelsAreNewObjectsAfterEverySkin)
{
    Panel panel;
    panel.apply(1);
    auto& strip = panel.get<WidgetXpadControl>("XpadControl");
    // The panel starts in skin 1, so each step is a real change and the last returns to the first
    // skin.
    for (int skin : { 2, 3, 1 })
    {
        // A SafePointer becomes null when its component is deleted. Comparing plain addresses
        // could mislead, since a new label may be given the memory of the old one.
        std::vector<juce::Component::SafePointer<juce::Component>> old;
        for (int k = 0; k < 5; ++k)
        {
            strip.setText(k, "T" + juce::String(k));
            old.emplace_back(strip.getChildComponent(k));
        }
        panel.apply(skin);
        for (int k = 0; k < 5; ++k)
        {
            EXPECT_EQ(old[(size_t) k].getComponent(), nullptr) << "pad " << k << " label survived skin " << skin;
            EXPECT_EQ(strip.getText(k), juce::String()) << "pad " << k;
        }
        // Five again, so the new labels took the place of the old ones and were not added to them.
        EXPECT_EQ(strip.getNumChildComponents(), 5);
    }
}
