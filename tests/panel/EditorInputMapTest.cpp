// Every gesture on every control, through the real parameter model, with what the host
// sees of it: values and change gestures.
#include <thread>

#include "tests/panel/EditorTestSupport.h"
#include "widgets/WidgetReleaseLever.h"
#include "widgets/WidgetRotary.h"
#include "widgets/WidgetSlideSwitchKnob.h"
#include "widgets/WidgetXpadControl.h"

using editortest::EditorRig;
using shelltest::HostEvent;

namespace
{
// perform() switches on this value, which picks both the input sent to the control and the checks
// made on the model and the host log. A new gesture needs its own case there, or its entries would
// run without checking anything.
enum class Gesture
{
    click,            // toggle: the row is inverted
    hold,             // momentary: 1 while held, 0 after
    nudgeRight,       // momentary on the right half
    nudgeLeft,        // momentary on the left half
    knobDrag,         // upwards: the value rises inside one gesture
    knobDoubleClick,  // the knob's double-click value inside one gesture
    knobWheel,        // one wheel step up inside one gesture
    slideTo,          // arg: the position; the row turns on
    leverPull,        // held at the bottom, then let go
    xpadTouch         // arg: the zone; row 53 follows, row 26 is the touch
};

// One gesture on one control and the parameter row it must reach. The gesture has to suit the
// widget behind the name, because perform() casts the control to the matching class without a
// check.
struct Case
{
    const char* control;
    Gesture gesture;
    int row;
    // For slideTo this is the switch position and for xpadTouch the zone. For knobDoubleClick it
    // is the raw value expected afterwards, 128 or 0 in the table. The other gestures ignore it.
    int arg = 0;
};

// A control appears once per row or gesture it has to prove: NudgeButton twice because its halves
// drive rows 4 and 5, ReleaseSwitch three times because each position has its own row. The order
// carries no meaning, since each entry runs on a rig of its own.
const Case kInputMap[] = {
    { "BeatFollowingButton", Gesture::click, 1 },   { "AutoButton", Gesture::click, 2 },
    { "TapButton", Gesture::hold, 3 },              { "NudgeButton", Gesture::nudgeRight, 4 },
    { "NudgeButton", Gesture::nudgeLeft, 5 },       { "InputButton", Gesture::click, 6 },
    { "X-PADButton", Gesture::click, 7 },           { "IsolateLowRotary", Gesture::knobDrag, 8 },
    { "IsolateMidRotary", Gesture::knobDrag, 9 },   { "IsolateHiRotary", Gesture::knobDrag, 10 },
    { "IsolatorButton", Gesture::click, 11 },       { "Shave/AddButton", Gesture::click, 12 },
    { "Trans/RollButton", Gesture::click, 13 },     { "Gate/CompButton", Gesture::click, 14 },
    { "BankButton", Gesture::hold, 15 },            { "RollButton", Gesture::hold, 16 },
    { "KickButton", Gesture::hold, 17 },            { "SnareButton", Gesture::hold, 18 },
    { "ClapButton", Gesture::hold, 19 },            { "HihatButton", Gesture::hold, 20 },
    { "4BeatButton", Gesture::click, 21 },          { "HoldButton", Gesture::click, 22 },
    { "X-PADLevelRotary", Gesture::knobDrag, 23 },  { "PitchRotary", Gesture::knobDrag, 24 },
    { "XpadControl", Gesture::xpadTouch, 53, 2 },   { "SceneRotary", Gesture::knobDrag, 27 },
    { "Sub1Rotary", Gesture::knobDrag, 28 },        { "Sub2Rotary", Gesture::knobDrag, 29 },
    { "BpfEchoButton", Gesture::click, 30 },        { "JetEchoButton", Gesture::click, 31 },
    { "NoiseButton", Gesture::click, 32 },          { "SpiralUpButton", Gesture::click, 33 },
    { "ReverbUpButton", Gesture::click, 34 },       { "HpfEchoButton", Gesture::click, 35 },
    { "LpfEchoButton", Gesture::click, 36 },        { "CrushEchoButton", Gesture::click, 37 },
    { "SpiralDownButton", Gesture::click, 38 },     { "ReverbDownButton", Gesture::click, 39 },
    { "ReleaseSwitch", Gesture::slideTo, 40, 0 },   { "ReleaseSwitch", Gesture::slideTo, 41, 1 },
    { "ReleaseSwitch", Gesture::slideTo, 42, 2 },   { "ReleaseLever", Gesture::leverPull, 43 },
    { "SettingSwitch", Gesture::slideTo, 44, 0 },   { "SettingSwitch", Gesture::slideTo, 45, 1 },
    { "Bank1Led", Gesture::click, 46 },             { "Bank2Led", Gesture::click, 47 },
    { "Bank3Led", Gesture::click, 48 },             { "Bank4Led", Gesture::click, 49 },
    { "DeleteButton", Gesture::click, 50 },         { "MuteButton", Gesture::click, 51 },
    { "IsolateLowRotary", Gesture::knobDoubleClick, 8, 128 }, { "SceneRotary", Gesture::knobDoubleClick, 27, 0 },
    { "Sub2Rotary", Gesture::knobDoubleClick, 29, 0 },        { "PitchRotary", Gesture::knobDoubleClick, 24, 128 },
    { "IsolateHiRotary", Gesture::knobWheel, 10 },            { "Sub1Rotary", Gesture::knobWheel, 28 },
};

// Every value the host saw for the row came inside an open gesture, and every gesture
// was closed; returns the values in order.
std::vector<float> hostValuesInsideGestures(const std::vector<HostEvent>& events, int row)
{
    // The walk is a two-state machine over the log of one row. The events begin, changed 1, end,
    // begin, changed 0, end give { 1, 0 } without a failure, while a value before the first begin
    // fails but is still collected. The checks are EXPECTs because GoogleTest's ASSERTs can't be
    // used in a function that returns a value.
    std::vector<float> values;
    bool open = false;
    for (const auto& e : events)
    {
        // One gesture can write several rows, as the X-PAD does with its position and its touch.
        // Events of other rows are skipped so that their begin and end don't disturb the state
        // kept for this one.
        if (e.index != row)
            continue;
        if (e.kind == HostEvent::begin)
        {
            EXPECT_FALSE(open) << "second begin on row " << row;
            open = true;
        }
        else if (e.kind == HostEvent::end)
        {
            EXPECT_TRUE(open) << "end without begin on row " << row;
            open = false;
        }
        else
        {
            EXPECT_TRUE(open) << "value outside a gesture on row " << row;
            values.push_back(e.value);
        }
    }
    // An empty log passes here and returns no values, so callers must also check the values they
    // expect.
    EXPECT_FALSE(open) << "gesture left open on row " << row;
    return values;
}

int positionX(const WidgetSlideSwitchKnob& sw, int position)
{
    // The outer positions are hit one pixel inside the edges and position 1 in the middle. For a
    // knob 60 pixels wide that gives x = 1, 30 and 59. The same middle point has to select index 1
    // on SettingSwitch, whose entries use only positions 0 and 1.
    return position == 0 ? 1 : position == 1 ? sw.getWidth() / 2 : sw.getWidth() - 1;
}

// Runs one table entry on an open editor. Each branch sends mouse events, drains the rig so that
// queued changes arrive, then compares the model's raw value with what the host was told. Whatever
// the control needs in order to take input, such as OVERDUB for Delete, must be set before the
// call.
void perform(EditorRig& rig, const Case& c)
{
    using namespace editortest;
    auto& pm = rig.pm();
    auto& control = rig.child(c.control);
    // Read before any input, because click expects the inverse of this value and the knob gestures
    // expect to end above it.
    const int before = pm.getParameterRaw(c.row);
    // Opening the editor and setting up the model may have logged events. They are dropped so that
    // the exact comparisons below see this gesture only.
    rig.host.events.clear();

    switch (c.gesture)
    {
        case Gesture::click:
        {
            auto& button = static_cast<juce::Button&>(control);
            // The panel shows the model's value, so the button must not flip its own toggle state
            // when clicked. The state is noted here and compared after the drain.
            const bool toggle = button.getToggleState();
            click(button, centreOf(button));
            rig.drain();
            EXPECT_EQ(pm.getParameterRaw(c.row), before == 0 ? 1 : 0);
            EXPECT_EQ(button.getToggleState(), toggle) << "the click left the button's own state alone";
            // Comparing whole vectors also fixes the number of values: from 0 the host must get
            // exactly { 1 }. A button that sent 1 and then 0 would fail here even if the model
            // ended up right.
            EXPECT_EQ(hostValuesInsideGestures(rig.host.events, c.row),
                      std::vector<float>({ before == 0 ? 1.0f : 0.0f }));
            break;
        }
        case Gesture::hold:
        case Gesture::nudgeRight:
        case Gesture::nudgeLeft:
        {
            // The nudge points lie two pixels inside the left or right edge at half height, well
            // away from the middle where the halves meet. A plain hold uses the centre.
            const juce::Point<int> at = c.gesture == Gesture::nudgeLeft    ? juce::Point<int>(2, control.getHeight() / 2)
                                        : c.gesture == Gesture::nudgeRight ? juce::Point<int>(control.getWidth() - 2,
                                                                                              control.getHeight() / 2)
                                                                           : centreOf(control);
            press(control, at);
            // Draining while the button is still down lets the model be seen at 1. With a single
            // drain after the release only the final 0 could be checked.
            rig.drain();
            EXPECT_EQ(pm.getParameterRaw(c.row), 1);
            release(control, at, at);
            rig.drain();
            EXPECT_EQ(pm.getParameterRaw(c.row), 0);
            EXPECT_EQ(hostValuesInsideGestures(rig.host.events, c.row), std::vector<float>({ 1.0f, 0.0f }));
            break;
        }
        case Gesture::knobDrag:
        {
            auto& knob = static_cast<WidgetRotary&>(control);
            // The y axis points down, so subtracting 60 moves the pointer up and must raise the
            // value. The row has to start below its maximum, or the check for a greater value
            // could not hold.
            drag(knob, centreOf(knob), centreOf(knob) - juce::Point<int>(0, 60));
            rig.drain();
            const int after = pm.getParameterRaw(c.row);
            EXPECT_GT(after, before);
            const auto values = hostValuesInsideGestures(rig.host.events, c.row);
            // Calling back() on an empty vector is undefined, so this has to stop the function. An
            // ASSERT returns from perform() only, and the calling loop goes on with the next
            // entry.
            ASSERT_FALSE(values.empty());
            // The host sees the range 0 to 1 where the model holds 0 to 255, so raw 128 is
            // reported as about 0.502. The tolerance is far below one raw step, which is about
            // 0.0039, so a value one step off still fails.
            EXPECT_NEAR(values.back(), (float) after / 255.0f, 1.0e-4f);
            // A drag may send several values, but they all belong to one hand movement, so the
            // host may see only one begin.
            EXPECT_EQ(rig.host.count(HostEvent::begin, c.row), 1);
            EXPECT_EQ((int) knob.getValue(), after) << "the knob shows the model's value after the drag";
            break;
        }
        case Gesture::knobDoubleClick:
        {
            auto& knob = static_cast<WidgetRotary&>(control);
            // 77 differs from both double-click values in the table, 0 and 128. The row therefore
            // has to move, even where it would otherwise already stand at the expected value.
            pm.setParameterNotifyForGui(c.row, 77);
            // The gesture of the set-up value is ended and the log cleared below, so that the
            // check starts with no gesture open and sees the double-click alone.
            rig.processor->endParameterChangeGesture(c.row);
            rig.drain();
            rig.host.events.clear();
            const auto at = centreOf(knob);
            // JUCE delivers a double-click as a press and a release with a click count of 2,
            // followed by mouseDoubleClick. The press and release are sent too because they may
            // open and close gestures of their own, which must also balance.
            knob.mouseDown(mouseEvent(knob, at, at, 2));
            knob.mouseUp(mouseEvent(knob, at, at, 2));
            knob.mouseDoubleClick(mouseEvent(knob, at, at, 2));
            rig.drain();
            EXPECT_EQ(pm.getParameterRaw(c.row), c.arg);
            const auto values = hostValuesInsideGestures(rig.host.events, c.row);
            ASSERT_FALSE(values.empty());
            EXPECT_NEAR(values.back(), (float) c.arg / 255.0f, 1.0e-4f);
            break;
        }
        case Gesture::knobWheel:
        {
            auto& knob = static_cast<WidgetRotary&>(control);
            juce::MouseWheelDetails wheel {};
            // A positive deltaY is a turn upwards, so the value has to rise.
            wheel.deltaY = 0.25f;
            const auto at = centreOf(knob).toFloat();
            // The slider takes one step per event time.
            knob.mouseWheelMove(juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), at, {}, 0.0f, 0.0f,
                                                 0.0f, 0.0f, 0.0f, &knob, &knob, juce::Time(1000), at, juce::Time(1000), 0,
                                                 false),
                                wheel);
            rig.drain();
            EXPECT_GT(pm.getParameterRaw(c.row), before);
            // One wheel step has to give exactly one value in one gesture. The drag above, by
            // contrast, may give several.
            EXPECT_EQ(hostValuesInsideGestures(rig.host.events, c.row).size(), 1u);
            EXPECT_EQ(rig.host.count(HostEvent::begin, c.row), 1);
            break;
        }
        case Gesture::slideTo:
        {
            auto& sw = static_cast<WidgetSlideSwitchKnob&>(control);
            const juce::Point<int> at(positionX(sw, c.arg), sw.getHeight() / 2);
            // A position already shown would not count as a change. With arg 2 and the switch at 2
            // the detour goes to position 0; with arg 0 it goes to 1.
            if (sw.getCurrentIndex() == c.arg)
            {
                // Move away first, so that the position is a change.
                click(sw, { positionX(sw, c.arg == 0 ? 1 : 0), sw.getHeight() / 2 });
                rig.drain();
                // The detour may write this row as well. Its events are removed so that the
                // comparison with { 1 } covers only the move to the wanted position.
                rig.host.events.clear();
            }
            click(sw, at);
            rig.drain();
            EXPECT_EQ(sw.getCurrentIndex(), c.arg);
            EXPECT_EQ(pm.getParameterRaw(c.row), 1);
            EXPECT_EQ(hostValuesInsideGestures(rig.host.events, c.row), std::vector<float>({ 1.0f }));
            break;
        }
        case Gesture::leverPull:
        {
            auto& lever = static_cast<WidgetReleaseLever&>(control);
            // Two pixels above the bottom edge is the lever pulled nearly all the way down.
            const juce::Point<int> at(lever.getWidth() / 2, lever.getHeight() - 2);
            press(lever, at);
            rig.drain();
            EXPECT_GT(lever.getCurrentIndex(), 0);
            // This row carries the lever's index itself and not just 1, so the held value is
            // compared with what the widget shows. Letting go must bring it back to 0.
            EXPECT_EQ(pm.getParameterRaw(c.row), lever.getCurrentIndex());
            release(lever, at, at);
            rig.drain();
            EXPECT_EQ(pm.getParameterRaw(c.row), 0);
            break;
        }
        case Gesture::xpadTouch:
        {
            auto& strip = static_cast<WidgetXpadControl&>(control);
            // The strip is split into five equal zones and the touch lands in the middle of one.
            // With a width of 200 the pitch is 40, so zone 2 is touched at x = 2 * 40 + 20 = 100.
            const int pitch = strip.getWidth() / 5;
            const juce::Point<int> at(c.arg * pitch + pitch / 2, strip.getHeight() / 2);
            press(strip, at);
            rig.drain();
            EXPECT_EQ(pm.getParameterRaw(tvqrow::XpadDspPosition), c.arg);
            EXPECT_EQ(pm.getParameterRaw(tvqrow::XpadTouch), 1);
            release(strip, at, at);
            rig.drain();
            // -1 means that no zone is touched. It can't be 0, because 0 is the first zone.
            EXPECT_EQ(pm.getParameterRaw(tvqrow::XpadDspPosition), -1);
            EXPECT_EQ(pm.getParameterRaw(tvqrow::XpadTouch), 0);
            EXPECT_EQ(hostValuesInsideGestures(rig.host.events, tvqrow::XpadTouch), std::vector<float>({ 1.0f, 0.0f }));
            // The zone stays inside the model: the host gets the touch row as 1 and 0 but no value
            // for the position.
            EXPECT_EQ(rig.host.count(HostEvent::changed, tvqrow::XpadDspPosition), 0);
            break;
        }
    }
}
} // namespace

