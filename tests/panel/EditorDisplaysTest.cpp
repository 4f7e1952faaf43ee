// What the panel shows of the model: rows on their widgets and the label texts by mode and
// customize values, without any echo to the model, the host or the unit.
#include "link/TvqMidi.h"
#include "link/UnitLink.h"
#include "tests/panel/EditorTestSupport.h"
#include "tests/plugin/SimulatedUnit.h"
#include "widgets/IndexControl.h"
#include "widgets/WidgetBlinkButton.h"
#include "widgets/WidgetLabel.h"
#include "widgets/WidgetReleaseLever.h"
#include "widgets/WidgetRotary.h"
#include "widgets/WidgetSceneLedOpacity.h"
#include "widgets/WidgetSeesawButton.h"
#include "widgets/WidgetSlideSwitchKnob.h"
#include "widgets/WidgetXpadControl.h"

using editortest::EditorRig;
using namespace tvqrow;

namespace
{
// A row set through the host's road (rows the host may not move without a transport go
// through the panel's road).
void setRow(EditorRig& rig, int row, int raw)
{
    auto& pm = rig.pm();
    // Three roads. A switch row set to a non-zero value goes through the slide switch call.
    // ReleaseLever is taken out of that range because it has several steps, and so it reaches the
    // last branch: a raw 3 is sent as 3 divided by the row's maximum. A switch row set to 0
    // doesn't take the first road either.
    if (row >= VinylBrakeSwitch && row <= UserSwitch && row != ReleaseLever && raw != 0)
        pm.setSlideSwitchNotifyForGui(row, raw);
    else if ((row >= KickButton && row <= HihatButton) || row == XpadTouch || row == XpadDspPosition || row == NoiseButton)
        pm.setParameterNotifyForGui(row, raw);
    else
        pm.setParameter(row, (float) raw / (float) pm.getMaxParameter(row), true);
    // Callers read the widgets straight after this function, so the change has to have reached
    // them by the time it returns.
    rig.drain();
}

juce::String labelText(EditorRig& rig, const char* name) { return rig.child<juce::Label>(name).getText(); }

// What the unit was sent besides the link's own System Exclusive conversation (keep-alive,
// tempo, colour), which runs on its timers whatever the panel does: an echo of a row shown
// would be a control change or a note.
// A control change that no row uses: what the link sends after it, it sends after
// everything queued before it.
const SimulatedUnit::Bytes kMarker { 0xBF, 0x7F, 0x7E };

std::vector<SimulatedUnit::Written> echoes(const SimulatedUnit& unit)
{
    std::vector<SimulatedUnit::Written> out;
    // Empty writes are skipped before their first byte is read. A message starting with F0 and the
    // marker BF 7F 7E are dropped, while a control change such as B0 3C 10 is kept as an echo.
    for (const auto& w : unit.written())
        if (! w.bytes.empty() && w.bytes[0] != 0xF0 && w.bytes != kMarker)
            out.push_back(w);
    return out;
}

struct Entry
{
    // The index is a customize index in one list and a model row in the other, depending on which
    // list holds the entry.
    int index, value;
};
// A case is pure data: applyCase plays the mode, the customize values and the rows into an open
// panel, and the test then compares the labels named here. Labels that a case doesn't name are not
// checked.
struct LabelCase
{
    const char* what;
    bool user;
    std::vector<Entry> customize;   // customize index, value
    std::vector<Entry> rows;        // row, raw value, in order
    // Label name and its exact text. Spaces count, as in the lever texts that start with one.
    std::vector<std::pair<const char*, const char*>> labels;
};

// Neighbouring cases mark the edges. For BpfEcho, Sub1 at 96 still reads 1/4 and at 97 reads 1/2,
// while Echo already reads 1/2 at 66, so the steps differ by effect. A choice outside the table
// acts differently by label: an isolator minimum of 7 also empties the maximum, though the choice
// 1 gives +3dB elsewhere, whereas a pitch minimum of 40 leaves the maximum at +1. A valid pitch
// choice n shows n + 1, so 2 gives -3 and 11 gives +12.
const LabelCase kLabelCases[] = {
    { "Isolator DEFAULT", false, {}, { { IsolatorButton, 1 } },
      { { "IsoLowMinLabel", "-oodB" }, { "IsoLowMaxLabel", "+6dB" }, { "IsoHiMaxLabel", "+6dB" } } },
    { "Isolator off empties the six labels", false, {}, { { IsolatorButton, 1 }, { IsolatorButton, 0 } },
      { { "IsoLowMinLabel", "" }, { "IsoLowMaxLabel", "" }, { "IsoMidMinLabel", "" }, { "IsoMidMaxLabel", "" },
        { "IsoHiMinLabel", "" }, { "IsoHiMaxLabel", "" } } },
    { "Isolator USER low band min 3 max 1", true, { { 0, 3 }, { 1, 1 }, { 2, 0 }, { 3, 2 } }, { { IsolatorButton, 1 } },
      { { "IsoLowMinLabel", "-oodB" }, { "IsoLowMaxLabel", "+3dB" }, { "IsoMidMinLabel", "-6dB" }, { "IsoMidMaxLabel", "+6dB" } } },
    { "Isolator USER with a choice outside the table", true, { { 0, 7 }, { 1, 1 } }, { { IsolatorButton, 1 } },
      { { "IsoLowMinLabel", "" }, { "IsoLowMaxLabel", "" } } },
    { "Shave/Add USER keeps the percent range", true, {}, { { CutAddButton, 1 } },
      { { "IsoMidMinLabel", "-100%" }, { "IsoMidMaxLabel", "+100%" } } },
    { "no Scene FX", false, {}, {},
      { { "Sub1ParaLabel", "" }, { "Sub2ParaLabel", "" }, { "Sub1MinLabel", "" }, { "Sub1MidLabel", "" }, { "Sub1MaxLabel", "" } } },
    { "BpfEcho DEFAULT Sub1 at 96", false, {}, { { Sub1Volume, 96 }, { BpfEchoButton, 1 } },
      { { "Sub1MidLabel", "1/4" }, { "Sub1MinLabel", "" }, { "SceneMinLabel", "0" }, { "SceneMaxLabel", "100" },
        { "Sub1ParaLabel", "ECHO TIME" }, { "Sub2ParaLabel", "MODULATION" } } },
    { "BpfEcho DEFAULT Sub1 at 97", false, {}, { { BpfEchoButton, 1 }, { Sub1Volume, 97 } }, { { "Sub1MidLabel", "1/2" } } },
    { "Echo DEFAULT Sub1 at 66", false, {}, { { EchoButton, 1 }, { Sub1Volume, 66 } }, { { "Sub1MidLabel", "1/2" } } },
    { "BpfEcho USER names and echo time", true, { { 37, 2 }, { 40, 1 }, { 42, 1 }, { 33, 8 } },
      { { Sub1Volume, 0 }, { BpfEchoButton, 1 } },
      { { "Sub1ParaLabel", "ECHO TIME - WILD" }, { "Sub2ParaLabel", "RESONANCE - MILD" }, { "Sub1MidLabel", "8/1" } } },
    { "Noise USER range 0 and 3", true, { { 62, 0 }, { 63, 3 } }, { { NoiseButton, 1 } },
      { { "Sub1MinLabel", "-oodB" }, { "Sub1MaxLabel", "+9dB" }, { "Sub1MidLabel", "" } } },
    { "ReverbUp shows MIN and MAX", false, {}, { { ReverbUpButton, 1 } },
      { { "Sub1MinLabel", "MIN" }, { "Sub1MaxLabel", "MAX" }, { "Sub2ParaLabel", "FILTER" } } },
    { "Scene FX off empties its labels", false, {}, { { EchoButton, 1 }, { EchoButton, 0 } },
      { { "SceneMinLabel", "" }, { "Sub1ParaLabel", "" }, { "Sub2ParaLabel", "" }, { "Sub1MidLabel", "" } } },
    { "VinylBrake DEFAULT at 1", false, {}, { { VinylBrakeSwitch, 1 }, { ReleaseLever, 1 } },
      { { "ReleaseLeverLabel", " 16/1" }, { "ReleaseLabel", "VINYL BRAKE" } } },
    { "BackSpin DEFAULT at 3", false, {}, { { BackSpinSwitch, 1 }, { ReleaseLever, 3 } },
      { { "ReleaseLeverLabel", " 1/1" }, { "ReleaseLabel", "BACK SPIN" } } },
    { "lever back at 0", false, {}, { { ReleaseLever, 2 }, { ReleaseLever, 0 } }, { { "ReleaseLeverLabel", "" } } },
    { "Echo USER lever areas", true, { { 159, 0 }, { 160, 8 } }, { { EchoSwitch, 1 }, { ReleaseLever, 2 } },
      { { "ReleaseLeverLabel", " 8/1" }, { "ReleaseLabel", "ECHO" } } },
    { "DEFAULT pitch range", false, {}, {}, { { "PitchMinLabel", "-12" }, { "PitchMaxLabel", "+12" }, { "SettingLabel", "DEFAULT" } } },
    { "USER pitch range and setting", true, { { 234, 2 }, { 235, 11 } }, {},
      { { "PitchMinLabel", "-3" }, { "PitchMaxLabel", "+12" }, { "SettingLabel", "USER" } } },
    { "USER pitch choice outside the table", true, { { 234, 40 }, { 235, 0 } }, {},
      { { "PitchMinLabel", "" }, { "PitchMaxLabel", "+1" } } },
};

// The order is fixed: customize values, then the mode, then the rows. The rows come last so that
// an effect is switched on with its mode and values already in place.
void applyCase(EditorRig& rig, const LabelCase& c)
{
    for (const auto& cd : c.customize)
        rig.pm().setCustomizeData(cd.index, cd.value);
    // Each mode has a row of its own and is chosen by sending that row a 1, not by setting the
    // other one to 0.
    rig.pm().setSlideSwitchNotifyForGui(c.user ? UserSwitch : DefaultSwitch, 1);
    rig.drain();
    // Played in the order listed, which lets a case switch an effect on and off again and look at
    // what is left.
    for (const auto& r : c.rows)
        setRow(rig, r.index, r.value);
}
} // namespace

