// The panel's label texts, followed from the parameter rows and customize values through
// the label rules and the editor's two splitters onto the labels that show them.
#include <JuceHeader.h>
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "editor/DisplayStrings.h"

namespace DisplayStrings
{
// GoogleTest finds this function by argument-dependent lookup, so it has to stand in LabelText's
// own namespace. A failed comparison then prints, for example, string 28 "1/1" rather than the
// object's raw bytes.
void PrintTo(const LabelText& t, std::ostream* os)
{
    *os << (t.parameterString ? "parameter " : "string ") << t.id << " \"" << t.text << "\"";
}
} // namespace DisplayStrings

namespace
{
using namespace DisplayStrings;

// Parameter rows and customize values as the rules read them; anything not set is 0.
class FakeSource : public Source
{
public:
    // Returns the source itself so that a case can be set up in one chained expression; setting
    // the same row again replaces its value.
    FakeSource& row(int r, int v)
    {
        rows[r] = v;
        return *this;
    }
    FakeSource& cd(int i, int v)
    {
        customize[i] = v;
        return *this;
    }
    // Row 44 is the DEFAULT switch and row 45 the USER switch. Both are written, so calling user()
    // after factory(), or the reverse, leaves no trace of the earlier choice.
    FakeSource& user() { return row(44, 0).row(45, 1); }
    FakeSource& factory() { return row(44, 1).row(45, 0); }

    int getParameterRaw(int r) const override { return read(rows, r); }
    int getCustomizeData(int i) const override { return read(customize, i); }

private:
    // Looks the key up with find because the maps are const here, and operator[] would insert. A
    // row or entry that a case did not set reads as 0, which for a switch means off.
    static int read(const std::map<int, int>& m, int k)
    {
        auto it = m.find(k);
        return it == m.end() ? 0 : it->second;
    }
    std::map<int, int> rows, customize;
};

// The labels of the panel, filled the way the editor's string requests fill them.
struct Board
{
    std::map<juce::String, juce::String> labels;
    std::array<juce::String, 5> pads;

    // A label that no text has reached reads "<unset>", which differs from a label that was sent a
    // blank. An expectation of "" therefore also proves that the rules sent something.
    juce::String operator[](const char* name) const
    {
        auto it = labels.find(name);
        return it == labels.end() ? juce::String("<unset>") : it->second;
    }

    void pair(const char* minName, const char* maxName, const juce::String& text)
    {
        // The splitter leaves an output alone when the text has nothing for it. Both start empty
        // here, so a text without a comma blanks both labels instead of keeping what they showed
        // before.
        juce::String minimum, maximum;
        parseMinMaxString(text, minimum, maximum);
        labels[minName] = minimum;
        labels[maxName] = maximum;
    }

    void show(const LabelText& t)
    {
        // The flag has to be tested before the id, because the two kinds of text share numbers: 28
        // as a parameter string is the Sub1 name, while 28 as a plain string is the Sub1 step
        // text.
        if (t.parameterString)
        {
            if (t.id == 28)
                labels["Sub1ParaLabel"] = t.text;
            if (t.id == 29)
                labels["Sub2ParaLabel"] = t.text;
            return;
        }
        switch (t.id)
        {
            case 8: pair("IsoLowMinLabel", "IsoLowMaxLabel", t.text); break;
            case 9: pair("IsoMidMinLabel", "IsoMidMaxLabel", t.text); break;
            case 10: pair("IsoHiMinLabel", "IsoHiMaxLabel", t.text); break;
            case 16: labels["RollButton"] = t.text; break;
            case 24: pair("PitchMinLabel", "PitchMaxLabel", t.text); break;
            case 27: pair("SceneMinLabel", "SceneMaxLabel", t.text); break;
            case 28:
                // The comma decides the layout. "MIN,MAX" fills the two end labels and blanks the
                // middle one; "1/4" fills the middle and blanks the ends. An empty text takes the
                // second path and so clears all three.
                if (t.text.containsChar(','))
                {
                    pair("Sub1MinLabel", "Sub1MaxLabel", t.text);
                    labels["Sub1MidLabel"] = {};
                }
                else
                {
                    labels["Sub1MidLabel"] = t.text;
                    labels["Sub1MinLabel"] = {};
                    labels["Sub1MaxLabel"] = {};
                }
                break;
            // The three release effects write to one label, so the text shown last wins.
            case 40:
            case 41:
            case 42: labels["ReleaseLabel"] = t.text; break;
            case 43: labels["ReleaseLeverLabel"] = t.text; break;
            case 44:
            case 45: labels["SettingLabel"] = t.text; break;
            case 53: pads = splitXpadString(t.text); break;
            default: break;
        }
    }
    // Applies the texts in the order the rules returned them; where two address the same label,
    // the later one stays.
    void show(const LabelTexts& texts)
    {
        for (const auto& t : texts)
            show(t);
    }
};

const char* const isoLabelNames[3][2] = { { "IsoLowMinLabel", "IsoLowMaxLabel" },
                                          { "IsoMidMinLabel", "IsoMidMaxLabel" },
                                          { "IsoHiMinLabel", "IsoHiMaxLabel" } };

// Takes the array by reference so that a call can pass a braced list, one minimum and maximum pair
// for each band in the order Low, Mid, Hi.
void expectIsoBands(const Board& b, const juce::String (&minMax)[3][2])
{
    for (int band = 0; band < 3; ++band)
    {
        EXPECT_EQ(b[isoLabelNames[band][0]], minMax[band][0]) << "band " << band;
        EXPECT_EQ(b[isoLabelNames[band][1]], minMax[band][1]) << "band " << band;
    }
}
} // namespace

