// The skin choice, the frame of a skin application (size, backgrounds, the skin number)
// and the Resources-folder override, on a panel holding the editor's named children.
#include "tests/panel/SkinTestSupport.h"

using skintest::Panel;

// The cases pair settings with a device colour that would give a different answer if the wrong
// rule applied. Setting 4 with colour 3 must give 1; treating an unknown setting as Auto would
// give 3.
TEST(SkinChoice, SettingAndUnitColourPickTheSkin)
{
    struct Case
    {
        // The device colour counts only for setting 0, and even then a colour outside 1 to 3 gives
        // skin 1.
        int setting, deviceColour, skin;
    };
    const Case cases[] = {
        { 0, 1, 1 }, { 0, 2, 2 }, { 0, 3, 3 },  { 0, 0, 1 },  { 0, 7, 1 },  { 0, -1, 1 },    // Auto: the unit's colour
        { 1, 3, 1 }, { 2, 3, 2 }, { 3, 1, 3 },  { 2, 1, 2 },                               // direct
        { 4, 3, 1 }, { -1, 3, 1 }, { 99, 2, 1 }, { INT32_MIN, 3, 1 }, { INT32_MAX, 2, 1 }, // else Black
    };
    for (const auto& c : cases)
        EXPECT_EQ(chooseSkin(c.setting, c.deviceColour), c.skin) << "setting " << c.setting << " colour " << c.deviceColour;
}

// Item ids run one above the stored settings: item 1 is setting 0 (Auto) and item 4 is setting 3.
// The three conversions are checked singly first, then as a round trip.
TEST(SkinChoice, BodyColourListPreviewStoreAndShow)
{
    struct Case
    {
        int itemId, deviceColour, previewed;
    };
    const Case previews[] = {
        { 1, 1, 1 }, { 1, 2, 2 }, { 1, 3, 3 }, { 1, 0, 1 }, { 1, 9, 1 }, // Auto
        { 2, 3, 1 }, { 3, 3, 2 }, { 4, 1, 3 },                           // Black, White, Platinum
        { 0, 3, 1 }, { 5, 3, 1 }, { -1, 2, 1 },                          // no such item
    };
    for (const auto& c : previews)
        EXPECT_EQ(chooseSkinForBodyColourItem(c.itemId, c.deviceColour), c.previewed) << "item " << c.itemId;

    // OK stores id - 1; without an item (a setting restored out of range selects nothing) Black
    const int stored[][2] = { { 1, 0 }, { 2, 1 }, { 3, 2 }, { 4, 3 }, { 0, 1 }, { 5, 1 }, { -3, 1 } };
    // An id with no item stores 1, not 0, so the stored setting agrees with the preview, which
    // gives skin 1 for such ids whatever the device colour.
    for (const auto& s : stored)
        EXPECT_EQ(skinSettingForBodyColourItem(s[0]), s[1]) << "item " << s[0];

    // Settings outside 0 to 3 show item 2, Black, because that is the skin chooseSkin gives them.
    const int shown[][2] = { { 0, 1 }, { 1, 2 }, { 2, 3 }, { 3, 4 }, { 4, 2 }, { -1, 2 }, { 1000, 2 } };
    for (const auto& s : shown)
        EXPECT_EQ(bodyColourItemForSkinSetting(s[0]), s[1]) << "setting " << s[0];

    // opening the panel on any stored setting and pressing OK stores a valid setting that
    // shows the same skin as before
    for (int setting : { -5, -1, 0, 1, 2, 3, 4, 77 })
        for (int colour : { 1, 2, 3 })
        {
            // For example, setting 77 selects item 2, which stores 1, and both 77 and 1 give skin
            // 1. A fallback to item 1 would store 0, and with colour 3 the skin would change from
            // 1 to 3.
            const int again = skinSettingForBodyColourItem(bodyColourItemForSkinSetting(setting));
            EXPECT_TRUE(again >= 0 && again <= 3) << setting;
            EXPECT_EQ(chooseSkin(again, colour), chooseSkin(setting, colour)) << setting << " " << colour;
        }
}

