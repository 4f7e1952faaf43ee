// The processor shell: host answers, change gestures, the processor-to-panel message list,
// the transport the message thread may read, and instances that share nothing.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "tests/plugin/ShellTestSupport.h"

using namespace shelltest;
using namespace tvqrow;

namespace
{
// The manager owns the rules; the returned pointer is for reading what they recorded. It is good
// until other rules are installed or the manager goes away.
RecordingRules* installRecordingRules(ParameterManager& m)
{
    auto* rules = new RecordingRules(m);
    m.setPanelRules(std::unique_ptr<PanelRules>(rules));
    return rules;
}
} // namespace

TEST(ProcessorShell, AnswersTheHostAsAnEffectWithoutMidiOrPrograms)
{
    Tvq7700pluginAudioProcessor p;
    EXPECT_EQ(p.getName(), "TVQ-7700 Plug-in");
    EXPECT_FALSE(p.acceptsMidi());
    EXPECT_FALSE(p.producesMidi());
    EXPECT_EQ(p.getNumPrograms(), 0);
    EXPECT_EQ(p.getCurrentProgram(), 0);
    EXPECT_TRUE(p.getProgramName(0).isEmpty());
    EXPECT_TRUE(p.hasEditor());
}

TEST(Gestures, NestedBeginsAndEndsReachTheHostOnce)
{
    ShellFixture f;
    RecordingHost host;
    f.processor->addListener(&host);
    // An end without a begin must send nothing and must also leave no trace: if it were counted as
    // minus one, the begin that follows would not open the gesture and the host would miss it.
    f.processor->endParameterChangeGesture(SceneVolume);   // not open: nothing
    f.processor->beginParameterChangeGesture(SceneVolume);
    f.processor->beginParameterChangeGesture(SceneVolume);
    f.processor->endParameterChangeGesture(SceneVolume);
    f.processor->endParameterChangeGesture(SceneVolume);
    EXPECT_EQ(host.count(HostEvent::begin, SceneVolume), 1);
    EXPECT_EQ(host.count(HostEvent::end, SceneVolume), 1);
    ASSERT_EQ(host.events.size(), 2u);
    EXPECT_EQ(host.events[0].kind, HostEvent::begin);

    // The panel's drag and the manager's button path nest on one row: still one each.
    f.processor->beginParameterChangeGesture(InputButton);
    f.manager().setToggleButtonNotifyForGui(InputButton);   // opens (no-op) and closes it
    // Three parties have touched the row by now: the drag's begin, the toggle's own gesture and
    // this end. Whichever of them really closes the gesture, the host must be told of one begin
    // and one end.
    f.processor->endParameterChangeGesture(InputButton);
    EXPECT_EQ(host.count(HostEvent::begin, InputButton), 1);
    EXPECT_EQ(host.count(HostEvent::end, InputButton), 1);
    f.processor->removeListener(&host);
}

TEST(Gestures, GesturesFromManyThreadsStayBalanced)
{
    ShellFixture f;
    RecordingHost host;
    f.processor->addListener(&host);
    // Host listeners are told under the parameter's own lock; count with an atomic.
    std::atomic<int> begins { 0 }, ends { 0 };
    // The callbacks can come from any of the four threads, so the counts are atomics and nothing
    // else is recorded. It listens to one parameter only, which keeps other rows out of the count.
    struct Counter : juce::AudioProcessorParameter::Listener
    {
        std::atomic<int>* b; std::atomic<int>* e;
        void parameterValueChanged(int, float) override {}
        void parameterGestureChanged(int, bool starting) override { (starting ? *b : *e)++; }
    } counter;
    counter.b = &begins;
    counter.e = &ends;
    f.processor->removeListener(&host);
    f.processor->getHostParameter(Sub1Volume)->addListener(&counter);

    std::vector<std::thread> threads;
    // The threads ask for 4 * 2000 = 8000 begins, but a begin that finds the row already open is
    // not passed on. How many reach the listener depends on the timing, so the test fixes their
    // balance and not their number.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 2000; ++i)
            {
                f.processor->beginParameterChangeGesture(Sub1Volume);
                f.processor->endParameterChangeGesture(Sub1Volume);
            }
        });
    for (auto& t : threads)
        t.join();
    // Closes the gesture in case it is still open after the threads are done; if it is not, the
    // call does nothing.
    f.processor->endParameterChangeGesture(Sub1Volume);
    EXPECT_EQ(begins.load(), ends.load());
    // Equal counts alone would also hold for 0 and 0.
    EXPECT_GT(begins.load(), 0);
    f.processor->getHostParameter(Sub1Volume)->removeListener(&counter);
}