// Pins the two splitters that the other tests rely on through Board. "a,b,c" is cut at its first
// comma into "a" and "b,c"; "," writes an empty minimum but leaves the maximum at "old"; "1/4"
// changes neither. Blanks around a part are kept.
TEST(DisplayStrings, SplittersFollowTheFirstCommaAndFillPadsInOrder)
{
    struct PairCase
    {
        const char* text;
        const char* min;
        const char* max;
    };
    // Both outputs start as "old" to show what a text leaves untouched.
    const PairCase pairs[] = {
        { "0,100", "0", "100" },  { ",", "", "old" },      { "-oodB,+6dB", "-oodB", "+6dB" },
        { "MIN,MAX", "MIN", "MAX" }, { "a,b,c", "a", "b,c" }, { "1/4", "old", "old" },
        { "x,", "x", "old" },     { "", "old", "old" },     { " 1/2, 3/4", " 1/2", " 3/4" },
    };
    for (const auto& c : pairs)
    {
        // Reset for each case, so that an "old" in the result can only mean that the splitter did
        // not write that output.
        juce::String minimum = "old", maximum = "old";
        parseMinMaxString(c.text, minimum, maximum);
        EXPECT_EQ(minimum, c.min) << c.text;
        EXPECT_EQ(maximum, c.max) << c.text;
    }

    struct PadCase
    {
        const char* text;
        std::array<const char*, 5> pads;
    };
    // An empty part keeps its place, so "a,,b" puts "b" on the third pad. Missing parts leave
    // blank pads, and a sixth part is dropped.
    const PadCase padCases[] = {
        { "1/8,1/4,1/2,1/1,2/1", { "1/8", "1/4", "1/2", "1/1", "2/1" } },
        { "a,b", { "a", "b", "", "", "" } },
        { "a,b,c,d,e,f", { "a", "b", "c", "d", "e" } },
        { "", { "", "", "", "", "" } },
        { "a,,b", { "a", "", "b", "", "" } },
        { ",,,,", { "", "", "", "", "" } },
    };
    for (const auto& c : padCases)
    {
        const auto pads = splitXpadString(c.text);
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(pads[(size_t) i], juce::String(c.pads[(size_t) i])) << c.text << " pad " << i;
    }
}

