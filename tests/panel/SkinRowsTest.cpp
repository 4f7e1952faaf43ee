// Every row of the skin functions: each named child's bounds, the images of its setImages
// in their order (checked on the rendered widget against the decoded image of the set),
// and the fonts, justification, colours and texts of the labels.
#include "tests/panel/SkinTestSupport.h"

using skintest::compose;
using skintest::countDifferences;
using skintest::expected;
using skintest::Panel;

namespace
{
// One expected row: the component name and the bounds in the panel's coordinates. Panel::get
// compares the name exactly, so the space in "LINK OFF" and the slash in "Shave/AddButton" belong
// to the key.
struct Box
{
    const char* name;
    int x, y, w, h;
};

// The panel as it must come out of every skin with the built-in images.
const Box kBoxes[] = {
    { "BankButton", 116, 387, 26, 26 },        { "TapButton", 540, 177, 38, 38 },
    { "NudgeButton", 382, 183, 56, 26 },       { "BeatFollowingButton", 381, 137, 58, 28 },
    { "AutoButton", 534, 137, 48, 28 },        { "InputButton", 48, 246, 46, 26 },
    { "X-PADButton", 48, 334, 46, 26 },        { "IsolatorButton", 215, 246, 46, 26 },
    { "Shave/AddButton", 270, 246, 46, 26 },   { "Trans/RollButton", 381, 246, 46, 26 },
    { "Gate/CompButton", 436, 246, 46, 26 },   { "RollButton", 178, 387, 48, 26 },
    { "KickButton", 232, 387, 48, 26 },        { "SnareButton", 286, 387, 48, 26 },
    { "ClapButton", 340, 387, 48, 26 },        { "HihatButton", 394, 387, 48, 26 },
    { "4BeatButton", 488, 387, 28, 26 },       { "HoldButton", 483, 443, 38, 38 },
    { "BpfEchoButton", 601, 184, 80, 80 },     { "JetEchoButton", 641, 159, 80, 80 },
    { "NoiseButton", 690, 149, 80, 80 },       { "SpiralUpButton", 739, 159, 80, 80 },
    { "ReverbUpButton", 779, 184, 80, 80 },    { "HpfEchoButton", 601, 348, 80, 80 },
    { "LpfEchoButton", 641, 373, 80, 80 },     { "CrushEchoButton", 690, 383, 80, 80 },
    { "SpiralDownButton", 739, 373, 80, 80 },  { "ReverbDownButton", 779, 348, 80, 80 },
    { "Bank1Led", 246, 369, 21, 16 },          { "Bank2Led", 300, 369, 21, 16 },
    { "Bank3Led", 354, 369, 21, 16 },          { "Bank4Led", 408, 369, 21, 16 },
    { "DeleteButton", 474, 417, 56, 16 },      { "MuteButton", 478, 484, 48, 16 },
    { "SceneLed", 655, 231, 150, 150 },        { "SceneLabelLine", 680, 354, 100, 35 },
    { "SceneRotaryShadow", 696, 272, 84, 84 }, { "ReleaseLed", 894, 285, 7, 64 },
    { "InLevelMeter", 145, 147, 177, 12 },     { "OutLevelMeter", 145, 186, 177, 12 },
    { "7SegLed", 455, 157, 60, 28 },           { "NudgePercent", 516, 175, 23, 12 },
    { "IsolateLowRotary", 163, 277, 64, 64 },  { "IsolateMidRotary", 316, 277, 64, 64 },
    { "IsolateHiRotary", 472, 277, 64, 64 },   { "SceneRotary", 698, 274, 64, 64 },
    { "X-PADLevelRotary", 62, 445, 34, 34 },   { "PitchRotary", 153, 440, 44, 44 },
    { "Sub1Rotary", 563, 440, 44, 44 },        { "Sub2Rotary", 846, 440, 44, 44 },
    { "SettingSwitch", 873, 164, 52, 20 },     { "ReleaseSwitch", 915, 229, 40, 23 },
    { "XpadControl", 239, 442, 188, 40 },      { "ReleaseLever", 904, 285, 58, 68 },
    { "LOAD", 623, 0, 112, 95 },               { "LINK OFF", 74, 0, 90, 74 },
    { "CONNECT", 863, 0, 112, 95 },            { "Settings", 743, 0, 112, 95 },
    { "SettingLabel", 861, 198, 71, 12 },      { "ReleaseLabel", 890, 266, 83, 12 },
    { "ReleaseLeverLabel", 911, 349, 40, 12 }, { "IsoLowMinLabel", 145, 351, 36, 12 },
    { "IsoLowMaxLabel", 209, 351, 36, 12 },    { "IsoMidMinLabel", 298, 351, 36, 12 },
    { "IsoMidMaxLabel", 362, 351, 36, 12 },    { "IsoHiMinLabel", 454, 351, 36, 12 },
    { "IsoHiMaxLabel", 518, 351, 36, 12 },     { "SceneMinLabel", 693, 364, 23, 12 },
    { "SceneMaxLabel", 739, 364, 36, 12 },     { "XpadMinLabel", 46, 494, 23, 12 },
    { "XpadMaxLabel", 86, 494, 26, 12 },       { "PitchMinLabel", 143, 494, 26, 12 },
    { "PitchMaxLabel", 182, 494, 28, 12 },     { "Sub1MinLabel", 545, 493, 40, 12 },
    { "Sub1MidLabel", 565, 493, 40, 12 },      { "Sub1MaxLabel", 585, 493, 100, 12 },
    { "Sub2MinLabel", 833, 493, 33, 12 },      { "Sub2MaxLabel", 873, 493, 33, 12 },
    { "Sub1ParaLabel", 531, 402, 75, 26 },     { "Sub2ParaLabel", 847, 415, 142, 12 },
    { "RollLabel", 170, 370, 65, 16 },         { "SettingsWindow", 330, 66, 572, 231 },
};
} // namespace

