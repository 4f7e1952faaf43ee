/*
 * Turns a stored setting into a skin number and dresses an editor's child components in that skin
 * from one table. applySkin loads the two backgrounds, sizes the editor, then pairs each direct
 * child by its component name with a row of gcSkinRows and a layout entry. applyRow switches on
 * the row's Kind, casts the child to the matching widget class, loads the row's images through
 * RowImages and sets images before bounds. The images come from the skin record and the resources
 * folder, the positions from the layout. The skin number is published last, and the dressing has
 * to run on the message thread.
 */
#include "skins/SkinApply.h"

#include <map>

#include "skins/SkinLayout.h"
#include "widgets/WidgetBlinkButton.h"
#include "widgets/WidgetBlinkDigits.h"
#include "widgets/WidgetImageComponent.h"
#include "widgets/WidgetImageSelector.h"
#include "widgets/WidgetLabel.h"
#include "widgets/WidgetLevelMeter.h"
#include "widgets/WidgetReleaseLever.h"
#include "widgets/WidgetRotary.h"
#include "widgets/WidgetSceneLedOpacity.h"
#include "widgets/WidgetSeesawButton.h"
#include "widgets/WidgetSimpleImageButton.h"
#include "widgets/WidgetSlideSwitchKnob.h"
#include "widgets/WidgetStepLed.h"
#include "widgets/WidgetXpadControl.h"

//==== the skin choice
namespace
{
// The single place where a number is forced into range: 2 and 3 pass, while 0, negative values and
// anything from 4 up become 1. Both choosing functions go through it for the device colour, so an
// unexpected colour cannot pick a skin that does not exist.
int skinOrBlack(int skinNumber) noexcept
{
    return skinNumber == 2 || skinNumber == 3 ? skinNumber : 1;
}
} // namespace

int chooseSkin(int skinSetting, int deviceColour) noexcept
{
    // The range check comes after the Auto decision, so it covers either source: setting 0 with
    // colour 3 gives 3, setting 0 with colour 0 gives 1, and setting 5 gives 1 whatever the colour
    // is.
    return skinOrBlack(skinSetting == 0 ? deviceColour : skinSetting);
}

int chooseSkinForBodyColourItem(int itemId, int deviceColour) noexcept
{
    // Item ids are one higher than settings, so item 3 previews skin 2. The result equals
    // chooseSkin(skinSettingForBodyColourItem(itemId), deviceColour) for any id; keep the two
    // paths in step, or the preview will differ from the skin shown after the setting is stored.
    switch (itemId)
    {
        case 1: return skinOrBlack(deviceColour);
        case 3: return 2;
        case 4: return 3;
        default: return 1;
    }
}

int skinSettingForBodyColourItem(int itemId) noexcept
{
    // The range is tested before the subtraction, so id 0 takes the fallback 1 and not -1. For ids
    // 1 to 4 this is the exact inverse of bodyColourItemForSkinSetting.
    return itemId >= 1 && itemId <= 4 ? itemId - 1 : 1;
}

int bodyColourItemForSkinSetting(int skinSetting) noexcept
{
    // The fallback is item 2, the item of setting 1. A stored 7 therefore selects item 2, and
    // converting that item back gives 1, so the bad value does not survive a round trip.
    return skinSetting >= 0 && skinSetting <= 3 ? skinSetting + 1 : 2;
}

//==== skin records
const SkinRecord& getSkinRecord(int skinNumber)
{
    // Function statics are built once, on the first call, and live until the program ends. The
    // returned references therefore stay valid for callers that keep them, and RowImages relies on
    // holding such a reference during a row.
    static const SkinRecord black { 1, "Black", ResourceBlack::images, ResourceBlack::imageCount, getSkinColourSet(1) };
    static const SkinRecord white { 2, "White", ResourceWhite::images, ResourceWhite::imageCount, getSkinColourSet(2) };
    static const SkinRecord platinum { 3, "Platinum", ResourceMetallic::images, ResourceMetallic::imageCount,
                                       getSkinColourSet(3) };
    switch (skinNumber)
    {
        case 2: return white;
        case 3: return platinum;
        default: return black;
    }
}