// Feeds one mode row at a time to the Isolator rules and reads the six range labels back from the
// board.
TEST(DisplayStrings, IsolateRangesFollowModeAndUserRanges)
{
    {
        SCOPED_TRACE("Isolator under USER takes each band's own minimum and maximum entries");
        FakeSource s;
        // Entries go in pairs, minimum then maximum: 0 and 1 for Low, 2 and 3 for Mid, 4 and 5 for
        // Hi. Low has 3 and 2, which gives "-oodB" and "+6dB"; Mid has 0 and 0, which gives "-6dB"
        // and "0dB".
        s.user().cd(0, 3).cd(1, 2).cd(2, 0).cd(3, 0).cd(4, 2).cd(5, 3);
        Board b;
        b.show(isoFxParamUpdate(s, 11, 1));
        expectIsoBands(b, { { "-oodB", "+6dB" }, { "-6dB", "0dB" }, { "-18dB", "+9dB" } });
    }
    {
        SCOPED_TRACE("the minimum entry picks the group of four, the maximum the row in it");
        const char* const minimums[4] = { "-6dB", "-12dB", "-18dB", "-oodB" };
        const char* const maximums[4] = { "0dB", "+3dB", "+6dB", "+9dB" };
        for (int m = 0; m < 4; ++m)
            for (int x = 0; x < 4; ++x)
            {
                // Only the Mid entries vary over the sixteen combinations. With m = 1 and x = 2
                // the labels must read "-12dB" and "+6dB", so an exchange of the two entries would
                // show.
                FakeSource s;
                s.user().cd(2, m).cd(3, x);
                Board b;
                b.show(isoFxParamUpdate(s, 11, 1));
                EXPECT_EQ(b["IsoMidMinLabel"], minimums[m]) << m << "," << x;
                EXPECT_EQ(b["IsoMidMaxLabel"], maximums[x]) << m << "," << x;
            }
    }
    {
        SCOPED_TRACE("DEFAULT and the other modes show fixed ranges, USER or not");
        struct Case
        {
            int row;
            bool user;
            const char* min;
            const char* max;
        };
        const Case cases[] = { { 11, false, "-oodB", "+6dB" }, { 12, false, "-100%", "+100%" },
                               { 12, true, "-100%", "+100%" }, { 13, true, "-100%", "+100%" },
                               { 14, false, "-100%", "+100%" } };
        for (const auto& c : cases)
        {
            // These Low entries would give "-oodB" and "0dB" if they were read, which matches none
            // of the expected ranges. A rule that consults them outside row 11 under USER
            // therefore fails here.
            FakeSource s;
            (c.user ? s.user() : s.factory()).cd(0, 3).cd(1, 0);
            Board b;
            b.show(isoFxParamUpdate(s, c.row, 1));
            expectIsoBands(b, { { c.min, c.max }, { c.min, c.max }, { c.min, c.max } });
        }
    }
    {
        SCOPED_TRACE("turning the lit mode off blanks all six labels");
        FakeSource s;
        Board b;
        // The mode is lit first so that the labels hold text; the second update then has something
        // to clear.
        b.show(isoFxParamUpdate(s, 12, 1));
        b.show(isoFxParamUpdate(s, 12, 0));
        expectIsoBands(b, { { "", "" }, { "", "" }, { "", "" } });
    }
    {
        SCOPED_TRACE("the refresh sends only for lit modes, in row order");
        FakeSource s;
        // With no mode lit the refresh sends nothing at all, not blanks, and row 15 is not an
        // Isolator mode even when its value is 1.
        EXPECT_TRUE(isoFxAllParamUpdate(s).empty());
        EXPECT_TRUE(isoFxParamUpdate(s, 15, 1).empty());
        s.row(13, 1);
        const auto texts = isoFxAllParamUpdate(s);
        // Asserted, not just expected, because the loop below indexes the three texts.
        ASSERT_EQ(texts.size(), 3u);
        for (int band = 0; band < 3; ++band)
            EXPECT_EQ(texts[(size_t) band], (LabelText { 8 + band, "-100%,+100%", false }));
    }
}

