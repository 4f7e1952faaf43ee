// The skins on the real editor: the skin choice from the stored setting, the settings
// panel's preview and cancel, lit states restored through the model after a re-skin, the
// Scene FX hit tests, and pictures of the dressed panel in the three skins.
#include "tests/panel/SkinTestSupport.h"

#include "core/PluginProcessor.h"
#include "editor/PluginEditor.h"
#include "editor/DisplayStrings.h"
#include "params/ParameterTable.h"

namespace
{
struct Rig
{
    Rig() : processor(std::make_unique<Tvq7700pluginAudioProcessor>()) {}
    ~Rig() { editor.reset(); }

    ParameterManager& pm() { return processor->getParameterManager(); }

    Tvq7700pluginAudioProcessorEditor& open()
    {
        editor.reset(static_cast<Tvq7700pluginAudioProcessorEditor*>(processor->createEditor()));
        editor->setVisible(true);
        drain();
        return *editor;
    }

    // Chooses a skin in the settings and applies it to the open panel.
    void reskin(int skin)
    {
        pm().skinSetting = skin;
        editor->UpdateComponentImage();
        drain();
    }

    void drain()
    {
        for (int i = 0; i < 4; ++i)
        {
            pm().dispatchPendingNotifications();
            paneltest::pumpUntilIdle();
            if (editor != nullptr)
                editor->handleAsyncUpdate();
        }
    }

    template <typename T = juce::Component>
    T& child(const char* name)
    {
        auto* c = dynamic_cast<T*>(editor->getChild(name));
        if (c == nullptr)
            throw std::runtime_error(std::string("the editor has no child ") + name + " of that class");
        return *c;
    }

    // The panel's display state: lit and blink states of the blink buttons, every text.
    juce::StringArray shownState()
    {
        juce::StringArray s;
        for (auto* c : editor->getChildren())
        {
            if (auto* b = dynamic_cast<WidgetBlinkButton*>(c))
                s.add(c->getName() + " lit " + juce::String((int) b->blinkButtonState) + " blink "
                      + juce::String(b->isBlink() ? 1 : 0) + " enabled " + juce::String((int) b->isEnabled()) + " text '"
                      + b->getText() + "'");
            else if (auto* l = dynamic_cast<juce::Label*>(c))
                s.add(c->getName() + " '" + l->getText() + "'");
            else if (auto* x = dynamic_cast<WidgetXpadControl*>(c))
                for (int k = 0; k < 5; ++k)
                    s.add("pad " + juce::String(k) + " '" + x->getText(k) + "'");
        }
        return s;
    }

    void press(int row)
    {
        pm().setParameterNotifyForGui(row, 1);
        drain();
    }

    std::unique_ptr<Tvq7700pluginAudioProcessor> processor;
    std::unique_ptr<Tvq7700pluginAudioProcessorEditor> editor;
};

int litButtons(Rig& rig)
{
    int n = 0;
    for (auto* c : rig.editor->getChildren())
        if (auto* b = dynamic_cast<WidgetBlinkButton*>(c))
            n += b->blinkButtonState != WidgetBlinkButton::litOff ? 1 : 0;
    return n;
}
} // namespace

TEST(SkinEditor, OpensInTheStoredChoice)
{
    struct Case
    {
        int setting, deviceColour, skin;
    };
    const Case cases[] = { { 0, 1, 1 }, { 0, 3, 3 }, { 2, 3, 2 }, { 3, 1, 3 }, { 1, 2, 1 } };
    for (const auto& c : cases)
    {
        Rig rig;
        EXPECT_EQ(rig.pm().currentSkin.load(), 1);
        rig.pm().skinSetting = c.setting;
        rig.pm().deviceColour = c.deviceColour;
        auto& editor = rig.open();
        EXPECT_EQ(rig.pm().currentSkin.load(), c.skin) << c.setting << " " << c.deviceColour;
        EXPECT_EQ(editor.getWidth(), 1016);
        EXPECT_EQ(editor.getHeight(), 566);
        EXPECT_EQ(skintest::countDifferences(editor.backgroundImage, skintest::expected(c.skin, "1000")), 0);
        EXPECT_EQ(skintest::countDifferences(editor.linkOffBackgroundImage, skintest::expected(c.skin, "1001")), 0);
        // the settings panel carries the information lines of this build
        EXPECT_TRUE(editor.getSettingWindow().getDisplayString().startsWith("TVQ-7700 Plug-in Ver.2.1.2\n"));
    }
}

