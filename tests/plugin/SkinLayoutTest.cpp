// The table of where every named child of the editor sits.
#include <gtest/gtest.h>

#include "skins/SkinLayout.h"
#include "skins/SkinManifest.h"

#include <set>
#include <string>

namespace
{
// Finds a manifest row by its id and returns a pointer into gcSkinImages, or null for an id that
// is not listed. The id goes through std::string so that == compares characters, not pointer
// values.
const SkinImageInfo* imageInfo(const char* id)
{
    for (const auto& i : gcSkinImages)
        if (std::string(i.id) == id)
            return &i;
    return nullptr;
}
} // namespace

TEST(SkinLayout, HoldsEveryNamedChildOnceInsideThePanel)
{
    // The count is a literal, so adding or removing a child means changing it here as well.
    EXPECT_EQ(gcSkinLayoutCount, 82);
    std::set<std::string> names;
    for (const auto& e : gcSkinLayout)
    {
        // insert reports second == false for a name that is already in the set, which is how a
        // duplicate entry shows up.
        EXPECT_TRUE(names.insert(e.name).second) << e.name;
        EXPECT_GE(e.x, 0) << e.name;
        EXPECT_GE(e.y, 0) << e.name;
        // x + w is the first column to the right of the child, so a child flush with the panel's
        // edge still passes. The same holds for y + h at the bottom.
        EXPECT_LE(e.x + e.w, gcSkinPanelWidth) << e.name;
        EXPECT_LE(e.y + e.h, gcSkinPanelHeight) << e.name;
    }
    EXPECT_EQ(findSkinLayout("NoSuchChild"), nullptr);
    EXPECT_EQ(findSkinLayout("bankbutton"), nullptr); // names compare exactly
}

TEST(SkinLayout, SampleOfChildrenStandWhereThePanelPutsThem)
{
    struct Case
    {
        const char* name;
        int x, y, w, h;
    };
    // Expected x, y, w and h are literals, not values derived from the layout table, so moving one
    // of these children fails here until its row is changed too.
    const Case cases[] = {
        { "BankButton", 116, 387, 26, 26 },         { "NudgeButton", 382, 183, 56, 26 },
        { "BeatFollowingButton", 381, 137, 58, 28 }, { "X-PADButton", 48, 334, 46, 26 },
        { "Gate/CompButton", 436, 246, 46, 26 },    { "HihatButton", 394, 387, 48, 26 },
        { "HoldButton", 483, 443, 38, 38 },         { "NoiseButton", 690, 149, 80, 80 },
        { "ReverbDownButton", 779, 348, 80, 80 },   { "Bank3Led", 354, 369, 21, 16 },
        { "MuteButton", 478, 484, 48, 16 },         { "SceneLed", 655, 231, 150, 150 },
        { "SceneRotaryShadow", 696, 272, 84, 84 },  { "ReleaseLed", 894, 285, 7, 64 },
        { "OutLevelMeter", 145, 186, 177, 12 },     { "7SegLed", 455, 157, 60, 28 },
        { "NudgePercent", 516, 175, 23, 12 },       { "SceneRotary", 698, 274, 64, 64 },
        { "X-PADLevelRotary", 62, 445, 34, 34 },    { "Sub2Rotary", 846, 440, 44, 44 },
        { "SettingSwitch", 873, 164, 52, 20 },      { "ReleaseSwitch", 915, 229, 40, 23 },
        { "XpadControl", 239, 442, 188, 40 },       { "ReleaseLever", 904, 285, 58, 68 },
        { "LOAD", 623, 0, 112, 95 },                { "LINK OFF", 74, 0, 90, 74 },
        { "CONNECT", 863, 0, 112, 95 },             { "Settings", 743, 0, 112, 95 },
        { "SettingLabel", 861, 198, 71, 12 },       { "SceneMinLabel", 693, 364, 23, 12 },
        { "Sub1MaxLabel", 585, 493, 100, 12 },      { "Sub1ParaLabel", 531, 402, 75, 26 },
        { "Sub2ParaLabel", 847, 415, 142, 12 },     { "RollLabel", 170, 370, 65, 16 },
        { "SettingsWindow", 330, 66, 572, 231 },
    };
    for (const auto& c : cases)
    {
        const auto* e = findSkinLayout(c.name);
        // ASSERT leaves the test on an unknown name, before e is dereferenced below.
        ASSERT_NE(e, nullptr) << c.name;
        EXPECT_EQ(e->x, c.x) << c.name;
        EXPECT_EQ(e->y, c.y) << c.name;
        EXPECT_EQ(e->w, c.w) << c.name;
        EXPECT_EQ(e->h, c.h) << c.name;
    }
}