// Numbers outside 1 to 3 must yield the complete record of skin 1, including its own number,
// rather than the number asked for.
TEST(SkinRecords, NumberNamesImageAndColourSet)
{
    struct Case
    {
        int asked, number;
        const SkinImageEntry* images;
        // Skins 1 and 2 share this colour, so it only sets skin 3 apart; the number and the image
        // table tell the other two from each other.
        juce::Colour half;
    };
    const Case cases[] = {
        { 1, 1, ResourceBlack::images, juce::Colour(162, 192, 155) },
        { 2, 2, ResourceWhite::images, juce::Colour(162, 192, 155) },
        { 3, 3, ResourceMetallic::images, juce::Colour(111, 138, 169) },
        { 0, 1, ResourceBlack::images, juce::Colour(162, 192, 155) },
        { 4, 1, ResourceBlack::images, juce::Colour(162, 192, 155) },
    };
    for (const auto& c : cases)
    {
        const auto& r = getSkinRecord(c.asked);
        EXPECT_EQ(r.number, c.number);
        // This compares pointers, so a different table with equal entries would not pass.
        EXPECT_EQ(r.images, c.images);
        EXPECT_EQ(r.colours.textColourHarf.getARGB(), c.half.getARGB());
    }
}

TEST(SkinFrame, SizeBackgroundsAndSkinNumberInEverySkin)
{
    Panel panel;
    EXPECT_EQ(panel.currentSkin.load(), 1);
    // One panel goes through all the skins. The first differs from the initial skin 1, and 3
    // returns after 1, so anything left over from an earlier application shows up as a difference.
    for (int skin : { 3, 2, 1, 3 })
    {
        panel.apply(skin);
        EXPECT_EQ(panel.getWidth(), 1016);
        EXPECT_EQ(panel.getHeight(), 566);
        EXPECT_EQ(panel.currentSkin.load(), skin);
        EXPECT_EQ(skintest::countDifferences(panel.backgroundImage, skintest::expected(skin, "1000")), 0) << skin;
        EXPECT_EQ(skintest::countDifferences(panel.linkOffBackgroundImage, skintest::expected(skin, "1001")), 0) << skin;
    }
}

TEST(SkinFrame, ChildrenWithoutARowAndHiddenChildrenAreWalked)
{
    Panel panel;
    // The label lives on the stack and the panel does not own it. Declared after the panel, it is
    // destroyed first and takes itself out of its parent.
    juce::Label stranger("Stranger", "x");
    stranger.setBounds(1, 2, 3, 4);
    panel.addAndMakeVisible(stranger);
    panel.apply(2);
    EXPECT_EQ(stranger.getBounds(), juce::Rectangle<int>(1, 2, 3, 4));
    auto& settings = panel.get<skintest::SettingsPicture>("SettingsWindow");
    // Applying a skin must leave the window hidden, yet still give it the bounds and image checked
    // next.
    EXPECT_FALSE(settings.isVisible());
    EXPECT_EQ(settings.getBounds(), juce::Rectangle<int>(330, 66, 572, 231));
    EXPECT_EQ(skintest::countDifferences(settings.getImage(), skintest::expected(2, "400")), 0);
}

TEST(SkinFrame, SettingsTextNamesVersionAndTheVstNoticeOnlyInVstBundles)
{
    const auto text = getSettingsDisplayString(juce::File("/x/TVQ-7700 Plug-in.lv2"));
    const auto lines = juce::StringArray::fromLines(text);
    // The size must be checked first: StringArray returns an empty string for an index out of
    // range, so the isEmpty check on the third entry would also pass on a shorter text.
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], "TVQ-7700 Plug-in Ver.2.1.2");
    EXPECT_TRUE(lines[1].isNotEmpty());
    // Text ending in a newline gives fromLines an empty last entry, so three entries here mean two
    // lines of text. In a VST bundle the notice takes that third place.
    EXPECT_TRUE(lines[2].isEmpty());
    EXPECT_TRUE(text.endsWith("\n"));

    // The extension is matched without regard to case, and .dll counts as VST too.
    for (const char* bundle : { "/x/TVQ-7700 Plug-in.vst3", "/x/P.VST3", "/x/p.Vst", "/x/p.dll" })
    {
        const auto l = juce::StringArray::fromLines(getSettingsDisplayString(juce::File(bundle)));
        ASSERT_EQ(l.size(), 3) << bundle;
        EXPECT_TRUE(l[2].contains("VST")) << bundle;
    }
    for (const char* bundle : { "/x/TVQ-7700 Plug-in", "/x/p.so", "/x/p.component" })
        EXPECT_FALSE(getSettingsDisplayString(juce::File(bundle)).contains("VST")) << bundle;

    Panel panel;
    panel.apply(1);
    // The expected text is built from the running binary's own bundle path, so the check holds
    // wherever the test is built.
    EXPECT_EQ(panel.get<skintest::SettingsPicture>("SettingsWindow").shownText,
              getSettingsDisplayString(SkinEnvironment::forThisBinary().pluginBundle));
}