TEST(EditorInputMap, EveryControlReachesItsRowWithClosedGestures)
{
    for (const auto& c : kInputMap)
    {
        // The checks fail inside perform(), whose lines are shared by many entries. The trace adds
        // the control and row to the failure message.
        SCOPED_TRACE(testing::Message() << c.control << " row " << c.row);
        // A new rig for each entry keeps values left by one gesture, such as an effect switched
        // on, from changing what the next one does.
        EditorRig rig;
        rig.fillSamplerSlots();   // the bank LEDs take clicks only for banks that hold samples
        rig.open();
        if (c.row == tvqrow::DeleteButton || c.row == tvqrow::MuteButton)
        {
            // Delete and Mute take clicks only while OVERDUB is on.
            rig.pm().setParameterNotifyForGui(tvqrow::OverDubButton, 1);
            // The buttons have to learn of OVERDUB before the click, and that takes a drain.
            // perform() clears the log afterwards, so this change isn't counted.
            rig.drain();
        }
        perform(rig, c);
    }
}

// The pointer goes down on the button, off it, back on and up, which must give the host 1, 0, 1, 0
// in closed gestures. Draining after each step lets the model's value be checked while the mouse
// is still down.
TEST(EditorInputMap, MomentaryButtonSendsOncePerPressAndFollowsTheMouseOffAndOn)
{
    using namespace editortest;
    EditorRig rig;
    rig.open();
    auto& kick = rig.child("KickButton");
    const auto in = centreOf(kick);

    kick.mouseEnter(mouseEvent(kick, in, in));
    kick.mouseMove(mouseEvent(kick, in, in));
    rig.drain();
    EXPECT_EQ(rig.host.count(HostEvent::changed, tvqrow::KickButton), 0) << "hovering sends nothing";

    setButtonHeld(true);
    kick.mouseDown(mouseEvent(kick, in, in));
    rig.drain();
    // Negative coordinates lie above and to the left of the button's own origin, so the point is
    // outside it whatever its size.
    const juce::Point<int> out(-30, -30);
    kick.mouseDrag(mouseEvent(kick, out, in, 1, true));   // off the button: 0
    rig.drain();
    EXPECT_EQ(rig.pm().getParameterRaw(tvqrow::KickButton), 0);
    // Back on: JUCE asks the real pointer whether it is over the button, which a test
    // without a window cannot move, so the state it then takes is set directly.
    static_cast<juce::Button&>(kick).setState(juce::Button::buttonDown);
    rig.drain();
    EXPECT_EQ(rig.pm().getParameterRaw(tvqrow::KickButton), 1);
    setButtonHeld(false);
    kick.mouseUp(mouseEvent(kick, in, in, 1, true));
    rig.drain();
    EXPECT_EQ(hostValuesInsideGestures(rig.host.events, tvqrow::KickButton),
              std::vector<float>({ 1.0f, 0.0f, 1.0f, 0.0f }));
}