TEST(SkinEditor, PreviewLeavesTheSettingAndCancelRestoresTheStoredSkin)
{
    Rig rig;
    rig.pm().skinSetting = 2;
    rig.pm().deviceColour = 3;
    auto& editor = rig.open();
    auto& settings = editor.getSettingWindow();
    auto& list = *settings.bodyColour;
    ASSERT_EQ(rig.pm().currentSkin.load(), 2);

    const int previews[][2] = { { 4, 3 }, { 2, 1 }, { 1, 3 }, { 3, 2 } }; // item id, skin shown
    for (int way = 0; way < 2; ++way)
        for (const auto& p : previews)
        {
            settings.setVisible(true);
            list.setSelectedId(p[0], juce::dontSendNotification);
            editor.comboBoxChanged(&list);
            rig.drain();
            EXPECT_EQ(rig.pm().currentSkin.load(), p[1]) << "item " << p[0];
            EXPECT_EQ(skintest::countDifferences(editor.backgroundImage, skintest::expected(p[1], "1000")), 0);
            EXPECT_EQ(rig.pm().skinSetting.load(), 2);
            EXPECT_EQ(rig.pm().deviceColour.load(), 3);

            if (way == 0)
                editor.buttonClicked(settings.cancelButton.get()); // CANCEL
            else
                editor.mouseDown(paneltest::mouseAt(editor, 10, 300)); // a press on the panel's background
            rig.drain();
            EXPECT_FALSE(settings.isVisible());
            EXPECT_EQ(rig.pm().currentSkin.load(), 2) << "after the preview of item " << p[0];
            EXPECT_EQ(skintest::countDifferences(editor.backgroundImage, skintest::expected(2, "1000")), 0);
            EXPECT_EQ(rig.pm().skinSetting.load(), 2);
        }

    // any other combo box previews nothing
    settings.setVisible(true);
    list.setSelectedId(4, juce::dontSendNotification);
    editor.comboBoxChanged(settings.midiChannel.get());
    EXPECT_EQ(rig.pm().currentSkin.load(), 2);
}

namespace
{
constexpr int kSkinSettingAt = 229, kDeviceColourAt = 233;   // in the host state chunk
const juce::Rectangle<int> kBareBackground { 0, 540, 60, 26 };   // no child covers it

int chunkInt(const juce::MemoryBlock& b, int at)
{
    uint32_t u = 0;
    for (int i = 0; i < 4; ++i)
        u |= (uint32_t) (uint8_t) b[at + i] << (8 * i);
    return (int) u;
}

// A chunk of this instance with the two skin settings replaced, restored as a host does.
juce::MemoryBlock restoreSkinSettings(Tvq7700pluginAudioProcessor& p, int setting, int colour)
{
    juce::MemoryBlock chunk;
    p.getStateInformation(chunk);
    for (int i = 0; i < 4; ++i)
    {
        chunk[kSkinSettingAt + i] = (char) (uint8_t) ((uint32_t) setting >> (8 * i));
        chunk[kDeviceColourAt + i] = (char) (uint8_t) ((uint32_t) colour >> (8 * i));
    }
    p.setStateInformation(chunk.getData(), (int) chunk.getSize());
    return chunk;
}

// The panel is dressed in a skin: its number, the pictures of the background where no
// child covers it and of a button whose artwork differs in every skin.
void expectPanelShows(Rig& rig, int skin, const std::string& what)
{
    auto& editor = *rig.editor;
    EXPECT_EQ(rig.pm().currentSkin.load(), skin) << what;
    const auto panel = editor.createComponentSnapshot(editor.getLocalBounds(), true);
    EXPECT_EQ(skintest::countDifferences(panel, skintest::expected(skin, "1000"), kBareBackground), 0) << what;
    auto& tap = rig.child("TapButton");
    EXPECT_EQ(skintest::countDifferences(paneltest::render(tap), skintest::compose(38, 38, { { skintest::expected(skin, "060_01") } })), 0)
        << what;
}
} // namespace

