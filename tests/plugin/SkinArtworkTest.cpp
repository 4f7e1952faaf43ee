// What the widgets rely on in the pixels of the artwork: click shapes, pointer direction,
// meter pitch, digit segments, lever zones, dark windows under the white labels.
#include <gtest/gtest.h>

#include "skins/SkinLayout.h"
#include "skins/SkinResources.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
const int kSkinNumbers[] = { 1, 2, 3 };

juce::Image load(int skin, const juce::String& id)
{
    const auto* e = findSkinImage(skin, "VST_" + id + ".png");
    if (e == nullptr)
        return {};
    return juce::ImageFileFormat::loadFrom(e->data, (size_t) e->size);
}

float luminance(juce::Colour c) { return 0.2126f * c.getRed() + 0.7152f * c.getGreen() + 0.0722f * c.getBlue(); }

// Mean luminance of a box of an opaque image.
float meanLuminance(const juce::Image& img, juce::Rectangle<int> r)
{
    double sum = 0.0;
    for (int y = r.getY(); y < r.getBottom(); ++y)
        for (int x = r.getX(); x < r.getRight(); ++x)
            sum += luminance(img.getPixelAt(x, y));
    return float(sum / double(r.getWidth() * r.getHeight()));
}

juce::Rectangle<int> box(const char* child)
{
    const auto* e = findSkinLayout(child);
    return { e->x, e->y, e->w, e->h };
}

const char* const kSceneChildren[] = { "BpfEchoButton",  "JetEchoButton",    "NoiseButton",     "SpiralUpButton",
                                       "ReverbUpButton", "HpfEchoButton",    "LpfEchoButton",   "CrushEchoButton",
                                       "SpiralDownButton", "ReverbDownButton" };
} // namespace

TEST(SkinArtwork, SceneFxKeysAreSolidInsideClearOutsideAndNeverOverlapOnThePanel)
{
    // The ten 80 x 80 boxes overlap, and a button takes clicks wherever its image is not
    // fully transparent: every image a key can show must stay clear of its neighbours.
    for (int skin : kSkinNumbers)
    {
        std::vector<int> owner((size_t) gcSkinPanelWidth * gcSkinPanelHeight, -1);
        for (int k = 0; k < 10; ++k)
        {
            const auto b = box(kSceneChildren[k]);
            for (int group : { 70, 90 })
                for (const char* state : { "_01", "_02" })
                {
                    const auto id = juce::String(group + k).paddedLeft('0', 3) + state;
                    const auto img = load(skin, id);
                    ASSERT_TRUE(img.isValid()) << id;
                    EXPECT_EQ(img.getPixelAt(40, 40).getAlpha(), 255) << id;
                    for (int y = 0; y < 80; ++y)
                        for (int x = 0; x < 80; ++x)
                            if (img.getPixelAt(x, y).getAlpha() != 0)
                            {
                                auto& o = owner[(size_t) (b.getY() + y) * gcSkinPanelWidth + (size_t) (b.getX() + x)];
                                ASSERT_TRUE(o == -1 || o == k)
                                    << id << " covers panel pixel " << b.getX() + x << ", " << b.getY() + y << " of "
                                    << kSceneChildren[o];
                                o = k;
                            }
                }
        }
    }
}

TEST(SkinArtwork, ButtonImagesAreTransparentAroundTheirShape)
{
    // Blink buttons click by alpha; their corners must not catch clicks meant for the panel.
    const char* groups[] = { "101", "102", "103", "104", "105", "106", "110", "112", "113", "115", "116", "118",
                             "119", "121", "122", "123", "124", "125", "126", "127", "130", "131", "132", "133",
                             "134", "135", "136", "137", "138", "139", "140", "141", "142", "143", "144", "145",
                             "146", "147", "148", "149" };
    for (int skin : kSkinNumbers)
    {
        std::vector<juce::String> ids;
        for (auto g : groups)
            for (const char* s : { "_01", "_02" })
                ids.push_back(juce::String(g) + s);
        for (int n = 180; n <= 208; ++n)
            if (n != 204)
                ids.push_back(juce::String(n));
        for (const auto& id : ids)
        {
            const auto img = load(skin, id);
            ASSERT_TRUE(img.isValid()) << id;
            const int w = img.getWidth() - 1, h = img.getHeight() - 1;
            for (auto c : { juce::Point<int>(0, 0), { w, 0 }, { 0, h }, { w, h } })
                EXPECT_EQ(img.getPixelAt(c.x, c.y).getAlpha(), 0) << id << " at " << c.x << ", " << c.y;
            EXPECT_EQ(img.getPixelAt(img.getWidth() / 2, img.getHeight() / 2).getAlpha(), 255) << id;
        }
    }
}