// One panel goes through skins 1, 2 and 3 in turn, so the table has to hold after a change from
// one skin to another as well as on a fresh panel. The bounds carry no skin column: a skin that
// moves a child fails here.
TEST(SkinRows, EveryChildHasItsBoundsInEverySkin)
{
    // The two counts stop the test before any row is compared. The names in the table are all
    // different, so 82 rows against 82 children means that no child is left without a row. A child
    // added to the layout needs a row here and both numbers raised.
    ASSERT_EQ((int) std::size(kBoxes), 82);
    Panel panel;
    // Hidden children count too, so SettingsWindow is among the 82 although the panel adds it
    // without making it visible.
    ASSERT_EQ(panel.getNumChildComponents(), 82);
    for (int skin : skintest::kSkins)
    {
        panel.apply(skin);
        // Asking for a plain juce::Component accepts every widget class. A name that is not in the
        // panel makes get throw, which ends the test instead of skipping the row.
        for (const auto& b : kBoxes)
            EXPECT_EQ(panel.get<juce::Component>(b.name).getBounds(), juce::Rectangle<int>(b.x, b.y, b.w, b.h))
                << b.name << " in skin " << skin;
    }
}

//==== blink buttons: the image of each state, on the rendered button
namespace
{
// Expected images of one blink button, given as number groups from which normalOf and downOf make
// the full image numbers. The disabled entry is the exception: it is a complete number with its
// suffix, such as "145_01", and is used as it stands.
struct BlinkRow
{
    const char* name;
    // Two states may share a group. IsolatorButton has 110 for both off and bright, so only its
    // dark state, 112, asks for another image.
    const char *off, *bright, *dark, *disabled; // groups; "" for no disabled image
    bool numbered = false;                      // bank LEDs: the down image is the next number
};

const BlinkRow kBlinkRows[] = {
    { "BeatFollowingButton", "105", "104", "106", "" }, { "AutoButton", "102", "101", "103", "" },
    { "InputButton", "123", "122", "124", "" },         { "X-PADButton", "126", "125", "127", "" },
    { "IsolatorButton", "110", "110", "112", "" },      { "Shave/AddButton", "113", "113", "115", "" },
    { "Trans/RollButton", "116", "116", "118", "" },    { "Gate/CompButton", "119", "119", "121", "" },
    { "RollButton", "131", "130", "132", "" },          { "KickButton", "134", "133", "135", "" },
    { "SnareButton", "134", "133", "135", "" },         { "ClapButton", "134", "133", "135", "" },
    { "HihatButton", "134", "133", "135", "" },         { "4BeatButton", "137", "136", "138", "" },
    { "HoldButton", "140", "139", "141", "" },          { "BpfEchoButton", "070", "070", "090", "" },
    { "JetEchoButton", "071", "071", "091", "" },       { "NoiseButton", "072", "072", "092", "" },
    { "SpiralUpButton", "073", "073", "093", "" },      { "ReverbUpButton", "074", "074", "094", "" },
    { "HpfEchoButton", "075", "075", "095", "" },       { "LpfEchoButton", "076", "076", "096", "" },
    { "CrushEchoButton", "077", "077", "097", "" },     { "SpiralDownButton", "078", "078", "098", "" },
    { "ReverbDownButton", "079", "079", "099", "" },    { "Bank1Led", "182", "180", "184", "205", true },
    { "Bank2Led", "188", "186", "190", "206", true },   { "Bank3Led", "194", "192", "196", "207", true },
    { "Bank4Led", "200", "198", "202", "208", true },   { "DeleteButton", "143", "142", "144", "145_01" },
    { "MuteButton", "147", "146", "148", "149_01" },
};

// Image number of a button that is not pressed: "105" becomes "105_01", while a numbered row such
// as Bank1Led keeps "182" unchanged.
juce::String normalOf(const BlinkRow& r, const char* group)
{
    return r.numbered ? juce::String(group) : juce::String(group) + "_01";
}

// Image number of a pressed button: "105" becomes "105_02", and for Bank1Led "182" becomes "183".
// The padding restores leading zeros that getIntValue drops, so a numbered group "070" would give
// "071" and not "71"; the present numbered groups all start at 182 or above and keep three digits
// anyway.
juce::String downOf(const BlinkRow& r, const char* group)
{
    return r.numbered ? juce::String(juce::String(group).getIntValue() + 1).paddedLeft('0', 3)
                      : juce::String(group) + "_02";
}

// Puts the button into one combination of lit state, blink phase, press and enablement, renders it
// and returns the picture. A change of enablement makes a juce::Button work out its press state
// anew from the mouse, so the press asked for survives because the callers combine over and down
// only with an enabled button, where setEnabled changes nothing.
juce::Image renderIn(WidgetBlinkButton& b, WidgetBlinkButton::BlinkButtonState lit, BlinkControlInterface::BlinkState blink,
                     juce::Button::ButtonState press, bool enabled)
{
    b.blinkButtonState = lit;
    b.setBlinkState(blink);
    b.setState(press);
    b.setEnabled(enabled);
    const auto img = paneltest::render(b);
    // The picture is already taken, so the button goes back to enabled, not pressed, not blinking
    // and unlit. Every call therefore starts from the same state, and a caller need not know what
    // the call before it left behind.
    b.setEnabled(true);
    b.setState(juce::Button::buttonNormal);
    b.setBlinkState(BlinkControlInterface::notBlinking);
    b.blinkButtonState = WidgetBlinkButton::litOff;
    return img;
}
} // namespace