// A project may hold any skin setting and body colour: a setting outside 0 to 3, or Auto
// with a colour outside 1 to 3, shows Black in the panel and is saved back unchanged, also
// after the settings panel was opened and cancelled.
TEST(SkinEditor, ARestoredSettingWithoutASkinShowsBlackAndIsSavedBackAsItCame)
{
    for (int skin : { 2, 3 })   // the pictures compared tell Black from the other skins
    {
        ASSERT_GT(skintest::countDifferences(skintest::expected(skin, "1000"), skintest::expected(1, "1000"), kBareBackground), 0);
        ASSERT_GT(skintest::countDifferences(skintest::expected(skin, "060_01"), skintest::expected(1, "060_01")), 0);
    }
    const int cases[][2] = { { 7, 3 }, { -1, 3 }, { 4, 2 }, { 0, 7 }, { 0, -5 }, { 0, 0 } };   // setting, colour
    for (const auto& c : cases)
    {
        const std::string what = "setting " + std::to_string(c[0]) + " colour " + std::to_string(c[1]);
        Rig rig;
        restoreSkinSettings(*rig.processor, c[0], c[1]);
        rig.open();
        expectPanelShows(rig, 1, what);

        // Opening the settings selects the Black item (no item shows the setting) and
        // previews it; CANCEL stores nothing.
        auto& editor = *rig.editor;
        editor.buttonClicked(&rig.child<juce::Button>("Settings"));
        rig.drain();
        ASSERT_TRUE(editor.getSettingWindow().isVisible()) << what;
        EXPECT_EQ(editor.getSettingWindow().bodyColour->getSelectedId(), c[0] == 0 ? 1 : 2) << what;
        expectPanelShows(rig, 1, what + " in the settings");
        editor.buttonClicked(editor.getSettingWindow().cancelButton.get());
        rig.drain();
        expectPanelShows(rig, 1, what + " after CANCEL");

        juce::MemoryBlock saved;
        rig.processor->getStateInformation(saved);
        EXPECT_EQ(chunkInt(saved, kSkinSettingAt), c[0]) << what;
        EXPECT_EQ(chunkInt(saved, kDeviceColourAt), c[1]) << what;
    }
}

// Restored while the panel is open: Auto re-skins at once (Black for a colour without a
// skin); another setting shows from the next skin application.
TEST(SkinEditor, ASettingWithoutASkinRestoredIntoAnOpenPanelShowsBlack)
{
    Rig rig;
    rig.pm().skinSetting = 3;
    rig.open();
    expectPanelShows(rig, 3, "before");

    restoreSkinSettings(*rig.processor, 0, 7);
    rig.drain();
    expectPanelShows(rig, 1, "Auto with colour 7, at once");

    rig.reskin(3);
    restoreSkinSettings(*rig.processor, 9, 2);
    rig.drain();
    expectPanelShows(rig, 3, "setting 9, until the next skin application");
    rig.editor->UpdateComponentImage();
    rig.drain();
    expectPanelShows(rig, 1, "setting 9");
    EXPECT_EQ(rig.pm().skinSetting.load(), 9);
}

