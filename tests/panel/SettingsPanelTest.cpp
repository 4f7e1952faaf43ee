// The settings panel on its own (children, texts, images) and in the editor: OK, CANCEL,
// the second "Settings" press and a background click, the plug-and-play pair, the body
// colour preview and the MIDI channel.
#include "tests/panel/EditorTestSupport.h"
#include "skins/SkinImageSets.h"
#include "widgets/WidgetImageSelector.h"

using editortest::EditorRig;
using editortest::centreOf;
using editortest::click;

namespace
{
// The image cache returns a null image for data it cannot decode, so the caller must check isValid
// before using the size.
juce::Image blackImage(const char* data, int size) { return juce::ImageCache::getFromMemory(data, size); }

void openSettings(EditorRig& rig)
{
    auto& settings = rig.child<juce::Button>("Settings");
    click(settings, centreOf(settings));
    rig.drain();
}

// Does not drain, so a test that depends on queued follow-up work has to call rig.drain() itself
// before it checks the result.
void clickIn(juce::Component& c)
{
    click(c, centreOf(c));
}
} // namespace

TEST(SettingsPanel, ChildrenSitAtTheirPlacesWithTheirTexts)
{
    struct Place
    {
        juce::Component* child;
        juce::Rectangle<int> bounds;   // within the panel; width 0: fitted to the text
    };
    // Built without an editor, so the checks below cover only what the panel sets up by itself.
    WidgetSettingWindow w("SettingsWindow");
    w.setBounds(330, 66, 572, 231);
    const Place places[] = {
        { w.pnpLabel.get(), { 56, 44, 111, 17 } },         { w.onButton.get(), { 57, 68, 0, 21 } },
        { w.offButton.get(), { 143, 68, 0, 21 } },         { w.upperSeparator.get(), { 36, 100, 188, 3 } },
        { w.midiChannel.get(), { 197, 141, 131, 21 } },    { w.bodyColourLabel.get(), { 56, 119, 111, 17 } },
        { w.bodyColour.get(), { 57, 141, 131, 21 } },      { w.lowerSeparator.get(), { 36, 172, 188, 3 } },
        { w.versionLabel.get(), { 250, 59, 271, 17 } },    { w.rightsLabel.get(), { 250, 81, 271, 17 } },
        { w.attributionLabel.get(), { 250, 103, 271, 17 } }, { w.okButton.get(), { 348, 147, 84, 28 } },
        { w.cancelButton.get(), { 438, 147, 84, 28 } },
    };
    for (const auto& p : places)
    {
        SCOPED_TRACE(p.child->getName());
        EXPECT_EQ(p.child->getPosition(), p.bounds.getPosition());
        EXPECT_EQ(p.child->getHeight(), p.bounds.getHeight());
        // A width of 0 in the table marks the two radio buttons, whose fitted width depends on the
        // font; for them only a lower limit of 20 pixels is checked.
        if (p.bounds.getWidth() > 0)
            EXPECT_EQ(p.child->getWidth(), p.bounds.getWidth());
        else
            EXPECT_GT(p.child->getWidth(), 20);
    }
    EXPECT_EQ(w.midiChannel->getParentComponent(), nullptr) << "the channel list is never shown";
    // The list must be filled although it has no parent, because opening the settings still
    // selects the current channel in it.
    EXPECT_EQ(w.midiChannel->getNumItems(), 16);
    EXPECT_EQ(w.midiChannel->getItemText(15), "16");
    EXPECT_EQ(w.bodyColour->getNumItems(), 4);
    // Item ids start at 1 and the names at index 0, hence id - 1. The same offset links an item to
    // its skin setting: id 4, Platinum, is setting 3, and id 1, Auto, is setting 0.
    for (int id = 1; id <= 4; ++id)
        EXPECT_EQ(w.bodyColour->getItemText(w.bodyColour->indexOfItemId(id)),
                  juce::StringArray({ "Auto", "Black", "White", "Platinum" })[id - 1]);
    EXPECT_EQ(w.pnpLabel->getText(), "Plug&Play");
    EXPECT_EQ(w.bodyColourLabel->getText(), "Body Color");
    // JUCE switches off the other buttons of a radio group only among siblings with the same
    // non-zero id, so the two ids must stay equal.
    EXPECT_EQ(w.onButton->getRadioGroupId(), 1);
    EXPECT_EQ(w.offButton->getRadioGroupId(), 1);
    for (auto* l : { w.versionLabel.get(), w.rightsLabel.get(), w.attributionLabel.get() })
        EXPECT_EQ(l->findColour(juce::Label::textColourId), juce::Colour(168, 172, 182));

    struct Split
    {
        const char* text;
        const char *version, *rights, *attribution;
    };
    for (const auto& s : { Split { "TVQ-7700 Plug-in Ver.2.1.2\nRights\n", "TVQ-7700 Plug-in Ver.2.1.2", "Rights", "" },
                           Split { "V\nR\nAttribution line", "V", "R", "Attribution line" },
                           Split { "only", "only", "", "" } })
    {
        // The same window takes all three texts in turn, so the last one also proves that a
        // missing line clears its label: "only" must remove the "R" and "Attribution line" left by
        // the text before it.
        w.setDisplayString(s.text);
        EXPECT_EQ(w.versionLabel->getText(), s.version);
        EXPECT_EQ(w.rightsLabel->getText(), s.rights);
        EXPECT_EQ(w.attributionLabel->getText(), s.attribution);
    }

    // On its own the panel does nothing on a click beyond the control's own state.
    clickIn(*w.okButton);
    clickIn(*w.offButton);
    EXPECT_TRUE(w.offButton->getToggleState());
}