SkinEnvironment SkinEnvironment::forThisBinary()
{
    // Inside a plug-in host JUCE gives the plug-in's own binary here where it can, not the host's
    // executable. Both paths are derived from it, so they follow the plug-in and not the
    // application that loaded it.
    const auto exe = juce::File::getSpecialLocation(juce::File::currentExecutableFile);
    return { getSkinResourcesFolderFor(exe), getPluginBundleFor(exe) };
}

juce::String getSettingsDisplayString(const juce::File& pluginBundle)
{
    // Built as two fixed lines plus an optional third. The first two end in a line break even when
    // the third is left out, so for a ".component" bundle the text ends with a break.
    juce::String text;
    text << JucePlugin_Name << " Ver." << JucePlugin_VersionString << "\n";
    // The sign is given as UTF-8 bytes and needs fromUTF8, because juce::String expects plain
    // ASCII from a char literal. The space after the second escape also ends it; a hex digit
    // placed there would be read as part of the escape.
    text << juce::String::fromUTF8("\xc2\xa9 ") << JucePlugin_Manufacturer << ". All rights reserved.\n";
    // VST bundles carry the format's trademark notice (".vst3" is the Linux bundle of the format)
    const auto ext = pluginBundle.getFileExtension();
    // getFileExtension includes the dot, so the literals must too. The comparison ignores case, so
    // "Name.DLL" matches as well.
    if (ext.equalsIgnoreCase(".vst") || ext.equalsIgnoreCase(".vst3") || ext.equalsIgnoreCase(".dll"))
        text << "VST is a trademark of Steinberg Media Technologies GmbH";
    return text;
}

juce::Image loadSkinImage(const SkinRecord& skin, const juce::String& fileName, const juce::File& resourcesFolder)
{
    // The set is selected by skin.number, and fileName must be the complete name with prefix and
    // extension, such as "VST_061_01.png". The same name is passed on so that a file in
    // resourcesFolder can take the place of the built-in data.
    if (const auto* e = findSkinImage(skin.number, fileName))
        return getImageResource(e->data, e->size, fileName, resourcesFolder);
    // The assertion stops debug builds only. A release build goes on with a null image, whose
    // width and height are 0, so a widget sized from it by placeAt gets empty bounds.
    jassertfalse; // every name of the rows is in every set
    return {};
}

