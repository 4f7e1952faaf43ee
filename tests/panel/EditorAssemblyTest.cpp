// The panel's children, their order, visibility and set-up, the blink registry, the
// background and what opening the panel does to the model and the host.
#include "tests/panel/EditorTestSupport.h"
#include "widgets/CustomLookAndFeel.h"
#include "widgets/WidgetBlinkButton.h"
#include "widgets/WidgetBlinkDigits.h"
#include "widgets/WidgetLevelMeter.h"
#include "widgets/WidgetRotary.h"

using editortest::EditorRig;

namespace
{
// One row for each direct child of the editor. A row's position in the table is the child index it
// is checked against, so adding a widget in the middle of the panel means inserting its row at the
// same place. The rows flagged as blinking also give, from top to bottom, the order the blink
// registry must have.
struct ExpectedChild
{
    // Serves as the lookup key as well as the component's name. It has to be unique, because the
    // lookup by name must return the very child at this index.
    const char* name;
    // The state right after opening, before a test has moved a row.
    bool visible;
    bool blinks;   // in the blink registry
};

// The panel from back to front.
const ExpectedChild kPanel[] = {
    { "BankButton", true, false }, { "TapButton", true, false }, { "NudgeButton", true, false },
    { "BeatFollowingButton", true, true }, { "AutoButton", true, true }, { "InputButton", true, true },
    { "X-PADButton", true, true }, { "IsolatorButton", true, true }, { "Shave/AddButton", true, true },
    { "Trans/RollButton", true, true }, { "Gate/CompButton", true, true }, { "RollButton", true, true },
    { "KickButton", true, true }, { "SnareButton", true, true }, { "ClapButton", true, true },
    { "HihatButton", true, true }, { "4BeatButton", true, true }, { "HoldButton", true, true },
    { "BpfEchoButton", true, true }, { "JetEchoButton", true, true }, { "NoiseButton", true, true },
    { "SpiralUpButton", true, true }, { "ReverbUpButton", true, true }, { "HpfEchoButton", true, true },
    { "LpfEchoButton", true, true }, { "CrushEchoButton", true, true }, { "SpiralDownButton", true, true },
    { "ReverbDownButton", true, true }, { "Bank1Led", true, true }, { "Bank2Led", true, true },
    { "Bank3Led", true, true }, { "Bank4Led", true, true }, { "DeleteButton", true, true },
    { "MuteButton", true, true }, { "SceneLed", true, false }, { "SceneLabelLine", true, false },
    { "SceneRotaryShadow", true, false }, { "ReleaseLed", true, false }, { "InLevelMeter", true, false },
    { "OutLevelMeter", true, false }, { "7SegLed", true, true }, { "NudgePercent", false, false },
    { "IsolateLowRotary", true, false }, { "IsolateMidRotary", true, false }, { "IsolateHiRotary", true, false },
    { "SceneRotary", true, false }, { "X-PADLevelRotary", true, false }, { "PitchRotary", true, false },
    { "Sub1Rotary", true, false }, { "Sub2Rotary", true, false }, { "SettingSwitch", true, false },
    { "ReleaseSwitch", true, false }, { "XpadControl", true, false }, { "ReleaseLever", true, false },
    { "LOAD", true, false }, { "LINK OFF", true, false }, { "CONNECT", true, false }, { "Settings", true, false },
    { "SettingLabel", true, false }, { "ReleaseLabel", true, false }, { "ReleaseLeverLabel", true, false },
    { "IsoLowMinLabel", true, false }, { "IsoLowMaxLabel", true, false }, { "IsoMidMinLabel", true, false },
    { "IsoMidMaxLabel", true, false }, { "IsoHiMinLabel", true, false }, { "IsoHiMaxLabel", true, false },
    { "SceneMinLabel", true, false }, { "SceneMaxLabel", true, false }, { "XpadMinLabel", true, false },
    { "XpadMaxLabel", true, false }, { "PitchMinLabel", true, false }, { "PitchMaxLabel", true, false },
    { "Sub1MinLabel", true, false }, { "Sub1MidLabel", true, false }, { "Sub1MaxLabel", true, false },
    { "Sub2MinLabel", true, false }, { "Sub2MaxLabel", true, false }, { "Sub1ParaLabel", true, false },
    { "Sub2ParaLabel", true, false }, { "RollLabel", true, false }, { "SettingsWindow", false, false },
};

// The registry holds interface pointers, which can't be compared with child pointers directly. The
// cast goes through the concrete widget class, which then converts to its component base.
juce::Component* ownerOf(BlinkControlInterface* b)
{
    if (auto* button = dynamic_cast<WidgetBlinkButton*>(b))
        return button;
    // A blinker of neither class ends as null. That can't equal a child of the panel, so the
    // comparison fails instead of the lookup crashing.
    return dynamic_cast<WidgetBlinkDigits*>(b);
}
} // namespace