// Renders each row in eleven enabled states and once disabled, under each skin: 31 rows times 12
// pictures times 3 skins make 1116 comparisons. The same panel is used throughout, so images left
// over from the skin before would show up as differences.
TEST(SkinRows, BlinkButtonsShowTheImageOfEachStateInEverySkin)
{
    Panel panel;
    using S = WidgetBlinkButton;
    using B = BlinkControlInterface;
    using P = juce::Button;
    for (int skin : skintest::kSkins)
    {
        panel.apply(skin);
        for (const auto& r : kBlinkRows)
        {
            auto& b = panel.get<WidgetBlinkButton>(r.name);
            // Read after apply, because the skin sets the size. The expected picture is built at
            // this size, and countDifferences answers -1 for pictures of unequal size, which fails
            // the comparison with 0 as well.
            const int w = b.getWidth(), h = b.getHeight();
            struct State
            {
                const char* what;
                S::BlinkButtonState lit;
                B::BlinkState blink;
                P::ButtonState press;
                // Held as a juce::String by value, since normalOf and downOf return temporary
                // strings; a character pointer taken from them would dangle once the table is
                // built.
                juce::String image;
            };
            // Three rules are in this table. The mouse over a button changes nothing, so "over"
            // expects the normal image. A press takes the down image of the lit state the button
            // is in. A blink phase wins over the unlit state: for AutoButton, off in its bright
            // phase expects 101_01 and off in its dark phase 103_01, not 102_01.
            const State states[] = {
                { "off", S::litOff, B::notBlinking, P::buttonNormal, normalOf(r, r.off) },
                { "off over", S::litOff, B::notBlinking, P::buttonOver, normalOf(r, r.off) },
                { "off down", S::litOff, B::notBlinking, P::buttonDown, downOf(r, r.off) },
                { "bright", S::litBright, B::notBlinking, P::buttonNormal, normalOf(r, r.bright) },
                { "bright over", S::litBright, B::notBlinking, P::buttonOver, normalOf(r, r.bright) },
                { "bright down", S::litBright, B::notBlinking, P::buttonDown, downOf(r, r.bright) },
                { "dark", S::litDark, B::notBlinking, P::buttonNormal, normalOf(r, r.dark) },
                { "dark over", S::litDark, B::notBlinking, P::buttonOver, normalOf(r, r.dark) },
                { "dark down", S::litDark, B::notBlinking, P::buttonDown, downOf(r, r.dark) },
                { "off, bright phase", S::litOff, B::blinkBright, P::buttonNormal, normalOf(r, r.bright) },
                { "off, dark phase", S::litOff, B::blinkDark, P::buttonNormal, normalOf(r, r.dark) },
            };
            for (const auto& s : states)
            {
                // The image is expected at its own size in the top left corner on a transparent
                // ground, so scaling, centring or a background painted by the button would count
                // as differences.
                const auto want = compose(w, h, { { expected(skin, s.image) } });
                EXPECT_EQ(countDifferences(renderIn(b, s.lit, s.blink, s.press, true), want), 0)
                    << r.name << " " << s.what << " in skin " << skin;
            }
            // The test on the first character tells an empty entry from a filled one. DeleteButton
            // expects its own image 145_01 and Bank1Led 205, while KickButton has none and expects
            // its normal off image, 134_01, drawn at an opacity of 0.3.
            const auto disabled = *r.disabled != 0 ? compose(w, h, { { expected(skin, r.disabled) } })
                                                   : compose(w, h, { { expected(skin, normalOf(r, r.off)), 0, 0, 0.3f } });
            EXPECT_EQ(countDifferences(renderIn(b, S::litOff, B::notBlinking, P::buttonNormal, false), disabled), 0)
                << r.name << " disabled in skin " << skin;
        }
    }
}