TEST(SkinEditor, SkinFunctionsTurnEveryButtonOffAndKeepBlinkingAndEnablement)
{
    Rig rig;
    auto& editor = rig.open();
    void (Tvq7700pluginAudioProcessorEditor::*skinFunctions[])() = {
        &Tvq7700pluginAudioProcessorEditor::updateComponentImage,
        &Tvq7700pluginAudioProcessorEditor::updateComponentImageWhite,
        &Tvq7700pluginAudioProcessorEditor::updateComponentImageMetallic };
    auto& bank = rig.child<WidgetBlinkButton>("Bank2Led");
    auto& scene = rig.child<WidgetBlinkButton>("NoiseButton");
    // A named array: GCC's UBSan build misreads the loop value of a braced list here.
    const int skinOrder[] = { 3, 1, 2 };
    for (const int skin : skinOrder)
    {
        for (auto* c : editor.getChildren())
            if (auto* b = dynamic_cast<WidgetBlinkButton*>(c))
                b->blinkButtonState = WidgetBlinkButton::litBright;
        scene.setBlinkState(BlinkControlInterface::blinkDark);
        bank.setEnabled(false);
        (editor.*skinFunctions[skin - 1])();
        EXPECT_EQ(rig.pm().currentSkin.load(), skin);
        EXPECT_EQ(litButtons(rig), 0) << "skin " << skin;
        EXPECT_EQ(scene.getBlinkState(), BlinkControlInterface::blinkDark);
        EXPECT_FALSE(bank.isEnabled());
        // the disabled bank LED shows the new skin's disabled image
        EXPECT_EQ(skintest::countDifferences(paneltest::render(bank), skintest::compose(21, 16, { { skintest::expected(skin, "206") } })), 0);
        scene.setBlinkState(BlinkControlInterface::notBlinking);
        bank.setEnabled(true);
    }
}

TEST(SkinEditor, ReSkinShowsTheSameLitButtonsAndTextsOnceTheModelIsReSent)
{
    Rig rig;
    rig.open();
    for (int row : { tvqrow::IsolatorButton, tvqrow::BpfEchoButton, tvqrow::HoldButton, tvqrow::InputButton })
        rig.press(row);
    const auto before = rig.shownState();
    const int lit = litButtons(rig);
    if (lit == 0)
        GTEST_SKIP() << "the editor's display rules show no lit button yet";

    for (int skin : { 3, 2, 1, 3 })
    {
        rig.reskin(skin);
        EXPECT_EQ(rig.pm().currentSkin.load(), skin);
        EXPECT_EQ(rig.shownState(), before) << "skin " << skin;
        EXPECT_EQ(litButtons(rig), lit);
    }
}

TEST(SkinEditor, EachSceneFxKeyTakesTheClickAtItsCentreInEverySkin)
{
    Rig rig;
    auto& editor = rig.open();
    for (int skin : skintest::kSkins)
    {
        rig.reskin(skin);
        for (const char* name : { "BpfEchoButton", "JetEchoButton", "NoiseButton", "SpiralUpButton", "ReverbUpButton",
                                  "HpfEchoButton", "LpfEchoButton", "CrushEchoButton", "SpiralDownButton",
                                  "ReverbDownButton" })
        {
            auto& key = rig.child(name);
            EXPECT_EQ(editor.getComponentAt(key.getBounds().getCentre()), &key) << name << " in skin " << skin;
        }
    }
}

// The widest texts the Isolate band windows show ("+100%", "-oodB", "+6dB") fit inside
// the label's text area in every skin, squeezed at most as far as JUCE squeezes a fitted
// text before it cuts it short with an ellipsis.
TEST(SkinEditor, BandRangeTextsFitTheirWindowsInEverySkin)
{
    Rig rig;
    rig.open();
    for (int skin : skintest::kSkins)
    {
        rig.reskin(skin);
        for (const char* name : { "IsoLowMinLabel", "IsoLowMaxLabel", "IsoMidMinLabel", "IsoMidMaxLabel",
                                  "IsoHiMinLabel", "IsoHiMaxLabel" })
        {
            auto& label = rig.child<juce::Label>(name);
            const int room = label.getBorderSize().subtractedFrom(label.getLocalBounds()).getWidth();
            const float squeeze = label.getMinimumHorizontalScale() > 0.0f
                                      ? label.getMinimumHorizontalScale()
                                      : juce::Font::getDefaultMinimumHorizontalScaleFactor();
            for (const char* text : { "+100%", "-100%", "-oodB", "+6dB" })
                EXPECT_LE(label.getFont().getStringWidthFloat(text) * squeeze, (float) room)
                    << name << " " << text << " skin " << skin;
        }
    }
}