// Follows the Scene effects, whose switches are rows 30 to 39 for effects 0 to 9, to the range
// label and the two parameter names.
TEST(DisplayStrings, SceneNamesFollowEffectAndUserTypes)
{
    {
        SCOPED_TRACE("DEFAULT names and range per effect");
        struct Case
        {
            int effect;
            const char* sub1;
            const char* sub2;
        };
        const Case cases[] = { { 0, "ECHO TIME", "MODULATION" }, { 1, "ECHO TIME", "FILTER RANGE" },
                               { 2, "NOISE GAIN", "MODULATION" }, { 3, "ECHO TIME", "PITCH" },
                               { 4, "REVERB TIME", "FILTER" },    { 8, "ECHO TIME", "PITCH" },
                               { 9, "REVERB TIME", "FILTER" } };
        for (const auto& c : cases)
        {
            FakeSource s;
            // The effect is lit in the source as well as passed as an argument: the update ends
            // with the Sub1 step text, which looks up the lit effect in the source.
            s.factory().row(30 + c.effect, 1);
            Board b;
            b.show(sceneFxParamUpdate(s, 30 + c.effect, 1));
            EXPECT_EQ(b["SceneMinLabel"], "0") << c.effect;
            EXPECT_EQ(b["SceneMaxLabel"], "100") << c.effect;
            EXPECT_EQ(b["Sub1ParaLabel"], c.sub1) << c.effect;
            EXPECT_EQ(b["Sub2ParaLabel"], c.sub2) << c.effect;
        }
    }
    {
        SCOPED_TRACE("USER names from each effect's own customize entries");
        struct Case
        {
            int effect;
            std::vector<std::pair<int, int>> customize;
            const char* sub1;
            const char* sub2;
        };
        // Each effect owns twelve entries starting at 32 + 12 * effect. For effect 0, entry 37
        // picks the Sub1 type, 40 chooses modulation (0) or resonance (1), 41 is the modulation
        // type and 42 the resonance type. In the second case 40 is 1, so 42 gives "RESONANCE -
        // NONE" and the value in 41 is ignored. The last entry of a group, such as 55 or 79, holds
        // the filter range, pitch type or filter.
        const Case cases[] = {
            { 0, { { 37, 2 }, { 40, 0 }, { 41, 3 } }, "ECHO TIME - WILD", "MODULATION - RAMDOM" },
            { 0, { { 37, 0 }, { 40, 1 }, { 41, 3 }, { 42, 2 } }, "ECHO TIME - DEFAULT", "RESONANCE - NONE" },
            { 1, { { 55, 1 } }, "ECHO TIME", "FILTER RANGE - NARROW" },
            { 2, { { 64, 0 }, { 65, 4 } }, "NOISE GAIN", "MODULATION - SIDE CHAIN" },
            { 2, { { 64, 1 }, { 66, 1 } }, "NOISE GAIN", "RESONANCE - MILD" },
            { 3, { { 79, 1 } }, "ECHO TIME", "PITCH TYPE - KEY" },
            { 4, { { 81, 1 }, { 91, 2 } }, "REVERB TIME - SHORT", "BPF" },
            { 5, { { 97, 1 }, { 100, 0 }, { 101, 1 } }, "ECHO TIME - MILD", "MODULATION - SAW" },
            { 6, { { 109, 2 }, { 112, 1 }, { 114, 0 } }, "ECHO TIME - WILD", "RESONANCE - DEFAULT" },
            { 7, { { 121, 1 }, { 125, 2 } }, "ECHO TIME - MILD", "MODULATION - SQUARE" },
            { 8, { { 139, 0 } }, "ECHO TIME", "PITCH TYPE - LINEAR" },
            { 9, { { 141, 2 }, { 151, 1 } }, "REVERB TIME - LONG", "LPF" },
        };
        for (const auto& c : cases)
        {
            FakeSource s;
            s.user().row(30 + c.effect, 1);
            // Entries a case leaves out read 0. Effect 7 does not set its selector, 124, and so
            // gets the modulation name.
            for (auto [index, value] : c.customize)
                s.cd(index, value);
            Board b;
            b.show(sceneFxParamUpdate(s, 30 + c.effect, 1));
            EXPECT_EQ(b["Sub1ParaLabel"], c.sub1) << c.effect;
            EXPECT_EQ(b["Sub2ParaLabel"], c.sub2) << c.effect;
        }
    }
    {
        SCOPED_TRACE("an effect going off blanks range and names");
        FakeSource s;
        Board b;
        // The switch in the source and the argument change together, as they do when a parameter
        // moves. The first call fills the board, the second must blank it; with no effect lit the
        // Sub1 step labels go blank too.
        b.show(sceneFxParamUpdate(s.row(31, 1), 31, 1));
        b.show(sceneFxParamUpdate(s.row(31, 0), 31, 0));
        for (const char* name : { "SceneMinLabel", "SceneMaxLabel", "Sub1ParaLabel", "Sub2ParaLabel",
                                  "Sub1MinLabel", "Sub1MidLabel", "Sub1MaxLabel" })
            EXPECT_EQ(b[name], "") << name;
    }
    {
        SCOPED_TRACE("the refresh covers every lit effect and ends each with the Sub1 steps");
        FakeSource s;
        // Row 28 is the Sub1 knob. At 200 it stands in the last zone of effect 1, hence "1/1". The
        // four texts are the range, the two names and the step text; row 12 is no Scene row, so
        // its update carries the step text alone.
        s.row(31, 1).row(28, 200);
        const auto texts = sceneFxAllParamUpdate(s);
        ASSERT_EQ(texts.size(), 4u);
        EXPECT_EQ(texts.back(), (LabelText { 28, "1/1", false }));
        EXPECT_EQ(sceneFxParamUpdate(s, 12, 1), (LabelTexts { { 28, "1/1", false } }));
    }
}

