// The request queue: each listener callback posts one request, the drain shows them in
// order on the message thread and drops what it does not know; the shared blink clock.
#include <atomic>
#include <thread>

#include "tests/panel/EditorTestSupport.h"
#include "widgets/WidgetBlinkButton.h"
#include "widgets/WidgetBlinkDigits.h"
#include "widgets/WidgetRotary.h"

using editortest::EditorRig;
using Request = Tvq7700pluginAudioProcessorEditor::Request;

TEST(EditorRequestQueue, EachListenerCallbackPostsOneRequest)
{
    using E = Tvq7700pluginAudioProcessorEditor;
    // Pairs a listener call with the exact request it must leave in the queue, with bools turned
    // into 1 or 0.
    struct Case
    {
        std::function<void(E&, ParameterManager*)> call;
        Request posted;
    };
    // The MIDI status rows show how two facts share one value. Colours 1 and 3 give 1001 and 1003,
    // while 0 and 4 carry no colour and pass on the connected flag as 1 or 0. The link notice uses
    // the same type with the value 2.
    const Case cases[] = {
        { [](E& e, ParameterManager* m) { e.setValueRequest(m, 27, 200); }, { 0x20009001, 27, 200, {} } },
        { [](E& e, ParameterManager* m) { e.setBlinkRequest(m, 31, true); }, { 0x20009002, 31, 1, {} } },
        { [](E& e, ParameterManager* m) { e.setStringRequest(m, 23, "0,100"); }, { 0x20009003, 23, 0, "0,100" } },
        { [](E& e, ParameterManager* m) { e.setParameterStringRequest(m, 28, "1/4"); }, { 0x20009004, 28, 0, "1/4" } },
        { [](E& e, ParameterManager* m) { e.setDisplayValueRequest(m, 2, 128); }, { 0x20009005, 2, 128, {} } },
        { [](E& e, ParameterManager* m) { e.setDisplayBlinkRequest(m, 2, true); }, { 0x20009006, 2, 1, {} } },
        { [](E& e, ParameterManager* m) { e.NotifyMidiStatusChanged(m, false, 0); }, { 0x20009009, 54, 0, {} } },
        { [](E& e, ParameterManager* m) { e.NotifyMidiStatusChanged(m, true, 0); }, { 0x20009009, 54, 1, {} } },
        { [](E& e, ParameterManager* m) { e.NotifyMidiStatusChanged(m, true, 1); }, { 0x20009009, 54, 1001, {} } },
        { [](E& e, ParameterManager* m) { e.NotifyMidiStatusChanged(m, false, 3); }, { 0x20009009, 54, 1003, {} } },
        { [](E& e, ParameterManager* m) { e.NotifyMidiStatusChanged(m, true, 4); }, { 0x20009009, 54, 1, {} } },
        { [](E& e, ParameterManager* m) { e.NotifyMidiStatusChanged(m, false, 4); }, { 0x20009009, 54, 0, {} } },
        { [](E& e, ParameterManager* m) { e.showOverDubAnimationRequest(m, 0xA005, 3); }, { 0x20009008, 0xA005, 3, {} } },
        { [](E& e, ParameterManager* m) { e.showLoopAnimationRequest(m, 0x000F, 2); }, { 0x2000900A, 0x000F, 2, {} } },
        { [](E& e, ParameterManager* m) { e.showBankShiftDisplayAnimationRequest(m, 15, 1); }, { 0x2000900B, 15, 1, {} } },
        { [](E& e, ParameterManager* m) { e.setValueRequestIntoReleaseFX(m, 33, 2); }, { 0x2000900C, 33, 2, {} } },
        { [](E& e, ParameterManager* m) { e.setBlinkRequestIntoReleaseFX(m, 12, false); }, { 0x2000900D, 12, 0, {} } },
        { [](E& e, ParameterManager* m) { e.updateGUIForLoadedCustomizeDataIntoReleaseFX(m, 7, 1); },
          { 0x2000900E, 7, 1, {} } },
        { [](E& e, ParameterManager* m) { e.sendShowGfxRequest(m, 0, true); }, { 0x2000900F, 0, 1, {} } },
        { [](E& e, ParameterManager* m) { e.NotifyLinkOff(m); }, { 0x20009009, 54, 2, {} } },
        { [](E& e, ParameterManager* m) { e.showLoadMenu(m); }, { 0x20009007, 54, 0, {} } },
    };
    EditorRig rig;
    auto& editor = rig.open();
    // Opening must leave nothing behind, or the comparison by position below would be shifted.
    ASSERT_EQ(editor.getNumQueuedRequests(), 0);
    std::vector<Request> expected;
    for (const auto& c : cases)
    {
        c.call(editor, &rig.pm());
        expected.push_back(c.posted);
    }
    const auto queued = editor.getQueuedRequests();
    // Stops on a wrong count, which also keeps the loop from reading past the end. Since each case
    // is called once, equal sizes mean one request per call.
    ASSERT_EQ(queued.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ(queued[i].type, expected[i].type) << "request " << i;
        EXPECT_EQ(queued[i].id, expected[i].id) << "request " << i;
        EXPECT_EQ(queued[i].value, expected[i].value) << "request " << i;
        EXPECT_EQ(queued[i].text, expected[i].text) << "request " << i;
    }
}

