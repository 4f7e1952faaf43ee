// The hardware side of the manager against a simulated unit: every row's control change or
// note in both directions, soft take-over, delivery on the message thread, the LINK passing
// between instances, the snapshot, and which changes go back to the unit.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <thread>

#include "tests/plugin/ShellTestSupport.h"
#include "tests/plugin/SimulatedUnit.h"
#include "link/TvqMidi.h"
#include "link/TvqSysex.h"
#include "link/UnitLink.h"

using namespace shelltest;
using namespace tvqrow;

namespace
{
using Bytes = SimulatedUnit::Bytes;

const Bytes kMarker { 0xBF, 0x7F, 0x7E };

// One plug-in instance with a panel and a host that record what they are told.
struct Instance
{
    std::unique_ptr<Tvq7700pluginAudioProcessor> processor;
    RecordingPanel panel;
    RecordingHost host;

    explicit Instance(std::unique_ptr<Tvq7700pluginAudioProcessor> made = std::make_unique<Tvq7700pluginAudioProcessor>())
        : processor(std::move(made))
    {
        manager().addListener(&panel);
        processor->addListener(&host);
    }
    ~Instance()
    {
        processor->removeListener(&host);
        manager().removeListener(&panel);
    }
    ParameterManager& manager() { return processor->getParameterManager(); }
    UnitLink& link() { return dynamic_cast<UnitLink&>(manager().link()); }
    int raw(int row) { return manager().getParameterRaw(row); }
    int linkStatus() { return manager().linkStatus.load(); }
    int callsOf(const std::string& what) const
    {
        return (int) std::count_if(panel.calls.begin(), panel.calls.end(), [&](const PanelCall& c) { return c.what == what; });
    }
};

class HardwareMappingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        unit->plug();
        TvqMidi::SetPortProvider(unit);
    }

    void TearDown() override
    {
        first.reset();
        second.reset();
        TvqMidi::SetPortProvider(nullptr);
        EXPECT_EQ(TvqMidi::GetInstanceCount(), 0);
    }

    // A new instance, and the unit's conversation with it settled.
    std::unique_ptr<Instance> join(std::unique_ptr<Tvq7700pluginAudioProcessor> made = std::make_unique<Tvq7700pluginAudioProcessor>())
    {
        auto i = std::make_unique<Instance>(std::move(made));
        // A bound, not a speed: behind a busy unit and under ThreadSanitizer the claim takes seconds.
        // A claim sent while the unit was still being found can go unanswered; the panel
        // claims again in that case (ReqLinkOff(1)), and so does the test.
        if (! pumpUntil([&] { return i->linkStatus() == 2; }, 5000))
        {
            i->manager().ReqLinkOff(1);
            EXPECT_TRUE(pumpUntil([&] { return i->linkStatus() == 2; }, 15000));
        }
        settle();
        return i;
    }

    // Everything the unit sent has been delivered and applied, and everything the plug-in
    // queued for the unit has been written.
    void settle()
    {
        unit->waitUntilDelivered();
        pumpMessages(30);
        auto* link = TvqMidi::GetInstance();
        const int before = markers();
        if (link->SendMidiMessage(kMarker.data()) == TvqMidi::kSent)
            pumpUntil([&] { return markers() > before; });
        TvqMidi::ReleaseInstance(link);
        unit->waitUntilDelivered();
        pumpMessages(20);
    }

    int markers() const
    {
        return unit->countWritten([](const SimulatedUnit::Written& w) { return w.bytes == kMarker; });
    }

    // The control changes and notes the plug-in wrote, in order.
    std::vector<Bytes> channelWrites() const
    {
        std::vector<Bytes> out;
        for (const auto& w : unit->written())
            if (w.bytes.size() == 3 && w.bytes != kMarker)
                out.push_back(w.bytes);
        return out;
    }

    std::vector<SimulatedUnit::Written> writtenWith(const TvqSysex::Command& command) const
    {
        std::vector<SimulatedUnit::Written> out;
        for (const auto& w : unit->written())
            if (SimulatedUnit::isCommand(w.bytes, command))
                out.push_back(w);
        return out;
    }

    void fromUnit(int status, int data1, int data2)
    {
        unit->sendControl(status, data1, data2);
        settle();
    }

    std::shared_ptr<SimulatedUnit> unit = std::make_shared<SimulatedUnit>();
    std::unique_ptr<Instance> first, second;
};

float hostValueOf(int row, int raw)
{
    const auto& t = gParaTable[row];
    return (float) t.minValue + (float) raw / (float) (t.maxValue - t.minValue);
}
} // namespace

//==== the unit's controls in