// Checks how the raw Sub1 knob value turns into a step label, and how reverb and noise effects
// show a range at the two ends instead.
TEST(DisplayStrings, Sub1StepLabelsFollowKnobZonesAndUserSteps)
{
    struct Case
    {
        const char* what;
        int effect; // -1 none lit
        bool user;
        std::vector<std::pair<int, int>> customize;
        int sub1;
        const char* min;
        const char* mid;
        const char* max;
    };
    // Zone borders depend on the effect: Echo changes from "1/4" to "1/2" between 65 and 66,
    // BpfEcho between 96 and 97. Under USER the step text comes from entry 33 + 12 * effect +
    // step: LpfEcho is effect 6 and 200 falls in step 2, so entry 107 with value 8 gives "8/1".
    // Noise instead reads 62 for its minimum and 63 for its maximum.
    const Case cases[] = {
        { "Echo zone end", 1, false, {}, 65, "", "1/4", "" },
        { "Echo next zone", 1, false, {}, 66, "", "1/2", "" },
        { "Echo last zone", 1, false, {}, 194, "", "1/1", "" },
        { "BpfEcho zone end", 0, false, {}, 96, "", "1/4", "" },
        { "BpfEcho next zone", 0, false, {}, 97, "", "1/2", "" },
        { "BpfEcho top", 0, false, {}, 255, "", "1/1", "" },
        { "SpiralDown third zone", 8, false, {}, 220, "", "3/4", "" },
        { "ReverbUp", 4, false, {}, 10, "MIN", "", "MAX" },
        { "ReverbDown under USER", 9, true, {}, 10, "MIN", "", "MAX" },
        { "no effect", -1, false, {}, 10, "", "", "" },
        { "Noise DEFAULT", 2, false, {}, 0, "-18dB", "", "+6dB" },
        { "Noise USER, leading blank kept", 2, true, { { 62, 0 }, { 63, 1 } }, 0, "-oodB", "", " +3dB" },
        { "Noise USER", 2, true, { { 62, 6 }, { 63, 7 } }, 0, " +3dB", "", "-3dB" },
        { "LpfEcho USER step 2", 6, true, { { 33 + 72 + 2, 8 } }, 200, "", "8/1", "" },
        { "Echo USER step 0", 1, true, { { 33 + 12, 0 } }, 0, "", "1/16", "" },
        { "CrushEcho USER step 3", 7, true, { { 33 + 84 + 3, 5 } }, 255, "", "1/1", "" },
    };
    for (const auto& c : cases)
    {
        FakeSource s;
        (c.user ? s.user() : s.factory());
        if (c.effect >= 0)
            s.row(30 + c.effect, 1);
        for (auto [index, value] : c.customize)
            s.cd(index, value);
        Board b;
        // Old text in the middle label shows that an update with a range, or with no effect lit,
        // really clears it.
        b.labels["Sub1MidLabel"] = "stale";
        b.show(sceneFxSub1ParamUpdate(s, c.sub1));
        EXPECT_EQ(b["Sub1MinLabel"], c.min) << c.what;
        EXPECT_EQ(b["Sub1MidLabel"], c.mid) << c.what;
        EXPECT_EQ(b["Sub1MaxLabel"], c.max) << c.what;
    }

    // The first lit effect decides.
    FakeSource s;
    // Row 34 is set before row 31, yet row 31 decides: the lowest lit row counts, not the order of
    // setting. ReverbUp on row 34 would have left the middle label blank.
    s.factory().row(34, 1).row(31, 1);
    Board b;
    b.show(sceneFxSub1ParamUpdate(s, 0));
    EXPECT_EQ(b["Sub1MidLabel"], "1/4");
}