TEST(EditorDisplays, LabelsFollowTheModeTheEffectsAndTheCustomizeValues)
{
    for (const auto& c : kLabelCases)
    {
        SCOPED_TRACE(c.what);
        // A new rig for each case, since rows and customize values would otherwise carry over into
        // the next one.
        EditorRig rig;
        rig.open();
        applyCase(rig, c);
        for (const auto& [name, text] : c.labels)
            EXPECT_EQ(labelText(rig, name), juce::String(text)) << name;
    }
}

TEST(EditorDisplays, PadTextsAndRollNameByMode)
{
    struct Case
    {
        bool user;
        std::vector<Entry> customize;
        // In the order of the strip's pad index, 0 to 4.
        const char* pads[5];
        const char* roll;
    };
    // In the USER case the indices 268 to 272 feed pads 0 to 4 one by one: 8 gives 1/32, 9 gives
    // 1/24, 15 gives 1/3 and 7 gives 8/1. The 99 lies outside the table and leaves its pad blank.
    // Index 173 with value 2 changes the name on RollButton.
    const Case cases[] = {
        { false, {}, { "1/8", "1/4", "1/2", "1/1", "2/1" }, "ROLL" },
        { true, { { 268, 8 }, { 269, 9 }, { 270, 15 }, { 271, 7 }, { 272, 99 }, { 173, 2 } },
          { "1/32", "1/24", "1/3", "8/1", "" }, "DIVIDE ROLL" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.user ? "USER" : "DEFAULT");
        EditorRig rig;
        rig.open();
        // Only the mode and the customize values matter here. The case name, rows and labels stay
        // empty because the expectations follow below.
        applyCase(rig, { "", c.user, c.customize, {}, {} });
        auto& strip = rig.child<WidgetXpadControl>("XpadControl");
        for (int pad = 0; pad < 5; ++pad)
            EXPECT_EQ(strip.getText(pad), juce::String(c.pads[pad])) << "pad " << pad;
        EXPECT_EQ(rig.child<WidgetBlinkButton>("RollButton").getText(), juce::String(c.roll));
    }
}

