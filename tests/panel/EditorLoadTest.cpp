// LOAD through the editor's dialog and failure-box seams (no window opens), and the
// connection, LINK and body-colour status of a unit.
#include "customize/CustomizeFile.h"
#include "link/TvqMidi.h"
#include "tests/panel/EditorTestSupport.h"
#include "tests/plugin/CustomizeFixtures.h"
#include "tests/plugin/CustomizeTestSupport.h"
#include "tests/plugin/SimulatedUnit.h"
#include "widgets/WidgetBlinkButton.h"
#include "widgets/WidgetImageSelector.h"
#include "widgets/WidgetXpadControl.h"

using editortest::EditorRig;
using E = Tvq7700pluginAudioProcessorEditor;
using namespace tvqrow;

namespace
{
// Keeps the callback and returns at once, so a test decides when, or whether, the user answers.
// That allows it to click LOAD again or close the panel while the dialog counts as open.
struct FakeDialog : E::LoadDialog
{
    int opens = 0;
    juce::File start;
    std::function<void(const juce::File&)> pending;

    void open(const juce::File& s, std::function<void(const juce::File&)> done) override
    {
        ++opens;
        start = s;
        pending = std::move(done);
    }
    void answer(const juce::File& chosen)
    {
        ASSERT_TRUE(pending != nullptr) << "no dialog is open";
        // The callback is moved out and pending cleared before the call, because done may open
        // another dialog and store a new callback, which clearing afterwards would lose. A
        // moved-from std::function is in an unspecified state, so it is set to null explicitly.
        auto done = std::move(pending);
        pending = nullptr;
        done(chosen);
    }
};

struct FakeBox : E::LoadFailureBox
{
    int shown = 0;
    void show() override { ++shown; }
};

// The rig keeps its own share of the dialog and the box. A test can therefore still answer the
// dialog and count boxes after the editor that used them is gone.
struct LoadRig : EditorRig
{
    std::shared_ptr<FakeDialog> dialog = std::make_shared<FakeDialog>();
    std::shared_ptr<FakeBox> box = std::make_shared<FakeBox>();
    TempFolder folder;

    E& openWithSeams()
    {
        auto& e = open();
        // The seams have to be in place before the first LOAD is worked off, or the editor would
        // turn to its own dialog.
        e.setLoadSeams(dialog, box);
        return e;
    }
    void clickLoad()
    {
        auto& load = child<juce::Button>("LOAD");
        editortest::click(load, editortest::centreOf(load));
        // The click only queues a request; the drain is what opens the dialog.
        drain();
    }
    juce::String label(const char* name) { return child<juce::Label>(name).getText(); }
};

std::string fullFile() { return fixtures::qcfFile(fixtures::fullDocumentBody()); }
} // namespace

TEST(EditorLoad, CancelShowsNoBoxAndRecomputesTheLabels)
{
    LoadRig rig;
    rig.openWithSeams();
    rig.pm().setSlideSwitchNotifyForGui(UserSwitch, 1);
    rig.pm().setParameter(IsolatorButton, 1.0f, true);
    rig.drain();
    const juce::String shown = rig.label("IsoLowMinLabel");
    // A wrong text is written over the computed one. If cancelling left the labels alone, "stale"
    // would still stand there at the end.
    rig.child<juce::Label>("IsoLowMinLabel").setText("stale", juce::dontSendNotification);

    rig.clickLoad();
    ASSERT_EQ(rig.dialog->opens, 1) << "the click opens the dialog from the queue";
    rig.clickLoad();
    EXPECT_EQ(rig.dialog->opens, 1) << "a second LOAD while the dialog is open does nothing";
    // An empty File is the answer for a cancelled dialog.
    rig.dialog->answer(juce::File());
    rig.drain();
    EXPECT_EQ(rig.box->shown, 0);
    EXPECT_EQ(rig.label("IsoLowMinLabel"), shown);
    rig.clickLoad();
    EXPECT_EQ(rig.dialog->opens, 2) << "LOAD works again after the dialog closed";
}