// Covers the buttons without lit states. Each is shown normal, over, down, held on and disabled in
// turn, and has to be put back after each step because the same objects are used again for the
// next skin.
TEST(SkinRows, ImageButtonsShowNormalOverDownAndDisabled)
{
    struct Row
    {
        // These are complete image numbers, suffix included, unlike the groups of the blink rows.
        // BankButton and TapButton repeat the normal image for over, so the mouse over them must
        // not change the picture.
        const char *name, *normal, *over, *down, *disabled;
    };
    const Row rows[] = {
        { "BankButton", "061_01", "061_01", "061_02", "" }, { "TapButton", "060_01", "060_01", "060_02", "" },
        { "LOAD", "310", "311", "312", "313" },             { "Settings", "315", "316", "317", "318" },
    };
    Panel panel;
    for (int skin : skintest::kSkins)
    {
        panel.apply(skin);
        for (const auto& r : rows)
        {
            auto& b = panel.get<WidgetSimpleImageButton>(r.name);
            const int w = b.getWidth(), h = b.getHeight();
            // Disabled is left out of this list because it is no ButtonState; it is set through
            // setEnabled and checked separately below.
            const std::pair<juce::Button::ButtonState, const char*> states[] = {
                { juce::Button::buttonNormal, r.normal }, { juce::Button::buttonOver, r.over },
                { juce::Button::buttonDown, r.down } };
            for (const auto& [state, image] : states)
            {
                b.setState(state);
                EXPECT_EQ(countDifferences(paneltest::render(b), compose(w, h, { { expected(skin, image) } })), 0)
                    << r.name << " " << image << " in skin " << skin;
            }
            // The press is taken back first, so the down image expected next can come only from
            // the toggle state.
            b.setState(juce::Button::buttonNormal);
            b.setToggleState(true, juce::dontSendNotification); // held on by the editor: the down image
            EXPECT_EQ(countDifferences(paneltest::render(b), compose(w, h, { { expected(skin, r.down) } })), 0) << r.name;
            // The toggle goes off before the button is disabled, so the disabled picture is that
            // of a button neither pressed nor held on.
            b.setToggleState(false, juce::dontSendNotification);
            b.setEnabled(false);
            // LOAD expects its disabled image 313. TapButton has an empty entry and expects 060_01
            // at an opacity of 0.3, the same fallback as for the blink buttons.
            const auto disabled = *r.disabled != 0 ? compose(w, h, { { expected(skin, r.disabled) } })
                                                   : compose(w, h, { { expected(skin, r.normal), 0, 0, 0.3f } });
            EXPECT_EQ(countDifferences(paneltest::render(b), disabled), 0) << r.name << " disabled";
            // Without this the next skin would find the button disabled, and its normal, over and
            // down checks would compare the wrong picture.
            b.setEnabled(true);
        }

        // Nudge: the left half pressed shows 062_02, the right half 062_03
        auto& nudge = panel.get<WidgetSeesawButton>("NudgeButton");
        // The button is 56 wide, so its middle is at 28: x = 5 lies well in the left half and x =
        // 50 well in the right one. The exact border between the halves is not checked here.
        const std::pair<int, const char*> sides[] = { { 5, "062_02" }, { 50, "062_03" } };
        for (const auto& [x, image] : sides)
        {
            // setState carries no position, so the side can reach the button only through this
            // mouse move, and it has to come before the press is rendered.
            nudge.mouseMove(paneltest::mouseAt(nudge, x, 10));
            nudge.setState(juce::Button::buttonDown);
            EXPECT_EQ(countDifferences(paneltest::render(nudge), compose(56, 26, { { expected(skin, image) } })), 0)
                << "nudge at " << x << " in skin " << skin;
            // With the pointer still on the same side but no press, both sides expect the common
            // image 062_01: the side matters only while the button is down.
            nudge.setState(juce::Button::buttonOver);
            EXPECT_EQ(countDifferences(paneltest::render(nudge), compose(56, 26, { { expected(skin, "062_01") } })), 0);
            nudge.setState(juce::Button::buttonNormal);
        }
    }
}