//==== the rows
namespace
{
// The kind fixes two things in applyRow: the widget class the child is cast to and the meaning of
// each index in the row's images. A new kind needs its own case there; the switch has no default,
// which lets compilers warn about a forgotten one.
enum class Kind
{
    simpleButton,   // 4 images
    seesawButton,   // 4 images
    blinkButton,    // off, bright, dark groups and a disabled image
    padButton,      // the same with its label styled
    sceneLed,       // 5 images, 256 levels
    picture,        // 1 image
    stepLed,        // 4 steps
    levelMeter,     // unlit, lit; 12 levels over 176 pixels
    digits,         // cell, ten digits, minus; three cells wide
    rotary,         // body, body under the mouse, fixed and turning overlay
    slideSwitch,    // knob, knob under the mouse; positions, margin; fixed size
    xpadStrip,      // 7 images, then the pad labels styled
    releaseLever,   // 4 positions, the same for the mouse-over list
    linkOffButton,  // 8 drawables
    selector,       // 2 images
    label,          // text label
    settingsWindow, // background and the information lines
};

// The text colour of a pad button's label: black, or the skin's half colour.
enum class PadText { black, half };

// Read for Kind::label rows only. Pad buttons and the X-PAD strip take their fonts and colours
// from constants in applyRow, so changing a style here does not reach them.
struct LabelStyle
{
    // Holds juce::Justification flags as a plain int so the table can be written with simple
    // constants; styleLabel turns it back into a Justification.
    int justification;
    float height;
    bool bold;
    // With nullptr the label keeps the text it already has across a skin change, as SettingLabel
    // does. A non-null text replaces the current one each time a skin is applied.
    const char* text; // nullptr: the row sets no text
};

// Rows are filled by position, so a label row must spell out 0, 0 and PadText::black to reach
// labelStyle, while other rows can stop early and use the defaults. Image entries that a row does
// not list are null pointers; each case in applyRow must read only the indices its rows supply.
struct SkinRow
{
    const char* name;
    Kind kind;
    // Images by name digits. For the blink buttons: the off, bright and dark groups and
    // the disabled image ("" for none); a group "105" is the triple 105_01, 105_01, 105_02,
    // a bank LED group "182" the triple 182, 182, 183.
    const char* images[8];
    // Passed unchanged to the knob's setImages: ReleaseSwitch has 3 positions and a margin of 8,
    // SettingSwitch 2 and 3. Other kinds leave them unread.
    int a = 0, b = 0; // positions and margin of a slide switch
    PadText padText = PadText::black;
    LabelStyle labelStyle {};
};

constexpr int centred = juce::Justification::centred;

// Row order has no effect on the result, because applySkin walks the children and looks up each
// name here. Names must be unique, since findRow stops at the first match, and must equal the
// component names exactly, including case and spaces as in "LINK OFF". Image entries are the
// middle part of the file name: "040" is loaded as "VST_040.png", but in blink and pad rows the
// first three entries are groups that groupTriple expands.
const SkinRow gcSkinRows[] = {
    // beat, routing and X-PAD buttons
    { "BankButton", Kind::simpleButton, { "061_01", "061_01", "061_02", "" } },
    { "TapButton", Kind::simpleButton, { "060_01", "060_01", "060_02", "" } },
    { "NudgeButton", Kind::seesawButton, { "062_01", "062_01", "062_02", "062_03" } },
    { "BeatFollowingButton", Kind::blinkButton, { "105", "104", "106", "" } },
    { "AutoButton", Kind::blinkButton, { "102", "101", "103", "" } },
    { "InputButton", Kind::blinkButton, { "123", "122", "124", "" } },
    { "X-PADButton", Kind::blinkButton, { "126", "125", "127", "" } },
    { "IsolatorButton", Kind::blinkButton, { "110", "110", "112", "" } },
    { "Shave/AddButton", Kind::blinkButton, { "113", "113", "115", "" } },
    { "Trans/RollButton", Kind::blinkButton, { "116", "116", "118", "" } },
    { "Gate/CompButton", Kind::blinkButton, { "119", "119", "121", "" } },
    { "RollButton", Kind::padButton, { "131", "130", "132", "" }, 0, 0, PadText::black },
    { "KickButton", Kind::padButton, { "134", "133", "135", "" }, 0, 0, PadText::half },
    { "SnareButton", Kind::padButton, { "134", "133", "135", "" }, 0, 0, PadText::half },
    { "ClapButton", Kind::padButton, { "134", "133", "135", "" }, 0, 0, PadText::half },
    { "HihatButton", Kind::padButton, { "134", "133", "135", "" }, 0, 0, PadText::half },
    { "4BeatButton", Kind::blinkButton, { "137", "136", "138", "" } },
    { "HoldButton", Kind::blinkButton, { "140", "139", "141", "" } },

    // Scene FX buttons: the bright triple repeats the lit off images
    { "BpfEchoButton", Kind::blinkButton, { "070", "070", "090", "" } },
    { "JetEchoButton", Kind::blinkButton, { "071", "071", "091", "" } },
    { "NoiseButton", Kind::blinkButton, { "072", "072", "092", "" } },
    { "SpiralUpButton", Kind::blinkButton, { "073", "073", "093", "" } },
    { "ReverbUpButton", Kind::blinkButton, { "074", "074", "094", "" } },
    { "HpfEchoButton", Kind::blinkButton, { "075", "075", "095", "" } },
    { "LpfEchoButton", Kind::blinkButton, { "076", "076", "096", "" } },
    { "CrushEchoButton", Kind::blinkButton, { "077", "077", "097", "" } },
    { "SpiralDownButton", Kind::blinkButton, { "078", "078", "098", "" } },
    { "ReverbDownButton", Kind::blinkButton, { "079", "079", "099", "" } },
    // bank LEDs n = 1..4: b = 180 + 6 (n - 1) bright, b + 2 off, b + 4 dark, 204 + n disabled
    { "Bank1Led", Kind::blinkButton, { "182", "180", "184", "205" } },
    { "Bank2Led", Kind::blinkButton, { "188", "186", "190", "206" } },
    { "Bank3Led", Kind::blinkButton, { "194", "192", "196", "207" } },
    { "Bank4Led", Kind::blinkButton, { "200", "198", "202", "208" } },
    { "DeleteButton", Kind::blinkButton, { "143", "142", "144", "145_01" } },
    { "MuteButton", Kind::blinkButton, { "147", "146", "148", "149_01" } },

    // indicators, knobs and performance controls
    { "SceneLed", Kind::sceneLed, { "154", "152", "150", "153", "151" } },
    { "SceneLabelLine", Kind::picture, { "161" } },
    { "SceneRotaryShadow", Kind::picture, { "059" } },
    { "ReleaseLed", Kind::stepLed, { "032", "033", "034", "035" } },
    { "InLevelMeter", Kind::levelMeter, { "031", "030" } },
    { "OutLevelMeter", Kind::levelMeter, { "031", "030" } },
    { "7SegLed", Kind::digits, { "018", "020" } },
    { "NudgePercent", Kind::picture, { "022" } },
    { "IsolateLowRotary", Kind::rotary, { "051", "051", "056", "050" } },
    { "IsolateMidRotary", Kind::rotary, { "051", "051", "056", "050" } },
    { "IsolateHiRotary", Kind::rotary, { "051", "051", "056", "050" } },
    { "SceneRotary", Kind::rotary, { "051", "051", "056", "050" } },
    { "X-PADLevelRotary", Kind::rotary, { "055", "055", "058", "054" } },
    { "PitchRotary", Kind::rotary, { "053", "053", "057", "052" } },
    { "Sub1Rotary", Kind::rotary, { "053", "053", "057", "052" } },
    { "Sub2Rotary", Kind::rotary, { "053", "053", "057", "052" } },
    { "SettingSwitch", Kind::slideSwitch, { "040", "040" }, 2, 3 },
    { "ReleaseSwitch", Kind::slideSwitch, { "041", "041" }, 3, 8 },
    { "XpadControl", Kind::xpadStrip, { "036", "037", "036", "037", "038", "039", "160" } },
    { "ReleaseLever", Kind::releaseLever, { "042_01", "042_02", "042_03", "042_04" } },

    // top bar
    { "LOAD", Kind::simpleButton, { "310", "311", "312", "313" } },
    { "LINK OFF", Kind::linkOffButton, { "305", "306", "307", "305", "300", "301", "302", "305" } },
    { "CONNECT", Kind::selector, { "321", "320" } },
    { "Settings", Kind::simpleButton, { "315", "316", "317", "318" } },

    // text labels
    { "SettingLabel", Kind::label, {}, 0, 0, PadText::black, { centred, 12.0f, true, nullptr } },
    { "ReleaseLabel", Kind::label, {}, 0, 0, PadText::black, { centred, 12.0f, true, "" } },
    { "ReleaseLeverLabel", Kind::label, {}, 0, 0, PadText::black, { centred, 12.0f, true, "" } },
    { "IsoLowMinLabel", Kind::label, {}, 0, 0, PadText::black, { centred, 12.0f, false, "" } },
    { "IsoLowMaxLabel", Kind::label, {}, 0, 0, PadText::black, { centred, 12.0f, false, "" } },
    { "IsoMidMinLabel", Kind::label, {}, 0, 0, PadText::black, { centred, 12.0f, false, "" } },
    { "IsoMidMaxLabel", Kind::label, {}, 0, 0, PadText::black, { centred, 12.0f, false, "" } },
    { "IsoHiMinLabel", Kind::label, {}, 0, 0, PadText::black, { centred, 12.0f, false, "" } },
    { "IsoHiMaxLabel", Kind::label, {}, 0, 0, PadText::black, { centred, 12.0f, false, "" } },
    { "SceneMinLabel", Kind::label, {}, 0, 0, PadText::black, { centred, 12.0f, false, "" } },
    { "SceneMaxLabel", Kind::label, {}, 0, 0, PadText::black, { centred, 12.0f, false, "" } },
    { "XpadMinLabel", Kind::label, {}, 0, 0, PadText::black, { centred, 12.0f, false, "0" } },
    { "XpadMaxLabel", Kind::label, {}, 0, 0, PadText::black, { centred, 12.0f, false, "100" } },
    { "PitchMinLabel", Kind::label, {}, 0, 0, PadText::black, { centred, 12.0f, false, "" } },
    { "PitchMaxLabel", Kind::label, {}, 0, 0, PadText::black, { centred, 12.0f, false, "" } },
    { "Sub1MinLabel", Kind::label, {}, 0, 0, PadText::black, { juce::Justification::centredRight, 12.0f, false, "" } },
    { "Sub1MidLabel", Kind::label, {}, 0, 0, PadText::black, { centred, 12.0f, false, "" } },
    { "Sub1MaxLabel", Kind::label, {}, 0, 0, PadText::black, { juce::Justification::centredLeft, 12.0f, false, "" } },
    { "Sub2MinLabel", Kind::label, {}, 0, 0, PadText::black, { centred, 12.0f, false, "" } },
    { "Sub2MaxLabel", Kind::label, {}, 0, 0, PadText::black, { centred, 12.0f, false, "" } },
    { "Sub1ParaLabel", Kind::label, {}, 0, 0, PadText::black, { juce::Justification::bottomRight, 11.0f, true, "" } },
    { "Sub2ParaLabel", Kind::label, {}, 0, 0, PadText::black, { juce::Justification::bottomLeft, 11.0f, true, "" } },
    { "RollLabel", Kind::label, {}, 0, 0, PadText::black, { centred, 12.0f, true, "" } },

    // settings panel
    { "SettingsWindow", Kind::settingsWindow, { "400" } },
};

// A linear search, run once per child for each skin change. A nullptr result is normal: it marks a
// child that the skin does not style, and applySkin passes over it.
const SkinRow* findRow(const juce::String& name)
{
    for (const auto& row : gcSkinRows)
        if (name == row.name)
            return &row;
    return nullptr;
}

// The images of one row, each distinct name loaded once.
class RowImages
{
public:
    // Keeps references, not copies, so the record and the folder must outlive the object; applyRow
    // satisfies this by creating it as a local. The cache lasts for one row, so the four rotary
    // rows that use "051" each call loadSkinImage for it again.
    RowImages(const SkinRecord& s, const juce::File& resourcesFolder) : skin(s), folder(resourcesFolder) {}