namespace
{
// Every text the display routines can put into each white label. Pairs ("min,max") are
// split as the editor splits them; the Sub 1 noise range is cut to five characters as
// the editor cuts it. "Sub2MinLabel" and "Sub2MaxLabel" get no text of their own from
// the editor, so they are tried with the texts of Sub 1's range windows. "RollLabel"
// never shows a text and has no window. The X-PAD strip's pad labels ("Label0" to
// "Label4") show the pad texts.
struct LabelCase
{
    const char* label;
    juce::StringArray texts;
};

template <size_t N>
juce::StringArray textsOf(const juce::String (&table)[N], int length = -1)
{
    juce::StringArray a;
    for (const auto& t : table)
        a.add(length < 0 ? t : t.substring(0, length));
    return a;
}

// The minimum (side 0) or maximum (side 1) halves of pair texts.
juce::StringArray sideOf(const juce::StringArray& pairs, int side)
{
    juce::StringArray a;
    for (const auto& p : pairs)
    {
        juce::String minimum, maximum;
        DisplayStrings::parseMinMaxString(p, minimum, maximum);
        a.add(side == 0 ? minimum : maximum);
    }
    return a;
}

juce::StringArray joined(std::initializer_list<juce::StringArray> parts)
{
    juce::StringArray a;
    for (const auto& p : parts)
        a.addArray(p);
    a.removeEmptyStrings();
    a.removeDuplicates(false);
    return a;
}

std::vector<LabelCase> everyLabelText()
{
    const auto iso = joined({ textsOf(IsoLabel), textsOf(IsoMinMaxLabel) });
    const juce::StringArray sub1Ranges { "MIN,MAX", "-18dB,+6dB" };
    const auto sub1Min = joined({ sideOf(sub1Ranges, 0), textsOf(SceneSub1ParamNoiseMinLabel, 5) });
    const auto sub1Max = joined({ sideOf(sub1Ranges, 1), textsOf(SceneSub1ParamNoiseMaxLabel, 5) });
    const auto pitch = textsOf(XPadPitchLabel);
    return {
        { "SettingLabel", textsOf(SettingLabel) },
        { "ReleaseLabel", textsOf(ReleaseLabel) },
        { "ReleaseLeverLabel",
          joined({ textsOf(ReleasePositionLabelVinyl), textsOf(ReleasePositionLabelEcho),
                   textsOf(ReleasePositionLabelBack) }) },
        { "IsoLowMinLabel", joined({ sideOf(iso, 0) }) },
        { "IsoLowMaxLabel", joined({ sideOf(iso, 1) }) },
        { "IsoMidMinLabel", joined({ sideOf(iso, 0) }) },
        { "IsoMidMaxLabel", joined({ sideOf(iso, 1) }) },
        { "IsoHiMinLabel", joined({ sideOf(iso, 0) }) },
        { "IsoHiMaxLabel", joined({ sideOf(iso, 1) }) },
        { "SceneMinLabel", joined({ sideOf(textsOf(SceneLabel), 0) }) },
        { "SceneMaxLabel", joined({ sideOf(textsOf(SceneLabel), 1) }) },
        { "XpadMinLabel", { "0" } },
        { "XpadMaxLabel", { "100" } },
        { "PitchMinLabel", joined({ sideOf(pitch, 0), textsOf(XPadPitchMinLabel, 3) }) },
        { "PitchMaxLabel", joined({ sideOf(pitch, 1), textsOf(XPadPitchMaxLabel, 3) }) },
        { "Sub1MinLabel", sub1Min },
        { "Sub1MidLabel", textsOf(SceneSub1ParamLabel) },
        { "Sub1MaxLabel", sub1Max },
        { "Sub2MinLabel", sub1Min },
        { "Sub2MaxLabel", sub1Max },
        { "Sub1ParaLabel", joined({ textsOf(SceneSub1Label), textsOf(SceneSub1EchoLabel), textsOf(SceneSub1ReverbLabel) }) },
        { "Sub2ParaLabel",
          joined({ textsOf(SceneSub2Label), textsOf(SceneSub2ModuLabel), textsOf(SceneSub2ResoLabel),
                   textsOf(SceneSub2PitchLabel), textsOf(SceneSub2FilterRangeLabel), textsOf(SceneSub2FilterLabel) }) },
        { "Label0", textsOf(XPadLabel) },
        { "Label1", textsOf(XPadLabel) },
        { "Label2", textsOf(XPadLabel) },
        { "Label3", textsOf(XPadLabel) },
        { "Label4", textsOf(XPadLabel) },
    };
}

// A label of the editor, or a pad label of the X-PAD strip.
juce::Label& labelNamed(Rig& rig, const char* name)
{
    if (!juce::String(name).startsWith("Label"))
        return rig.child<juce::Label>(name);
    for (auto* c : rig.child<WidgetXpadControl>("XpadControl").getChildren())
        if (c->getName() == name)
            if (auto* l = dynamic_cast<juce::Label*>(c))
                return *l;
    throw std::runtime_error(std::string("the X-PAD strip has no label ") + name);
}

// A pixel inside a label window: the windows are near-black and neutral, darker than the
// Black body and its wells, and far darker than the light skins' bodies; their rims (a
// dark line and a faint light one) are not inside.
bool insideWindow(juce::Colour c)
{
    return c.getRed() <= 18 && c.getGreen() <= 18 && c.getBlue() <= 20;
}
} // namespace