TEST(HostValues, ARestoreOnTheHostsThreadTellsTheHostEveryValueBeforeItReturns)
{
    ShellFixture source;
    struct Case { int row; float value; };
    const Case cases[] = {
        { OutputVolume, 200.0f / 255.0f }, { IsoLowVolume, 0.0f }, { SceneVolume, 1.0f },
        { QuantizeButton, 0.0f }, { EchoButton, 1.0f }, { EchoSwitch, 0.0f }, { BackSpinSwitch, 1.0f },
    };
    for (const auto& c : cases)
        source.processor->getHostParameter(c.row)->setValue(c.value);
    source.manager().dispatchPendingNotifications();
    const auto state = saveState(*source.processor);

    ShellFixture target;
    RecordingHost host;
    target.processor->addListener(&host);
    // The host's own thread; the message thread dispatches nothing meanwhile.
    std::thread([&] { target.processor->setStateInformation(state.data(), (int) state.size()); }).join();
    target.processor->removeListener(&host);
    // Checks all host rows although only seven were set in the source: a row whose value the
    // restore leaves as it was must be told too. The last value counts, since that is what the
    // host is left with.
    for (int row = 0; row < kNumHostRows; ++row)
    {
        const auto values = host.valuesOf(row);
        ASSERT_FALSE(values.empty()) << "row " << row;
        EXPECT_FLOAT_EQ(values.back().value, target.processor->getHostParameter(row)->getValue()) << "row " << row;
    }
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(host.valuesOf(c.row).back().value, c.value) << "row " << c.row;
}

TEST(HostValues, AReportQueuedBeforeALaterChangeTellsTheHostTheLaterValue)
{
    ShellFixture f;
    RecordingHost host;
    f.processor->addListener(&host);
    // Queued on another thread, delivered on the message thread after the row moved on.
    std::thread([&] { f.manager().setParameterNotifyingHost(SceneVolume, 51.0f / 255.0f, false); }).join();
    f.manager().setParameter(SceneVolume, 153.0f / 255.0f, false);
    f.manager().dispatchPendingNotifications();
    f.processor->removeListener(&host);
    const auto values = host.valuesOf(SceneVolume);
    ASSERT_FALSE(values.empty());
    // Tests every report and not just the last. The queued one was made at 51 / 255 = 0.2, but it
    // has to carry the value the row holds on delivery, 153 / 255 = 0.6.
    for (const auto& v : values)
        EXPECT_FLOAT_EQ(v.value, 153.0f / 255.0f);
}

TEST(MessageList, LevelPeaksArePostedEvery451FramesAndReachTheMeters)
{
    ShellFixture f;
    auto* rules = installRecordingRules(f.manager());
    juce::AudioBuffer<float> buffer(2, 32);
    juce::MidiBuffer midi;
    // A full-scale square wave: both peaks are well above zero.
    for (int frame = 0; frame < 451 + 1; ++frame)   // the first output frame is the silent one
    {
        // The block is filled again on every pass because processBlock writes its output into the
        // same buffer. Bit 3 of the index changes every 8 samples, so a 32-sample block holds two
        // full periods of the wave.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 32; ++i)
                buffer.setSample(ch, i, (i & 8) != 0 ? 0.9f : -0.9f);
        f.processor->processBlock(buffer, midi);
        // Here 450 blocks have been processed, one short of the post. The message loop gets 40 ms
        // to deliver anything sent too early, as an empty list without pumping would prove
        // nothing.
        if (frame == 449)
        {
            pumpMessages(40);
            EXPECT_TRUE(rules->displays.empty()) << "posted before the 451st frame";
        }
    }
    pumpUntil([&] { return rules->displays.size() >= 2u; });
    // One post gives two displays, input and then output. The loop runs 452 blocks and a second
    // post would need 902, so there must be exactly two.
    ASSERT_EQ(rules->displays.size(), 2u);
    EXPECT_EQ(rules->displays[0].display, InputLevelMeter);
    EXPECT_EQ(rules->displays[1].display, OutputLevelMeter);
    EXPECT_GT(rules->displays[0].value, 0.5f);
    EXPECT_GT(rules->displays[1].value, 0.5f);
    EXPECT_EQ(f.processor->getLevelPostCount(), 1);
}

TEST(MessageList, AudioThreadPostsAreDeliveredInOrderAndUnknownIdsDropped)
{
    ShellFixture f;
    auto* rules = installRecordingRules(f.manager());
    std::thread audio([&] {
        f.processor->postQueue(0.25f, 0.5f, 0, 0, Tvq7700pluginAudioProcessor::LevelMeterMessage);
        // The unknown id stands between two good messages. Its 9.0 must not appear, and the 1.0
        // and 2.0 after it must still arrive, so dropping it may not stop the rest of the list.
        f.processor->postQueue(9.0f, 9.0f, 0, 0, 0x12345678);
        f.processor->postQueue(1.0f, 2.0f, 0, 0, Tvq7700pluginAudioProcessor::LevelMeterMessage);
    });
    audio.join();
    EXPECT_TRUE(rules->displays.empty());   // nothing on the audio thread itself
    pumpUntil([&] { return rules->displays.size() >= 4u; });
    pumpMessages(20);   // and nothing more arrives
    ASSERT_EQ(rules->displays.size(), 4u);
    EXPECT_FLOAT_EQ(rules->displays[0].value, 0.25f);
    EXPECT_FLOAT_EQ(rules->displays[1].value, 0.5f);
    EXPECT_FLOAT_EQ(rules->displays[2].value, 1.0f);
    EXPECT_FLOAT_EQ(rules->displays[3].value, 2.0f);
}