// A click quicker than the panel's repaint: JUCE shows the released button down once
// more after the click; that must not be taken for a second press.
TEST(EditorInputMap, QuickClickOnAPadIsOnePress)
{
    using namespace editortest;
    EditorRig rig;
    rig.open();
    auto& snare = rig.child("SnareButton");
    click(snare, centreOf(snare));
    rig.drain();
    // The late repaint comes from the message loop and not from the click, so the loop has to run
    // before the check. A second press would show up as values after { 1, 0 }.
    paneltest::pumpUntilIdle();
    EXPECT_EQ(hostValuesInsideGestures(rig.host.events, tvqrow::SnareButton), std::vector<float>({ 1.0f, 0.0f }));
    EXPECT_EQ(rig.pm().getParameterRaw(tvqrow::SnareButton), 0);
}

// The half is chosen at the press and must hold until the release. If it were worked out again
// during the drag, the minus row would receive a value although the press was on plus.
TEST(EditorInputMap, NudgeKeepsThePressedHalfWhenDraggedAcross)
{
    using namespace editortest;
    EditorRig rig;
    rig.open();
    auto& nudge = rig.child("NudgeButton");
    const juce::Point<int> right(nudge.getWidth() - 3, nudge.getHeight() / 2), left(2, nudge.getHeight() / 2);
    press(nudge, right);
    // The last point given is where the button went down. It stays on the right half while the
    // pointer moves to the left.
    nudge.mouseDrag(mouseEvent(nudge, left, right, 1, true));
    release(nudge, left, right);
    rig.drain();
    EXPECT_EQ(hostValuesInsideGestures(rig.host.events, tvqrow::NudgePlusButton), std::vector<float>({ 1.0f, 0.0f }));
    EXPECT_EQ(rig.host.count(HostEvent::changed, tvqrow::NudgeMinusButton), 0);
}