TEST_F(HardwareMappingTest, EveryRowsControlOnTheUnitMovesThatRowAndIsNotSentBack)
{
    first = join();
    struct Case
    {
        int status, data1, data2;
        int row, start, expected;
    };
    // Buttons send 127 (on) or 0; knobs 0..127 (64 is 128 of 255); the switches share CC 103
    // and CC 105; the position controller moves the engine's position row.
    const Case cases[] = {
        { 0xB0, 118, 64, OutputVolume, 0, 128 },   { 0xB0, 14, 0, QuantizeButton, 1, 0 },
        { 0xB0, 15, 0, AutoButton, 1, 0 },         { 0xB0, 20, 127, TapButton, 0, 1 },
        { 0xB0, 22, 127, NudgePlusButton, 0, 1 },  { 0xB0, 21, 127, NudgeMinusButton, 0, 1 },
        { 0xB0, 23, 0, InputButton, 1, 0 },        { 0xB0, 24, 0, XpadButton, 1, 0 },
        { 0xB0, 25, 127, IsoLowVolume, 250, 255 }, { 0xB0, 26, 0, IsoMidVolume, 5, 0 },
        { 0xB0, 27, 100, IsoHiVolume, 200, 201 },  { 0xB0, 28, 127, IsolatorButton, 0, 1 },
        { 0xB0, 29, 127, CutAddButton, 0, 1 },     { 0xB0, 30, 127, TransRollButton, 0, 1 },
        { 0xB0, 31, 127, GateDriveButton, 0, 1 },  { 0xB0, 35, 127, BankShiftButton, 0, 1 },
        { 0xB0, 41, 127, RollButton, 0, 1 },       { 0xB0, 44, 127, KickButton, 0, 1 },
        { 0xB0, 45, 127, SnareButton, 0, 1 },      { 0xB0, 46, 127, ClapButton, 0, 1 },
        { 0xB0, 47, 127, HihatButton, 0, 1 },      { 0xB0, 52, 127, OverDubButton, 0, 1 },
        { 0xB0, 52, 0, OverDubButton, 1, 0 },      { 0xB0, 53, 127, HoldButton, 0, 1 },
        { 0xB0, 54, 60, XpadLevelVolume, 128, 120 }, { 0xB0, 55, 68, PitchVolume, 128, 137 },
        { 0xB0, 119, 100, XpadDspPosition, 0, 3 }, { 0xB0, 57, 127, XpadTouch, 0, 1 },
        { 0xB0, 58, 1, SceneVolume, 0, 2 },        { 0xB0, 59, 127, Sub1Volume, 250, 255 },
        { 0xB0, 60, 64, Sub2Volume, 120, 128 },    { 0xB0, 61, 127, BpfEchoButton, 0, 1 },
        { 0xB0, 62, 127, EchoButton, 0, 1 },       { 0xB0, 63, 127, NoiseButton, 0, 1 },
        { 0xB0, 85, 127, SpiralUpButton, 0, 1 },   { 0xB0, 86, 127, ReverbUpButton, 0, 1 },
        { 0xB0, 87, 127, HpfEchoButton, 0, 1 },    { 0xB0, 88, 127, LpfEchoButton, 0, 1 },
        { 0xB0, 89, 127, CrushEchoButton, 0, 1 },  { 0xB0, 90, 127, SpiralDownButton, 0, 1 },
        { 0xB0, 102, 127, ReverbDownButton, 0, 1 }, { 0xB0, 103, 0, VinylBrakeSwitch, 0, 1 },
        { 0xB0, 103, 64, EchoSwitch, 0, 1 },       { 0xB0, 103, 127, BackSpinSwitch, 0, 1 },
        { 0xB0, 104, 55, ReleaseLever, 0, 2 },     { 0xB0, 104, 127, ReleaseLever, 0, 3 },
        { 0xB0, 105, 0, DefaultSwitch, 0, 1 },     { 0xB0, 105, 127, UserSwitch, 0, 1 },
        { 0x90, 64, 127, BankLed1Button, 0, 1 },   { 0x90, 65, 127, BankLed2Button, 0, 1 },
        { 0x90, 66, 127, BankLed3Button, 0, 1 },   { 0x90, 67, 127, BankLed4Button, 0, 1 },
        { 0x90, 64, 0, BankLed1Button, 1, 0 },     { 0x90, 68, 127, DeleteButton, 0, 1 },
        { 0x90, 69, 127, MuteButton, 0, 1 },       { 0xB0, 56, 127, Spare, 0, 255 },
    };
    unit->clearWritten();
    for (const auto& c : cases)
    {
        first->manager().setParameter(c.row, hostValueOf(c.row, c.start), false);
        first->host.events.clear();
        fromUnit(c.status, c.data1, c.data2);
        EXPECT_EQ(first->raw(c.row), c.expected) << "row " << c.row << " data " << c.data1 << "/" << c.data2;
        if (c.row < kNumHostRows)
        {
            const auto values = first->host.valuesOf(c.row);
            ASSERT_FALSE(values.empty()) << "row " << c.row;
            EXPECT_FLOAT_EQ(values.back().value, hostValueOf(c.row, c.expected)) << "row " << c.row;
        }
    }
    // The unit's own changes never come back to it.
    EXPECT_TRUE(channelWrites().empty());
}

TEST_F(HardwareMappingTest, ThePositionControllerMovesTheEnginesRowAndTheHostsPositionFollows)
{
    first = join();
    fromUnit(0xB0, 119, 100);
    EXPECT_EQ(first->raw(XpadDspPosition), 3);
    EXPECT_EQ(first->raw(XpadPosition), 4);
    const auto reported = first->host.valuesOf(XpadPosition);
    ASSERT_FALSE(reported.empty());
    EXPECT_FLOAT_EQ(reported.back().value, 0.8f);

    // Touch released with Hold off clears the position.
    fromUnit(0xB0, 57, 127);
    fromUnit(0xB0, 57, 0);
    EXPECT_EQ(first->raw(XpadDspPosition), -1);
    EXPECT_EQ(first->raw(XpadPosition), 0);
    EXPECT_TRUE(channelWrites().empty());
}

