// LOAD through the editor's dialog and failure-box seams (no window opens), and the
// connection, LINK and body-colour status of a unit.
#include "customize/CustomizeFile.h"
#include "link/TvqMidi.h"
#include "panel/EditorTestSupport.h"
#include "plugin/CustomizeFixtures.h"
#include "plugin/CustomizeTestSupport.h"
#include "plugin/SimulatedUnit.h"
#include "widgets/WidgetBlinkButton.h"
#include "widgets/WidgetImageSelector.h"
#include "widgets/WidgetXpadControl.h"

using editortest::EditorRig;
using E = Tvq7700pluginAudioProcessorEditor;
using namespace tvqrow;

namespace
{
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

struct LoadRig : EditorRig
{
    std::shared_ptr<FakeDialog> dialog = std::make_shared<FakeDialog>();
    std::shared_ptr<FakeBox> box = std::make_shared<FakeBox>();
    TempFolder folder;

    E& openWithSeams()
    {
        auto& e = open();
        e.setLoadSeams(dialog, box);
        return e;
    }
    void clickLoad()
    {
        auto& load = child<juce::Button>("LOAD");
        editortest::click(load, editortest::centreOf(load));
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
    rig.child<juce::Label>("IsoLowMinLabel").setText("stale", juce::dontSendNotification);

    rig.clickLoad();
    ASSERT_EQ(rig.dialog->opens, 1) << "the click opens the dialog from the queue";
    rig.clickLoad();
    EXPECT_EQ(rig.dialog->opens, 1) << "a second LOAD while the dialog is open does nothing";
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
    rig.dialog->answer(rig.folder.writeText("good.QCF", fullFile()));
    rig.drain();
    ASSERT_EQ(rig.pm().getCustomizeData(0), 3);

    rig.clickLoad();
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
    for (const auto& [name, text] : corpus)
    {
        SCOPED_TRACE(name);
        const juce::File file = rig.folder.writeText(name, text);
        CustomizeFile reader;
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
    rig.editor.reset();
    rig.dialog->answer(rig.folder.writeText("full.QCF", fullFile()));
    paneltest::pumpUntilIdle();
    EXPECT_EQ(rig.pm().getCustomizeData(0), 3) << "the load still happened";
    EXPECT_EQ(rig.box->shown, 0);
    EXPECT_TRUE(rig.pm().beginCustomizeLoad()) << "the next LOAD is free";
}

TEST(EditorLoad, ThePluginClosedWhileTheDialogIsOpen)
{
    LoadRig rig;
    rig.openWithSeams();
    rig.clickLoad();
    rig.editor.reset();
    rig.processor->removeListener(&rig.host);
    rig.processor.reset();
    rig.dialog->answer(rig.folder.writeText("full.QCF", fullFile()));   // reaches nothing
    EXPECT_EQ(rig.box->shown, 0);
    rig.processor = std::make_unique<Tvq7700pluginAudioProcessor>();
    rig.processor->addListener(&rig.host);
}