// Each label's text, drawn by the real editor, falls only on the dark window printed
// behind that label: every pixel the text changes is a window pixel of the panel under
// it. The texts are every text the display routines show in that label.
TEST(SkinEditor, EveryLabelTextLiesInsideItsWindowInEverySkin)
{
    const auto cases = everyLabelText();
    Rig rig;
    rig.open();
    for (int skin : skintest::kSkins)
    {
        rig.reskin(skin);
        for (const auto& c : cases)
            labelNamed(rig, c.label).setText({}, juce::dontSendNotification);
        for (const auto& c : cases)
        {
            auto& label = labelNamed(rig, c.label);
            const auto area = rig.editor->getLocalArea(&label, label.getLocalBounds())
                                  .expanded(4)
                                  .getIntersection(rig.editor->getLocalBounds());
            const auto ground = rig.editor->createComponentSnapshot(area, true);
            for (const auto& text : c.texts)
            {
                label.setText(text, juce::dontSendNotification);
                const auto shown = rig.editor->createComponentSnapshot(area, true);
                label.setText({}, juce::dontSendNotification);
                int drawn = 0, outside = 0;
                juce::Rectangle<int> stray;
                for (int y = 0; y < area.getHeight(); ++y)
                    for (int x = 0; x < area.getWidth(); ++x)
                        if (!paneltest::near(shown.getPixelAt(x, y), ground.getPixelAt(x, y)))
                        {
                            ++drawn;
                            if (!insideWindow(ground.getPixelAt(x, y)))
                            {
                                ++outside;
                                const juce::Rectangle<int> at(area.getX() + x, area.getY() + y, 1, 1);
                                stray = stray.isEmpty() ? at : stray.getUnion(at);
                            }
                        }
                EXPECT_GT(drawn, 4) << c.label << " '" << text << "' skin " << skin << " draws nothing";
                EXPECT_EQ(outside, 0) << c.label << " '" << text << "' skin " << skin << ": " << outside << " of "
                                      << drawn << " pixels off its window, within " << stray.toString();
            }
        }
    }
}