TEST(SkinLayout, ChildrenSizedByTheirFirstImageMatchThatImage)
{
    // Each row pairs a child with the id of the image that gives it its size. BankButton, for
    // instance, is 26 x 26 in the table above, so image 061_01 has to be 26 x 26 as well.
    const std::pair<const char*, const char*> rows[] = {
        { "BankButton", "061_01" },       { "TapButton", "060_01" },         { "NudgeButton", "062_01" },
        { "BeatFollowingButton", "105_01" }, { "AutoButton", "102_01" },     { "InputButton", "123_01" },
        { "IsolatorButton", "110_01" },   { "RollButton", "131_01" },        { "KickButton", "134_01" },
        { "4BeatButton", "137_01" },      { "HoldButton", "140_01" },        { "BpfEchoButton", "070_01" },
        { "Bank1Led", "182" },            { "DeleteButton", "143_01" },      { "MuteButton", "147_01" },
        { "SceneLed", "154" },            { "SceneLabelLine", "161" },       { "SceneRotaryShadow", "059" },
        { "ReleaseLed", "032" },          { "InLevelMeter", "031" },         { "NudgePercent", "022" },
        { "IsolateLowRotary", "051" },    { "X-PADLevelRotary", "055" },     { "PitchRotary", "053" },
        { "XpadControl", "036" },         { "ReleaseLever", "042_01" },      { "LOAD", "310" },
        { "LINK OFF", "305" },            { "CONNECT", "321" },              { "Settings", "315" },
        { "SettingsWindow", "400" },
    };
    for (auto [child, id] : rows)
    {
        const auto* e = findSkinLayout(child);
        const auto* img = imageInfo(id);
        ASSERT_TRUE(e && img) << child;
        EXPECT_EQ(e->w, img->width) << child;
        EXPECT_EQ(e->h, img->height) << child;
    }
    // the seven-segment display is three cells of 018
    EXPECT_EQ(findSkinLayout("7SegLed")->w, 3 * imageInfo("018")->width);
}

// Index k walks both arcs from left to right. Buttons with the same k share a column, one above
// the knob and one below it, while k and 4 - k are partners across the vertical axis.
TEST(SkinLayout, SceneArcsAreMirrorImagesAboutTheSceneKnob)
{
    const char* upper[] = { "BpfEchoButton", "JetEchoButton", "NoiseButton", "SpiralUpButton", "ReverbUpButton" };
    const char* lower[] = { "HpfEchoButton", "LpfEchoButton", "CrushEchoButton", "SpiralDownButton", "ReverbDownButton" };
    const auto* knob = findSkinLayout("SceneRotary");
    // With the sampled values this is 698 + 64 / 2 = 730 across and 274 + 64 / 2 = 306 down.
    EXPECT_EQ(knob->x + knob->w / 2, gcSceneCentreX);
    EXPECT_EQ(knob->y + knob->h / 2, gcSceneCentreY);
    for (int k = 0; k < 5; ++k)
    {
        const auto* u = findSkinLayout(upper[k]);
        const auto* l = findSkinLayout(lower[k]);
        const auto* mirror = findSkinLayout(upper[4 - k]);
        EXPECT_EQ(u->x, l->x) << upper[k];
        // 40 is half the side of an 80 pixel button, so each bracket is a button centre. Comparing
        // the sum with twice the axis avoids a division that could round. ReverbDownButton has its
        // centre at 348 + 40 = 388, so ReverbUpButton needs 612 - 388 = 224.
        EXPECT_EQ((u->y + 40) + (l->y + 40), 2 * gcSceneCentreY) << upper[k];
        // For k = 2 the button is its own partner, so it must stand on the axis: NoiseButton gives
        // 690 + 40 = 730.
        EXPECT_EQ((u->x + 40) + (mirror->x + 40), 2 * gcSceneCentreX) << upper[k];
    }
}