TEST_F(HardwareMappingTest, AKnobMovesItsRowOnlyOnceItHasComeNearTheValue)
{
    first = join();
    // Raw 128 of 255: the window is 118.04 .. 137.96. MIDI m gives 2m below 64.5, 2m + 1 above.
    struct Step
    {
        int midi;
        int expectedRaw;
    };
    struct Case
    {
        const char* what;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        { "below the window, then inside it, then anywhere", { { 59, 128 }, { 60, 120 }, { 10, 20 } } },
        { "above the window, then its top", { { 69, 128 }, { 68, 137 }, { 127, 255 } } },
        { "far away is dropped every time", { { 0, 128 }, { 127, 128 }, { 30, 128 } } },
    };
    for (const auto& c : cases)
    {
        first->manager().setParameter(IsoLowVolume, hostValueOf(IsoLowVolume, 128), false);
        first->manager().notifyToDisconnect();
        for (const auto& s : c.steps)
        {
            fromUnit(0xB0, 25, s.midi);
            EXPECT_EQ(first->raw(IsoLowVolume), s.expectedRaw) << c.what << ", midi " << s.midi;
        }
    }

    // A change on the panel makes the knob pick the new value up again.
    fromUnit(0xB0, 25, 64);
    ASSERT_EQ(first->raw(IsoLowVolume), 128);
    first->manager().setParameterNotifyForGui(IsoLowVolume, 200);
    fromUnit(0xB0, 25, 66);   // 133: where the knob was, far from 200
    EXPECT_EQ(first->raw(IsoLowVolume), 200);
    fromUnit(0xB0, 25, 100);   // 201
    EXPECT_EQ(first->raw(IsoLowVolume), 201);
}

TEST_F(HardwareMappingTest, ButtonsTheLeverAndThePositionFollowTheUnitWithoutAWindow)
{
    first = join();
    // The mapping itself, without the front panel's interlocks between the rows.
    first->manager().setPanelRules(std::make_unique<IndependentControls>(first->manager()));
    struct Case
    {
        int status, data1, data2, row, expected;
    };
    const Case cases[] = {
        { 0xB0, 104, 55, ReleaseLever, 2 },   { 0xB0, 104, 0, ReleaseLever, 0 },
        { 0xB0, 104, 1, ReleaseLever, 1 },    { 0xB0, 104, 105, ReleaseLever, 3 },
        { 0xB0, 119, 127, XpadDspPosition, 4 }, { 0xB0, 119, 1, XpadDspPosition, 0 },
        { 0xB0, 119, 41, XpadDspPosition, 1 }, { 0xB0, 119, 42, XpadDspPosition, 2 },
        { 0xB0, 28, 127, IsolatorButton, 1 }, { 0xB0, 28, 64, IsolatorButton, 1 },
        { 0xB0, 28, 63, IsolatorButton, 0 },  { 0x90, 65, 127, BankLed2Button, 1 },
        { 0x90, 65, 0, BankLed2Button, 0 },
    };
    for (const auto& c : cases)
    {
        first->manager().notifyToDisconnect();
        fromUnit(c.status, c.data1, c.data2);
        EXPECT_EQ(first->raw(c.row), c.expected) << "data " << c.data1 << "/" << c.data2;
    }
}

TEST_F(HardwareMappingTest, NoteOffsUnmappedControllersAndOtherSwitchValuesChangeNothing)
{
    first = join();
    first->manager().setParameter(BankLed1Button, 1.0f, false);
    first->manager().setParameter(EchoSwitch, 0.0f, false);
    first->manager().setParameter(VinylBrakeSwitch, 1.0f, false);
    first->host.events.clear();

    fromUnit(0x80, 64, 0);    // note-off of bank 1
    fromUnit(0x80, 64, 64);
    fromUnit(0xB0, 1, 127);   // unmapped controller
    fromUnit(0x90, 70, 127);  // unmapped note
    EXPECT_EQ(first->raw(BankLed1Button), 1);
    EXPECT_TRUE(first->host.events.empty());

    // CC 103 with a value that names no position switches VinylBrake off.
    fromUnit(0xB0, 103, 30);
    EXPECT_EQ(first->raw(VinylBrakeSwitch), 0);
    EXPECT_EQ(first->raw(EchoSwitch), 0);
    EXPECT_EQ(first->raw(BackSpinSwitch), 0);
}

TEST_F(HardwareMappingTest, TheChannelOfTheLastMessageFromTheUnitIsUsedForEverySend)
{
    first = join();
    fromUnit(0xB4, 1, 0);   // unmapped, still sets the channel
    unit->clearWritten();
    first->manager().setToggleButtonNotifyForGui(IsolatorButton);
    fromUnit(0x9F, 70, 0);
    first->manager().setToggleButtonNotifyForGui(IsolatorButton);
    settle();
    const std::vector<Bytes> expected = { { 0xB4, 28, 127 }, { 0xBF, 28, 0 } };
    EXPECT_EQ(channelWrites(), expected);
}