TEST(EditorLoad, AFailedFileShowsExactlyOneBoxAndTheFactoryValues)
{
    LoadRig rig;
    rig.openWithSeams();
    rig.clickLoad();
    // A good file goes first so that the data differs from the factory values. Otherwise falling
    // back to them after the bad file could not be seen.
    rig.dialog->answer(rig.folder.writeText("good.QCF", fullFile()));
    rig.drain();
    ASSERT_EQ(rig.pm().getCustomizeData(0), 3);

    rig.clickLoad();
    // The text breaks off inside an open element, so it isn't well-formed XML.
    rig.dialog->answer(rig.folder.writeText("bad.QCF", "<TVQ-7700 version=\"1.0\"><IsolateFx>"));
    rig.drain();
    EXPECT_EQ(rig.box->shown, 1);
    EXPECT_EQ(rig.pm().getCustomizeData(0), rig.pm().getDefaultCustomizeData(0)) << "factory values in force";
}

TEST(EditorLoad, ALoadedFileShowsItsValuesInTheLabels)
{
    LoadRig rig;
    rig.openWithSeams();
    rig.pm().setSlideSwitchNotifyForGui(UserSwitch, 1);
    rig.pm().setParameter(IsolatorButton, 1.0f, true);
    rig.drain();
    // The text before the load is checked too, so that "1/3" below is known to come from the file.
    EXPECT_EQ(rig.child<WidgetXpadControl>("XpadControl").getText(0), "1/8");

    rig.clickLoad();
    const juce::File file = rig.folder.writeText("full.QCF", fullFile());
    rig.dialog->answer(file);
    rig.drain();
    EXPECT_EQ(rig.box->shown, 0);
    EXPECT_EQ(rig.pm().GetCustomizeDataLoadedFlag(), 1);
    // Every value of the file at its maximum.
    EXPECT_EQ(rig.label("IsoLowMinLabel"), "-oodB");
    EXPECT_EQ(rig.label("IsoLowMaxLabel"), "+9dB");
    auto& strip = rig.child<WidgetXpadControl>("XpadControl");
    for (int pad = 0; pad < 5; ++pad)
        EXPECT_EQ(strip.getText(pad), "1/3") << "pad " << pad;
    EXPECT_EQ(rig.child<WidgetBlinkButton>("RollButton").getText(), "DIVIDE ROLL");
    EXPECT_EQ(rig.label("PitchMinLabel"), "-12");

    rig.clickLoad();
    EXPECT_EQ(rig.dialog->start, file) << "the next dialog starts at the file loaded";
    // Cancels the dialog opened just for the check of its start folder, so that none is left
    // waiting.
    rig.dialog->answer(juce::File());
}

// The customize corpus of the project's tests, each file through LOAD: the box shows for
// exactly the files that the customize reader refuses.
TEST(EditorLoad, TheCustomizeCorpusThroughLoad)
{
    using namespace fixtures;
    const std::pair<const char*, std::string> corpus[] = {
        { "full.qcf", fullFile() },
        { "noise11.qcf", qcfFile("", element("SceneFx", element("Noise", value("Sub1MinSld", 5) + value("Sub1MaxSld", 1))), true) },
        { "sampler.qcf", qcfFile(samplerSection({ { 1, 1, "/x/a.wav", 10, 20, true }, { 4, 4, "C:\\b.wav" } })) },
        { "entity.qcf", "<?xml version=\"1.0\"?><!DOCTYPE a [<!ENTITY a \"&a;\">]>" + qcfDocument("1.0", "&a;") },
        { "empty.qcf", "" },
        { "text.qcf", "not a customize file" },
        { "range.qcf", qcfFile(element("IsolateFx", element("Isolator", value("LowMinCb", 9)))) },
    };
    LoadRig rig;
    rig.openWithSeams();
    // One rig serves the whole list, so loaded data and the path carry over from file to file.
    // This is why the box count and the path are noted before each load.
    for (const auto& [name, text] : corpus)
    {
        SCOPED_TRACE(name);
        const juce::File file = rig.folder.writeText(name, text);
        CustomizeFile reader;
        // The expected outcome isn't written in the list but found by running a separate reader on
        // the same file. A new corpus file therefore needs no result beside it.
        const bool readable = reader.ReadCutomizeFile(file) == customize::kOk;
        const int before = rig.box->shown;
        const juce::String pathBefore = rig.pm().customize().getQcfPath();
        rig.clickLoad();
        rig.dialog->answer(file);
        rig.drain();
        EXPECT_EQ(rig.box->shown - before, readable ? 0 : 1);
        EXPECT_EQ(rig.pm().customize().getQcfPath(), readable ? file.getFullPathName() : pathBefore)
            << "a refused file leaves the last loaded one named";
    }
}

