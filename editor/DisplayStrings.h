#pragma once
// The constant texts of the panel's range and name labels, and the rules that pick them
// from the parameter rows and the customize values in force.
#include <JuceHeader.h>

#include <array>
#include <vector>

// The tables, built when the plug-in is loaded and shared by every editor. A text with a
// comma is a pair: minimum before the first comma, maximum after it.
extern const juce::String IsoLabel[4];
extern const juce::String IsoNoLabel[1];
extern const juce::String IsoMinMaxLabel[16];
extern const juce::String SceneLabel[10];
extern const juce::String SceneNoLabel[1];
extern const juce::String SceneSub1Label[10];
extern const juce::String SceneSub1EchoLabel[3];
extern const juce::String SceneSub1ReverbLabel[3];
extern const juce::String SceneSub1ParamLabel[9];
extern const juce::String SceneSub1ParamNoiseMinLabel[8];
extern const juce::String SceneSub1ParamNoiseMaxLabel[8];
extern const juce::String SceneSub2Label[10];
extern const juce::String SceneSub2ModuLabel[5];
extern const juce::String SceneSub2ResoLabel[3];
extern const juce::String SceneSub2PitchLabel[2];
extern const juce::String SceneSub2FilterRangeLabel[3];
extern const juce::String SceneSub2FilterLabel[3];
extern const juce::String SceneSubNoLabel[1];
extern const juce::String SettingLabel[2];
extern const juce::String ReleaseLabel[3];
extern const juce::String ReleasePositionLabelVinyl[9];
extern const juce::String ReleasePositionLabelEcho[9];
extern const juce::String ReleasePositionLabelBack[9];
extern const juce::String XPadLabel[16];
extern const juce::String XPadRollLabel[3];
extern const juce::String XPadPitchLabel[1];
extern const juce::String XPadPitchMinLabel[12];
extern const juce::String XPadPitchMaxLabel[12];

namespace DisplayStrings
{
// What the label rules read: the current raw value of a parameter row and the customize
// value in force at a customize index (the editor passes its ParameterManager's).
class Source
{
public:
    virtual ~Source() = default;
    virtual int getParameterRaw(int row) const = 0;
    virtual int getCustomizeData(int index) const = 0;
};

// One text for the editor to post: through setParameterStringRequest when
// parameterString is set, else through setStringRequest, with the parameter row as id.
struct LabelText
{
    int id = 0;
    juce::String text;
    bool parameterString = false;

    bool operator==(const LabelText& other) const
    {
        return id == other.id && text == other.text && parameterString == other.parameterString;
    }
};

using LabelTexts = std::vector<LabelText>;

// Isolate FX range labels (ids 8, 9, 10) for Isolate FX button row 11 to 14 shown with
// value; other rows give nothing.
LabelTexts isoFxParamUpdate(const Source&, int row, int value);
// The same for every lit Isolate FX button, rows 11 to 14 in order.
LabelTexts isoFxAllParamUpdate(const Source&);

// Scene FX labels (id 27 range, ids 28 and 29 knob names) for Scene FX button row 30 to
// 39 shown with value, ending with the Sub1 step labels; other rows give only those.
LabelTexts sceneFxParamUpdate(const Source&, int row, int value);
// The same for every lit Scene FX button, rows 30 to 39 in order.
LabelTexts sceneFxAllParamUpdate(const Source&);
// The Sub1 step labels (id 28) for the Sub1 knob value 0 to 255.
LabelText sceneFxSub1ParamUpdate(const Source&, int sub1Value);
// The upper bound of Sub1 step position 0 to 3 for Echo (row 31) and for the Scene FX
// rows 30, 33, 35, 36, 37, 38.
int getMaxValueOfSub1Position(int position, int effectRow);

// "ReleaseLabel" (id = row) for Release FX switch row 40 to 42 shown with value; nothing
// for a value of 0 or another row.
LabelTexts releaseFxLabel(int row, int value);
// "ReleaseLeverLabel" (id 43) for lever position 0 to 3.
LabelText releaseLeverParamUpdate(const Source&, int position);

// "SettingLabel" (id = row) for row 44 or 45 shown with value; nothing for a value of 0.
LabelTexts settingLabel(int row, int value);

// The X-PAD texts: "RollButton" (id 16), the pad texts (id 53), the pitch range (id 24).
LabelTexts xPadUpdate(const Source&);

// Splits a pair: with a comma, minimum := the text before the first comma and, when
// anything follows it, maximum := the rest; without a comma both keep their values.
void parseMinMaxString(const juce::String& text, juce::String& minimum, juce::String& maximum);

// The five pad texts of a comma-separated text: each pad takes the piece before the next
// comma, the first pad that finds no comma the whole rest, any later pad an empty text.
std::array<juce::String, 5> splitXpadString(const juce::String& text);
} // namespace DisplayStrings