// Checks two controls of different classes, a toggling DrawableButton and an image selector. For
// the first, the toggle state picks the set of images, 305 to 307 when off and 300 to 302 when on,
// and the press picks one within the set.
TEST(SkinRows, LinkOffAndConnectShowTheirImagesByState)
{
    Panel panel;
    for (int skin : skintest::kSkins)
    {
        panel.apply(skin);
        auto& link = panel.get<juce::DrawableButton>("LINK OFF");
        struct State
        {
            bool on;
            juce::Button::ButtonState press;
            bool enabled;
            const char* image;
        };
        // The last two rows hold the special case: a disabled button expects 305 whether it is on
        // or off, so the on image 300 must not remain when it is disabled.
        const State states[] = {
            { false, juce::Button::buttonNormal, true, "305" }, { false, juce::Button::buttonOver, true, "306" },
            { false, juce::Button::buttonDown, true, "307" },   { true, juce::Button::buttonNormal, true, "300" },
            { true, juce::Button::buttonOver, true, "301" },    { true, juce::Button::buttonDown, true, "302" },
            { false, juce::Button::buttonNormal, false, "305" }, { true, juce::Button::buttonNormal, false, "305" },
        };
        for (const auto& s : states)
        {
            link.setToggleState(s.on, juce::dontSendNotification);
            link.setEnabled(s.enabled);
            // The press state is set last. Changing the enablement makes a juce::Button derive its
            // state from the mouse again, which would undo an over or down state set earlier.
            link.setState(s.press);
            // the button paints its background colour under the image; compare the image area
            // over a ground of that colour
            const auto ground = link.findColour(s.on ? juce::DrawableButton::backgroundOnColourId
                                                     : juce::DrawableButton::backgroundColourId);
            // An empty layer list gives a transparent picture of the button's size, 90 x 74. The
            // clear that follows replaces the pixels with the ground colour, and transparent parts
            // of the image then show that colour as they do on the button.
            auto want = compose(90, 74, {});
            want.clear(want.getBounds(), ground);
            {
                // The Graphics lives in this block only, so its drawing into the picture is
                // finished before the pixels are compared.
                juce::Graphics g(want);
                g.drawImageAt(expected(skin, s.image), 0, 0);
            }
            EXPECT_EQ(countDifferences(paneltest::render(link), want), 0)
                << "LINK OFF " << s.image << (s.enabled ? "" : " disabled") << " in skin " << skin;
        }
        link.setEnabled(true);
        link.setState(juce::Button::buttonNormal);
        link.setToggleState(false, juce::dontSendNotification);

        auto& connect = panel.get<WidgetImageSelector>("CONNECT");
        // The image numbers run against the indices: index 0 shows 321 and index 1 shows 320.
        const std::pair<int, const char*> indices[] = { { 0, "321" }, { 1, "320" } };
        for (const auto& [index, image] : indices)
        {
            connect.setCurrentIndex(index);
            EXPECT_EQ(countDifferences(paneltest::render(connect), compose(112, 95, { { expected(skin, image) } })), 0)
                << "CONNECT " << index;
        }
        // Back to the first image, so that the next skin starts from the same index as this one
        // did.
        connect.setCurrentIndex(0);
    }
}