TEST(EditorInputMap, XpadReleaseWithHoldOnKeepsTheZone)
{
    using namespace editortest;
    EditorRig rig;
    rig.pm().setParameterNotifyForGui(tvqrow::HoldButton, 1);
    rig.open();
    auto& strip = rig.child<WidgetXpadControl>("XpadControl");
    // Four pixels into zone 3: with a width of 200 that is x = 124, in a zone that runs from 120
    // to 159.
    const juce::Point<int> at(strip.getWidth() / 5 * 3 + 4, strip.getHeight() / 2);
    click(strip, at);
    rig.drain();
    // Without HOLD the release would set the position to -1, as the xpadTouch gesture shows. With
    // HOLD on only the touch falls back to 0 and the zone stays.
    EXPECT_EQ(rig.pm().getParameterRaw(tvqrow::XpadDspPosition), 3);
    EXPECT_EQ(rig.pm().getParameterRaw(tvqrow::XpadTouch), 0);
}

TEST(EditorInputMap, LinkOffClaimsAndReleasesTheLinkAndSwitchesTheBackground)
{
    using namespace editortest;
    EditorRig rig(true);
    auto& editor = rig.open();
    // Plain red and blue stand in for the two backgrounds, so that a single pixel tells which one
    // was painted.
    editor.backgroundImage = paneltest::solidImage(1016, 566, juce::Colours::red);
    editor.linkOffBackgroundImage = paneltest::solidImage(1016, 566, juce::Colours::blue);
    auto& linkOff = rig.child<juce::Button>("LINK OFF");
    ASSERT_TRUE(linkOff.isEnabled());
    rig.link->linkRequests.clear();

    // The first click switches LINK OFF on, which claims the link with 1 and shows blue. The
    // second gives it back with 0 and shows red. Nothing drains the queue in this loop, so both
    // effects must come straight from the click.
    const juce::Colour shown[] = { juce::Colours::blue, juce::Colours::red };
    for (int i = 0; i < 2; ++i)
    {
        click(linkOff, centreOf(linkOff));
        EXPECT_EQ(rig.link->linkRequests.back(), i == 0 ? 1 : 0);
        juce::Image image(juce::Image::ARGB, 1016, 566, true);
        juce::Graphics g(image);
        editor.paint(g);
        EXPECT_TRUE(paneltest::near(image.getPixelAt(5, 560), shown[i]));
    }
}