TEST(SettingsPanel, ButtonsKeepTheBuiltInBlackImagesInEverySkin)
{
    const auto normal = blackImage(ResourceBlack::vst_410, ResourceBlack::vst_410Size);
    // A null image has size 0 and would put the probe at (0, -3), outside the picture, where the
    // comparison below would mean nothing.
    ASSERT_TRUE(normal.isValid());
    const juce::Point<int> probe(normal.getWidth() / 2, normal.getHeight() - 3);
    EditorRig rig;
    auto& editor = rig.open();
    auto& w = editor.getSettingWindow();
    for (int setting : { 1, 2, 3 })
    {
        rig.pm().skinSetting.store(setting);
        editor.UpdateComponentImage();
        SCOPED_TRACE(setting);
        // Confirms that the skin really changed; without this the unchanged buttons would prove
        // nothing.
        EXPECT_EQ(rig.pm().currentSkin.load(), setting);
        for (auto* b : { w.okButton.get(), w.cancelButton.get() })
        {
            const auto image = paneltest::render(*b);
            EXPECT_TRUE(paneltest::near(image.getPixelAt(probe.x, probe.y), normal.getPixelAt(probe.x, probe.y)));
        }
        for (auto* l : { w.versionLabel.get(), w.rightsLabel.get(), w.attributionLabel.get() })
            EXPECT_EQ(l->findColour(juce::Label::textColourId), juce::Colour(168, 172, 182));
        EXPECT_TRUE(w.versionLabel->getText().startsWith("TVQ-7700 Plug-in Ver."));
    }
}

TEST(SettingsPanel, RadioPairStaysExclusive)
{
    EditorRig rig;
    auto& w = rig.open().getSettingWindow();
    openSettings(rig);
    ASSERT_TRUE(w.onButton->getToggleState()) << "plug-and-play starts on";
    clickIn(*w.offButton);
    EXPECT_TRUE(w.offButton->getToggleState());
    EXPECT_FALSE(w.onButton->getToggleState());
    // A second click on the pressed button must not release it, or the pair would be left with
    // neither choice on.
    clickIn(*w.offButton);
    EXPECT_TRUE(w.offButton->getToggleState()) << "the pressed one stays on";
    clickIn(*w.onButton);
    EXPECT_TRUE(w.onButton->getToggleState());
    EXPECT_FALSE(w.offButton->getToggleState());
    EXPECT_TRUE(rig.pm().getPlugAndPlayStatus()) << "nothing is applied before OK";
}