// Changes one row at a time and reads one number back from the widget that shows it.
TEST(EditorDisplays, RowsShowOnTheirWidgets)
{
    EditorRig rig;
    rig.fillSamplerSlots();
    rig.open();
    auto& editor = rig.editor;
    // These helpers turn a widget's state into a whole number, so that each case can compare a
    // single value. Where a case checks two things, one is multiplied by ten: 11 means both are 1.
    auto lit = [&](const char* name) { return (int) rig.child<WidgetBlinkButton>(name).blinkButtonState; };
    auto knob = [&](const char* name) { return (int) rig.child<WidgetRotary>(name).getValue(); };
    auto index = [&](const char* name) { return rig.child<IndexControl>(name).getCurrentIndex(); };
    auto toggle = [&](const char* name) { return rig.child<juce::Button>(name).getToggleState() ? 1 : 0; };
    auto enabled = [&](const char* name) { return rig.child(name).isEnabled() ? 1 : 0; };
    auto& strip = rig.child<WidgetXpadControl>("XpadControl");
    auto& nudge = rig.child<WidgetSeesawButton>("NudgeButton");
    auto& sceneLed = rig.child<WidgetSceneLedOpacity>("SceneLed");

    struct Case
    {
        int row, value;
        // Called after the row has been shown, not while the table is built, so it reads the
        // widget's new state.
        std::function<int()> shown;
        int expected;
        bool throughModel = false;   // the rule reads other rows of the model
    };
    // The cases share one panel and build on each other, so their order matters. CrushEchoButton
    // gives 12: lit, with scene state 2. The nudge rows end the list as a sequence: plus on gives
    // side 1 and toggled (11), plus off gives 0, minus on gives side 2 and toggled (21), a 0 for
    // plus keeps 21 because minus is still on, and minus off returns to 0.
    const Case cases[] = {
        { QuantizeButton, 1, [&] { return lit("BeatFollowingButton"); }, 1 },
        { AutoButton, 1, [&] { return lit("AutoButton"); }, 1 },
        { TapButton, 1, [&] { return toggle("TapButton"); }, 1 },
        { InputButton, 1, [&] { return lit("InputButton"); }, 1 },
        { IsoLowVolume, 17, [&] { return knob("IsolateLowRotary"); }, 17 },
        { IsoHiVolume, 250, [&] { return knob("IsolateHiRotary"); }, 250 },
        { CutAddButton, 1, [&] { return lit("Shave/AddButton"); }, 1 },
        { XpadLevelVolume, 33, [&] { return knob("X-PADLevelRotary"); }, 33 },
        { PitchVolume, 200, [&] { return knob("PitchRotary"); }, 200 },
        { SceneVolume, 90, [&] { return knob("SceneRotary"); }, 90 },
        { Sub1Volume, 140, [&] { return knob("Sub1Rotary"); }, 140 },
        { Sub2Volume, 3, [&] { return knob("Sub2Rotary"); }, 3 },
        { OverDubButton, 1, [&] { return enabled("DeleteButton") + enabled("MuteButton"); }, 2 },
        { MuteButton, 1, [&] { return lit("MuteButton"); }, 1 },
        { OverDubButton, 0, [&] { return enabled("DeleteButton") + enabled("MuteButton"); }, 0 },
        { HoldButton, 1, [&] { return lit("HoldButton") * 10 + (strip.holdFlag ? 1 : 0); }, 11 },
        { XpadTouch, 1, [&] { return strip.padOnFlag ? 1 : 0; }, 1 },
        { XpadDspPosition, 3, [&] { return strip.getCurrentIndex(); }, 3 },
        { CrushEchoButton, 1, [&] { return lit("CrushEchoButton") * 10 + sceneLed.sceneState; }, 12, true },
        { SpiralUpButton, 1, [&] { return lit("SpiralUpButton") * 10 + sceneLed.sceneState; }, 11, true },
        { SpiralUpButton, 0, [&] { return sceneLed.sceneState * 10 + sceneLed.getCurrentIndex(); }, 0, true },
        { BackSpinSwitch, 1, [&] { return index("ReleaseSwitch"); }, 2 },
        { BackSpinSwitch, 0, [&] { return index("ReleaseSwitch"); }, 2 },   // a 0 changes nothing
        { ReleaseLever, 2, [&] { return index("ReleaseLever"); }, 2 },
        { UserSwitch, 1, [&] { return index("SettingSwitch"); }, 1 },
        { DefaultSwitch, 1, [&] { return index("SettingSwitch"); }, 0 },
        { BankLed2Button, 1, [&] { return lit("Bank2Led") * 10 + enabled("Bank2Led"); }, 11 },
        { BankShiftButton, 1, [&] { return toggle("BankButton"); }, 1 },
        { NudgePlusButton, 1, [&] { return nudge.seesawSide * 10 + toggle("NudgeButton"); }, 11, true },
        { NudgePlusButton, 0, [&] { return nudge.seesawSide * 10 + toggle("NudgeButton"); }, 0, true },
        { NudgeMinusButton, 1, [&] { return nudge.seesawSide * 10 + toggle("NudgeButton"); }, 21, true },
        { NudgePlusButton, 0, [&] { return nudge.seesawSide * 10 + toggle("NudgeButton"); }, 21 },   // row 5 still on
        { NudgeMinusButton, 0, [&] { return nudge.seesawSide * 10 + toggle("NudgeButton"); }, 0, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "row " << c.row << " value " << c.value);
        // A display rule that looks at other rows needs them to be right in the model, so those
        // cases take the full road. The others queue only the display request and leave the
        // model's own value as it was.
        if (c.throughModel)
            setRow(rig, c.row, c.value);
        else
        {
            // Straight into the queue: the display rule alone, whatever the model's interlocks make of it.
            editor->postQueue(c.row, c.value, {}, Tvq7700pluginAudioProcessorEditor::ReqValue);
            // Empties the queue at once, without waiting for the message loop.
            editor->handleAsyncUpdate();
        }
        EXPECT_EQ(c.shown(), c.expected);
    }
}

