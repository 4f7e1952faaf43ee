/*
 * Keeps the panel's label texts in constant tables and turns parameter rows and customize values,
 * both read through Source, into id and text pairs for the editor to post. The rules use the
 * DEFAULT and USER switches to choose between built-in choices and customize values, which then
 * serve as table indexes. Nothing is posted or stored here: results are returned by value and the
 * tables are only read. The tables are built at load time, so static initialisers in other source
 * files must not read them, as C++ fixes no order between files.
 */
#include "editor/DisplayStrings.h"

// Constructed in this order when the plug-in is loaded.
const juce::String IsoLabel[4] = { "-oodB,+6dB", "-100%,+100%", "-100%,+100%", "-100%,+100%" };
const juce::String IsoNoLabel[1] = { "," };
// Four groups of one minimum with four maxima each. The lookup 4 * minimum + maximum relies on
// this order, so an inserted text would shift every later pair.
const juce::String IsoMinMaxLabel[16] = {
    "-6dB,0dB",   "-6dB,+3dB",   "-6dB,+6dB",   "-6dB,+9dB",  "-12dB,0dB", "-12dB,+3dB",
    "-12dB,+6dB", "-12dB,+9dB",  "-18dB,0dB",   "-18dB,+3dB", "-18dB,+6dB", "-18dB,+9dB",
    "-oodB,0dB",  "-oodB,+3dB",  "-oodB,+6dB",  "-oodB,+9dB" };
const juce::String SceneLabel[10] = { "0,100", "0,100", "0,100", "0,100", "0,100",
                                      "0,100", "0,100", "0,100", "0,100", "0,100" };
const juce::String SceneNoLabel[1] = { "," };
const juce::String SceneSub1Label[10] = { "ECHO TIME", "ECHO TIME",   "NOISE GAIN", "ECHO TIME", "REVERB TIME",
                                          "ECHO TIME", "ECHO TIME",   "ECHO TIME",  "ECHO TIME", "REVERB TIME" };
const juce::String SceneSub1EchoLabel[3] = { "ECHO TIME - DEFAULT", "ECHO TIME - MILD", "ECHO TIME - WILD" };
const juce::String SceneSub1ReverbLabel[3] = { "REVERB TIME - DEFAULT", "REVERB TIME - SHORT", "REVERB TIME - LONG" };
const juce::String SceneSub1ParamLabel[9] = { "1/16", "1/8", "1/4", "1/2", "3/4", "1/1", "2/1", "4/1", "8/1" };
const juce::String SceneSub1ParamNoiseMinLabel[8] = { "-oodB", "-18dB", "-9dB", "-6dB", "-3dB", "0dB", " +3dB", "+6dB" };
// The order follows the customize value and is not ascending: index 3 is +9dB and index 4 is
// -18dB.
const juce::String SceneSub1ParamNoiseMaxLabel[8] = { "0dB", " +3dB", "+6dB", "+9dB", "-18dB", "-9dB", "-6dB", "-3dB" };
const juce::String SceneSub2Label[10] = { "MODULATION", "FILTER RANGE", "MODULATION", "PITCH", "FILTER",
                                          "MODULATION", "MODULATION",   "MODULATION", "PITCH", "FILTER" };
const juce::String SceneSub2ModuLabel[5] = { "MODULATION - TRIANGLE", "MODULATION - SAW", "MODULATION - SQUARE",
                                             "MODULATION - RAMDOM", "MODULATION - SIDE CHAIN" };
const juce::String SceneSub2ResoLabel[3] = { "RESONANCE - DEFAULT", "RESONANCE - MILD", "RESONANCE - NONE" };
const juce::String SceneSub2PitchLabel[2] = { "PITCH TYPE - LINEAR", "PITCH TYPE - KEY" };
const juce::String SceneSub2FilterRangeLabel[3] = { "FILTER RANGE - NORMAL", "FILTER RANGE - NARROW",
                                                    "FILTER RANGE - WIDE" };
