// The index controls: position-to-index zones as tables, the two-hop asynchronous change
// notification through a pumped message loop, synchronous drag start and end, and paint.
#include <gtest/gtest.h>

#include <vector>

#include "tests/panel/PanelTestSupport.h"
#include "widgets/IndexMaps.h"
#include "widgets/WidgetReleaseLever.h"
#include "widgets/WidgetSlideSwitchKnob.h"
#include "widgets/WidgetXpadControl.h"

using paneltest::colourFor;
using paneltest::mouseAt;
using paneltest::near;
using paneltest::pumpUntilIdle;
using paneltest::render;
using paneltest::solidImage;

TEST(IndexMaps, SlideSwitchKnobZones)
{
    struct Case
    {
        int p, length, margin, positions, index;
    };
    // The margin is taken off the length and the rest is split evenly: (52 - 3) / 2 = 24.5 and (40
    // - 8) / 3 = 10.67. A position on a boundary belongs to the higher zone, as 10 does for zones
    // of 20 / 2. Positions before or after the switch are held to the first or last index. With
    // zero length the last index results, with one position or fewer index 0.
    const Case cases[] = {
        // SettingSwitch: 52 pixels, margin 3, 2 positions: x < 24.5 is position 0
        { 0, 52, 3, 2, 0 }, { 24, 52, 3, 2, 0 }, { 25, 52, 3, 2, 1 }, { 48, 52, 3, 2, 1 }, { 51, 52, 3, 2, 1 },
        { 500, 52, 3, 2, 1 }, { -7, 52, 3, 2, 0 },
        // ReleaseSwitch: 40 pixels, margin 8, 3 positions: zones from 0, 10.67 and 21.33
        { 10, 40, 8, 3, 0 }, { 11, 40, 8, 3, 1 }, { 21, 40, 8, 3, 1 }, { 22, 40, 8, 3, 2 }, { 39, 40, 8, 3, 2 },
        // a margin longer than the switch: the full length counts
        { 9, 20, 30, 2, 0 }, { 10, 20, 30, 2, 1 },
        // zero length, one or no position: no division by zero
        { 0, 0, 0, 2, 1 }, { 5, 0, 3, 2, 1 }, { 5, 52, 3, 1, 0 }, { 5, 52, 3, 0, 0 }, { 5, 52, 3, -2, 0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(indexmaps::slideSwitchKnobIndex(c.p, c.length, c.margin, c.positions), c.index)
            << c.p << " on " << c.length << "/" << c.margin << "/" << c.positions;
}

TEST(IndexMaps, ReleaseLeverZones)
{
    struct Case
    {
        int y, height, positions, index;
    };
    // The upper half of the lever is all position 0, and the lower half is split into as many
    // equal parts as there are positions. For 68 pixels and 4 positions a part is 34 / 4 = 8.5, so
    // the index changes at 42.5, 51 and 59.5. Position 0 therefore reaches from the top down to
    // 42.
    const Case cases[] = {
        // the panel's 68-pixel lever with 4 positions
        { -3, 68, 4, 0 }, { 0, 68, 4, 0 }, { 34, 68, 4, 0 }, { 35, 68, 4, 0 }, { 42, 68, 4, 0 }, { 43, 68, 4, 1 },
        { 50, 68, 4, 1 }, { 51, 68, 4, 2 }, { 59, 68, 4, 2 }, { 60, 68, 4, 3 }, { 67, 68, 4, 3 }, { 300, 68, 4, 3 },
        // zero height or no positions: no division by zero
        { 0, 0, 4, 0 }, { 5, 0, 4, 3 }, { 5, 1, 4, 3 }, { 60, 68, 0, 0 }, { 60, 68, 1, 0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(indexmaps::releaseLeverIndex(c.y, c.height, c.positions), c.index)
            << c.y << " on " << c.height << "/" << c.positions;
}

TEST(IndexMaps, XpadPadsSeesawSidesAndMidiCells)
{
    struct Pad
    {
        int x, width, pad;
    };
    // Five equal zones, 188 / 5 = 37.6 wide, so pad 1 starts at 38 and pad 2 at 76. Positions
    // outside are held to pads 0 and 4, and a zero width gives pad 4 even at x 0.
    const Pad pads[] = { { 37, 188, 0 }, { 38, 188, 1 }, { 300, 188, 4 }, { -5, 188, 0 }, { 75, 188, 1 },
                         { 76, 188, 2 }, { 187, 188, 4 }, { 0, 0, 4 }, { 10, 0, 4 } };
    for (const auto& c : pads)
        EXPECT_EQ(indexmaps::xpadPadIndex(c.x, c.width), c.pad) << c.x << " on " << c.width;

    struct Side
    {
        int x, width, side;
    };
    // Only a position beyond half the width is side 1; the middle itself is side 2. For width 7
    // the half is 3.5, so 3 and 4 fall on different sides.
    const Side sides[] = { { 28, 56, 2 }, { 29, 56, 1 }, { 0, 56, 2 }, { 0, 0, 2 }, { 1, 0, 1 }, { 3, 7, 2 }, { 4, 7, 1 } };
    for (const auto& c : sides)
        EXPECT_EQ(indexmaps::seesawSide(c.x, c.width), c.side) << c.x << " on " << c.width;

    struct Cell
    {
        int x, y, cell, cellX, cellY;
    };
    // Sixteen cells in a 4 by 4 grid, numbered row by row. The left edge is 54 + 60 * column and
    // the top 40 + 30 * row, and a cell takes 42 by 21 pixels. Cell 5 is row 1, column 1: x 114 to
    // 155, y 70 to 90. The gaps between cells give -1, as x 156 does.
    const Cell cells[] = {
        { 114, 70, 5, 114, 70 }, { 155, 90, 5, 114, 70 }, { 156, 70, -1, 0, 0 }, { 113, 70, -1, 0, 0 },
        { 114, 91, -1, 0, 0 }, { 54, 40, 0, 54, 40 }, { 275, 150, 15, 234, 130 }, { 0, 0, -1, 0, 0 },
        { 234, 40, 3, 234, 40 }, { 54, 130, 12, 54, 130 },
    };
    for (const auto& c : cells)
    {
        int cellX = 0, cellY = 0;
        EXPECT_EQ(indexmaps::midiChannelCell(c.x, c.y, cellX, cellY), c.cell) << c.x << "," << c.y;
        // The corner is compared only on a hit; the zeros in the rows with -1 are fillers.
        if (c.cell >= 0)
        {
            EXPECT_EQ(cellX, c.cellX);
            EXPECT_EQ(cellY, c.cellY);
        }
    }
}

namespace
{
// Records what an index control tells its listener, with the index it reads at the time.
struct Recorder : WidgetSlideSwitchKnob::Listener, WidgetReleaseLever::Listener, WidgetXpadControl::Listener
{
    // One list for all kinds of call, so a comparison checks their order as well as their number.
    std::vector<std::string> calls;

    // The index is read inside the callback, so the text shows what a listener sees at that moment
    // and not what the mouse event carried.
    void slideSwitchChanged(WidgetSlideSwitchKnob* s) override { calls.push_back("changed " + std::to_string(s->getCurrentIndex())); }
    void slideSwitchDragStarted(WidgetSlideSwitchKnob*) override { calls.push_back("started"); }
    void slideSwitchDragEnded(WidgetSlideSwitchKnob*) override { calls.push_back("ended"); }
    void releaseLeverChanged(WidgetReleaseLever* l) override { calls.push_back("changed " + std::to_string(l->getCurrentIndex())); }
    void releaseLeverDragStarted(WidgetReleaseLever*) override { calls.push_back("started"); }
    void releaseLeverDragEnded(WidgetReleaseLever*) override { calls.push_back("ended"); }
    void xpadControlChanged(WidgetXpadControl* x, int type) override
    {
        // In the pad tests below type 0 goes with a touch, 1 with a release and 2 with a changed
        // position.
        calls.push_back("type " + std::to_string(type) + " " + std::to_string(x->getCurrentIndex()));
    }
    void xpadControlDragStarted(WidgetXpadControl*) override { calls.push_back("started"); }
    void xpadControlDragEnded(WidgetXpadControl*) override { calls.push_back("ended"); }

    // Hands over the calls and empties the list, so each expectation covers just the calls since
    // the last take().
    std::vector<std::string> take()
    {
        auto taken = calls;
        calls.clear();
        return taken;
    }
};

using Calls = std::vector<std::string>;
} // namespace

TEST(WidgetReleaseLever, PullReportsLaterAndReleaseSpringsBack)
{
    // Clears messages that earlier tests may have left in the shared loop, so that the calls
    // recorded here come from this control.
    pumpUntilIdle();
    WidgetReleaseLever lever("ReleaseLever");
    lever.setBounds(0, 0, 58, 68);
    // No images are needed for the mouse logic, but the count of 4 is, because it sets the zones.
    lever.setImages(nullptr, nullptr, 4);
    Recorder recorder;
    lever.addListener(&recorder);
    lever.addListener(&recorder); // once only
    lever.addListener(nullptr);

    // y 60 lies beyond 59.5 and so in zone 3.
    lever.mouseDown(mouseAt(lever, 20, 60));
    EXPECT_EQ(recorder.take(), Calls({ "started" })); // at once
    EXPECT_EQ(lever.getCurrentIndex(), 3);            // the value holds the newest index
    EXPECT_FALSE(lever.isUpdatePending());            // first hop: the value tells the lever later
    pumpUntilIdle();
    EXPECT_EQ(recorder.take(), Calls({ "changed 3" }));

    // The drag end is sent at once and the index reads 0 at once, but the change to 0 travels
    // through the message loop like any other.
    lever.mouseUp(mouseAt(lever, 20, 60));
    EXPECT_EQ(recorder.take(), Calls({ "ended" }));
    EXPECT_EQ(lever.getCurrentIndex(), 0);
    pumpUntilIdle();
    EXPECT_EQ(recorder.take(), Calls({ "changed 0" }));

    // Dragging through several zones before the loop runs reports only the newest one.
    lever.mouseDown(mouseAt(lever, 20, 45));
    // The presses at 45, 52 and 62 fall in zones 1, 2 and 3. The notification reads the index when
    // it runs, so the two passing ones are never reported.
    lever.mouseDrag(mouseAt(lever, 20, 52));
    lever.mouseDrag(mouseAt(lever, 20, 62));
    pumpUntilIdle();
    EXPECT_EQ(recorder.take(), Calls({ "started", "changed 3" }));
    lever.mouseUp(mouseAt(lever, 20, 62));
    pumpUntilIdle();
    EXPECT_EQ(recorder.take(), Calls({ "ended", "changed 0" }));

    lever.removeListener(&recorder);
    lever.mouseDown(mouseAt(lever, 20, 60));
    pumpUntilIdle();
    EXPECT_TRUE(recorder.calls.empty());
}

// The index goes to 2 and back to 0 before the loop runs. When the notification comes up, the
// index equals the one last known to the listener, so there is no change to report, while the drag
// start and end have already been sent.
TEST(WidgetReleaseLever, FastPullAndReleaseChangesNothing)
{
    pumpUntilIdle();
    WidgetReleaseLever lever("ReleaseLever");
    lever.setBounds(0, 0, 58, 68);
    lever.setImages(nullptr, nullptr, 4);
    Recorder recorder;
    lever.addListener(&recorder);

    lever.mouseDown(mouseAt(lever, 20, 52)); // position 2
    lever.mouseUp(mouseAt(lever, 20, 52));
    EXPECT_EQ(recorder.take(), Calls({ "started", "ended" }));
    pumpUntilIdle();
    EXPECT_TRUE(recorder.calls.empty());
}

TEST(WidgetReleaseLever, DisabledStillReportsPressAndReleaseAndSpringsBack)
{
    pumpUntilIdle();
    WidgetReleaseLever lever("ReleaseLever");
    lever.setBounds(0, 0, 58, 68);
    lever.setImages(nullptr, nullptr, 4);
    Recorder recorder;
    lever.addListener(&recorder);
    // A silent start at 2, so that the return to 0 is a change and has to be reported.
    lever.setCurrentIndex(2, true);
    lever.setEnabled(false);

    // y 64 would be position 3 on an enabled lever.
    lever.mouseDown(mouseAt(lever, 20, 64));
    EXPECT_EQ(lever.getCurrentIndex(), 2); // no index from the mouse
    lever.mouseUp(mouseAt(lever, 20, 64));
    EXPECT_EQ(lever.getCurrentIndex(), 0);
    pumpUntilIdle();
    EXPECT_EQ(recorder.take(), Calls({ "started", "ended", "changed 0" }));
}

TEST(WidgetReleaseLever, PaintsThePositionImage)
{
    juce::Image normal[4], over[4];
    for (int i = 0; i < 4; ++i)
    {
        // Colours 1 to 4 name the normal images and 5 to 8 the over images, so index 3 with hover
        // is expected as colour 8.
        normal[i] = solidImage(58, 68, colourFor(i + 1));
        over[i] = solidImage(58, 68, colourFor(i + 5));
    }
    over[2] = juce::Image();
    WidgetReleaseLever lever("ReleaseLever");
    lever.setBounds(0, 0, 58, 68);
    lever.setImages(normal, over, 4);

    struct Case
    {
        int index;
        bool hover, enabled;
        int image;
        float alpha;
    };
    // A disabled lever shows the image of position 0 at 0.3 even when its index is 3. An index
    // outside 0 to 3 draws nothing, hovered or not.
    const Case cases[] = {
        { 0, false, true, 1, 1.0f }, { 3, false, true, 4, 1.0f }, { 3, true, true, 8, 1.0f },
        { 2, true, true, 3, 1.0f }, // no over image: the normal one
        { 3, false, false, 1, 0.3f }, { 7, false, true, 0, 1.0f }, { -1, true, true, 0, 1.0f },
    };
    for (const auto& c : cases)
    {
        lever.setCurrentIndex(c.index, true);
        lever.setEnabled(c.enabled);
        // The lever is shared by all rows, so hover is set or cleared explicitly each time;
        // otherwise it would carry over from the row before.
        if (c.hover)
            lever.mouseEnter(mouseAt(lever, 1, 1));
        else
            lever.mouseExit(mouseAt(lever, 1, 1));
        const juce::Colour pixel = render(lever).getPixelAt(30, 30);
        if (c.image == 0)
        {
            EXPECT_EQ(pixel.getAlpha(), 0) << c.index;
        }
        else
        {
            EXPECT_TRUE(near(pixel, colourFor(c.image).withAlpha(c.alpha), 4)) << c.index << " hover " << c.hover;
        }
    }
    // Runs whatever the index changes may have queued while the lever still exists.
    pumpUntilIdle();
}

TEST(WidgetSlideSwitchKnob, SilentSetMovesTheKnobWithoutNotifying)
{
    pumpUntilIdle();
    WidgetSlideSwitchKnob sw("ReleaseSwitch", true);
    sw.setBounds(0, 0, 40, 23);
    sw.setImages(solidImage(28, 23, colourFor(1)), solidImage(28, 23, colourFor(2)), 3, 8);
    Recorder recorder;
    sw.addListener(&recorder);

    // step = (40 - 28) / 2 = 6: the knob's left edge per index; an index beyond the ends
    // keeps the knob at the nearer end.
    struct Case
    {
        int index, left;
    };
    // The index itself is stored as given, so 5 reads back as 5. Only the drawing is held to the
    // ends: 5 * 6 = 30 would push the knob out of the switch, so it stays at 12.
    const Case cases[] = { { 2, 12 }, { 1, 6 }, { 0, 0 }, { 5, 12 }, { -2, 0 } };
    for (const auto& c : cases)
    {
        sw.setCurrentIndex(c.index, true);
        EXPECT_EQ(sw.getCurrentIndex(), c.index);
        EXPECT_FALSE(sw.isUpdatePending());
        const juce::Image image = render(sw);
        EXPECT_TRUE(near(image.getPixelAt(c.left, 10), colourFor(1))) << c.index;
        if (c.left > 0)
        {
            // The pixel just before the knob must be empty, which pins its left edge exactly. At
            // left 0 there is no such column.
            EXPECT_EQ(image.getPixelAt(c.left - 1, 10).getAlpha(), 0) << c.index;
        }
        // The knob is 28 wide, so left + 27 is its last column.
        EXPECT_TRUE(near(image.getPixelAt(c.left + 27, 10), colourFor(1))) << c.index;
    }
    // Any message still under way from the silent sets gets its chance here, and the listener must
    // still hear nothing.
    pumpUntilIdle();
    EXPECT_TRUE(recorder.calls.empty());

    // The same call with notification reports the change later (second hop only).
    sw.setCurrentIndex(2, false);
    // The update is pending straight away, unlike after a mouse press, where the value has to tell
    // the control first.
    EXPECT_TRUE(sw.isUpdatePending());
    EXPECT_TRUE(recorder.calls.empty());
    pumpUntilIdle();
    EXPECT_EQ(recorder.take(), Calls({ "changed 2" }));
    sw.setCurrentIndex(2, false); // equal to the last index: ignored
    pumpUntilIdle();
    EXPECT_TRUE(recorder.calls.empty());

    // Hover shows knobOver; disabled shows knob at 0.3.
    sw.mouseEnter(mouseAt(sw, 1, 1));
    // At index 2 the knob covers columns 12 to 39, so x 20 lies on it.
    EXPECT_TRUE(near(render(sw).getPixelAt(20, 10), colourFor(2)));
    sw.setEnabled(false);
    // Hover is still on from the line above, yet colour 1 is expected: being disabled takes
    // precedence over hover.
    EXPECT_TRUE(near(render(sw).getPixelAt(20, 10), colourFor(1).withAlpha(0.3f), 4));
}

TEST(WidgetSlideSwitchKnob, MouseSendsDragAtOnceAndTheIndexLater)
{
    pumpUntilIdle();
    WidgetSlideSwitchKnob sw("SettingSwitch", true);
    sw.setBounds(0, 0, 52, 20);
    // With two positions and margin 3 the zones meet at 24.5, so the positions 40, 10 and 30 below
    // mean index 1, 0 and 1.
    sw.setImages(solidImage(30, 20, colourFor(1)), solidImage(30, 20, colourFor(1)), 2, 3);
    Recorder recorder;
    sw.addListener(&recorder);

    sw.mouseDown(mouseAt(sw, 40, 5));
    EXPECT_EQ(recorder.take(), Calls({ "started" }));
    sw.mouseDrag(mouseAt(sw, 10, 5));
    sw.mouseDrag(mouseAt(sw, 30, 5));
    sw.mouseUp(mouseAt(sw, 30, 5));
    // The two drags add no calls of their own; only the press and the release are sent at once.
    EXPECT_EQ(recorder.take(), Calls({ "ended" }));
    EXPECT_EQ(sw.getCurrentIndex(), 1); // no spring back
    pumpUntilIdle();
    // The pass through index 0 is lost, since only the index at the time of the notification is
    // compared and sent.
    EXPECT_EQ(recorder.take(), Calls({ "changed 1" }));

    // Vertical, and disabled: no index from the mouse, drags still reported.
    WidgetSlideSwitchKnob vertical("v", false);
    vertical.setBounds(0, 0, 20, 60);
    // With two positions and no margin each zone is 30 high, so y 45 is index 1. Had the count
    // stayed at 1, the index could only be 0.
    vertical.setImages({}, {}, 1, 0); // one position becomes two
    vertical.addListener(&recorder);
    vertical.mouseDown(mouseAt(vertical, 5, 45));
    EXPECT_EQ(vertical.getCurrentIndex(), 1);
    vertical.mouseUp(mouseAt(vertical, 5, 45));
    vertical.setEnabled(false);
    vertical.mouseDown(mouseAt(vertical, 5, 5));
    vertical.mouseUp(mouseAt(vertical, 5, 5));
    EXPECT_EQ(vertical.getCurrentIndex(), 1);
    pumpUntilIdle();
    // One change from the first press. The disabled press at y 5 would have meant index 0 and adds
    // only its start and end.
    EXPECT_EQ(recorder.take(), Calls({ "started", "ended", "started", "ended", "changed 1" }));
}

// The lever is destroyed inside its own listener loop. The loop has to notice this before it goes
// to the next listener or touches a member, since both would be use of freed memory.
TEST(IndexControls, ListenerDeletingTheControlStopsTheCalls)
{
    pumpUntilIdle();
    // Whichever listener hears the drag start first deletes the lever.
    std::unique_ptr<WidgetReleaseLever> owner = std::make_unique<WidgetReleaseLever>("ReleaseLever");
    struct Deleter : WidgetReleaseLever::Listener
    {
        explicit Deleter(std::unique_ptr<WidgetReleaseLever>& o) : owned(o) {}
        // A reference to the test's own pointer, so a reset in the callback destroys the very
        // lever that is calling.
        std::unique_ptr<WidgetReleaseLever>& owned;
        int calls = 0;
        void releaseLeverChanged(WidgetReleaseLever*) override { ++calls; }
        void releaseLeverDragStarted(WidgetReleaseLever*) override
        {
            ++calls;
            owned.reset();
        }
    };
    Deleter first(owner), second(owner);
    // Needed because owner becomes null during mouseDown. This pointer dangles from then on and
    // must not be used after that call.
    auto* lever = owner.get();
    lever->setBounds(0, 0, 58, 68);
    lever->setImages(nullptr, nullptr, 4);
    lever->addListener(&first);
    lever->addListener(&second);
    lever->mouseDown(mouseAt(*lever, 10, 60));
    EXPECT_EQ(owner, nullptr);
    // The sum is checked so that the order in which listeners are called does not matter: one of
    // them heard the start, the other nothing.
    EXPECT_EQ(first.calls + second.calls, 1);
    pumpUntilIdle();
    // Pumping must bring no late change for a lever that no longer exists.
    EXPECT_EQ(first.calls + second.calls, 1);
}

namespace
{
// The values double as colour numbers, base0 to base3 as 1 to 4, part0 as 5, part1 as 6 and the
// overlay as 7. They start at 1 because 0 means no pad in the table below.
enum XpadImage { base0 = 1, base1, base2, base3, part0, part1, overlayImage };

// The part images are 36 wide, which gives the pads their pitch of 38. Without an overlay an empty
// image is passed, so that no strip covers the pixels under test.
std::unique_ptr<WidgetXpadControl> panelXpad(bool withOverlay = false)
{
    auto x = std::make_unique<WidgetXpadControl>("XpadControl");
    x->setBounds(0, 0, 188, 40);
    x->setImages(solidImage(188, 40, colourFor(base0)), solidImage(188, 40, colourFor(base1)),
                 solidImage(188, 40, colourFor(base2)), solidImage(188, 40, colourFor(base3)),
                 solidImage(36, 40, colourFor(part0)), solidImage(36, 40, colourFor(part1)),
                 withOverlay ? solidImage(4, 40, colourFor(overlayImage)) : juce::Image());
    return x;
}
} // namespace

TEST(WidgetXpadControl, BaseAndPadImageTable)
{
    struct Case
    {
        int index;
        bool hover, hold, padOn, releaseFx, releasePhase, overDub, overDubPhase;
        int base, pad; // pad 0: no pad drawn
    };
    // Hover turns base0 into base2 and base1 into base3. Hold selects base1 only with a current
    // pad that is not pressed. Release FX gives base1 whatever the hover, and its phase picks
    // part0 when on and part1 when off. Over dub does the same with its phase for the pad, but
    // shows base1 in the on phase and the usual base, here base2, in the off phase.
    const Case cases[] = {
        { -1, false, false, false, false, false, false, false, base0, 0 },
        { 1, false, false, false, false, false, false, false, base0, part0 },
        { 1, true, false, false, false, false, false, false, base2, part0 },
        { 1, false, true, false, false, false, false, false, base1, part0 },
        { 1, true, true, false, false, false, false, false, base3, part0 },
        { -1, true, true, false, false, false, false, false, base2, 0 },
        { -1, false, true, false, false, false, false, false, base0, 0 },
        { 2, false, true, true, false, false, false, false, base0, part1 },
        { 2, true, true, true, false, false, false, false, base2, part1 },
        { 3, false, false, false, true, false, false, false, base1, part1 },
        { 3, true, false, true, true, true, false, false, base1, part0 },
        { 4, false, false, false, false, false, true, true, base1, part0 },
        { 4, true, false, true, false, false, true, false, base2, part1 },
        { 0, false, false, false, true, false, true, true, base1, part1 }, // Release FX first
        { 0, false, false, false, true, true, true, false, base1, part0 },
        { 5, false, false, true, false, false, false, false, base0, 0 }, // outside the pads
    };
    auto x = panelXpad();
    int row = 0;
    for (const auto& c : cases)
    {
        // One control serves all rows, so each row has to set the index, the hover and all six
        // flags, or a value from the row before would leak in.
        x->setCurrentIndex(c.index, true);
        if (c.hover)
            x->mouseEnter(mouseAt(*x, 1, 1));
        else
            x->mouseExit(mouseAt(*x, 1, 1));
        x->holdFlag = c.hold;
        x->padOnFlag = c.padOn;
        x->releaseFxFlag = c.releaseFx;
        x->releaseFxPhase = c.releasePhase;
        x->overDubFlag = c.overDub;
        x->overDubPhase = c.overDubPhase;
        const juce::Image image = render(*x);
        // pitch 38: pad k covers x from 38 k to 38 k + 35
        for (int pad = 0; pad < 5; ++pad)
        {
            // Only the current pad shows a part image; the other four show the base through. With
            // index 5 no pad matches, so all five are expected as base.
            const int expected = pad == c.index && c.pad != 0 ? c.pad : c.base;
            // The sample is the middle of a 36-pixel pad, at y 5, above the labels that start at y
            // 15.
            EXPECT_TRUE(near(image.getPixelAt(pad * 38 + 18, 5), colourFor(expected))) << "row " << row << " pad " << pad;
        }
        // Pad 4 covers columns 152 to 187, so 187 shows the base only while another index is
        // current.
        if (c.index != 4) // right of pad 4
        {
            EXPECT_TRUE(near(image.getPixelAt(187, 5), colourFor(c.base))) << "row " << row;
        }
        ++row;
    }
}

TEST(WidgetXpadControl, DisabledOverlayAndLabels)
{
    auto x = panelXpad(true);
    x->setCurrentIndex(2, true);
    const juce::Image image = render(*x);
    // The overlay (4 wide) five times at -2 + 6 k: columns 0..1, 4..7, ..., 22..25.
    struct Column
    {
        int x, image;
    };
    // Column 84 lies in pad 2, which starts at 76, and is clear of the last overlay strip, so it
    // shows the pad itself.
    const Column columns[] = { { 0, overlayImage }, { 1, overlayImage }, { 2, base0 }, { 5, overlayImage },
                               { 25, overlayImage }, { 26, base0 }, { 84, part0 } };
    for (const auto& c : columns)
        EXPECT_TRUE(near(image.getPixelAt(c.x, 20), colourFor(c.image))) << c.x;

    x->setEnabled(false);
    const juce::Image disabled = render(*x);
    // The same two columns showed a pad and an overlay before. Both now show base1 at 0.3, so a
    // disabled control draws neither, although index 2 is still set.
    EXPECT_TRUE(near(disabled.getPixelAt(84, 20), colourFor(base1).withAlpha(0.3f), 4));
    EXPECT_TRUE(near(disabled.getPixelAt(5, 20), colourFor(base1).withAlpha(0.3f), 4));

    // Labels: five, named and placed by the pad image width; emptied by every setImages.
    ASSERT_EQ(x->getNumChildComponents(), 5);
    for (int k = 0; k < 5; ++k)
    {
        auto* label = x->getChildComponent(k);
        EXPECT_EQ(label->getName(), "Label" + juce::String(k));
        EXPECT_EQ(label->getBounds(), juce::Rectangle<int>(k * 38 + 2, 15, 32, 13));
    }
    x->setText(1, "1/2");
    x->setFont(1, juce::Font(9.0f));
    x->setJustificationType(1, juce::Justification::left);
    x->setColour(1, juce::Label::textColourId, juce::Colours::red);
    // Index 5 and -1 lie just outside the five labels. The setters ignore them, and the getters
    // below answer with an empty text and centred justification.
    x->setText(5, "ignored");
    x->setText(-1, "ignored");
    EXPECT_EQ(x->getText(1), "1/2");
    EXPECT_FLOAT_EQ(x->getFont(1).getHeight(), 9.0f);
    EXPECT_EQ(x->getJustificationType(1), juce::Justification(juce::Justification::left));
    EXPECT_EQ(x->getText(5), "");
    EXPECT_EQ(x->getJustificationType(7), juce::Justification(juce::Justification::centred));

    // The pitch is the part image width plus 2, so with 20 pixels label 1 moves to 22 + 2 = 24
    // while its width stays 32. The number of labels must stay at five and not grow to ten.
    x->setImages({}, {}, {}, {}, solidImage(20, 40, colourFor(part0)), {}, {});
    EXPECT_EQ(x->getNumChildComponents(), 5);
    EXPECT_EQ(x->getText(1), "");
    EXPECT_EQ(x->getChildComponent(1)->getBounds(), juce::Rectangle<int>(24, 15, 32, 13));
}

TEST(WidgetXpadControl, TouchSlideReleaseAndHeldIndex)
{
    pumpUntilIdle();
    auto x = panelXpad();
    Recorder recorder;
    x->addListener(&recorder);

    // A touch on pad 2: touch notification and drag start at once, the index later.
    x->mouseDown(mouseAt(*x, 90, 10));
    EXPECT_TRUE(x->touchFlag);
    EXPECT_TRUE(x->padOnFlag);
    // The touch comes before the drag start and already carries index 2, so the index is stored
    // before either call goes out.
    EXPECT_EQ(recorder.take(), Calls({ "type 0 2", "started" }));
    x->mouseDrag(mouseAt(*x, 160, 10));
    EXPECT_EQ(x->getCurrentIndex(), 4);
    pumpUntilIdle();
    // Only the newest pad is reported: the move from 2 to 4 happened before the loop ran.
    EXPECT_EQ(recorder.take(), Calls({ "type 2 4" }));

    // While pressed a silent set from the editor is ignored; after release it is taken.
    x->setCurrentIndex(-1, true);
    // Without this rule an editor refresh during a press would pull the pad away from under the
    // finger.
    EXPECT_EQ(x->getCurrentIndex(), 4);
    x->mouseUp(mouseAt(*x, 160, 10));
    EXPECT_FALSE(x->touchFlag);
    EXPECT_FALSE(x->padOnFlag);
    // The release is sent before the drag end and still carries the pad that was held, so a
    // listener can tell which one was let go.
    EXPECT_EQ(recorder.take(), Calls({ "type 1 4", "ended" }));
    x->setCurrentIndex(-1, true);
    EXPECT_EQ(x->getCurrentIndex(), -1);
    pumpUntilIdle();
    EXPECT_TRUE(recorder.calls.empty());

    // Hold on, pad 3 reported: pressing pad 3 again sends no touch; pad 0 does.
    x->holdFlag = true;
    x->setCurrentIndex(3, true);
    // x 120 is pad 3 (120 / 37.6 = 3.19), the index that is already set, so with hold on the touch
    // call is left out while start, release and end remain.
    x->mouseDown(mouseAt(*x, 120, 10));
    x->mouseUp(mouseAt(*x, 120, 10));
    EXPECT_EQ(recorder.take(), Calls({ "started", "type 1 3", "ended" }));
    // Pad 0 is the exception: index 0 is set here and pad 0 is pressed, yet the touch is sent.
    x->setCurrentIndex(0, true);
    x->mouseDown(mouseAt(*x, 10, 10));
    x->mouseUp(mouseAt(*x, 10, 10));
    EXPECT_EQ(recorder.take(), Calls({ "type 0 0", "started", "type 1 0", "ended" }));
    pumpUntilIdle();
    // Both presses landed on the index that was already set, so there is no change to deliver
    // later.
    EXPECT_TRUE(recorder.calls.empty());

    // Disabled: flags and notifications still, no index from the mouse.
    x->setCurrentIndex(1, true);
    x->setEnabled(false);
    // x 170 would be pad 4, so index 1 afterwards shows that the position was ignored. Hold is
    // still on from the steps above.
    x->mouseDown(mouseAt(*x, 170, 10));
    EXPECT_TRUE(x->padOnFlag);
    EXPECT_EQ(x->getCurrentIndex(), 1);
    x->mouseUp(mouseAt(*x, 170, 10));
    EXPECT_EQ(recorder.take(), Calls({ "started", "type 1 1", "ended" }));
    // Sends at once, with no pumping, and passes the given type on together with the current
    // index, on a disabled control too.
    x->sendPositionUpdate(2);
    EXPECT_EQ(recorder.take(), Calls({ "type 2 1" }));
}