//==== labels
TEST(SkinRows, LabelsHaveTheirFontJustificationColoursAndText)
{
    struct Row
    {
        const char* name;
        // Held as the plain flag value, because it is compared with getFlags().
        int justification;
        float height;
        bool bold;
        // nullptr and "" mean different things. From the text "before", SettingLabel with nullptr
        // must still read "before", ReleaseLabel with "" must be empty, and XpadMaxLabel must read
        // "100".
        const char* text; // nullptr: the skin keeps the label's text
    };
    using J = juce::Justification;
    const Row rows[] = {
        { "SettingLabel", J::centred, 12, true, nullptr },    { "ReleaseLabel", J::centred, 12, true, "" },
        { "ReleaseLeverLabel", J::centred, 12, true, "" },    { "IsoLowMinLabel", J::centred, 12, false, "" },
        { "IsoLowMaxLabel", J::centred, 12, false, "" },      { "IsoMidMinLabel", J::centred, 12, false, "" },
        { "IsoMidMaxLabel", J::centred, 12, false, "" },      { "IsoHiMinLabel", J::centred, 12, false, "" },
        { "IsoHiMaxLabel", J::centred, 12, false, "" },       { "SceneMinLabel", J::centred, 12, false, "" },
        { "SceneMaxLabel", J::centred, 12, false, "" },       { "XpadMinLabel", J::centred, 12, false, "0" },
        { "XpadMaxLabel", J::centred, 12, false, "100" },     { "PitchMinLabel", J::centred, 12, false, "" },
        { "PitchMaxLabel", J::centred, 12, false, "" },       { "Sub1MinLabel", J::centredRight, 12, false, "" },
        { "Sub1MidLabel", J::centred, 12, false, "" },        { "Sub1MaxLabel", J::centredLeft, 12, false, "" },
        { "Sub2MinLabel", J::centred, 12, false, "" },        { "Sub2MaxLabel", J::centred, 12, false, "" },
        { "Sub1ParaLabel", J::bottomRight, 11, true, "" },    { "Sub2ParaLabel", J::bottomLeft, 11, true, "" },
        { "RollLabel", J::centred, 12, true, "" },
    };
    // Every label gets a text before the first skin; otherwise a label that the skin empties would
    // look the same as one it never touched. This is done once, so SettingLabel has to carry its
    // text through all three skins.
    Panel panel;
    for (const auto& r : rows)
        panel.get<WidgetLabel>(r.name).setText("before", juce::dontSendNotification);
    for (int skin : skintest::kSkins)
    {
        panel.apply(skin);
        for (const auto& r : rows)
        {
            auto& l = panel.get<WidgetLabel>(r.name);
            EXPECT_EQ(l.getJustificationType().getFlags(), r.justification) << r.name;
            EXPECT_FLOAT_EQ(l.getFont().getHeight(), r.height) << r.name;
            EXPECT_EQ(l.getFont().isBold(), r.bold) << r.name;
            EXPECT_EQ(l.findColour(juce::Label::textColourId).getARGB(), juce::Colours::white.getARGB()) << r.name;
            // The whole value must be zero, so a transparent colour with any red, green or blue
            // left in it fails too.
            EXPECT_EQ(l.findColour(juce::Label::backgroundColourId).getARGB(), 0u) << r.name;
            EXPECT_EQ(l.getText(), juce::String(r.text != nullptr ? r.text : "before")) << r.name << " in skin " << skin;
        }
    }
}