TEST(SkinResourcesFolder, FollowsTheBuiltBundle)
{
    struct Case
    {
        const char* executable;
        const char* resources;
        const char* bundle;
    };
    // In the VST3 layout, Resources sits beside the architecture folder and the bundle is three
    // levels above the binary. In the other two, Resources sits beside the binary; the LV2 bundle
    // is the folder holding it, while the standalone program is its own bundle.
    const Case cases[] = {
        { "/h/.vst3/TVQ-7700 Plug-in.vst3/Contents/x86_64-linux/TVQ-7700 Plug-in.so",
          "/h/.vst3/TVQ-7700 Plug-in.vst3/Contents/Resources", "/h/.vst3/TVQ-7700 Plug-in.vst3" },
        { "/h/.lv2/TVQ-7700 Plug-in.lv2/libTVQ-7700 Plug-in.so", "/h/.lv2/TVQ-7700 Plug-in.lv2/Resources",
          "/h/.lv2/TVQ-7700 Plug-in.lv2" },
        { "/b/Release/Standalone/TVQ-7700 Plug-in", "/b/Release/Standalone/Resources",
          "/b/Release/Standalone/TVQ-7700 Plug-in" },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(getSkinResourcesFolderFor(juce::File(c.executable)).getFullPathName(), juce::String(c.resources));
        EXPECT_EQ(getPluginBundleFor(juce::File(c.executable)).getFullPathName(), juce::String(c.bundle));
    }
}

// Each override file stands for a different rule, and all are applied at once, so every check
// below depends on one particular file.
TEST(SkinResourcesFolder, OverridesSizeTheEditorAndTheRowsFromTheirFirstImage)
{
    skintest::TempResources res;
    res.putPng("VST_1000.png", 640, 480, juce::Colours::red);
    res.putPng("VST_310.png", 50, 40, juce::Colours::green);    // LOAD's first image: sizes it
    res.putPng("VST_316.png", 70, 70, juce::Colours::blue);     // Settings' over image: does not
    res.putPng("VST_182.png", 30, 20, juce::Colours::yellow);   // Bank1Led's first image
    res.dir.getChildFile("VST_1001.png").createDirectory();      // a folder is passed over
    res.dir.getChildFile("VST_061_01.png").replaceWithText("x"); // does not decode: 0 x 0
    res.dir.getChildFile("VST_018.png").replaceWithText("x");    // the digits' cell: 0 x 0 as well
    res.dir.getChildFile("VST_040.png").replaceWithText("x");    // a switch keeps its fixed size

    Panel panel;
    panel.apply(3, res.dir);
    EXPECT_EQ(panel.getWidth(), 640);
    EXPECT_EQ(panel.getHeight(), 480);
    EXPECT_EQ(panel.backgroundImage.getPixelAt(10, 10).getARGB(), juce::Colours::red.getARGB());
    // The folder named like the image does not count as an override, so the built-in picture of
    // skin 3 is expected.
    EXPECT_EQ(skintest::countDifferences(panel.linkOffBackgroundImage, skintest::expected(3, "1001")), 0);
    // Only the size follows the image; the position stays as laid out for the full-size editor. At
    // x 623 and 50 wide, LOAD ends at 673, past the 640 wide panel.
    EXPECT_EQ(panel.get<juce::Component>("LOAD").getBounds(), juce::Rectangle<int>(623, 0, 50, 40));
    EXPECT_EQ(panel.get<juce::Component>("Settings").getBounds(), juce::Rectangle<int>(743, 0, 112, 95));
    EXPECT_EQ(panel.get<juce::Component>("Bank1Led").getBounds(), juce::Rectangle<int>(246, 369, 30, 20));
    // A file that exists but does not decode still replaces the built-in image, so the size drops
    // from 26 x 26 to 0 x 0 while the position stays.
    EXPECT_EQ(panel.get<juce::Component>("BankButton").getBounds(), juce::Rectangle<int>(116, 387, 0, 0));
    EXPECT_EQ(panel.get<juce::Component>("7SegLed").getBounds(), juce::Rectangle<int>(455, 157, 0, 0));
    EXPECT_EQ(panel.get<juce::Component>("SettingSwitch").getBounds(), juce::Rectangle<int>(873, 164, 52, 20));

    // without the override the built-in images are back
    panel.apply(3, res.dir.getChildFile("none"));
    // The folder named here was not created. The same panel is used again with the same skin, so
    // sizes taken from the overrides must not survive: the width returns from 640 to 1016 and
    // BankButton recovers from 0 x 0.
    EXPECT_EQ(panel.getWidth(), 1016);
    EXPECT_EQ(panel.get<juce::Component>("LOAD").getBounds(), juce::Rectangle<int>(623, 0, 112, 95));
    EXPECT_EQ(panel.get<juce::Component>("BankButton").getBounds(), juce::Rectangle<int>(116, 387, 26, 26));
}