TEST_F(HardwareMappingTest, WithoutTheLinkTheUnitIsIgnoredAndEveryKnobMustPickItsValueUpAgain)
{
    first = join();
    first->manager().ReqLinkOff(0);
    settle();
    ASSERT_EQ(first->linkStatus(), 0);
    ASSERT_TRUE(first->manager().getElement(IsoHiVolume)->getTakeOverFlag());

    fromUnit(0xB0, 28, 127);
    fromUnit(0xB0, 27, 64);
    EXPECT_EQ(first->raw(IsolatorButton), 0);
    for (int row = 0; row < kNumRows; ++row)
        EXPECT_FALSE(first->manager().getElement(row)->getTakeOverFlag()) << row;
}

//==== overdub controls

TEST_F(HardwareMappingTest, OverdubOffControlsReleaseTheirRowsFromTheMidiThreadAndTellTheHost)
{
    first = join();
    struct Case
    {
        int cc, row;
    };
    const Case cases[] = {
        { 106, RollButton }, { 108, SnareButton }, { 110, HihatButton }, { 111, XpadTouch },
        { 112, RollButton }, { 114, SnareButton }, { 116, HihatButton }, { 117, XpadTouch },
    };
    for (const auto& c : cases)
    {
        first->manager().setParameter(c.row, 1.0f, false);
        first->host.events.clear();
        fromUnit(0xB0, c.cc, 0);
        EXPECT_EQ(first->raw(c.row), 0) << "CC " << c.cc;
        const auto values = first->host.valuesOf(c.row);
        ASSERT_EQ(values.size(), 1u) << "CC " << c.cc;
        EXPECT_EQ(values[0].value, 0.0f);
    }
    EXPECT_TRUE(channelWrites().empty());
}

TEST_F(HardwareMappingTest, OverdubControlsReachTheSequencerAtTheNextFrame)
{
    first = join();
    auto* overDub = first->manager().getOverDub();
    ASSERT_NE(overDub, nullptr);
    ASSERT_EQ(overDub->GetMuteSequence(), 0xFFFF);
    fromUnit(0xB0, 113, 127);   // the unit's KICK mute
    EXPECT_EQ(overDub->GetMuteSequence(), 0xFFFF) << "applied by the audio thread, not the MIDI thread";
    overDub->ApplyPendingRequests();   // what the start of the next frame does
    EXPECT_EQ(overDub->GetMuteSequence() & 0x2, 0);
    fromUnit(0xB0, 113, 127);   // a second press plays the kick again
    overDub->ApplyPendingRequests();
    EXPECT_EQ(overDub->GetMuteSequence() & 0x2, 0x2);
}

//==== the plug-in's changes out

TEST_F(HardwareMappingTest, PanelAndHostChangesGoToALinkedUnitAndNotToAnUnlinkedOne)
{
    first = join();
    auto& m = first->manager();
    struct Case
    {
        const char* what;
        std::function<void()> change;
        Bytes expected;   // empty: nothing is sent
    };
    const std::vector<Case> cases = {
        { "Isolator pressed", [&] { m.setToggleButtonNotifyForGui(IsolatorButton); }, { 0xB0, 28, 127 } },
        { "Isolator released", [&] { m.setToggleButtonNotifyForGui(IsolatorButton); }, { 0xB0, 28, 0 } },
        { "knob to 128", [&] { m.setParameterNotifyForGui(SceneVolume, 128); }, { 0xB0, 58, 63 } },
        { "knob to 255", [&] { m.setParameterNotifyForGui(SceneVolume, 255); }, { 0xB0, 58, 127 } },
        { "lever to 1", [&] { m.setParameterNotifyForGui(ReleaseLever, 1); }, { 0xB0, 104, 42 } },
        { "lever to 2", [&] { m.setParameterNotifyForGui(ReleaseLever, 2); }, { 0xB0, 104, 84 } },
        { "lever back", [&] { m.setParameterNotifyForGui(ReleaseLever, 0); }, { 0xB0, 104, 0 } },
        { "BackSpin on", [&] { m.setSlideSwitchNotifyForGui(BackSpinSwitch, 1); }, { 0xB0, 103, 127 } },
        { "Echo switch on", [&] { m.setSlideSwitchNotifyForGui(EchoSwitch, 0); m.setSlideSwitchNotifyForGui(EchoSwitch, 1); },
          { 0xB0, 103, 64 } },
        { "USER on", [&] { m.setSlideSwitchNotifyForGui(UserSwitch, 1); }, { 0xB0, 105, 127 } },
        { "bank 3 on", [&] { m.setToggleButtonNotifyForGui(BankLed3Button); }, { 0x90, 66, 127 } },
        { "bank 3 off", [&] { m.setToggleButtonNotifyForGui(BankLed3Button); }, { 0x90, 66, 0 } },
        { "Delete is never sent", [&] { m.setToggleButtonNotifyForGui(DeleteButton); m.setToggleButtonNotifyForGui(DeleteButton); }, {} },
        { "Mute is never sent", [&] { m.setToggleButtonNotifyForGui(MuteButton); m.setToggleButtonNotifyForGui(MuteButton); }, {} },
        { "host automation of AUTO, on the audio thread",
          [&] { std::thread([&] { first->processor->getHostParameter(AutoButton)->setValue(0.0f); }).join(); },
          { 0xB0, 15, 0 } },
        { "host automation of the output level",
          [&] { std::thread([&] { first->processor->getHostParameter(OutputVolume)->setValue(1.0f); }).join(); },
          { 0xB0, 118, 127 } },
    };
    for (const auto& c : cases)
    {
        unit->clearWritten();
        c.change();
        settle();
        const auto writes = channelWrites();
        if (c.expected.empty())
            EXPECT_TRUE(writes.empty()) << c.what;
        else
        {
            ASSERT_FALSE(writes.empty()) << c.what;
            EXPECT_EQ(writes.back(), c.expected) << c.what;
        }
    }

    // Without the LINK the same changes stay in the plug-in.
    m.ReqLinkOff(0);
    settle();
    unit->clearWritten();
    for (const auto& c : cases)
        c.change();
    settle();
    EXPECT_TRUE(channelWrites().empty());
}