// Covers the lever text for each release effect and position, then the effect name and the DEFAULT
// or USER label.
TEST(DisplayStrings, ReleaseAndSettingLabelsFollowSwitchesAndLever)
{
    struct LeverCase
    {
        int effectRow;
        bool isDefault;
        std::vector<std::pair<int, int>> customize;
        int position;
        const char* text;
    };
    // Position 0 is blank. Under USER, positions 1 to 3 read entry 152 + 7 * (row - 40) + position
    // - 1: row 42 at position 3 reads 168, where 8 gives " 32/1". The leading blank belongs to the
    // expected text.
    const LeverCase cases[] = {
        { 40, true, {}, 0, "" },          { 40, true, {}, 1, " 16/1" },     { 40, true, {}, 2, " 4/1" },
        { 40, true, {}, 3, " 3/4" },      { 41, true, {}, 1, " 1/1" },      { 41, true, {}, 2, " 1/2" },
        { 41, true, {}, 3, " 1/4" },      { 42, true, {}, 1, " 8/1" },      { 42, true, {}, 2, " 2/1" },
        { 42, true, {}, 3, " 1/1" },      { 40, false, { { 152, 0 } }, 1, "1/4" },
        { 40, false, { { 154, 7 } }, 3, " 12/1" }, { 41, false, { { 159, 0 } }, 1, "1/16" },
        { 41, false, { { 160, 8 } }, 2, " 8/1" },  { 42, false, { { 168, 8 } }, 3, " 32/1" },
        { 42, false, {}, 0, "" },
    };
    for (const auto& c : cases)
    {
        FakeSource s;
        s.row(44, c.isDefault ? 1 : 0).row(45, c.isDefault ? 0 : 1).row(c.effectRow, 1);
        for (auto [index, value] : c.customize)
            s.cd(index, value);
        Board b;
        b.show(releaseLeverParamUpdate(s, c.position));
        EXPECT_EQ(b["ReleaseLeverLabel"], c.text) << c.effectRow << " at " << c.position;
    }

    // One board serves the remaining checks, so each new text has to replace the one before it.
    Board b;
    b.show(releaseFxLabel(40, 1));
    EXPECT_EQ(b["ReleaseLabel"], "VINYL BRAKE");
    b.show(releaseFxLabel(42, 1));
    EXPECT_EQ(b["ReleaseLabel"], "BACK SPIN");
    // Switching a release effect off sends no text, unlike the Isolator and Scene modes, which
    // send blanks. The label keeps its last name.
    EXPECT_TRUE(releaseFxLabel(41, 0).empty());
    b.show(releaseFxLabel(41, 1));
    EXPECT_EQ(b["ReleaseLabel"], "ECHO");

    b.show(settingLabel(45, 1));
    EXPECT_EQ(b["SettingLabel"], "USER");
    b.show(settingLabel(44, 1));
    EXPECT_EQ(b["SettingLabel"], "DEFAULT");
    // A switch going to 0 sends nothing either; the label changes when the other switch reports 1.
    // Row 43 lies outside the pair.
    EXPECT_TRUE(settingLabel(45, 0).empty());
    EXPECT_TRUE(settingLabel(43, 1).empty());
}

// Checks the roll button, the five pads and the pitch range, which the rules send together in one
// update.
TEST(DisplayStrings, XpadTextsFollowDefaultOrCustomize)
{
    struct Case
    {
        const char* what;
        int defaultSwitch;
        std::vector<std::pair<int, int>> customize;
        const char* roll;
        std::array<const char*, 5> pads;
        const char* pitchMin;
        const char* pitchMax;
    };
    // Entry 173 picks the roll name, 268 to 272 the pads, 234 and 235 the pitch limits. The limits
    // count from one: 11 in entry 234 gives "-12" and 0 in entry 235 gives "+1". In the last case
    // 269, 270 and 272 are unset, read 0 and show "1/2".
    const Case cases[] = {
        { "DEFAULT ignores the customize values", 1, { { 173, 2 }, { 268, 7 }, { 234, 3 } }, "ROLL",
          { "1/8", "1/4", "1/2", "1/1", "2/1" }, "-12", "+12" },
        { "USER", 0,
          { { 173, 2 }, { 268, 8 }, { 269, 9 }, { 270, 15 }, { 271, 4 }, { 272, 1 }, { 234, 11 }, { 235, 0 } },
          "DIVIDE ROLL", { "1/32", "1/24", "1/3", "3/2", "2/3" }, "-12", "+1" },
        { "USER with other entries", 0, { { 173, 1 }, { 268, 13 }, { 271, 10 }, { 234, 0 }, { 235, 9 } },
          "SLIP ROLL", { "1/6", "1/2", "1/2", "1/16", "1/2" }, "-1", "+10" },
    };
    for (const auto& c : cases)
    {
        FakeSource s;
        // Row 45 stays 0 even in the USER cases, so the choice must follow from row 44 alone.
        s.row(44, c.defaultSwitch);
        for (auto [index, value] : c.customize)
            s.cd(index, value);
        Board b;
        const auto texts = xPadUpdate(s);
        // The number of texts is asserted before they are indexed; their order is roll name, pads,
        // pitch range.
        ASSERT_EQ(texts.size(), 3u);
        EXPECT_EQ(texts[0].id, 16);
        EXPECT_EQ(texts[1].id, 53);
        EXPECT_EQ(texts[2].id, 24);
        b.show(texts);
        EXPECT_EQ(b["RollButton"], c.roll) << c.what;
        for (int pad = 0; pad < 5; ++pad)
            EXPECT_EQ(b.pads[(size_t) pad], juce::String(c.pads[(size_t) pad])) << c.what << " pad " << pad;
        EXPECT_EQ(b["PitchMinLabel"], c.pitchMin) << c.what;
        EXPECT_EQ(b["PitchMaxLabel"], c.pitchMax) << c.what;
    }
}