TEST(EditorInputMap, LoadOnlyQueuesItsRequest)
{
    using namespace editortest;
    EditorRig rig;
    auto& editor = rig.open();
    auto& load = rig.child<juce::Button>("LOAD");
    click(load, centreOf(load));
    // There is no drain on purpose: the click may only leave one request behind, and acting on it
    // is left to the later drain.
    EXPECT_EQ(editor.getNumQueuedRequests(), 1);
}

// Where the model reports to the host through its queue (the manager made away from the
// message thread, as in a plug-in bundle), a drag's values still reach the host before
// its gesture ends, and a value arriving during the drag does not move the knob under the
// hand; after the drag the knob shows the model's value.
TEST(EditorInputMap, KnobValuesReachTheHostInsideTheGestureWhenReportsAreQueued)
{
    using namespace editortest;
    std::unique_ptr<Tvq7700pluginAudioProcessor> p;
    // Only the construction happens on the other thread. The join comes at once, so the processor
    // is complete and no longer shared when the test goes on.
    std::thread([&] { p = std::make_unique<Tvq7700pluginAudioProcessor>(); }).join();
    EditorRig rig(std::move(p), false);
    rig.open();
    auto& knob = rig.child<WidgetRotary>("SceneRotary");
    const auto from = centreOf(knob);
    rig.host.events.clear();

    setButtonHeld(true);
    knob.mouseDown(mouseEvent(knob, from, from));
    knob.mouseDrag(mouseEvent(knob, from - juce::Point<int>(0, 40), from, 1, true));
    knob.mouseDrag(mouseEvent(knob, from - juce::Point<int>(0, 80), from, 1, true));
    // Taken after two moves, at 80 pixels up, as the value that the host's change below must not
    // disturb.
    const double underTheHand = knob.getValue();
    rig.pm().setParameter(tvqrow::SceneVolume, 0.1f, true);   // the host automates the row meanwhile
    // The outside value takes two steps to the knob: the model passes it to the editor, and the
    // editor works off its queue. Both run here while the mouse is down, so the value really does
    // arrive and the knob has to ignore it.
    rig.pm().dispatchPendingNotifications();
    rig.editor->handleAsyncUpdate();
    EXPECT_EQ(knob.getValue(), underTheHand) << "a value from elsewhere does not pull the knob from under the hand";
    // Nothing is dispatched between this move and mouseUp, so its value is still waiting when the
    // gesture is about to end. It has to go out before the end, or it would be logged outside a
    // gesture.
    knob.mouseDrag(mouseEvent(knob, from - juce::Point<int>(0, 100), from, 1, true));   // still queued at the end
    setButtonHeld(false);
    knob.mouseUp(mouseEvent(knob, from - juce::Point<int>(0, 100), from, 1, true));
    rig.drain();

    EXPECT_EQ((int) knob.getValue(), rig.pm().getParameterRaw(tvqrow::SceneVolume));
    const auto values = hostValuesInsideGestures(rig.host.events, tvqrow::SceneVolume);
    ASSERT_GE(values.size(), 2u);
    EXPECT_NEAR(values.back(), (float) rig.pm().getParameterRaw(tvqrow::SceneVolume) / 255.0f, 1.0e-4f);
    ASSERT_FALSE(rig.host.events.empty());
    // Nothing for the host may follow the closing event, not even a value reported late from the
    // queue.
    EXPECT_EQ(rig.host.events.back().kind, HostEvent::end);
}