TEST(SkinArtwork, KnobPointersPointStraightUpAtAngleZero)
{
    // The knob images are turned by the value's angle, and angle 0 is up.
    const std::pair<const char*, int> pointers[] = { { "050", 64 }, { "052", 44 }, { "054", 34 } };
    for (auto [id, size] : pointers)
    {
        const auto img = load(1, id);
        ASSERT_EQ(img.getWidth(), size);
        double sx = 0, sy = 0, sw = 0;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
            {
                const auto px = img.getPixelAt(x, y);
                const double weight = px.getAlpha() * luminance(px) / 255.0;
                sx += weight * x;
                sy += weight * y;
                sw += weight;
            }
        ASSERT_GT(sw, 0.0) << id;
        const double cx = sx / sw + 0.5, cy = sy / sw + 0.5, mid = size * 0.5;
        EXPECT_NEAR(cx, mid, 0.6) << id;
        EXPECT_LT(cy, mid - size * 0.2) << id;
    }
}

TEST(SkinArtwork, MeterSegmentsSitOnTheSixteenPixelLevelPitch)
{
    // The meter widget lights x < 16 * level from the lit image; each segment must lie
    // inside its own step so that a level lights whole segments.
    const auto lit = load(1, "030"), unlit = load(1, "031");
    ASSERT_EQ(lit.getWidth(), 177);
    auto difference = [&](int x) {
        float d = 0.0f;
        for (int y = 0; y < lit.getHeight(); ++y)
            d = std::max(d, luminance(lit.getPixelAt(x, y)) - luminance(unlit.getPixelAt(x, y)));
        return d;
    };
    for (int level = 1; level <= 11; ++level)
    {
        const int left = 16 * (level - 1);
        EXPECT_GT(difference(left + 8), 80.0f) << "segment " << level << " is not lit in its step";
        EXPECT_LT(difference(left), 45.0f) << "segment " << level << " crosses the step's left edge";
    }
    EXPECT_LT(difference(176), 45.0f) << "column 176 is never lit";
}

TEST(SkinArtwork, SevenSegmentImagesShowTheirDigit)
{
    // Sample points of segments a to g of a cell, and the segments of each digit.
    const juce::Point<int> probes[7] = { { 11, 4 }, { 15, 9 }, { 14, 19 }, { 9, 24 }, { 5, 19 }, { 5, 9 }, { 10, 14 } };
    const int masks[10] = { 0x3f, 0x06, 0x5b, 0x4f, 0x66, 0x6d, 0x7d, 0x07, 0x7f, 0x6f };
    auto segments = [&](const juce::Image& img) {
        int mask = 0;
        for (int s = 0; s < 7; ++s)
            if (img.getPixelAt(probes[s].x, probes[s].y).getRed() > 160)
                mask |= 1 << s;
        return mask;
    };
    for (int d = 0; d < 10; ++d)
        EXPECT_EQ(segments(load(1, juce::String(d).paddedLeft('0', 3))), masks[d]) << "digit " << d;
    EXPECT_EQ(segments(load(1, "018")), 0) << "cell background";
    EXPECT_EQ(segments(load(1, "020")), 0x40) << "minus";
    // cells are opaque, so that a digit drawn over the background replaces it
    EXPECT_EQ(load(1, "018").getPixelAt(0, 0).getAlpha(), 255);
}

TEST(SkinArtwork, LeverImagesShowTheHandleInThePositionsZone)
{
    // The lever picks position 0 above y 34 and positions 1 to 3 in 43-50, 51-59 and 60-68.
    const std::pair<int, int> zones[4] = { { 0, 33 }, { 43, 50 }, { 51, 59 }, { 60, 67 } };
    for (int skin : kSkinNumbers)
        for (int pos = 0; pos < 4; ++pos)
        {
            const auto img = load(skin, "042_0" + juce::String(pos + 1));
            ASSERT_EQ(img.getHeight(), 68);
            // the grip reaches further out than the plate: find it by its leftmost column
            int top = -1, bottom = -1;
            for (int y = 0; y < 68; ++y)
                if (img.getPixelAt(7, y).getAlpha() > 200)
                {
                    if (top < 0)
                        top = y;
                    bottom = y;
                }
            ASSERT_GE(top, 0) << "skin " << skin << " position " << pos;
            const int centre = (top + bottom) / 2;
            EXPECT_GE(centre, zones[pos].first) << "skin " << skin << " position " << pos;
            EXPECT_LE(centre, zones[pos].second) << "skin " << skin << " position " << pos;
        }
}