// Hosts (and the VST3 and LV2 wrappers) create the plug-in on their own thread, not on the
// message thread: every change must still reach the unit.
TEST_F(HardwareMappingTest, AnInstanceCreatedOnTheHostsThreadSendsEveryChangeToTheUnit)
{
    std::unique_ptr<Tvq7700pluginAudioProcessor> made;
    std::thread([&] { made = std::make_unique<Tvq7700pluginAudioProcessor>(); }).join();
    first = join(std::move(made));
    auto& m = first->manager();
    EXPECT_TRUE(m.onMessageThread());
    std::thread([&] { EXPECT_FALSE(m.onMessageThread()); }).join();

    struct Case
    {
        const char* what;
        std::function<void()> change;
        Bytes expected;   // the last control change or note written
    };
    const std::vector<Case> cases = {
        { "panel button", [&] { m.setToggleButtonNotifyForGui(IsolatorButton); }, { 0xB0, 28, 127 } },
        { "panel knob", [&] { m.setParameterNotifyForGui(SceneVolume, 255); }, { 0xB0, 58, 127 } },
        { "panel bank", [&] { m.setToggleButtonNotifyForGui(BankLed3Button); }, { 0x90, 66, 127 } },
        { "host automation on the audio thread",
          [&] { std::thread([&] { first->processor->getHostParameter(OutputVolume)->setValue(1.0f); }).join(); },
          { 0xB0, 118, 127 } },
        { "snapshot", [&] { m.sendSnapShot(); pumpUntil([&] { return ! first->link().isSnapshotRunning(); }, 3000); },
          { 0x90, 67, 0 } },
    };
    for (const auto& c : cases)
    {
        unit->clearWritten();
        c.change();
        settle();
        const auto writes = channelWrites();
        ASSERT_FALSE(writes.empty()) << c.what;
        EXPECT_EQ(writes.back(), c.expected) << c.what;
    }

    // The tempo from the audio thread is handed over and written by the message thread.
    first->processor->SetInternalBPM(128.5);
    unit->clearWritten();
    std::thread([&] { m.link().SendBpmToHardware(); }).join();
    settle();
    const auto tempo = writtenWith(TvqSysex::kTempo);
    ASSERT_EQ(tempo.size(), 1u);
    EXPECT_EQ(tempo[0].thread, juce::Thread::getCurrentThreadId());
}

TEST_F(HardwareMappingTest, WhileDeleteOrMuteIsOnThePadsGoOutAsTheOverdubControls)
{
    first = join();
    auto& m = first->manager();
    struct Case
    {
        int mode;   // 0 none, DeleteButton or MuteButton
        int row;
        Bytes expected;
    };
    const Case cases[] = {
        { 0, KickButton, { 0xB0, 44, 127 } },           { DeleteButton, KickButton, { 0xB0, 107, 127 } },
        { DeleteButton, RollButton, { 0xB0, 106, 127 } }, { DeleteButton, XpadTouch, { 0xB0, 111, 127 } },
        { MuteButton, HihatButton, { 0xB0, 116, 127 } }, { MuteButton, XpadTouch, { 0xB0, 117, 127 } },
        { 0, XpadTouch, { 0xB0, 57, 127 } },
    };
    for (const auto& c : cases)
    {
        if (c.mode != 0)
            m.setParameter(c.mode, 1.0f, false);
        m.setParameter(c.row, 0.0f, false);
        unit->clearWritten();
        m.setParameterNotifyForGui(c.row, 1);
        settle();
        const std::vector<Bytes> expected = { c.expected };
        EXPECT_EQ(channelWrites(), expected) << "row " << c.row << " mode " << c.mode;
        if (c.mode != 0)
            m.setParameter(c.mode, 0.0f, false);
    }
}

TEST_F(HardwareMappingTest, AHostThatEchoesTheUnitsValueCausesNothingToGoBackToTheUnit)
{
    first = join();
    // A host that answers every report by setting the parameter, as some hosts do.
    struct EchoingHost : juce::AudioProcessorListener
    {
        Tvq7700pluginAudioProcessor* p = nullptr;
        int echoes = 0;
        void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float v) override
        {
            ++echoes;
            p->getHostParameter(index)->setValue(v);
        }
        void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    } echo;
    echo.p = first->processor.get();
    first->processor->addListener(&echo);
    unit->clearWritten();

    fromUnit(0xB0, 58, 64);
    fromUnit(0xB0, 28, 127);
    fromUnit(0xB0, 104, 60);
    fromUnit(0x90, 66, 127);
    first->processor->removeListener(&echo);

    EXPECT_GE(echo.echoes, 4);
    EXPECT_EQ(first->raw(SceneVolume), 128);
    EXPECT_EQ(first->raw(ReleaseLever), 2);
    EXPECT_TRUE(channelWrites().empty());
}