// One pass over the children checks each against its table row and collects the blinking ones. The
// registry is then compared with that collection, entry by entry, so both membership and order are
// fixed.
TEST(EditorAssembly, ChildrenAndBlinkRegistryFollowThePanelTable)
{
    EditorRig rig;
    auto& editor = rig.open();

    // An assertion that stops the test, because the loop uses the child index on the table and a
    // surplus child would read past its end.
    ASSERT_EQ(editor.getNumChildComponents(), (int) std::size(kPanel));
    std::vector<juce::Component*> blinking;
    for (int i = 0; i < editor.getNumChildComponents(); ++i)
    {
        auto* c = editor.getChildComponent(i);
        SCOPED_TRACE(kPanel[i].name);
        EXPECT_EQ(c->getName(), juce::String(kPanel[i].name));
        EXPECT_EQ(c->isVisible(), kPanel[i].visible);
        EXPECT_EQ(editor.getChild(kPanel[i].name), c);
        // Collected in child order, so registry entry i must be the i-th flagged child.
        if (kPanel[i].blinks)
            blinking.push_back(c);
    }

    const auto& registry = editor.getBlinkInterfaces();
    // Both sizes are asserted before the loop, which keeps the index into the collected children
    // in range. A new blinking widget changes this number as well as the table: today it is 31
    // neighbouring rows from BeatFollowingButton to MuteButton, plus 7SegLed.
    ASSERT_EQ(registry.size(), 32);
    ASSERT_EQ(blinking.size(), 32u);
    for (int i = 0; i < registry.size(); ++i)
        EXPECT_EQ(ownerOf(registry[i]), blinking[(size_t) i]) << "registry entry " << i;

    // Only "LINK OFF" flips its own toggle state on a click.
    for (int i = 0; i < editor.getNumChildComponents(); ++i)
    {
        // Children that are no buttons give null here and are passed over.
        if (auto* b = dynamic_cast<juce::Button*>(editor.getChildComponent(i)))
        {
            // For the other buttons a click alone leaves the toggle state as it was, so a state
            // seen on them was set by code.
            EXPECT_EQ(b->getClickingTogglesState(), b->getName() == "LINK OFF") << b->getName();
        }
    }

    // Fresh meters stand at 0, the settings panel is hidden.
    EXPECT_EQ(rig.child<WidgetLevelMeter>("InLevelMeter").getCurrentLevel(), 0);
    EXPECT_EQ(rig.child<WidgetLevelMeter>("OutLevelMeter").getCurrentLevel(), 0);
    EXPECT_FALSE(editor.getSettingWindow().isVisible());
    // Compares addresses: the default must be the shared instance itself, not just another object
    // of the same class.
    EXPECT_EQ(&juce::LookAndFeel::getDefaultLookAndFeel(), CustomLookAndFeel::getInstance());
}

TEST(EditorAssembly, KnobsTakeTheirRangeDoubleClickValueAndAngles)
{
    struct Knob
    {
        const char* name;
        // 128 for six of the knobs, the first whole number above the middle of 0 to 255 (127.5).
        // SceneRotary and Sub2Rotary go back to 0.
        double doubleClick;
    };
    const Knob knobs[] = {
        { "IsolateLowRotary", 128 }, { "IsolateMidRotary", 128 }, { "IsolateHiRotary", 128 }, { "SceneRotary", 0 },
        { "X-PADLevelRotary", 128 }, { "PitchRotary", 128 },     { "Sub1Rotary", 128 },      { "Sub2Rotary", 0 },
    };
    EditorRig rig;
    rig.open();
    for (const auto& k : knobs)
    {
        SCOPED_TRACE(k.name);
        auto& knob = rig.child<WidgetRotary>(k.name);
        EXPECT_EQ(knob.getMinimum(), 0.0);
        EXPECT_EQ(knob.getMaximum(), 255.0);
        // An interval of 0 means that the slider doesn't snap, so a knob can stand between two
        // whole numbers.
        EXPECT_EQ(knob.getInterval(), 0.0);
        EXPECT_EQ(knob.getDoubleClickReturnValue(), k.doubleClick);
        EXPECT_TRUE(knob.isDoubleClickReturnEnabled());
        EXPECT_EQ(knob.getTextBoxPosition(), juce::Slider::NoTextBox);
        // The slider's own arc stays; the widget turns its images by its own angles.
        EXPECT_FLOAT_EQ(knob.getRotaryParameters().startAngleRadians, juce::MathConstants<float>::pi * 1.2f);
        // In degrees the arc runs from 216 to 504, a sweep of 288.
        EXPECT_FLOAT_EQ(knob.getRotaryParameters().endAngleRadians, juce::MathConstants<float>::pi * 2.8f);
    }
}