TEST(EditorLoad, ThePanelClosedWhileTheDialogIsOpen)
{
    LoadRig rig;
    rig.openWithSeams();
    rig.clickLoad();
    ASSERT_EQ(rig.dialog->opens, 1);
    // The callback held by the dialog now outlives the editor. Answering it must load the file
    // without touching the destroyed panel.
    rig.editor.reset();
    rig.dialog->answer(rig.folder.writeText("full.QCF", fullFile()));
    paneltest::pumpUntilIdle();
    EXPECT_EQ(rig.pm().getCustomizeData(0), 3) << "the load still happened";
    EXPECT_EQ(rig.box->shown, 0);
    // The load in progress is marked in the model and not in the editor. If closing the panel left
    // the mark set, this would return false and LOAD would stay blocked.
    EXPECT_TRUE(rig.pm().beginCustomizeLoad()) << "the next LOAD is free";
}

TEST(EditorLoad, ThePluginClosedWhileTheDialogIsOpen)
{
    LoadRig rig;
    rig.openWithSeams();
    rig.clickLoad();
    // The editor goes first because a JUCE editor refers to its processor, and the listener is
    // taken off while the processor still exists. After that the callback has neither of them left
    // to reach.
    rig.editor.reset();
    rig.processor->removeListener(&rig.host);
    rig.processor.reset();
    rig.dialog->answer(rig.folder.writeText("full.QCF", fullFile()));   // reaches nothing
    EXPECT_EQ(rig.box->shown, 0);
    // Puts a processor with its listener back, so that the rig is whole again when it is torn
    // down.
    rig.processor = std::make_unique<Tvq7700pluginAudioProcessor>();
    rig.processor->addListener(&rig.host);
}

//==============================================================================
// The unit's connection, body colour and LINK on the panel

namespace
{
// The port provider is shared by the whole process, so it is set for the life of this object and
// withdrawn at its end. Instances must live in a narrower scope, so that they are gone before
// their ports are.
struct UnitRig
{
    std::shared_ptr<SimulatedUnit> unit = std::make_shared<SimulatedUnit>();
    UnitRig() { TvqMidi::SetPortProvider(unit); }
    ~UnitRig() { TvqMidi::SetPortProvider(nullptr); }
};

// A processor with an optional editor, used instead of EditorRig so that two can share one unit.
// Without an editor, drain() only dispatches the model's notifications.
struct Instance
{
    std::unique_ptr<Tvq7700pluginAudioProcessor> processor = std::make_unique<Tvq7700pluginAudioProcessor>();
    std::unique_ptr<E> editor;
    ParameterManager& pm() { return processor->getParameterManager(); }
    E& open()
    {
        editor.reset(static_cast<E*>(processor->createEditor()));
        drain();
        return *editor;
    }
    void drain()
    {
        // The order matters: dispatching makes the model post its requests to the editor, and the
        // editor then shows them. The other way round they would wait for the next drain.
        pm().dispatchPendingNotifications();
        if (editor != nullptr)
            editor->handleAsyncUpdate();
    }
    // Pumps the message loop and shows what arrives until the condition holds.
    bool until(const std::function<bool()>& condition, int ms = 5000)
    {
        // Draining happens inside the condition, so every poll shows what the message loop has
        // just delivered before the test looks at it.
        return shelltest::pumpUntil([&] { drain(); return condition(); }, ms);
    }
    int connect() { return static_cast<WidgetImageSelector*>(editor->getChild("CONNECT"))->getCurrentIndex(); }
    juce::Button& linkOff() { return *static_cast<juce::Button*>(editor->getChild("LINK OFF")); }
    ~Instance()
    {
        editor.reset();
        processor.reset();
    }
};

int controlChangesWritten(SimulatedUnit& unit)
{
    // The upper half of a MIDI status byte is the message type and the lower half the channel, so
    // 0xB0 and 0xB5 both count as control changes. The test for empty comes first because bytes[0]
    // must exist.
    return unit.countWritten([](const SimulatedUnit::Written& w) { return ! w.bytes.empty() && (w.bytes[0] & 0xF0) == 0xB0; });
}
} // namespace