// The texts on the sound buttons have two sources: fixed names while no bank is selected, and the
// slot names of the bank once its LED row is on.
TEST(EditorDisplays, SoundButtonsShowTheSelectedBankAndItsSlots)
{
    EditorRig rig;
    auto& slots = rig.fillSamplerSlots();
    // First the bank, then the pad, both counted from 0: this empties the clap slot of the second
    // bank, and the next line names its kick slot.
    slots.loaded[1][2] = false;
    slots.names[1][0] = "Breakbeat.wav";
    rig.open();
    auto& editor = rig.editor;
    auto& kick = rig.child<WidgetBlinkButton>("KickButton");
    auto& clap = rig.child<WidgetBlinkButton>("ClapButton");
    // No bank LED row has been set yet, so the fixed names show although the slots are filled.
    EXPECT_EQ(kick.getText(), "KICK");
    EXPECT_EQ(rig.child<WidgetBlinkButton>("HihatButton").getText(), "HI HAT");

    setRow(rig, BankLed2Button, 1);
    EXPECT_EQ(kick.getText(), "Break") << "the first five characters of the slot's name";
    EXPECT_EQ(clap.getText(), "") << "an empty slot shows no name";
    EXPECT_EQ((int) clap.blinkButtonState, 2) << "a pad whose slot is empty rests dark";
    EXPECT_EQ((int) kick.blinkButtonState, 0);
    // The kick pad stays lit while its slot loops.
    editor->postQueue(KickButton, 0, {}, Tvq7700pluginAudioProcessorEditor::ReqValue);
    editor->handleAsyncUpdate();
    EXPECT_EQ((int) kick.blinkButtonState, 0);

    // Switching the bank off must bring back the fixed name, not leave the slot's name standing.
    setRow(rig, BankLed2Button, 0);
    EXPECT_EQ(kick.getText(), "KICK");
}