const juce::String SceneSub2FilterLabel[3] = { "HPF", "LPF", "BPF" };
const juce::String SceneSubNoLabel[1] = { "" };
const juce::String SettingLabel[2] = { "DEFAULT", "USER" };
const juce::String ReleaseLabel[3] = { "VINYL BRAKE", "ECHO", "BACK SPIN" };
const juce::String ReleasePositionLabelVinyl[9] = { "1/4", " 1/2", " 3/4", " 1/1", " 2/1",
                                                    " 4/1", " 8/1", " 12/1", " 16/1" };
const juce::String ReleasePositionLabelEcho[9] = { "1/16", " 1/8", " 1/4", " 1/2", " 3/4",
                                                   " 1/1", " 2/1", " 4/1", " 8/1" };
const juce::String ReleasePositionLabelBack[9] = { "1/2", " 3/4", " 1/1", " 2/1", " 4/1",
                                                   " 8/1", " 12/1", " 16/1", " 32/1" };
// The index is not a rank by length: 0 is 1/2 while 8 is 1/32. Both the customize values and the
// default pads in xPadUpdate point into this order, so a reordering changes both.
const juce::String XPadLabel[16] = { "1/2",  "2/3",  "3/4",  "1/1",  "3/2", "2/1", "4/1", "8/1",
                                     "1/32", "1/24", "1/16", "1/12", "1/8", "1/6", "1/4", "1/3" };
const juce::String XPadRollLabel[3] = { "ROLL", "SLIP ROLL", "DIVIDE ROLL" };
const juce::String XPadPitchLabel[1] = { "-12,+12" };
const juce::String XPadPitchMinLabel[12] = { "-1", "-2", "-3", "-4", "-5",  "-6",
                                             "-7", "-8", "-9", "-10", "-11", "-12" };
const juce::String XPadPitchMaxLabel[12] = { "+1", "+2", "+3", "+4", "+5",  "+6",
                                             "+7", "+8", "+9", "+10", "+11", "+12" };