// Covers the five blink buttons built with a text label of their own. Skins 1 and 2 share one text
// colour and skin 3 has another, while RollButton expects black in all of them.
TEST(SkinRows, PadButtonLabelsTakeTheSkinsHalfColourAndRollStaysBlack)
{
    Panel panel;
    const std::pair<int, juce::Colour> halves[] = { { 1, juce::Colour(162, 192, 155) },
                                                    { 2, juce::Colour(162, 192, 155) },
                                                    { 3, juce::Colour(111, 138, 169) } };
    for (const auto& [skin, half] : halves)
    {
        // The skin is applied twice. The first call dresses the panel, then a text is set, and the
        // second call of the same skin must empty it: applying the current skin again may not be
        // skipped as a change to nothing.
        panel.apply(skin);
        for (const char* name : { "RollButton", "KickButton", "SnareButton", "ClapButton", "HihatButton" })
        {
            auto& b = panel.get<WidgetBlinkButton>(name);
            b.setText("text");
            panel.apply(skin); // the skin empties the texts again
            ASSERT_EQ(b.getNumChildComponents(), 1) << name;
            // Looked up after the second apply, so the label checked is the one the button holds
            // now, even if the skin has replaced it.
            auto* label = dynamic_cast<juce::Label*>(b.getChildComponent(0));
            ASSERT_NE(label, nullptr);
            // The button is 48 x 26 in the bounds table, so the label has to fill it completely.
            EXPECT_EQ(label->getBounds(), juce::Rectangle<int>(0, 0, 48, 26)) << name;
            EXPECT_EQ(b.getText(), juce::String()) << name;
            EXPECT_EQ(b.getJustificationType().getFlags(), juce::Justification::centred) << name;
            EXPECT_FLOAT_EQ(b.getFont().getHeight(), 12.0f) << name;
            EXPECT_FALSE(b.getFont().isBold()) << name;
            // The name is wrapped in a juce::String to compare the characters; comparing the two
            // pointers would not do that reliably.
            const auto want = juce::String(name) == "RollButton" ? juce::Colours::black : half;
            EXPECT_EQ(label->findColour(juce::Label::textColourId).getARGB(), want.getARGB()) << name << " skin " << skin;
            EXPECT_EQ(label->findColour(juce::Label::backgroundColourId).getARGB(), 0u) << name;
        }
    }
}

TEST(SkinRows, EveryWidgetHoldsOnlyTheNewSkinsImages)
{
    // the backgrounds and the images that differ between the sets follow each change
    Panel panel;
    // Each step changes to another skin, and the last one returns to skin 1, so going back to a
    // skin used before is checked as well.
    for (int skin : { 1, 3, 2, 1 })
    {
        panel.apply(skin);
        // These are image components, so the image they hold is compared directly, without
        // rendering. Its size has to agree with the decoded image too, since unequal sizes give
        // -1.
        const std::pair<const char*, const char*> pictures[] = {
            { "NudgePercent", "022" }, { "SceneLabelLine", "161" }, { "SceneRotaryShadow", "059" } };
        for (const auto& [name, image] : pictures)
            EXPECT_EQ(countDifferences(panel.get<juce::ImageComponent>(name).getImage(), expected(skin, image)), 0)
                << name << " in skin " << skin;
        auto& step = panel.get<WidgetStepLed>("ReleaseLed");
        auto& lever = panel.get<WidgetReleaseLever>("ReleaseLever");
        for (int k = 0; k < 4; ++k)
        {
            // Step k shows image 032 + k: the last digit is 2 + k, so k = 0 gives "032" and k = 3
            // gives "035".
            step.setCurrentIndex(k);
            EXPECT_EQ(countDifferences(paneltest::render(step), compose(7, 64, { { expected(skin, "03" + juce::String(2 + k)) } })), 0)
                << "step " << k << " in skin " << skin;
        }
        step.setCurrentIndex(4); // four steps only: not taken
        // The index stays at 3, the last one set in the loop above; a refused value is neither
        // clipped nor wrapped round to 0.
        EXPECT_EQ(step.getCurrentIndex(), 3);
        step.setCurrentIndex(0);
        // The lever has not been touched in this test, so it must show the image of its first
        // position.
        EXPECT_EQ(countDifferences(paneltest::render(lever), compose(58, 68, { { expected(skin, "042_01") } })), 0);
    }
}