    // "061_01" is "VST_061_01.png"; "" is the empty image.
    juce::Image operator()(const juce::String& digits)
    {
        // An empty name returns before the lookup, so a row without a disabled image does not trip
        // the assertion in loadSkinImage.
        if (digits.isEmpty())
            return {};
        // Searching first means a repeated name loads nothing. For the rotary entries "051", "051"
        // the second call returns the stored image, and since juce::Image is a reference-counted
        // handle both share the same pixels. A null image from a failed load is stored too, so it
        // is not tried again within the row.
        auto it = loaded.find(digits);
        if (it == loaded.end())
            it = loaded.emplace(digits, loadSkinImage(skin, "VST_" + digits + ".png", folder)).first;
        return it->second;
    }

private:
    const SkinRecord& skin;
    const juce::File& folder;
    std::map<juce::String, juce::Image> loaded;
};

// The normal, over and down image names of a blink button's group.
struct Triple
{
    // Only two names are kept because the mouse-over image is the normal one; applyRow passes
    // normal twice for each group.
    juce::String normal, down;
};

// Bank LED images are numbered in sequence, so the pressed image is the next number: "182" gives
// "182" and "183". Other groups use suffixes: "105" gives "105_01" and "105_02". The padding keeps
// names at three digits, which would matter for a numbered group below 100.
Triple groupTriple(const juce::String& group, bool numbered)
{
    if (numbered)
        return { group, juce::String(group.getIntValue() + 1).paddedLeft('0', 3) };
    return { group + "_01", group + "_02" };
}

bool isBankLed(const SkinRow& row)
{
    // The row's name decides how its image names are built, so renaming a bank LED row would
    // switch it to the suffix form. Both tests are needed: "BankButton" also starts with "Bank".
    return juce::String(row.name).startsWith("Bank") && juce::String(row.name).endsWith("Led");
}

juce::Rectangle<int> placeAt(const SkinLayoutEntry& at, const juce::Image& first)
{
    // Takes only the position from the layout; at.w and at.h are not used. A replacement image of
    // another size therefore resizes the widget, with its top left corner staying in place.
    return { at.x, at.y, first.getWidth(), first.getHeight() };
}

template <typename Widget>
Widget* as(juce::Component* c)
{
    // The cast also works sideways: SkinTextDisplay is not derived from juce::Component, yet it is
    // found when the child's class derives from both. On a mismatch debug builds assert, and
    // release builds return nullptr, so the caller's if skips the work.
    auto* w = dynamic_cast<Widget*>(c);
    jassert(w != nullptr); // the editor builds each name as one widget class
    return w;
}

// Labels have no image to take a size from, so width and height come from the layout. Colours are
// the same in every skin. The border order is top, left, bottom, right: a 36-pixel label keeps 34
// pixels for its text, against 26 with 5-pixel insets.
void styleLabel(WidgetLabel& label, const SkinLayoutEntry& at, const LabelStyle& style)
{
    label.setBounds(at.x, at.y, at.w, at.h);
    label.setJustificationType(juce::Justification(style.justification));
    label.setColour(juce::Label::textColourId, juce::Colours::white);
    label.setColour(juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    label.setFont(juce::Font(style.height, style.bold ? juce::Font::bold : juce::Font::plain));
    // The value windows are narrow (36 px for a band's range): JUCE's default 5-pixel side
    // insets would leave "+100%" too little room and show it cut to "+10...".
    label.setBorderSize(juce::BorderSize<int>(0, 1, 0, 1));
    // No notification is sent, so the label's listeners do not mistake the skin's text for a
    // change made by the user.
    if (style.text != nullptr)
        label.setText(style.text, juce::dontSendNotification);
}

// Expects a row and a layout entry found under the child's own name. Cases that size a widget from
// its image keep that image in a local and use it for both setImages and setBounds, so the bounds
// match what is drawn.
void applyRow(const SkinRow& row, const SkinLayoutEntry& at, juce::Component* child, const SkinRecord& skin,
              const SkinEnvironment& env)
{
    RowImages img(skin, env.resourcesFolder);
    const auto& n = row.images;

    switch (row.kind)
    {
        case Kind::simpleButton:
            if (auto* w = as<WidgetSimpleImageButton>(child))
            {
                const auto first = img(n[0]);
                w->setImages(first, img(n[1]), img(n[2]), img(n[3]));
                w->setBounds(placeAt(at, first));
            }
            break;

        case Kind::seesawButton:
            if (auto* w = as<WidgetSeesawButton>(child))
            {
                const auto first = img(n[0]);
                w->setImages(first, img(n[1]), img(n[2]), img(n[3]));
                w->setBounds(placeAt(at, first));
            }
            break;

        case Kind::blinkButton:
        case Kind::padButton:
            if (auto* w = as<WidgetBlinkButton>(child))
            {
                const bool numbered = isBankLed(row);
                // The table lists groups as off, bright, dark, and setImages receives them in that
                // order. IsolatorButton has "110" for both off and bright, so those two states
                // share their images.
                const auto off = groupTriple(n[0], numbered), bright = groupTriple(n[1], numbered),
                           dark = groupTriple(n[2], numbered);
                const auto first = img(off.normal);
                // Three images per group, then the disabled one. BeatFollowingButton passes
                // 105_01, 105_01, 105_02, then 104_01, 104_01, 104_02, then 106_01, 106_01,
                // 106_02. The button is sized from the first, the off image.
                w->setImages(first, first, img(off.down), img(bright.normal), img(bright.normal), img(bright.down),
                             img(dark.normal), img(dark.normal), img(dark.down), img(n[3]));
                w->setBounds(placeAt(at, first));
                // Pads differ from plain blink buttons only in this label styling. The half colour
                // is read from the skin record, so it can change with the skin, while RollButton
                // stays black. The text is emptied on each skin change and has to be set again
                // afterwards.
                if (row.kind == Kind::padButton)
                {
                    w->setJustificationType(juce::Justification::centred);
                    w->setColour(juce::Label::textColourId,
                                 row.padText == PadText::half ? skin.colours.textColourHarf : juce::Colours::black);
                    w->setColour(juce::Label::backgroundColourId, juce::Colours::transparentBlack);
                    w->setFont(juce::Font(12.0f, juce::Font::plain));
                    w->setText({});
                }
            }
            break;

        case Kind::sceneLed:
            if (auto* w = as<WidgetSceneLedOpacity>(child))
            {
                const auto first = img(n[0]);
                w->setImages(first, img(n[1]), img(n[2]), img(n[3]), img(n[4]), 256);
                w->setBounds(placeAt(at, first));
            }
            break;

        case Kind::picture:
            if (auto* w = as<juce::ImageComponent>(child))
            {
                const auto first = img(n[0]);
                w->setImage(first);
                w->setBounds(placeAt(at, first));
            }
            break;

        case Kind::stepLed:
            if (auto* w = as<WidgetStepLed>(child))
            {
                const juce::Image steps[] = { img(n[0]), img(n[1]), img(n[2]), img(n[3]) };
                // The array is passed as a pointer and carries no length, so the count must equal
                // the number of images listed above it.
                w->setImages(steps, 4);
                w->setBounds(placeAt(at, steps[0]));
            }
            break;

        case Kind::levelMeter:
            if (auto* w = as<WidgetLevelMeter>(child))
            {
                const auto first = img(n[0]);
                // The two twelves are separate values: the one in the rectangle is its height in
                // pixels, the last argument is the number of levels.
                w->setImages(first, img(n[1]), juce::Rectangle<int>(0, 0, 176, 12), 12);
                w->setBounds(placeAt(at, first));
            }
            break;

        case Kind::digits:
            if (auto* w = as<WidgetBlinkDigits>(child))
            {
                const auto cell = img(n[0]);
                juce::Image digits[10];
                // The digit images are not listed in the row; their names are made from the digit
                // itself, so 7 becomes "007" and loads "VST_007.png". Every skin's set must
                // therefore hold 000 to 009.
                for (int d = 0; d < 10; ++d)
                    digits[d] = img(juce::String(d).paddedLeft('0', 3));
                w->setImages(cell, digits, img(n[1]));
                // The component is three cells wide while the image shows one, so placeAt would be
                // too narrow: a 20-pixel cell needs 60 pixels.
                w->setBounds(at.x, at.y, 3 * cell.getWidth(), cell.getHeight());
            }
            break;

        case Kind::rotary:
            if (auto* w = as<WidgetRotary>(child))
            {
                const auto first = img(n[0]);
                w->setImages(first, img(n[1]), img(n[2]), img(n[3]));
                w->setBounds(placeAt(at, first));
            }
            break;

        case Kind::slideSwitch:
            if (auto* w = as<WidgetSlideSwitchKnob>(child))
            {
                w->setImages(img(n[0]), img(n[1]), row.a, row.b);
                // Bounds come from the layout because the image is just the knob; sizing from it
                // would leave no room for the knob to travel.
                w->setBounds(at.x, at.y, at.w, at.h);
            }
            break;

        case Kind::xpadStrip:
            if (auto* w = as<WidgetXpadControl>(child))
            {
                const auto first = img(n[0]);
                w->setImages(first, img(n[1]), img(n[2]), img(n[3]), img(n[4]), img(n[5]), img(n[6]));
                w->setBounds(placeAt(at, first));
                // Must stay after setImages: the pad labels are new objects once a skin has been
                // applied, so styles given to the earlier ones would be lost. Pads are indexed 0
                // to 4, and no text is set here.
                for (int pad = 0; pad < 5; ++pad)
                {
                    w->setJustificationType(pad, juce::Justification::centred);
                    w->setColour(pad, juce::Label::textColourId, juce::Colours::white);
                    w->setColour(pad, juce::Label::backgroundColourId, juce::Colours::transparentBlack);
                    w->setFont(pad, juce::Font(10.0f, juce::Font::bold));
                }
            }
            break;

        case Kind::releaseLever:
            if (auto* w = as<WidgetReleaseLever>(child))
            {
                const juce::Image positions[] = { img(n[0]), img(n[1]), img(n[2]), img(n[3]) };
                // The same list serves as normal and mouse-over images, so the lever looks the
                // same under the mouse.
                w->setImages(positions, positions, 4);
                w->setBounds(placeAt(at, positions[0]));
            }
            break;

        case Kind::linkOffButton:
            if (auto* w = as<juce::DrawableButton>(child))
            {
                // the button copies the drawables; these live for the call only
                juce::DrawableImage d[8];
                for (int i = 0; i < 8; ++i)
                    d[i].setImage(img(n[i]));
                // JUCE's order is normal, over, down and disabled for the untoggled button, then
                // the same four for the toggled one. Here that means 305, 306, 307, 305 and then
                // 300, 301, 302, 305, so the disabled look is the same in both states.
                w->setImages(&d[0], &d[1], &d[2], &d[3], &d[4], &d[5], &d[6], &d[7]);
                w->setBounds(placeAt(at, img(n[0])));
            }
            break;

        case Kind::selector:
            if (auto* w = as<WidgetImageSelector>(child))
            {
                const juce::Image states[] = { img(n[0]), img(n[1]) };
                w->setImages(states, 2);
                w->setBounds(placeAt(at, states[0]));
            }
            break;

        case Kind::label:
            if (auto* w = as<WidgetLabel>(child))
                styleLabel(*w, at, row.labelStyle);
            break;

        case Kind::settingsWindow:
            if (auto* w = as<juce::ImageComponent>(child))
            {
                const auto first = img(n[0]);
                w->setImage(first);
                w->setBounds(placeAt(at, first));
                // A second cast on the same child, to its text interface. If that fails the
                // background and bounds are already set, and only the information lines are
                // missing.
                if (auto* text = as<SkinTextDisplay>(child))
                    text->setDisplayString(getSettingsDisplayString(env.pluginBundle));
            }
            break;
    }
}
} // namespace

// The target is const, but its members are references, so the editor, both images and the skin
// number are written through it.
void applySkin(const SkinRecord& skin, const SkinTarget& target, const SkinEnvironment& environment)
{
    JUCE_ASSERT_MESSAGE_THREAD

    target.backgroundImage = loadSkinImage(skin, "VST_1000.png", environment.resourcesFolder);
    target.linkOffBackgroundImage = loadSkinImage(skin, "VST_1001.png", environment.resourcesFolder);
    // Must follow the background load, which supplies the size, and precede the walk: a size
    // change makes JUCE call the editor's resized() at once, and the bounds set by the rows below
    // then override any placed there.
    target.editor.setSize(target.backgroundImage.getWidth(), target.backgroundImage.getHeight());

    // Visits direct children only; components nested inside a child are left to that child.
    for (int i = 0; i < target.editor.getNumChildComponents(); ++i)
    {
        auto* child = target.editor.getChildComponent(i);
        const auto& name = child->getName();
        const auto* row = findRow(name);
        // toRawUTF8 points into the string's own storage, so name has to stay alive during the
        // lookup.
        const auto* at = findSkinLayout(name.toRawUTF8());
        // Both lookups must succeed. A name with a row but no layout entry, or the reverse, is
        // skipped without an assertion and the child keeps its present look.
        if (row != nullptr && at != nullptr)
            applyRow(*row, *at, child, skin, environment);
    }

    // Stored after the walk, so another thread never sees the new number while children are still
    // being dressed. Code run by the widgets during the walk still reads the previous number.
    target.currentSkin.store(skin.number);
}