TEST_F(HardwareMappingTest, TempoFromTheAudioThreadIsWrittenByTheMessageThread)
{
    first = join();
    first->processor->SetInternalBPM(128.5);
    unit->clearWritten();
    std::thread audio([&] { first->manager().link().SendBpmToHardware(); });
    audio.join();
    EXPECT_TRUE(writtenWith(TvqSysex::kTempo).empty());   // not yet: handed over
    settle();
    const auto tempo = writtenWith(TvqSysex::kTempo);
    ASSERT_EQ(tempo.size(), 1u);
    EXPECT_EQ(tempo[0].thread, juce::Thread::getCurrentThreadId());
    const Bytes data(tempo[0].bytes.begin() + TvqSysex::kDataOffset, tempo[0].bytes.end() - 1);
    EXPECT_EQ(data, (Bytes { 0x01, 0x02, 0x08, 0x05, 0x00, 0x00, 0x00, 0x00 }));
}

TEST_F(HardwareMappingTest, KeepAliveGoesOutOnlyWhileTheLinkIsHeld)
{
    first = join();
    unit->clearWritten();
    first->manager().link().keepAliveTick();
    settle();
    EXPECT_EQ(writtenWith(TvqSysex::kKeepAliveToUnit).size(), 1u);

    first->manager().ReqLinkOff(0);
    settle();
    unit->clearWritten();
    first->manager().link().keepAliveTick();
    settle();
    EXPECT_TRUE(writtenWith(TvqSysex::kKeepAliveToUnit).empty());
}

//==== LINK and connection

TEST_F(HardwareMappingTest, TheLinkPassesToTheNewestInstanceAndBackOnRequest)
{
    first = join();
    EXPECT_EQ(first->manager().deviceColour.load(), 2);   // the unit's answer
    EXPECT_TRUE(first->manager().GetConnectionStatus());

    first->panel.clear();
    second = join();
    EXPECT_EQ(second->linkStatus(), 2);
    EXPECT_EQ(first->linkStatus(), 0);
    EXPECT_GE(first->callsOf("linkOff"), 1);
    EXPECT_EQ(TvqMidi::GetInstanceCount(), 2);

    // Only the instance with the LINK follows the unit.
    fromUnit(0xB0, 28, 127);
    EXPECT_EQ(first->raw(IsolatorButton), 0);
    EXPECT_EQ(second->raw(IsolatorButton), 1);

    // Releasing sends 32 zero bytes; the unit names nobody and both are unlinked.
    unit->clearWritten();
    second->manager().ReqLinkOff(0);
    settle();
    const auto releases = writtenWith(TvqSysex::kLinkClaim);
    ASSERT_EQ(releases.size(), 1u);
    EXPECT_EQ(Bytes(releases[0].bytes.begin() + TvqSysex::kDataOffset, releases[0].bytes.end() - 1), Bytes(32, 0));
    EXPECT_EQ(second->linkStatus(), 0);
    EXPECT_EQ(first->linkStatus(), 0);

    // The first instance asks for it again, with a fresh identity each time.
    unit->confirmsLink = false;
    first->manager().ReqLinkOff(1);
    const auto identity1 = first->link().getLinkIdentity();
    first->manager().ReqLinkOff(1);
    const auto identity2 = first->link().getLinkIdentity();
    EXPECT_NE(identity1, identity2);
    EXPECT_EQ(identity1.length(), 32);
    settle();
    const auto claims = writtenWith(TvqSysex::kLinkClaim);
    ASSERT_EQ(claims.size(), 3u);
    EXPECT_EQ(Bytes(claims[2].bytes.begin() + TvqSysex::kDataOffset, claims[2].bytes.end() - 1),
              Bytes(identity2.toRawUTF8(), identity2.toRawUTF8() + 32));
    EXPECT_EQ(first->linkStatus(), 1);
    unit->confirmsLink = true;
    unit->sendIdentity(reinterpret_cast<const juce::uint8*>(identity2.toRawUTF8()));
    settle();
    EXPECT_EQ(first->linkStatus(), 2);
    EXPECT_EQ(second->linkStatus(), 0);

    // The other instance goes; the link stays for the first.
    second.reset();
    EXPECT_EQ(TvqMidi::GetInstanceCount(), 1);
    fromUnit(0xB0, 29, 127);
    EXPECT_EQ(first->raw(CutAddButton), 1);
}

TEST_F(HardwareMappingTest, AShorterIdentityFromTheUnitEndsAtItsZeroByte)
{
    first = join();
    const auto mine = first->link().getLinkIdentity();
    juce::uint8 id[32] {};
    std::memcpy(id, mine.toRawUTF8(), 31);   // the last character missing
    unit->sendIdentity(id);
    settle();
    EXPECT_EQ(first->linkStatus(), 0);
    first->manager().ReqLinkOff(1);
    settle();
    EXPECT_EQ(first->linkStatus(), 2);
}