namespace DisplayStrings
{
namespace
{
// Parameter rows the rules read.
constexpr int isolatorRow = 11;
constexpr int firstIsoFxRow = 11, lastIsoFxRow = 14;
// Effect numbers and table indexes come from subtracting the first row, so these rows must stay
// contiguous and in the order of the effect numbers below.
constexpr int firstSceneFxRow = 30, lastSceneFxRow = 39;
// Serves both as the parameter row of the knob and as the id of the step label sent back.
constexpr int sub1Row = 28;
constexpr int vinylBrakeRow = 40, echoSwitchRow = 41, backSpinRow = 42;
constexpr int defaultSwitchRow = 44, userSwitchRow = 45;

// Scene FX numbers (row - 30).
constexpr int bpfEcho = 0, echo = 1, noise = 2, spiralUp = 3, reverbUp = 4, hpfEcho = 5, lpfEcho = 6,
              crushEcho = 7, spiralDown = 8, reverbDown = 9;

// Isolate FX and Scene FX take USER while UserSwitch is not 0; the lever and the X-PAD
// take DEFAULT while DefaultSwitch is 1.
bool isUserForEffects(const Source& s) { return s.getParameterRaw(userSwitchRow) != 0; }
bool isDefaultForLeverAndPads(const Source& s) { return s.getParameterRaw(defaultSwitchRow) == 1; }

// Each effect owns a block of 12 customize values starting at 32, and column counts from 1. Effect
// 5, column 9 gives 32 + 60 + 8 = 100; the last slot, effect 9 column 12, is 151, just below the
// lever values that start at 152.
int customizeIndexOfScene(int effect, int column) { return 32 + 12 * effect + column - 1; }

// The last field selects the posting route, so the same id can carry two different texts: id 28 is
// used with both helpers.
LabelText stringText(int id, const juce::String& text) { return { id, text, false }; }
LabelText parameterText(int id, const juce::String& text) { return { id, text, true }; }

// A table entry, or an empty text for an index outside the table (a restored state or a
// customize value must never read past a table).
template <size_t N>
const juce::String& entry(const juce::String (&table)[N], int index)
{
    // Static because the function returns a reference, which must stay valid after the call.
    static const juce::String none;
    return index >= 0 && index < (int) N ? table[index] : none;
}

// The update of each row from first to last whose value is 1, in row order.
LabelTexts updateEveryLitRow(const Source& s, int first, int last, LabelTexts (*update)(const Source&, int, int))
{
    LabelTexts texts;
    for (int row = first; row <= last; ++row)
        if (s.getParameterRaw(row) == 1)
        {
            // The row is known to hold 1, so the update takes its lit branch and not the one that
            // blanks the labels.
            const auto more = update(s, row, 1);
            texts.insert(texts.end(), more.begin(), more.end());
        }
    return texts;
}

// The first lit Scene FX (0 to 9), or -1.
int litSceneEffect(const Source& s)
{
    for (int row = firstSceneFxRow; row <= lastSceneFxRow; ++row)
        if (s.getParameterRaw(row) == 1)
            return row - firstSceneFxRow;
    return -1;
}

// The modulation or resonance name of an effect whose Sub2 switches between the two.
const juce::String& modulationOrResonance(const Source& s, int effect)
{
    // Three neighbouring columns work together: 9 selects the kind, 10 (select + 1) holds the
    // modulation index and 11 (select + 2) the resonance index. A selector other than 0 means
    // resonance.
    const int select = customizeIndexOfScene(effect, 9); // Sub2ModResSelectBtn
    if (s.getCustomizeData(select) == 0)
        return entry(SceneSub2ModuLabel, s.getCustomizeData(select + 1));
    return entry(SceneSub2ResoLabel, s.getCustomizeData(select + 2));
}

// The column that holds the name index depends on the effect: 6 for the filter and crush echoes, 2
// for the reverbs. Echo and noise have no variants and keep their default name. The default branch
// indexes without a check, so effect must be 0 to 9.
const juce::String& userSub1Name(const Source& s, int effect)
{
    switch (effect)
    {
        case bpfEcho:
        case hpfEcho:
        case lpfEcho:
        case crushEcho: return entry(SceneSub1EchoLabel, s.getCustomizeData(customizeIndexOfScene(effect, 6)));
        case reverbUp:
        case reverbDown: return entry(SceneSub1ReverbLabel, s.getCustomizeData(customizeIndexOfScene(effect, 2)));
        default: return SceneSub1Label[effect];
    }
}

// Column 12 is read against a different table for each group of effects, so its value has no
// meaning without the effect. Crush echo goes straight to the modulation names; the effects left
// to the default branch can show either modulation or resonance.
const juce::String& userSub2Name(const Source& s, int effect)
{
    switch (effect)
    {
        case echo: return entry(SceneSub2FilterRangeLabel, s.getCustomizeData(customizeIndexOfScene(effect, 12)));
        case spiralUp:
        case spiralDown: return entry(SceneSub2PitchLabel, s.getCustomizeData(customizeIndexOfScene(effect, 12)));
        case reverbUp:
        case reverbDown: return entry(SceneSub2FilterLabel, s.getCustomizeData(customizeIndexOfScene(effect, 12)));
        case crushEcho: return entry(SceneSub2ModuLabel, s.getCustomizeData(customizeIndexOfScene(effect, 10)));
        default: return modulationOrResonance(s, effect);
    }
}
} // namespace

LabelTexts isoFxParamUpdate(const Source& s, int row, int value)
{
    if (row < firstIsoFxRow || row > lastIsoFxRow)
        return {};

    LabelTexts texts;
    for (int band = 0; band < 3; ++band)
    {
        // Bands 0 to 2 map to label ids 8 to 10, and all three are sent even when the texts are
        // equal.
        const int id = 8 + band;
        if (value == 0)
            texts.push_back(stringText(id, IsoNoLabel[0]));
        else if (row != isolatorRow || ! isUserForEffects(s))
            texts.push_back(stringText(id, IsoLabel[row - isolatorRow]));
        else
        {
            // Each band has two neighbouring customize values, minimum then maximum, so band 2
            // reads indexes 4 and 5. Values 2 and 1 give entry 9, "-18dB,+3dB".
            const int minimum = s.getCustomizeData(2 * band), maximum = s.getCustomizeData(2 * band + 1);
            // Both values are checked separately because the combined index can hide a bad one:
            // minimum 0 with maximum 7 would land on entry 7, a valid text for the wrong pair.
            const bool valid = minimum >= 0 && minimum < 4 && maximum >= 0 && maximum < 4;
            texts.push_back(stringText(id, valid ? IsoMinMaxLabel[4 * minimum + maximum] : juce::String()));
        }
    }
    return texts;
}

LabelTexts isoFxAllParamUpdate(const Source& s)
{
    return updateEveryLitRow(s, firstIsoFxRow, lastIsoFxRow, isoFxParamUpdate);
}

LabelTexts sceneFxParamUpdate(const Source& s, int row, int value)
{
    LabelTexts texts;
    if (row >= firstSceneFxRow && row <= lastSceneFxRow)
    {
        const int effect = row - firstSceneFxRow;
        if (value == 0)
        {
            texts.push_back(stringText(27, SceneNoLabel[0]));
            texts.push_back(parameterText(28, SceneSubNoLabel[0]));
            texts.push_back(parameterText(29, SceneSubNoLabel[0]));
        }
        else
        {
            const bool user = isUserForEffects(s);
            texts.push_back(stringText(27, SceneLabel[effect]));
            texts.push_back(parameterText(28, user ? userSub1Name(s, effect) : SceneSub1Label[effect]));
            texts.push_back(parameterText(29, user ? userSub2Name(s, effect) : SceneSub2Label[effect]));
        }
    }
    // Added for any row and value. It depends on the first lit effect, not on row, so switching
    // one effect off still refreshes the steps of another that is lit.
    texts.push_back(sceneFxSub1ParamUpdate(s, s.getParameterRaw(sub1Row)));
    return texts;
}

LabelTexts sceneFxAllParamUpdate(const Source& s)
{
    // With no lit row the result is empty, without even a step label. With several lit rows each
    // one adds its own step label.
    return updateEveryLitRow(s, firstSceneFxRow, lastSceneFxRow, sceneFxParamUpdate);
}

int getMaxValueOfSub1Position(int position, int effectRow)
{
    static constexpr int echoBounds[4] = { 65, 131, 193, 255 };
    static constexpr int otherBounds[4] = { 96, 158, 220, 255 };
    // Bounds are inclusive: here 96 still belongs to position 0 and 97 starts position 1.
    const int p = juce::jlimit(0, 3, position);
    return effectRow == firstSceneFxRow + echo ? echoBounds[p] : otherBounds[p];
}

LabelText sceneFxSub1ParamUpdate(const Source& s, int sub1Value)
{
    const int effect = litSceneEffect(s);
    if (effect < 0)
        return stringText(sub1Row, SceneNoLabel[0]);

    // The reverbs have no steps, so the text is the same for every knob value and both settings.
    if (effect == reverbUp || effect == reverbDown)
        return stringText(sub1Row, "MIN,MAX");

    if (effect == noise)
    {
        if (s.getParameterRaw(userSwitchRow) != 1)
            return stringText(sub1Row, "-18dB,+6dB");
        const auto& minimum = entry(SceneSub1ParamNoiseMinLabel, s.getCustomizeData(customizeIndexOfScene(noise, 7)));
        const auto& maximum = entry(SceneSub1ParamNoiseMaxLabel, s.getCustomizeData(customizeIndexOfScene(noise, 8)));
        // A bad index leaves its side empty but the comma stays, so the text can still be split as
        // a pair.
        return stringText(sub1Row, minimum.substring(0, 5) + "," + maximum.substring(0, 5));
    }

    int position = 0;
    // Stops at the first bound that holds the value. For a filter echo at 200, 96 and 158 are
    // passed and 220 is not, giving position 2, "3/4" by default. The limit of 3 keeps larger
    // values on the last step.
    while (position < 3 && sub1Value > getMaxValueOfSub1Position(position, firstSceneFxRow + effect))
        ++position;

    if (! isUserForEffects(s))
    {
        static const char* const defaultSteps[4] = { "1/4", "1/2", "3/4", "1/1" };
        return stringText(sub1Row, defaultSteps[position]);
    }
    // Positions 0 to 3 read columns 2 to 5 of the effect's block.
    return stringText(sub1Row,
                      entry(SceneSub1ParamLabel, s.getCustomizeData(customizeIndexOfScene(effect, 2 + position))));
}

LabelTexts releaseFxLabel(int row, int value)
{
    if (row < vinylBrakeRow || row > backSpinRow || value == 0)
        return {};
    return { stringText(row, ReleaseLabel[row - vinylBrakeRow]) };
}

LabelText releaseLeverParamUpdate(const Source& s, int position)
{
    constexpr int leverRow = 43;
    if (position <= 0 || position > 3)
        return stringText(leverRow, {});

    // Back spin is the fallback: it is used whenever neither of the other two switches is 1, even
    // if its own is off.
    const int effect = s.getParameterRaw(vinylBrakeRow) == 1 ? 0 : s.getParameterRaw(echoSwitchRow) == 1 ? 1 : 2;
    // As pointers the tables lose their length, so entry() cannot check them; the literal 9 below
    // must match the size of all three.
    static const juce::String* const tables[3] = { ReleasePositionLabelVinyl, ReleasePositionLabelEcho,
                                                   ReleasePositionLabelBack };
    // Indexed by effect, then lever position. Vinyl brake gives 16/1, 4/1 and 3/4; echo gives 1/1,
    // 1/2 and 1/4; back spin gives 8/1, 2/1 and 1/1.
    static constexpr int defaultRows[3][3] = { { 8, 5, 2 }, { 5, 3, 2 }, { 5, 3, 2 } };

    // The blocks lie 7 values apart and the first three of each are read: echo at position 2 uses
    // 152 + 7 + 1 = 160.
    const int tableRow = isDefaultForLeverAndPads(s) ? defaultRows[effect][position - 1]
                                                     : s.getCustomizeData(152 + 7 * effect + position - 1);
    return stringText(leverRow, tableRow >= 0 && tableRow < 9 ? tables[effect][tableRow] : juce::String());
}

LabelTexts settingLabel(int row, int value)
{
    if (row < defaultSwitchRow || row > userSwitchRow || value == 0)
        return {};
    return { stringText(row, SettingLabel[row - defaultSwitchRow]) };
}

LabelTexts xPadUpdate(const Source& s)
{
    const bool isDefault = isDefaultForLeverAndPads(s);
    LabelTexts texts;

    texts.push_back(stringText(16, entry(XPadRollLabel, isDefault ? 0 : s.getCustomizeData(173))));

    // These indexes produce "1/8,1/4,1/2,1/1,2/1".
    static constexpr int defaultPadRows[5] = { 12, 14, 0, 3, 5 };
    juce::StringArray pads;
    for (int pad = 0; pad < 5; ++pad)
        pads.add(entry(XPadLabel, isDefault ? defaultPadRows[pad] : s.getCustomizeData(268 + pad)).substring(0, 4));
    // An invalid pad contributes an empty piece but keeps its comma, so the pads after it stay in
    // place when splitXpadString takes the text apart.
    texts.push_back(stringText(53, pads.joinIntoString(",")));

    if (isDefault)
        texts.push_back(stringText(24, XPadPitchLabel[0]));
    else
        texts.push_back(stringText(24, entry(XPadPitchMinLabel, s.getCustomizeData(234)).substring(0, 3) + ","
                                           + entry(XPadPitchMaxLabel, s.getCustomizeData(235)).substring(0, 3)));
    return texts;
}

void parseMinMaxString(const juce::String& text, juce::String& minimum, juce::String& maximum)
{
    const int comma = text.indexOfChar(',');
    if (comma < 0)
        return;
    // The text must not be the same object as minimum, because minimum is written before the rest
    // of the text is read. For "," minimum becomes empty and maximum is left alone.
    minimum = text.substring(0, comma);
    if (comma + 1 < text.length())
        maximum = text.substring(comma + 1);
}

std::array<juce::String, 5> splitXpadString(const juce::String& text)
{
    std::array<juce::String, 5> pads;
    juce::String rest = text;
    // Stops the last piece from being repeated in the remaining pads: "1/8,1/4" fills two pads and
    // leaves three empty. With more than five pieces, those after the fifth are dropped.
    bool restTaken = false;
    for (auto& pad : pads)
    {
        if (restTaken)
            break;
        const int comma = rest.indexOfChar(',');
        if (comma < 0)
        {
            pad = rest;
            restTaken = true;
        }
        else
        {
            pad = rest.substring(0, comma);
            rest = rest.substring(comma + 1);
        }
    }
    return pads;
}
} // namespace DisplayStrings