TEST(SkinArtwork, WhiteLabelsSitOnDarkWindowsInEverySkin)
{
    const char* labels[] = { "SettingLabel",  "ReleaseLabel",  "ReleaseLeverLabel", "IsoLowMinLabel", "IsoLowMaxLabel",
                             "IsoMidMinLabel", "IsoMidMaxLabel", "IsoHiMinLabel",    "IsoHiMaxLabel",  "XpadMinLabel",
                             "XpadMaxLabel",  "PitchMinLabel", "PitchMaxLabel",     "Sub1MinLabel",   "Sub1MidLabel",
                             "Sub1MaxLabel",  "Sub2MinLabel",  "Sub2MaxLabel",      "Sub1ParaLabel",  "Sub2ParaLabel" };
    for (int skin : kSkinNumbers)
        for (const char* bg : { "1000", "1001" })
        {
            const auto panel = load(skin, bg);
            for (const char* l : labels)
                EXPECT_LT(meanLuminance(panel, box(l)), 40.0f) << "skin " << skin << " " << bg << " " << l;
        }

    // "RollLabel" never shows a text: the light skins print no empty window above ROLL
    for (int skin : { 2, 3 })
        EXPECT_GT(meanLuminance(load(skin, "1000"), box("RollLabel")), 120.0f) << "skin " << skin;

    // The Scene knob's two labels sit on the label line image, drawn over the LED ring.
    const auto line = load(1, "161");
    const auto lineBox = box("SceneLabelLine");
    for (const char* l : { "SceneMinLabel", "SceneMaxLabel" })
    {
        const auto r = box(l).translated(-lineBox.getX(), -lineBox.getY());
        ASSERT_TRUE(line.getBounds().contains(r)) << l;
        for (int y = r.getY(); y < r.getBottom(); ++y)
            for (int x = r.getX(); x < r.getRight(); ++x)
                ASSERT_EQ(line.getPixelAt(x, y).getAlpha(), 255) << l;
        EXPECT_LT(meanLuminance(line, r), 40.0f) << l;
    }

    // The X-PAD pad labels (32 x 13 at 38 k + 2, 15) read on the strip and on the pad images.
    for (const char* id : { "036", "037" })
        for (int k = 0; k < 5; ++k)
            EXPECT_LT(meanLuminance(load(1, id), { 38 * k + 2, 15, 32, 13 }), 30.0f) << id << " pad " << k;
    for (const char* id : { "038", "039" })
        EXPECT_LT(meanLuminance(load(1, id), { 2, 15, 32, 13 }), 30.0f) << id;
}

TEST(SkinArtwork, ButtonFacesContrastWithTheirLabelColours)
{
    // ROLL's label is black in every skin: its faces are light. The sound pads' labels take
    // the skin's lit, half and dark colours: their faces are dark.
    for (int skin : kSkinNumbers)
    {
        const auto colours = getSkinColourSet(skin);
        for (const char* id : { "130_01", "131_01", "132_01", "130_02", "131_02", "132_02" })
            EXPECT_GT(meanLuminance(load(skin, id), { 12, 8, 24, 10 }), 110.0f) << "skin " << skin << " " << id;
        const std::pair<const char*, juce::Colour> pads[] = { { "133_01", colours.textColourBright },
                                                             { "134_01", colours.textColourHarf },
                                                             { "135_01", colours.textColourDark } };
        for (auto [id, text] : pads)
            EXPECT_GT(luminance(text) - meanLuminance(load(skin, id), { 12, 8, 24, 10 }), 60.0f)
                << "skin " << skin << " " << id;
    }
}

TEST(SkinArtwork, NudgeBadgeIsCutFromThePanelItCovers)
{
    // 022 is opaque; away from its "%" sign it equals the background under it.
    const auto b = box("NudgePercent");
    for (int skin : kSkinNumbers)
    {
        const auto badge = load(skin, "022");
        const auto panel = load(skin, "1000");
        ASSERT_EQ(badge.getWidth(), b.getWidth());
        for (auto c : { juce::Point<int>(0, 0), { b.getWidth() - 1, 0 }, { 0, b.getHeight() - 1 } })
        {
            const auto px = badge.getPixelAt(c.x, c.y), under = panel.getPixelAt(b.getX() + c.x, b.getY() + c.y);
            EXPECT_LE(std::abs(px.getRed() - under.getRed()) + std::abs(px.getGreen() - under.getGreen())
                          + std::abs(px.getBlue() - under.getBlue()),
                      3)
                << "skin " << skin;
        }
    }
}

TEST(SkinArtwork, LinkOffBackgroundDiffersOnlyAroundTheLinkButton)
{
    for (int skin : kSkinNumbers)
    {
        const auto a = load(skin, "1000"), b = load(skin, "1001");
        juce::Rectangle<int> changed;
        bool any = false;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt(x, y) != b.getPixelAt(x, y))
                {
                    changed = any ? changed.getUnion({ x, y, 1, 1 }) : juce::Rectangle<int>(x, y, 1, 1);
                    any = true;
                }
        EXPECT_TRUE(any) << "skin " << skin;
        EXPECT_TRUE(juce::Rectangle<int>(0, 0, 170, 80).contains(changed))
            << "skin " << skin << ": " << changed.toString();
    }
}