// The panel claims the unit while the unit's colour answers make the MIDI thread claim it
// too. The unit confirms each claim in the order it was written; the last one it confirms
// must name the identity the instance holds, or the instance stays unlinked with nothing
// left to claim again.
TEST_F(HardwareMappingTest, ClaimsFromThePanelAndTheMidiThreadAtOnceEndWithTheLinkHeld)
{
    first = join();
    for (int round = 0; round < 300; ++round)
    {
        std::atomic<bool> go { false };
        std::thread answers([&] {
            while (! go.load())
                std::this_thread::yield();
            for (int k = 0; k < 4; ++k)
                unit->sendColour(3);
        });
        go = true;
        for (int k = 0; k < 4; ++k)
            first->manager().ReqLinkOff(1);
        answers.join();
        // The colours delivered (and the claims they made queued), every claim written
        // (the marker after them), and every confirmation delivered.
        ASSERT_TRUE(unit->waitUntilDelivered());
        const int before = markers();
        auto* link = TvqMidi::GetInstance();
        ASSERT_EQ(link->SendMidiMessage(kMarker.data()), TvqMidi::kSent);
        TvqMidi::ReleaseInstance(link);
        ASSERT_TRUE(pumpUntil([&] { return markers() > before; }));
        ASSERT_TRUE(unit->waitUntilDelivered());
        ASSERT_EQ(first->linkStatus(), 2) << "round " << round;
    }
}

TEST_F(HardwareMappingTest, UnpluggingTheUnitDropsTheLinkAndTellsThePanelBoth)
{
    first = join();
    first->panel.clear();
    unit->unplug();
    ASSERT_TRUE(pumpUntil([&] { return ! first->manager().GetConnectionStatus(); }));
    pumpMessages(20);
    EXPECT_EQ(first->linkStatus(), 0);
    EXPECT_GE(first->callsOf("linkOff"), 1);
    EXPECT_FALSE(first->panel.callsFor("midiStatus", 0).empty());
    EXPECT_EQ(first->panel.callsFor("midiStatus", 0).back().b, 0);

    // Nothing goes out and the unit's controls are ignored.
    EXPECT_FALSE(first->manager().link().isSending());

    // Plugged in again: connected and coloured, but the LINK waits for the user.
    unit->plug();
    ASSERT_TRUE(pumpUntil([&] { return first->manager().GetConnectionStatus(); }));
    settle();
    EXPECT_EQ(first->linkStatus(), 0);
    EXPECT_FALSE(first->panel.callsFor("midiStatus", 1).empty());
    first->manager().ReqLinkOff(1);
    settle();
    EXPECT_EQ(first->linkStatus(), 2);
}

TEST_F(HardwareMappingTest, PlugAndPlayOffLeavesTheUnitAloneUntilItIsOnAgain)
{
    first = join();
    first->manager().setPlugAndPlayStatus(false);
    EXPECT_FALSE(first->manager().GetConnectionStatus());   // the only listener went: ports closed
    EXPECT_FALSE(unit->inputOpen());
    first->manager().setPlugAndPlayStatus(true);
    EXPECT_TRUE(first->manager().GetConnectionStatus());
    EXPECT_TRUE(unit->inputOpen());
}

TEST_F(HardwareMappingTest, AnInstanceWithoutAUnitNeitherClaimsNorSends)
{
    unit->unplug();
    first = std::make_unique<Instance>();
    pumpMessages(400);
    EXPECT_EQ(first->linkStatus(), 0);
    EXPECT_FALSE(first->manager().GetConnectionStatus());
    first->manager().ReqLinkOff(1);   // asked for, with nowhere to send it
    first->manager().setParameterNotifyForGui(SceneVolume, 40);
    first->manager().sendSnapShot();
    first->manager().link().SendBpmToHardware();
    pumpMessages(100);
    EXPECT_TRUE(unit->written().empty());
    EXPECT_FALSE(first->link().isSnapshotRunning());
}

TEST_F(HardwareMappingTest, ARestoredInstanceDropsTheLink)
{
    first = join();
    const auto state = saveState(*first->processor);
    first->panel.clear();
    restoreState(*first->processor, state);
    pumpMessages(20);
    EXPECT_EQ(first->linkStatus(), 0);
    EXPECT_GE(first->callsOf("linkOff"), 1);
}

//==== snapshot

