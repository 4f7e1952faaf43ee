#pragma once
// Where every named child of the editor sits on the 1016 x 566 panel, in the order in
// which the skin functions visit them. Width and height are the fixed numbers of the
// child or, for children sized from their first image, that image's built-in size.
// Plain data with no JUCE: the skin functions place the widgets from it and the artwork
// generator prints wells, scales, legends and label plates under the same boxes.
#include <cstring>

struct SkinLayoutEntry
{
    const char* name; // the child's component name
    int x, y, w, h;
};

inline constexpr int gcSkinPanelWidth = 1016;
inline constexpr int gcSkinPanelHeight = 566;

// Centre of the Scene FX main knob; the ten Scene FX buttons stand on two arcs about it.
inline constexpr int gcSceneCentreX = 730;
inline constexpr int gcSceneCentreY = 306;

inline constexpr SkinLayoutEntry gcSkinLayout[] = {
    // beat, routing and X-PAD buttons
    { "BankButton", 116, 387, 26, 26 },
    { "TapButton", 540, 177, 38, 38 },
    { "NudgeButton", 382, 183, 56, 26 },
    { "BeatFollowingButton", 381, 137, 58, 28 },
    { "AutoButton", 534, 137, 48, 28 },
    { "InputButton", 48, 246, 46, 26 },
    { "X-PADButton", 48, 334, 46, 26 },
    { "IsolatorButton", 215, 246, 46, 26 },
    { "Shave/AddButton", 270, 246, 46, 26 },
    { "Trans/RollButton", 381, 246, 46, 26 },
    { "Gate/CompButton", 436, 246, 46, 26 },
    { "RollButton", 178, 387, 48, 26 },
    { "KickButton", 232, 387, 48, 26 },
    { "SnareButton", 286, 387, 48, 26 },
    { "ClapButton", 340, 387, 48, 26 },
    { "HihatButton", 394, 387, 48, 26 },
    { "4BeatButton", 488, 387, 28, 26 },
    { "HoldButton", 483, 443, 38, 38 },

    // Scene FX buttons (upper arc left to right, then lower arc), bank LEDs, Delete, Mute
    { "BpfEchoButton", 601, 184, 80, 80 },
    { "JetEchoButton", 641, 159, 80, 80 },
    { "NoiseButton", 690, 149, 80, 80 },
    { "SpiralUpButton", 739, 159, 80, 80 },
    { "ReverbUpButton", 779, 184, 80, 80 },
    { "HpfEchoButton", 601, 348, 80, 80 },
    { "LpfEchoButton", 641, 373, 80, 80 },
    { "CrushEchoButton", 690, 383, 80, 80 },
    { "SpiralDownButton", 739, 373, 80, 80 },
    { "ReverbDownButton", 779, 348, 80, 80 },
    { "Bank1Led", 246, 369, 21, 16 },
    { "Bank2Led", 300, 369, 21, 16 },
    { "Bank3Led", 354, 369, 21, 16 },
    { "Bank4Led", 408, 369, 21, 16 },
    { "DeleteButton", 474, 417, 56, 16 },
    { "MuteButton", 478, 484, 48, 16 },

    // indicators, knobs and performance controls
    { "SceneLed", 655, 231, 150, 150 },
    { "SceneLabelLine", 680, 354, 100, 35 },
    { "SceneRotaryShadow", 696, 272, 84, 84 },
    { "ReleaseLed", 894, 285, 7, 64 },
    { "InLevelMeter", 145, 147, 177, 12 },
    { "OutLevelMeter", 145, 186, 177, 12 },
    { "7SegLed", 455, 157, 60, 28 },
    { "NudgePercent", 516, 175, 23, 12 },
    { "IsolateLowRotary", 163, 277, 64, 64 },
    { "IsolateMidRotary", 316, 277, 64, 64 },
    { "IsolateHiRotary", 472, 277, 64, 64 },
    { "SceneRotary", 698, 274, 64, 64 },
    { "X-PADLevelRotary", 62, 445, 34, 34 },
    { "PitchRotary", 153, 440, 44, 44 },
    { "Sub1Rotary", 563, 440, 44, 44 },
    { "Sub2Rotary", 846, 440, 44, 44 },
    { "SettingSwitch", 873, 164, 52, 20 },
    { "ReleaseSwitch", 915, 229, 40, 23 },
    { "XpadControl", 239, 442, 188, 40 },
    { "ReleaseLever", 904, 285, 58, 68 },

    // top bar
    { "LOAD", 623, 0, 112, 95 },
    { "LINK OFF", 74, 0, 90, 74 },
    { "CONNECT", 863, 0, 112, 95 },
    { "Settings", 743, 0, 112, 95 },

    // text labels, drawn in white
    { "SettingLabel", 861, 198, 71, 12 },
    { "ReleaseLabel", 890, 266, 83, 12 },
    { "ReleaseLeverLabel", 911, 349, 40, 12 },
    { "IsoLowMinLabel", 145, 351, 36, 12 },
    { "IsoLowMaxLabel", 209, 351, 36, 12 },
    { "IsoMidMinLabel", 298, 351, 36, 12 },
    { "IsoMidMaxLabel", 362, 351, 36, 12 },
    { "IsoHiMinLabel", 454, 351, 36, 12 },
    { "IsoHiMaxLabel", 518, 351, 36, 12 },
    { "SceneMinLabel", 693, 364, 23, 12 },
    { "SceneMaxLabel", 739, 364, 36, 12 },
    { "XpadMinLabel", 46, 494, 23, 12 },
    { "XpadMaxLabel", 86, 494, 26, 12 },
    { "PitchMinLabel", 143, 494, 26, 12 },
    { "PitchMaxLabel", 182, 494, 28, 12 },
    { "Sub1MinLabel", 545, 493, 40, 12 },
    { "Sub1MidLabel", 565, 493, 40, 12 },
    { "Sub1MaxLabel", 585, 493, 100, 12 },
    { "Sub2MinLabel", 833, 493, 33, 12 },
    { "Sub2MaxLabel", 873, 493, 33, 12 },
    { "Sub1ParaLabel", 531, 402, 75, 26 },
    { "Sub2ParaLabel", 847, 415, 142, 12 },
    { "RollLabel", 170, 370, 65, 16 },

    // settings panel
    { "SettingsWindow", 330, 66, 572, 231 },
};

inline constexpr int gcSkinLayoutCount = int(sizeof(gcSkinLayout) / sizeof(gcSkinLayout[0]));

// The entry of the named child, or nullptr for a name the panel does not have.
inline const SkinLayoutEntry* findSkinLayout(const char* name)
{
    for (const auto& e : gcSkinLayout)
        if (std::strcmp(e.name, name) == 0)
            return &e;
    return nullptr;
}