TEST(EditorLink, ConnectColourUnderAutoAndTheLinkMovingToAnotherInstance)
{
    UnitRig u;
    u.unit->colour = 2;   // a white unit
    {
        Instance a;
        a.pm().skinSetting.store(0);   // Auto
        a.open();
        EXPECT_EQ(a.connect(), 0);
        EXPECT_FALSE(a.linkOff().isEnabled());
        // An effect is switched on before the unit appears, so that there is a value to lose when
        // the re-skin rebuilds what the panel shows.
        a.pm().setParameter(BpfEchoButton, 1.0f, true);
        a.drain();

        u.unit->plug();
        ASSERT_TRUE(a.until([&] { return a.connect() == 1; })) << "CONNECT follows the unit";
        EXPECT_TRUE(a.linkOff().isEnabled());
        ASSERT_TRUE(a.until([&] { return a.pm().currentSkin.load() == 2; })) << "re-skinned in the unit's colour";
        a.drain();
        EXPECT_EQ((int) static_cast<WidgetBlinkButton*>(a.editor->getChild("BpfEchoButton"))->blinkButtonState, 1)
            << "every value shown again after the re-skin";

        // This instance claims the LINK (the unit came after it); the unit confirms it.
        EXPECT_FALSE(a.linkOff().getToggleState());
        // Counted before the claim, so that control changes sent on connecting don't pass for the
        // snapshot.
        const int before = controlChangesWritten(*u.unit);
        a.pm().ReqLinkOff(1);
        ASSERT_TRUE(a.until([&] { return a.linkOff().getToggleState(); })) << "the LINK confirmed for this instance";
        EXPECT_EQ(a.pm().linkStatus.load(), 2);
        ASSERT_TRUE(a.until([&] { return controlChangesWritten(*u.unit) > before + 10; })) << "the panel's snapshot went out";

        // Another instance takes the LINK.
        Instance b;
        // The loop drains only its own instance, so b is drained by hand in the condition. Both
        // have to move for the link to pass from one to the other.
        ASSERT_TRUE(a.until([&] { b.drain(); return b.pm().linkStatus.load() == 2; }));
        ASSERT_TRUE(a.until([&] { return ! a.linkOff().getToggleState(); })) << "LINK OFF goes off";
        EXPECT_NE(a.pm().linkStatus.load(), 2);

        u.unit->unplug();
        ASSERT_TRUE(a.until([&] { return a.connect() == 0; }));
        EXPECT_FALSE(a.linkOff().isEnabled());
    }
    // The inner block ends both instances before this line; each of them has to have signed off.
    EXPECT_EQ(TvqMidi::GetInstanceCount(), 0);
}

TEST(EditorLink, ABlackSettingStaysBlackAndPlugAndPlayOffLeavesConnectOff)
{
    UnitRig u;
    u.unit->colour = 2;
    u.unit->plug();
    {
        Instance a;
        a.pm().skinSetting.store(1);   // Black
        a.open();
        ASSERT_TRUE(a.until([&] { return a.connect() == 1; }));
        // A value of 1000 plus a colour number reports the unit's colour, so 1002 is colour 2.
        // With the setting on Black it must change nothing.
        a.editor->postQueue(E::kStatusId, 1002, {}, E::ReqMidiStatus);   // the unit reports White
        a.drain();
        EXPECT_EQ(a.pm().currentSkin.load(), 1);

        a.pm().setPlugAndPlayStatus(false);
        // CONNECT is brought to off first. The request with 1 then has to leave it off, where it
        // would switch it on if plug-and-play were enabled.
        a.editor->postQueue(E::kStatusId, 0, {}, E::ReqMidiStatus);
        a.drain();
        EXPECT_EQ(a.connect(), 0);
        a.editor->postQueue(E::kStatusId, 1, {}, E::ReqMidiStatus);   // connected, plug-and-play off
        a.drain();
        EXPECT_EQ(a.connect(), 0);
        EXPECT_FALSE(a.linkOff().isEnabled());
    }
}