TEST(MessageList, LoopAnimationReachesThePanel)
{
    ShellFixture f;
    RecordingPanel panel;
    f.manager().addListener(&panel);
    std::thread audio([&] {
        // The third argument is a bit mask: 1 << 2 reaches the panel as 4 and not as index 2. The
        // 1 after it arrives as the call's second value.
        f.processor->postQueue(0.0f, 0.0f, 1 << 2, 1, Tvq7700pluginAudioProcessor::LoopAnimationMessage);
    });
    audio.join();
    pumpUntil([&] { return ! panel.callsFor("loop", 4).empty(); });
    EXPECT_EQ(panel.callsFor("loop", 4).size(), 1u);
    EXPECT_EQ(panel.callsFor("loop", 4)[0].b, 1);
    f.manager().removeListener(&panel);
}

TEST(Transport, TheMessageThreadSeesWhatTheAudioThreadLastStored)
{
    ShellFixture f;
    EXPECT_FALSE(f.processor->getPlayState());
    f.setTransport(true);
    EXPECT_TRUE(f.processor->getPlayState());
    // The play head goes away (the Standalone sets one only during its callback):
    // the last stored state holds until the next block.
    f.processor->setPlayHead(nullptr);
    EXPECT_TRUE(f.processor->getPlayState());
    // This block runs without a play head, so the audio thread now stores a stopped transport, and
    // only then does the message thread's answer change.
    f.runBlock();
    EXPECT_FALSE(f.processor->getPlayState());
}

TEST(Instances, TwoInstancesShareNothing)
{
    ShellFixture a, b;
    auto* rulesA = installRecordingRules(a.manager());
    auto* rulesB = installRecordingRules(b.manager());
    RecordingHost hostB;
    b.processor->addListener(&hostB);
    // B's state is taken before A is touched. The steps on A then cover automation, a panel
    // change, an open gesture, the link status, the message list and a restore, and B must still
    // save the very same bytes.
    const auto freshB = saveState(*b.processor);

    a.setTransport(true);
    a.automate(SceneVolume, 1.0f);
    a.manager().setParameterNotifyForGui(OutputVolume, 77);
    a.processor->beginParameterChangeGesture(Sub2Volume);
    a.manager().linkStatus = 2;
    a.processor->postQueue(0.5f, 0.5f, 0, 0, Tvq7700pluginAudioProcessor::LevelMeterMessage);
    auto chunk = saveState(*a.processor);
    restoreState(*a.processor, chunk);
    // Waits for A's meters before B is examined. Both instances are served by the same message
    // loop, so a message that went to B by mistake has had its chance to arrive.
    pumpUntil([&] { return rulesA->displays.size() >= 2u; });

    EXPECT_EQ(saveState(*b.processor), freshB);
    EXPECT_FALSE(b.processor->getPlayState());
    EXPECT_EQ(b.manager().linkStatus.load(), 0);
    EXPECT_TRUE(rulesB->displays.empty());
    EXPECT_EQ(rulesA->displays.size(), 2u);
    EXPECT_TRUE(hostB.events.empty());
    // B's gesture on the row A left open still reaches its host.
    b.processor->beginParameterChangeGesture(Sub2Volume);
    // A's gesture on this row is still open. If the open state were shared between the instances,
    // B's begin would count as nested and its host would hear nothing.
    EXPECT_EQ(hostB.count(HostEvent::begin, Sub2Volume), 1);
    b.processor->endParameterChangeGesture(Sub2Volume);
    a.processor->endParameterChangeGesture(Sub2Volume);
    b.processor->removeListener(&hostB);
}

TEST(Threads, AutomationSaveAndRestoreOnThreeThreadsStayConsistent)
{
    ShellFixture f;
    RecordingPanel panel;
    f.manager().addListener(&panel);
    const auto golden = saveState(*f.processor);
    std::atomic<bool> stop { false };
    std::thread audio([&] {
        int i = 0;
        while (! stop)
        {
            f.automate(IsoHiVolume, (float) (i % 256) / 255.0f);
            f.automate(IsolatorButton, (float) (i & 1));
            ++i;
        }
    });
    std::thread host([&] {
        for (int i = 0; i < 200; ++i)
        {
            const auto saved = saveState(*f.processor);
            ASSERT_EQ(saved.size(), 257u);
            f.processor->setStateInformation(saved.data(), (int) saved.size());
        }
    });
    // The saving thread is joined first, so automation goes on through all 200 rounds of save and
    // restore. Stopping the audio thread any earlier would leave some rounds with nothing to
    // collide with.
    host.join();
    stop = true;
    audio.join();
    f.manager().dispatchPendingNotifications();
    for (const auto& c : panel.calls)
        EXPECT_EQ(c.thread, std::this_thread::get_id());
    // The final value cannot be foretold, since a restore may put back an older value after a
    // newer one was automated. Only the range of the row, 0 to 255, is certain.
    const int hi = f.manager().getParameterRaw(IsoHiVolume);
    EXPECT_GE(hi, 0);
    EXPECT_LE(hi, 255);
    EXPECT_EQ(golden.size(), 257u);
    f.manager().removeListener(&panel);
}