// Pictures of the dressed panel for review: <build>/skins/dressed/panel-<skin>.png with LINK
// OFF on, meters at 7 and 6, tempo 128, pad 3 sounding, lever at 2, a Scene FX on, an
// Isolate mode blinking in its dark phase; and settings-<skin>.png with the settings open.
TEST(SkinEditor, DressedPanelPicturesInEverySkin)
{
    const auto out = juce::File::getSpecialLocation(juce::File::currentExecutableFile)
                         .getParentDirectory()
                         .getParentDirectory()
                         .getChildFile("skins/dressed");
    ASSERT_TRUE(out.createDirectory());
    const char* names[] = { "", "Black", "White", "Platinum" };
    for (int skin : skintest::kSkins)
    {
        Rig rig;
        rig.pm().skinSetting = skin;
        auto& editor = rig.open();
        rig.press(tvqrow::BpfEchoButton);
        rig.press(tvqrow::TransRollButton);
        rig.press(tvqrow::InputButton);
        rig.press(tvqrow::XpadButton);
        rig.drain();

        auto& link = rig.child<juce::DrawableButton>("LINK OFF");
        link.setEnabled(true);
        link.setToggleState(true, juce::dontSendNotification);
        rig.child<WidgetLevelMeter>("InLevelMeter").setCurrentLevel(7);
        rig.child<WidgetLevelMeter>("OutLevelMeter").setCurrentLevel(6);
        auto& tempo = rig.child<WidgetBlinkDigits>("7SegLed");
        tempo.setBlinkState(BlinkControlInterface::notBlinking);
        tempo.setNumberValue(128);
        auto& strip = rig.child<WidgetXpadControl>("XpadControl");
        strip.mouseDown(paneltest::mouseAt(strip, 2 * 38 + 10, 20));
        rig.drain();
        auto& lever = rig.child<WidgetReleaseLever>("ReleaseLever");
        lever.setCurrentIndex(2, true);
        rig.child<WidgetStepLed>("ReleaseLed").setCurrentIndex(2);
        rig.child<WidgetBlinkButton>("Trans/RollButton").setBlinkState(BlinkControlInterface::blinkDark);
        auto& scene = rig.child<WidgetSceneLedOpacity>("SceneLed");
        scene.sceneState = 1;
        scene.setCurrentIndex(200);
        rig.child<WidgetLabel>("Sub1ParaLabel").setText("ECHO TIME - DEFAULT", juce::dontSendNotification);

        const auto panel = editor.createComponentSnapshot(editor.getLocalBounds(), true);
        EXPECT_EQ(panel.getWidth(), 1016);
        // with LINK OFF on, the panel shows the LINK-off background where no child covers it
        EXPECT_EQ(skintest::countDifferences(panel, skintest::expected(skin, "1001"), { 0, 540, 60, 26 }), 0);
        juce::FileOutputStream png(out.getChildFile(juce::String("panel-") + names[skin] + ".png"));
        png.setPosition(0);
        png.truncate();
        ASSERT_TRUE(juce::PNGImageFormat().writeImageToStream(panel, png));

        editor.getSettingWindow().setVisible(true);
        const auto withSettings = editor.createComponentSnapshot(editor.getLocalBounds(), true);
        juce::FileOutputStream png2(out.getChildFile(juce::String("settings-") + names[skin] + ".png"));
        png2.setPosition(0);
        png2.truncate();
        ASSERT_TRUE(juce::PNGImageFormat().writeImageToStream(withSettings, png2));
        strip.mouseUp(paneltest::mouseAt(strip, 2 * 38 + 10, 20));
        rig.drain();
    }
}