TEST(EditorRequestQueue, TheDrainShowsRequestsInOrderAndDropsUnknownOnes)
{
    EditorRig rig;
    auto& editor = rig.open();
    auto& nudgePercent = rig.child("NudgePercent");
    auto& scene = rig.child<WidgetRotary>("SceneRotary");
    auto& digits = rig.child<WidgetBlinkDigits>("7SegLed");

    // The two targets are interleaved and each is written more than once. Only working in order
    // ends with the element visible (1, 0, 1) and the knob at 200, not 90. The unknown type in
    // between must not stop what follows it.
    editor.postQueue(0, 1, {}, 0x2000900F);
    editor.postQueue(27, 90, {}, 0x20009001);
    editor.postQueue(0, 0, {}, 0x2000900F);
    editor.postQueue(27, 0, {}, 0x20009010);   // unknown: dropped
    editor.postQueue(0, 1, {}, 0x2000900F);
    editor.postQueue(27, 200, {}, 0x20009001);
    editor.handleAsyncUpdate();
    EXPECT_EQ(editor.getNumQueuedRequests(), 0);
    EXPECT_TRUE(nudgePercent.isVisible());
    EXPECT_EQ(scene.getValue(), 200.0);
    EXPECT_EQ(rig.pm().getParameterRaw(tvqrow::SceneVolume), 0) << "showing a value changes nothing";

    // Display blink reaches "7SegLed" for display 2 only.
    struct Blink
    {
        int display, on, state;
    };
    // The expected state carries over from one step to the next. Display 2 turns it to 1, displays
    // 0, 3 and 4 then fail to clear it, display 2 clears it, and display 1 fails to set it. The
    // last step shows that 5 counts as on.
    for (const auto& b : { Blink { 2, 1, 1 }, Blink { 0, 0, 1 }, Blink { 3, 0, 1 }, Blink { 4, 0, 1 }, Blink { 2, 0, 0 },
                           Blink { 1, 1, 0 }, Blink { 2, 5, 1 } })
    {
        editor.postQueue(b.display, b.on, {}, 0x20009006);
        editor.handleAsyncUpdate();
        EXPECT_EQ((int) digits.getBlinkState(), b.state) << "display " << b.display << " on " << b.on;
    }
}

TEST(EditorRequestQueue, ModelChangesReachThePanelThroughTheQueueWithoutEcho)
{
    EditorRig rig;
    rig.open();
    auto& sub1 = rig.child<WidgetRotary>("Sub1Rotary");
    // 40 / 255 is the host's form of raw 40, which is the number the knob has to show after the
    // drain.
    rig.pm().setParameter(tvqrow::Sub1Volume, 40.0f / 255.0f, true);   // the host automates
    EXPECT_NE((int) sub1.getValue(), 40) << "nothing is shown before the queue is worked off";
    rig.drain();
    EXPECT_EQ((int) sub1.getValue(), 40);
    rig.host.events.clear();
    rig.drain();
    EXPECT_TRUE(rig.host.events.empty()) << "the shown value was not sent back";
}

TEST(EditorBlinkClock, TheTickMovesOnlyBlinkingWidgetsAndAllInStep)
{
    EditorRig rig;
    auto& editor = rig.open();
    const auto& registry = editor.getBlinkInterfaces();
    ASSERT_EQ(registry.size(), 32);
    // Clears blinking left from opening the panel, so that only the two entries set below may
    // move.
    for (auto* b : registry)
        b->setBlinkState(BlinkControlInterface::notBlinking);
    registry[4]->setBlinkState(BlinkControlInterface::blinkDark);    // "IsolatorButton"
    registry[31]->setBlinkState(BlinkControlInterface::blinkDark);   // "7SegLed"

    // The two chosen entries must share the given phase and all others stay at 0, so each call
    // checks both the step and the widgets that must keep still.
    auto expectBlinking = [&](int state) {
        for (int i = 0; i < 32; ++i)
            EXPECT_EQ((int) registry[i]->getBlinkState(), (i == 4 || i == 31) ? state : 0) << "entry " << i;
    };

    // The tick alternates the phases; the phase flag says which one comes next.
    for (int tick = 0; tick < 4; ++tick)
    {
        // Read before the tick, because the tick flips it. A false flag means dark comes next and
        // 1 is expected; a true flag means 2.
        const bool darkNext = ! editor.getBlinkPhase();
        editor.timerCallback(0);
        expectBlinking(darkNext ? 1 : 2);
    }
    editor.timerCallback(0);
    // The reset brings blinking widgets to the dark phase and sets the flag, whichever phase the
    // extra tick left. The next tick then gives 2.
    editor.ResetBlinkTimerState();
    expectBlinking(1);
    EXPECT_TRUE(editor.getBlinkPhase());
    editor.timerCallback(0);
    expectBlinking(2);
}

// postQueue may be called from any thread: requests appended while the message thread
// drains are all worked off, in the order posted, and none is lost.
TEST(EditorRequestQueue, RequestsPostedFromAnotherThreadDuringTheDrainAreAllShown)
{
    EditorRig rig;
    auto& editor = rig.open();
    auto& knob = rig.child<WidgetRotary>("SceneRotary");
    std::atomic<bool> done { false };
    std::thread poster([&] {
        // The remainder keeps the values within 0 to 255. The loop ends on 2000 % 256 = 208, so a
        // lost final request would leave the knob at 208 and not at 201.
        for (int i = 0; i <= 2000; ++i)
            editor.postQueue(tvqrow::SceneVolume, i % 256, {}, 0x20009001);
        editor.postQueue(tvqrow::SceneVolume, 201, {}, 0x20009001);
        // Set only after the last post, so the draining loop can't stop while requests are still
        // to come.
        done.store(true);
    });
    while (! done.load())
        editor.handleAsyncUpdate();
    poster.join();
    // The loop's last drain may have run just before the final request was posted. After the join
    // nothing more can arrive, so this one empties the queue for good.
    editor.handleAsyncUpdate();
    EXPECT_EQ(editor.getNumQueuedRequests(), 0);
    EXPECT_EQ((int) knob.getValue(), 201) << "the last request posted is the last shown";
}