namespace
{
// Every customize value at one level (0 to 15), each kept within its entry's maximum as the
// customize reader keeps it; the switch between modulation and resonance apart.
class SweepSource : public Source
{
public:
    // Holds one point of the sweep; the readers below derive each row and entry from these five
    // values.
    SweepSource(int level, int modResSelect, bool user, int litRow, int sub1)
        : level(level), modResSelect(modResSelect), user(user), litRow(litRow), sub1(sub1)
    {
    }

    int getParameterRaw(int row) const override
    {
        if (row == 44)
            return user ? 0 : 1;
        if (row == 45)
            return user ? 1 : 0;
        // Tested before the lit row, so when the sweep reaches litRow 28 this row still returns
        // the knob value and no effect is lit.
        if (row == 28)
            return sub1;
        return row == litRow ? 1 : 0;
    }

    int getCustomizeData(int index) const override
    {
        // Picks the ninth entry of each group of twelve from 32 on, for example 40 and 52. It has
        // to come before the clamp, since maximumOf gives 0 for that column and would hide the
        // resonance names.
        if (index >= 32 && index <= 151 && (index - 32) % 12 + 1 == 9)
            return modResSelect;
        // The Isolator's minimum and maximum entries take all sixteen pairs between them.
        if (index <= 5)
            return index % 2 == 0 ? level % 4 : level / 4;
        // Past an entry's maximum the last value repeats: entry 173 reads 2 for each level from 2
        // to 15.
        return juce::jmin(level, maximumOf(index));
    }

private:
    // The largest value each entry may take, so that the sweep stays inside the label tables. An
    // index without a rule of its own gets 0 and stays at its first value.
    static int maximumOf(int index)
    {
        if (index <= 5)
            return 3;
        if (index >= 32 && index <= 151)
        {
            // Splits an index into its effect and its column, counted from 1: 141 is 109 past the
            // start, which makes effect 9, column 2.
            const int effect = (index - 32) / 12, column = (index - 32) % 12 + 1;
            const bool reverb = effect == 4 || effect == 9, spiral = effect == 3 || effect == 8;
            // Column 2 has two meanings: the reverbs keep their Sub1 type there, with three
            // values, the others their first step, with nine. Column 12 has two values for the
            // pitch types of effects 3 and 8 and three otherwise.
            switch (column)
            {
                case 2: return reverb ? 2 : 8;
                case 3:
                case 4:
                case 5: return 8;
                case 6: return 2;
                case 7:
                case 8: return 7;
                case 10: return 4;
                case 11: return 2;
                case 12: return spiral ? 1 : 2;
                default: return 0;
            }
        }
        // Three release effects with seven entries each.
        if (index >= 152 && index <= 172)
            return 8;
        if (index == 173)
            return 2;
        if (index == 234 || index == 235)
            return 11;
        if (index >= 268 && index <= 272)
            return 15;
        return 0;
    }

    int level, modResSelect;
    bool user;
    int litRow, sub1;
};
} // namespace

