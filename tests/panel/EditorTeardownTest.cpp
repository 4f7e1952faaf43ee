// Closing the panel: from any state, with requests queued, while the audio thread runs,
// the host automates and a linked unit sends. Nothing reaches a closed editor.
#include <atomic>
#include <thread>

#include "link/TvqMidi.h"
#include "tests/panel/EditorTestSupport.h"
#include "tests/plugin/SimulatedUnit.h"
#include "widgets/CustomLookAndFeel.h"

using editortest::EditorRig;

TEST(EditorTeardown, QueuedRequestsAreDroppedAndNothingReachesTheClosedEditor)
{
    EditorRig rig;
    auto& editor = rig.open();
    for (int i = 0; i < 50; ++i)
        editor.postQueue(27, i, juce::String("text ") + juce::String(i), 0x20009003);
    editor.postQueue(0, 1, {}, 0x2000900F);
    ASSERT_GT(editor.getNumQueuedRequests(), 0);
    ASSERT_TRUE(editor.isUpdatePending());

    rig.editor.reset();
    // The model changes and re-sends after the close: no listener is left to call, and
    // the pending dispatch and the timers never run.
    rig.pm().setParameterNotifyForGui(tvqrow::SceneVolume, 99);
    rig.pm().initializeGuiValue();
    paneltest::pumpUntilIdle();
    shelltest::pumpMessages(30);
    EXPECT_EQ(rig.pm().getParameterRaw(tvqrow::SceneVolume), 99);
    // The default look stays installed for the next panel.
    EXPECT_EQ(&juce::LookAndFeel::getDefaultLookAndFeel(), CustomLookAndFeel::getInstance());
}

TEST(EditorTeardown, ClosingWithTheSettingsPanelOpenAndAPreviewShown)
{
    EditorRig rig;
    auto& editor = rig.open();
    auto& settings = rig.child<juce::Button>("Settings");
    editortest::click(settings, editortest::centreOf(settings));
    ASSERT_TRUE(editor.getSettingWindow().isVisible());
    editor.getSettingWindow().bodyColour->setSelectedId(4, juce::sendNotificationAsync);   // pending
    rig.editor.reset();
    paneltest::pumpUntilIdle();
    EXPECT_EQ(rig.pm().skinSetting.load(), 0) << "closing applies nothing";
}

namespace
{
float hostValueOf(int raw) { return (float) raw / 255.0f; }
} // namespace

// Open and close the panel again and again while the audio thread processes with host
// automation, another host thread automates and a linked unit sends knob changes from its
// own thread. The sanitizer builds run this as well.
TEST(EditorTeardown, OpenAndCloseWhileAudioAutomationAndTheUnitRun)
{
    auto unit = std::make_shared<SimulatedUnit>();
    unit->plug();
    TvqMidi::SetPortProvider(unit);
    {
        auto p = std::make_unique<Tvq7700pluginAudioProcessor>();
        auto& m = p->getParameterManager();
        ASSERT_TRUE(shelltest::pumpUntil([&] { return m.linkStatus.load() == 2; })) << "the LINK was not taken";
        p->prepareToPlay(48000.0, 256);

        std::atomic<bool> stop { false };
        std::thread audio([&] {
            juce::AudioBuffer<float> buffer(2, 256);
            juce::MidiBuffer midi;
            for (int k = 0; ! stop.load(); ++k)
            {
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < 256; ++i)
                        buffer.setSample(ch, i, (float) (0.3 * std::sin(0.02 * (k * 256 + i))));
                const juce::ScopedLock sl(p->getCallbackLock());
                p->getHostParameter(tvqrow::IsoMidVolume)->setValue(hostValueOf((k * 5) % 256));
                p->processBlock(buffer, midi);
            }
        });
        std::thread host([&] {
            for (int k = 0; ! stop.load(); ++k)
            {
                p->getHostParameter(tvqrow::SceneVolume)->setValue(hostValueOf((k * 3) % 256));
                p->getHostParameter(tvqrow::BpfEchoButton + k % 10)->setValue((float) (k & 1));
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        });
        std::thread sender([&] {
            for (int k = 0; ! stop.load(); ++k)
            {
                unit->sendControl(0xB0, 60, k % 128);
                std::this_thread::sleep_for(std::chrono::microseconds(300));
            }
        });

        for (int round = 0; round < 12; ++round)
        {
            std::unique_ptr<juce::AudioProcessorEditor> editor(p->createEditor());
            editor->setVisible(true);
            shelltest::pumpMessages(5 + (round % 4) * 10);
            auto& e = static_cast<Tvq7700pluginAudioProcessorEditor&>(*editor);
            if (round % 3 == 0)
                e.postQueue(0, 1, {}, 0x2000900F);   // close with a dispatch pending
            if (round % 4 == 1)
                e.timerCallback(0);
            editor.reset();
            shelltest::pumpMessages(3);
        }

        stop.store(true);
        audio.join();
        host.join();
        sender.join();
        ASSERT_TRUE(unit->waitUntilDelivered());
        shelltest::pumpMessages(50);

        // The model lived on: a new panel shows its values.
        std::unique_ptr<juce::AudioProcessorEditor> editor(p->createEditor());
        auto& e = static_cast<Tvq7700pluginAudioProcessorEditor&>(*editor);
        m.dispatchPendingNotifications();
        e.handleAsyncUpdate();
        const auto* knob = dynamic_cast<juce::Slider*>(e.getChild("SceneRotary"));
        ASSERT_NE(knob, nullptr);
        EXPECT_EQ((int) knob->getValue(), m.getParameterRaw(tvqrow::SceneVolume));
        editor.reset();
        p.reset();
    }
    TvqMidi::SetPortProvider(nullptr);
    EXPECT_EQ(TvqMidi::GetInstanceCount(), 0);
}