TEST(SettingsPanel, OkAppliesPlugAndPlayConnectionAndLinkOff)
{
    struct Case
    {
        const char* what;
        bool connected;
        bool chooseOn;
        int connectIndex;
        bool linkOffEnabled, linkOffOn;
        int linkStatus;
        int colourRequests;   // asked of the unit by OK
    };
    // The link status starts at 2 in each row. OFF resets it to 0 and releases the LINK OFF
    // button, while ON keeps it. CONNECT goes to index 1 and the unit is asked for its colour only
    // when ON meets a connected unit.
    const Case cases[] = {
        { "OFF", true, false, 0, false, false, 0, 0 },
        { "ON, connected", true, true, 1, true, true, 2, 1 },
        { "ON, no unit", false, true, 0, false, true, 2, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        EditorRig rig(c.connected);
        // Stored before the editor opens, so the panel comes up with a link status that OFF has to
        // clear.
        rig.pm().linkStatus.store(2);
        auto& editor = rig.open();
        auto& w = editor.getSettingWindow();
        auto& linkOff = rig.child<juce::Button>("LINK OFF");
        auto& connect = rig.child<WidgetImageSelector>("CONNECT");
        openSettings(rig);
        clickIn(c.chooseOn ? *w.onButton : *w.offButton);
        // Counted after the opening, so that requests made while the editor or the settings opened
        // do not count towards those of OK.
        const int before = rig.link->colourRequests;
        clickIn(*w.okButton);
        rig.drain();
        EXPECT_FALSE(w.isVisible());
        EXPECT_EQ(rig.pm().getPlugAndPlayStatus(), c.chooseOn);
        EXPECT_EQ(connect.getCurrentIndex(), c.connectIndex);
        EXPECT_EQ(linkOff.isEnabled(), c.linkOffEnabled);
        EXPECT_EQ(linkOff.getToggleState(), c.linkOffOn);
        EXPECT_EQ(rig.pm().linkStatus.load(), c.linkStatus);
        EXPECT_EQ(rig.link->colourRequests - before, c.colourRequests);
    }
}

TEST(SettingsPanel, OkStoresTheBodyColourAndRestoresTheMidiChannelOfTheOpening)
{
    EditorRig rig;
    auto& editor = rig.open();
    auto& w = editor.getSettingWindow();
    rig.pm().setMidiCH(3);
    openSettings(rig);
    // Must come after the opening: channel 3 is the one OK has to bring back, and 9 is the later
    // change it overrides.
    rig.pm().setMidiCH(9);   // the unit sent on another channel meanwhile
    // The synchronous notification runs the preview inside this call, so the skin can be checked
    // on the next line without a drain.
    w.bodyColour->setSelectedId(4, juce::sendNotificationSync);
    EXPECT_EQ(rig.pm().currentSkin.load(), 3) << "the preview";
    EXPECT_EQ(rig.pm().skinSetting.load(), 0) << "a preview stores nothing";
    clickIn(*w.okButton);
    rig.drain();
    EXPECT_EQ(rig.pm().getMidiCH(), 3);
    EXPECT_EQ(rig.pm().skinSetting.load(), 3);
    EXPECT_EQ(rig.pm().currentSkin.load(), 3);
}

TEST(SettingsPanel, CancelSecondSettingsPressAndBackgroundClickDropThePreview)
{
    enum Way { cancelButton, settingsAgain, backgroundClick };
    for (const auto way : { cancelButton, settingsAgain, backgroundClick })
    {
        SCOPED_TRACE((int) way);
        // A fresh rig for each way keeps one way of closing from hiding a leftover of another.
        EditorRig rig;
        auto& editor = rig.open();
        auto& w = editor.getSettingWindow();
        rig.pm().setMidiCH(5);
        openSettings(rig);
        ASSERT_TRUE(w.isVisible());
        // The channel number counts from 0 and the item ids from 1, so channel 5 selects id 6.
        EXPECT_EQ(w.midiChannel->getSelectedId(), 6);
        EXPECT_EQ(w.bodyColour->getSelectedId(), 1);
        clickIn(*w.offButton);
        w.bodyColour->setSelectedId(3, juce::sendNotificationSync);
        // Item 3 previews skin 2. If no preview had happened, the return to skin 1 below would
        // pass without testing anything.
        ASSERT_EQ(rig.pm().currentSkin.load(), 2);

        // The background press goes straight to the editor's mouseDown, at a point in the lower
        // left corner that no child covers.
        if (way == cancelButton)
            clickIn(*w.cancelButton);
        else if (way == settingsAgain)
            clickIn(rig.child("Settings"));
        else
            editor.mouseDown(editortest::mouseEvent(editor, { 20, 540 }, { 20, 540 }));
        rig.drain();

        EXPECT_FALSE(w.isVisible());
        EXPECT_EQ(rig.pm().currentSkin.load(), 1) << "the stored Auto shows the unit's Black again";
        EXPECT_EQ(rig.pm().skinSetting.load(), 0);
        EXPECT_TRUE(rig.pm().getPlugAndPlayStatus()) << "OFF was not applied";
        EXPECT_EQ(rig.pm().getMidiCH(), 5);
    }
}

TEST(SettingsPanel, OkAndCancelDoNothingWhileHidden)
{
    EditorRig rig;
    auto& editor = rig.open();
    auto& w = editor.getSettingWindow();
    // Both choices differ from the stored state, so an OK that took effect would turn
    // plug-and-play off and store setting 3. The colour is selected without a notification, so no
    // preview runs.
    w.offButton->setToggleState(true, juce::sendNotification);
    w.bodyColour->setSelectedId(4, juce::dontSendNotification);
    ASSERT_FALSE(w.isVisible());
    clickIn(*w.okButton);
    clickIn(*w.cancelButton);
    rig.drain();
    EXPECT_TRUE(rig.pm().getPlugAndPlayStatus());
    EXPECT_EQ(rig.pm().skinSetting.load(), 0);
    EXPECT_FALSE(w.isVisible());
}