TEST_F(HardwareMappingTest, TheSnapshotSendsThePanelRowByRowAndThenTheTempo)
{
    first = join();
    auto& m = first->manager();
    m.setParameter(IsolatorButton, 1.0f, false);
    m.setParameter(HoldButton, 1.0f, false);
    m.setParameter(EchoButton, 1.0f, false);
    m.setParameter(BankLed2Button, 1.0f, false);
    m.getElement(XpadPosition)->setParameter(3);   // the host's position row at position 2
    m.getElement(XpadDspPosition)->setParameter(-1);   // while the engine's position is not held
    m.getElement(KickButton)->setDisplayParameter(1);
    m.getElement(SnareButton)->setDisplayParameter(2);   // dimmed: nothing goes out
    m.setParameter(SceneVolume, 1.0f, false);            // knobs are not part of it
    first->processor->SetInternalBPM(99.5);
    settle();
    unit->clearWritten();

    m.setParameterBeforeSnapShot();
    m.sendSnapShot();
    EXPECT_TRUE(first->link().isSnapshotRunning());   // paced by a timer: the call returns at once
    pumpMessages(100);
    // About five rows after 100 ms; counted before settling, which turns the message loop
    // again (and on a loaded machine lets the timer send more).
    EXPECT_LT(channelWrites().size(), 20u);
    ASSERT_TRUE(pumpUntil([&] { return ! first->link().isSnapshotRunning(); }));
    settle();

    const std::vector<Bytes> expected = {
        { 0xB0, 14, 127 }, { 0xB0, 15, 127 }, { 0xB0, 23, 127 }, { 0xB0, 24, 127 },   // Quantize, Auto, Input, X-PAD
        { 0xB0, 28, 127 }, { 0xB0, 29, 0 }, { 0xB0, 30, 0 }, { 0xB0, 31, 0 },         // Isolate FX
        { 0xB0, 112, 0 }, { 0xB0, 113, 127 }, { 0xB0, 115, 0 }, { 0xB0, 116, 0 },     // X-PAD sounds by display value
        { 0xB0, 52, 0 }, { 0xB0, 53, 127 },                                           // OverDub, Hold
        { 0xB0, 119, 76 },                                                            // the host's position row
        { 0xB0, 53, 0 }, { 0xB0, 53, 127 },                                           // Hold re-sent: no position held
        { 0xB0, 61, 0 }, { 0xB0, 62, 127 }, { 0xB0, 63, 0 }, { 0xB0, 85, 0 }, { 0xB0, 86, 0 },
        { 0xB0, 87, 0 }, { 0xB0, 88, 0 }, { 0xB0, 89, 0 }, { 0xB0, 90, 0 }, { 0xB0, 102, 0 },   // Scene FX
        { 0x90, 64, 0 }, { 0x90, 65, 127 }, { 0x90, 66, 0 }, { 0x90, 67, 0 },         // banks
    };
    EXPECT_EQ(channelWrites(), expected);

    // The tempo closes it, after every row.
    const auto all = unit->written();
    ASSERT_FALSE(all.empty());
    const auto& last = all.back().bytes == kMarker ? all[all.size() - 2].bytes : all.back().bytes;
    ASSERT_TRUE(SimulatedUnit::isCommand(last, TvqSysex::kTempo));
    EXPECT_EQ(Bytes(last.begin() + TvqSysex::kDataOffset, last.end() - 1),
              (Bytes { 0x00, 0x09, 0x09, 0x05, 0x00, 0x00, 0x00, 0x00 }));
    for (int row = 0; row < kNumRows; ++row)
        EXPECT_FALSE(m.getElement(row)->getTakeOverFlag()) << row;
}

TEST_F(HardwareMappingTest, TheSnapshotTouchesAndReleasesAHeldPosition)
{
    first = join();
    auto& m = first->manager();
    m.setParameter(HoldButton, 1.0f, false);
    m.getElement(XpadDspPosition)->setParameter(2);
    settle();
    unit->clearWritten();
    m.sendSnapShot();
    ASSERT_TRUE(pumpUntil([&] { return ! first->link().isSnapshotRunning(); }));
    settle();
    const auto writes = channelWrites();
    const Bytes touch { 0xB0, 57, 127 }, release { 0xB0, 57, 0 };
    const auto at = std::find(writes.begin(), writes.end(), touch);
    ASSERT_NE(at, writes.end());
    ASSERT_NE(at + 1, writes.end());
    EXPECT_EQ(*(at + 1), release);
}

//==== many threads at once

TEST_F(HardwareMappingTest, AUnitFloodingAKnobWhileTheHostAutomatesItNeitherStallsNorLosesTheLastWord)
{
    first = join();
    constexpr int n = 400;
    std::thread host([&] {
        for (int i = 0; i < n; ++i)
            first->processor->getHostParameter(SceneVolume)->setValue((float) (i % 256) / 255.0f);
    });
    for (int i = 0; i < n; ++i)
    {
        unit->sendControl(0xB0, 58, i % 128);
        if (i % 50 == 0)
            pumpMessages(2);
    }
    host.join();
    settle();
    fromUnit(0xB0, 58, 21);   // the last word: 42, and the knob still follows the unit
    EXPECT_EQ(first->raw(SceneVolume), 42);
    EXPECT_FALSE(unit->sawOverlappingWrites());
    EXPECT_FALSE(first->manager().hasPendingNotifications());
}

//==== message delivery

TEST_F(HardwareMappingTest, AnInstanceClosedWhileTheUnitIsBusyGoesQuietly)
{
    first = join();
    for (int round = 0; round < 3; ++round)
    {
        second = join();   // takes the LINK, so its controls act on the MIDI thread
        for (int i = 0; i < 200; ++i)
        {
            unit->sendControl(0xB0, 58, i % 128);
            unit->sendControl(0xB0, 106 + i % 12, 0);   // overdub off controls: rows changed on the MIDI thread
            unit->sendKeepAlive();
        }
        second.reset();   // while the unit's thread is still delivering
        EXPECT_EQ(TvqMidi::GetInstanceCount(), 1);
    }
    settle();
    first->manager().ReqLinkOff(1);
    settle();
    EXPECT_EQ(first->linkStatus(), 2);
    fromUnit(0xB0, 29, 127);
    EXPECT_EQ(first->raw(CutAddButton), 1);
}