// Runs the label rules over a sweep of settings, gathers the texts they produce, and then requires
// each row of the listed tables to be among them. A row that no setting selects fails by table
// name and row number.
TEST(DisplayStrings, EveryRowOfEveryTableCanReachTheLabels)
{
    std::set<juce::String> shown;
    // Stores each text whole and also as both splitters cut it, because some tables hold complete
    // "min,max" rows and others only the parts. Blank parts are stored too, which is how blank
    // table rows are met.
    auto collect = [&](const LabelTexts& texts) {
        for (const auto& t : texts)
        {
            shown.insert(t.text);
            juce::String minimum, maximum;
            parseMinMaxString(t.text, minimum, maximum);
            shown.insert(minimum);
            shown.insert(maximum);
            for (const auto& pad : splitXpadString(t.text))
                shown.insert(pad);
        }
    };

    // Level 15 is needed for the last pad entry and for the sixteenth Isolator pair. Rows 11 to 43
    // take in the Isolator, Scene and Release switches, and the four knob values fall one in each
    // quarter of 0 to 255, to reach the different steps.
    for (int level = 0; level <= 15; ++level)
        for (int select = 0; select <= 1; ++select)
            for (bool user : { false, true })
                for (int litRow = 11; litRow <= 43; ++litRow)
                    for (int sub1 : { 0, 100, 170, 255 })
                    {
                        // The same row is lit in the source and passed to the updates, so both
                        // ways in which the rules learn of the active effect agree.
                        const SweepSource s(level, select, user, litRow, sub1);
                        collect(isoFxParamUpdate(s, litRow, 1));
                        collect(isoFxParamUpdate(s, litRow, 0));
                        collect(sceneFxParamUpdate(s, litRow, 1));
                        collect(sceneFxParamUpdate(s, litRow, 0));
                        collect(releaseFxLabel(litRow, 1));
                        // The lever update returns a single text, so it is wrapped in braces to
                        // make the list that collect takes.
                        for (int position = 0; position <= 3; ++position)
                            collect({ releaseLeverParamUpdate(s, position) });
                        collect(xPadUpdate(s));
                    }
    // These depend on the row and value alone, so they stay outside the sweep.
    collect(settingLabel(44, 1));
    collect(settingLabel(45, 1));

    // The tables differ in length, so each is held as a pointer to its first row with its count.
    struct Table
    {
        const char* name;
        const juce::String* rows;
        size_t count;
    };
// The macro takes the printed name and the length from the same identifier, so they cannot drift
// apart. std::size needs the real array here; a pointer would not compile.
#define TVQ_TABLE(t) Table { #t, t, std::size(t) }
    const Table tables[] = {
        TVQ_TABLE(IsoLabel),
        TVQ_TABLE(IsoNoLabel),
        TVQ_TABLE(IsoMinMaxLabel),
        TVQ_TABLE(SceneLabel),
        TVQ_TABLE(SceneNoLabel),
        TVQ_TABLE(SceneSub1Label),
        TVQ_TABLE(SceneSub1EchoLabel),
        TVQ_TABLE(SceneSub1ReverbLabel),
        TVQ_TABLE(SceneSub1ParamLabel),
        TVQ_TABLE(SceneSub1ParamNoiseMinLabel),
        TVQ_TABLE(SceneSub1ParamNoiseMaxLabel),
        TVQ_TABLE(SceneSub2Label),
        TVQ_TABLE(SceneSub2ModuLabel),
        TVQ_TABLE(SceneSub2ResoLabel),
        TVQ_TABLE(SceneSub2PitchLabel),
        TVQ_TABLE(SceneSub2FilterRangeLabel),
        TVQ_TABLE(SceneSub2FilterLabel),
        TVQ_TABLE(SceneSubNoLabel),
        TVQ_TABLE(SettingLabel),
        TVQ_TABLE(ReleaseLabel),
        TVQ_TABLE(ReleasePositionLabelVinyl),
        TVQ_TABLE(ReleasePositionLabelEcho),
        TVQ_TABLE(ReleasePositionLabelBack),
        TVQ_TABLE(XPadLabel),
        TVQ_TABLE(XPadRollLabel),
        TVQ_TABLE(XPadPitchLabel),
        TVQ_TABLE(XPadPitchMinLabel),
        TVQ_TABLE(XPadPitchMaxLabel),
    };
#undef TVQ_TABLE
    // Runs on through the inner loop across the tables, while r starts again for each one.
    size_t rows = 0;
    for (const auto& table : tables)
        for (size_t r = 0; r < table.count; ++r, ++rows)
            EXPECT_EQ(shown.count(table.rows[r]), 1u) << table.name << " row " << r << " \"" << table.rows[r] << "\"";
    // Fixes the total over the listed tables. Adding or removing a row means changing this number,
    // and a new row must also be reachable in the sweep above.
    EXPECT_EQ(rows, 176u);
}