// Each case gets its own rig, sets the two rows before a panel exists, then opens one and looks at
// the model and at what the host recorded.
TEST(EditorAssembly, OpeningClearsTheXpadPositionUnlessHoldIsOnAndOpensNoGesture)
{
    struct Case
    {
        int hold;
        int positionBefore;
        int positionAfter;
    };
    // Without Hold a position of 3 becomes -1, which stands for no position. With Hold on, the 3
    // survives.
    for (const auto& c : { Case { 0, 3, -1 }, Case { 1, 3, 3 } })
    {
        SCOPED_TRACE(c.hold);
        EditorRig rig;
        rig.pm().setParameterNotifyForGui(tvqrow::HoldButton, c.hold);
        rig.pm().setParameterNotifyForGui(tvqrow::XpadDspPosition, c.positionBefore);
        rig.pm().dispatchPendingNotifications();
        // The set-up above may have reached the host too. Once it is dispatched and the record
        // emptied, what remains later comes from opening the panel.
        rig.host.events.clear();

        rig.open();
        EXPECT_EQ(rig.pm().getParameterRaw(tvqrow::XpadDspPosition), c.positionAfter);
        // The host sees only the position row that follows row 53, in a closed gesture.
        bool open = false;
        // Follows the gesture as a small state: begin, changed, end gives open, open, closed. A
        // change without a begin fails inside the loop, and a begin without an end leaves the flag
        // set for the check after it.
        for (const auto& e : rig.host.events)
        {
            EXPECT_EQ(e.index, tvqrow::XpadPosition);
            if (e.kind == shelltest::HostEvent::changed)
            {
                EXPECT_TRUE(open && e.value == 0.0f);
            }
            // A change keeps the state it finds, so it can't open a gesture by itself.
            open = e.kind == shelltest::HostEvent::begin || (open && e.kind == shelltest::HostEvent::changed);
        }
        EXPECT_FALSE(open);
        // The loop accepts an empty record too, so the demand for complete silence is made here,
        // for the case where nothing was cleared.
        if (c.hold == 1)
        {
            EXPECT_TRUE(rig.host.events.empty());
        }
    }
}

TEST(EditorPaint, BackgroundFollowsLinkOffWhenEnabledAndOn)
{
    struct Case
    {
        bool enabled, on, linkOffImage;
    };
    // All four combinations: the second image needs both flags, so a button that is on but
    // disabled still gives the normal background.
    const Case cases[] = { { false, false, false }, { false, true, false }, { true, false, false }, { true, true, true } };
    EditorRig rig;
    auto& editor = rig.open();
    // Plain colours replace the skin's images after opening, so that one pixel tells which image
    // was drawn.
    editor.backgroundImage = paneltest::solidImage(1016, 566, juce::Colours::red);
    editor.linkOffBackgroundImage = paneltest::solidImage(1016, 566, juce::Colours::blue);
    auto& linkOff = rig.child<juce::Button>("LINK OFF");
    for (const auto& c : cases)
    {
        linkOff.setEnabled(c.enabled);
        // Set without notification, so no click handling runs and only the choice made while
        // painting is tested.
        linkOff.setToggleState(c.on, juce::dontSendNotification);
        // A new, transparent image for each case: nothing drawn for the previous case can pass for
        // this one.
        juce::Image image(juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);
        juce::Graphics g(image);
        // Calls the editor's own paint alone, so no child widget can cover the pixels that are
        // read.
        editor.paint(g);
        const auto expected = c.linkOffImage ? juce::Colours::blue : juce::Colours::red;
        // One point close to the lower left corner and one close to the right edge, so the image
        // has to span the panel.
        EXPECT_TRUE(paneltest::near(image.getPixelAt(3, 560), expected)) << c.enabled << c.on;
        EXPECT_TRUE(paneltest::near(image.getPixelAt(1010, 300), expected)) << c.enabled << c.on;
    }
}

TEST(EditorPaint, PanelIsSizedAndPaintedBehindItsChildren)
{
    EditorRig rig;
    auto& editor = rig.open();
    EXPECT_EQ(editor.getWidth(), 1016);
    EXPECT_EQ(editor.getHeight(), 566);
    const auto image = paneltest::render(editor);
    EXPECT_EQ(image.getWidth(), 1016);
    EXPECT_EQ(image.getHeight(), 566);
    // The skin's background covers the panel.
    EXPECT_GT(image.getPixelAt(2, 563).getAlpha(), 0);
    // A pixel with some alpha could come from other drawing. This ties the result to a skin image
    // that was really loaded.
    EXPECT_TRUE(editor.backgroundImage.isValid());
}