namespace
{
// Waits until the plug-in has written nothing to the unit for 100 ms (the snapshot of an
// opened panel goes out 20 ms apart).
// Until the link has written everything the model asked for: each round lets a snapshot
// of the panel (paced by a timer) finish, hands the model's pending sends to the link and
// waits for a marker sent after them, however slowly the link's thread runs; it ends with
// a round that added nothing but its marker.
void settle(SimulatedUnit& unit, ParameterManager& pm)
{
    // Taken here and given back at the end. The loop is left only by running out or by a break, so
    // the release is reached on each way out.
    TvqMidi* link = TvqMidi::GetInstance();
    // Null when the model uses another kind of link. There is then no snapshot to wait for, and
    // that step counts as done.
    const auto* unitLink = dynamic_cast<const UnitLink*>(&pm.link());
    // Markers of earlier rounds stay in the record, so arrival is seen as a rise in their number,
    // not by looking for one.
    const auto markers = [&] { return unit.countWritten([](const SimulatedUnit::Written& w) { return w.bytes == kMarker; }); };
    for (int round = 0; round < 100; ++round)
    {
        // Taken before anything is sent in this round. With 12 writes before, 13 afterwards means
        // that only the marker was added and the link is quiet, while 15 means that other traffic
        // came through and another round is needed.
        const size_t before = unit.written().size();
        const bool snapshotDone = unitLink == nullptr || shelltest::pumpUntil([&] { return ! unitLink->isSnapshotRunning(); });
        EXPECT_TRUE(snapshotDone) << "the snapshot never ended";
        // Must come before the marker: sends still pending in the model would otherwise be queued
        // behind it, and its arrival would prove nothing about them.
        pm.dispatchPendingNotifications();
        shelltest::pumpMessages(30);   // the unit's 20 ms gesture timers
        // Read before the marker is sent, because the link's thread may write it at once.
        const int sent = markers();
        // Stops at the first step that fails: after an unfinished snapshot no marker is sent, and
        // after a refused send nothing is waited for.
        const bool flushed = snapshotDone && link->SendMidiMessage(kMarker.data()) == TvqMidi::kSent
                             && shelltest::pumpUntil([&] { return markers() > sent; }, 60000);
        EXPECT_TRUE(flushed) << "the link did not write the marker";
        // A failed round ends the loop as well, so one stuck link is reported once and not a
        // hundred times.
        if (! flushed || unit.written().size() == before + 1)
            break;
    }
    TvqMidi::ReleaseInstance(link);
}} // namespace

// No echo: a value the host or the unit changed is shown, and the showing calls nothing
// in the model, opens no gesture and sends nothing to the unit.
TEST(EditorDisplays, ShowingHostAndUnitChangesEchoesNothing)
{
    // Shared with the port provider, and kept here too so that the test can read and clear what
    // was written.
    auto unit = std::make_shared<SimulatedUnit>();
    unit->plug();
    // Installed before the processor is created, so that the link finds the simulated unit when it
    // starts looking.
    TvqMidi::SetPortProvider(unit);
    {
        // The inner block makes sure that the processor is gone before the port provider is taken
        // away below.
        auto processor = std::make_unique<Tvq7700pluginAudioProcessor>();
        auto& pm = processor->getParameterManager();
        // Without an established link nothing would be written, and the checks for silence would
        // pass without meaning anything.
        ASSERT_TRUE(shelltest::pumpUntil([&] { return pm.linkStatus.load() == 2; })) << "the LINK was not taken";
        shelltest::RecordingHost host;
        processor->addListener(&host);
        // The caller owns what createEditor returns, hence the smart pointer.
        std::unique_ptr<Tvq7700pluginAudioProcessorEditor> editor(
            static_cast<Tvq7700pluginAudioProcessorEditor*>(processor->createEditor()));
        pm.dispatchPendingNotifications();
        editor->handleAsyncUpdate();
        // Opening the panel causes traffic of its own. It has to be finished before the first row
        // is measured.
        settle(*unit, pm);
        // Registered only now, so calls made while the panel opened are not recorded.
        shelltest::RecordingPanel model;
        pm.addListener(&model);

        const int rows[] = { IsoLowVolume, IsoMidVolume, IsoHiVolume, XpadLevelVolume, PitchVolume, SceneVolume,
                             Sub1Volume, Sub2Volume, QuantizeButton, InputButton, IsolatorButton, GateDriveButton,
                             BpfEchoButton, ReverbDownButton, HoldButton, VinylBrakeSwitch, EchoSwitch, ReleaseLever,
                             UserSwitch, DefaultSwitch, BankLed1Button, NudgePlusButton, NudgeMinusButton };
        int k = 0;
        for (const int row : rows)
        {
            SCOPED_TRACE(testing::Message() << "row " << row);
            // Gives rows with a range different values: the first row gets 40, the second 47, and
            // Sub2Volume as the eighth gets 89. ReleaseLever is reached with k at 17 and gets 1 +
            // 17 % 3 = 3. Rows with a maximum of 1 are simply switched on.
            const int raw = row == ReleaseLever ? 1 + k % 3 : (pm.getMaxParameter(row) > 1 ? 40 + 7 * k : 1);
            ++k;
            // The host's road takes a value from 0 to 1, so the raw value is divided by the row's
            // maximum.
            pm.setParameter(row, (float) raw / (float) pm.getMaxParameter(row), true);
            pm.dispatchPendingNotifications();
            ASSERT_TRUE(unit->waitUntilDelivered());
            settle(*unit, pm);
            // The change itself may reach the host, the model's listeners and the unit. The three
            // records are emptied after it has settled, so the expectations below see only what
            // comes later.
            unit->clearWritten();
            host.events.clear();
            model.clear();

            editor->handleAsyncUpdate();   // the panel shows the change
            // An echo could still be waiting as a pending notification or a message. It gets the
            // chance to come out before the records are judged.
            pm.dispatchPendingNotifications();
            paneltest::pumpUntilIdle();
            shelltest::pumpMessages(5);

            EXPECT_TRUE(host.events.empty()) << "the host heard from the panel";
            // What the panel showed would come back as a value of the row.
            EXPECT_TRUE(model.callsFor("value", row).empty()) << "the model changed the row shown";
            // Each echo is reported with its bytes, so a failure shows which control or note was
            // sent.
            for (const auto& w : echoes(*unit))
                ADD_FAILURE() << "the unit was sent " << juce::String::toHexString(w.bytes.data(), (int) w.bytes.size());
        }

        // A knob turned on the unit (Sub2).
        unit->clearWritten();
        // Sends 32 values, from 0 to 124 in steps of four.
        for (int v = 0; v < 128; v += 4)   // passes the current value: taken over
            unit->sendControl(0xB0, 60, v);
        ASSERT_TRUE(unit->waitUntilDelivered());
        // Makes sure that the turn has arrived as a request in the panel's queue. If nothing were
        // queued, the silence checked below would prove nothing. The model is dispatched on each
        // poll because that is what passes the change on.
        ASSERT_TRUE(shelltest::pumpUntil([&] { pm.dispatchPendingNotifications(); return editor->getNumQueuedRequests() > 0; }));
        settle(*unit, pm);
        // The unit's gesture closes 20 ms after its last value, however late that timer runs.
        ASSERT_TRUE(shelltest::pumpUntil([&] {
            // Both counts start from the last time the record was cleared. An end that came after
            // the next clearing would look like an event caused by the panel.
            return host.count(shelltest::HostEvent::end, Sub2Volume) >= host.count(shelltest::HostEvent::begin, Sub2Volume);
        })) << "the unit's gesture on Sub 2 did not close";
        unit->clearWritten();
        host.events.clear();
        model.clear();
        editor->handleAsyncUpdate();
        pm.dispatchPendingNotifications();
        shelltest::pumpMessages(5);
        EXPECT_TRUE(host.events.empty());
        EXPECT_TRUE(model.callsFor("value", Sub2Volume).empty());
        EXPECT_TRUE(echoes(*unit).empty());
        // The listeners are local objects that are destroyed before the processor, so each must be
        // removed while it still exists. The editor goes before the processor it was created from.
        pm.removeListener(&model);
        editor.reset();
        processor->removeListener(&host);
    }
    // The provider setting outlives this test, so it is reset to keep later tests from finding
    // this unit.
    TvqMidi::SetPortProvider(nullptr);
}
