#pragma once
// The editor's named children as one table: what each child is, how it is added, which
// input it takes and which parameter row that input drives. Assembly, the input map and
// teardown all walk this list; the order is the panel's paint order and the order in
// which the skins visit the children.
#include <array>
#include <cstdint>

#include "params/ParameterTable.h"

namespace tvqeditor
{
enum class ChildKind : uint8_t
{
    simpleButton,          // WidgetSimpleImageButton, no label
    seesawButton,          // WidgetSeesawButton
    blinkButton,           // WidgetBlinkButton, no label
    blinkButtonWithLabel,  // WidgetBlinkButton with its pad label
    stepLed,               // WidgetStepLed
    sceneLed,              // WidgetSceneLedOpacity
    image,                 // WidgetImageComponent
    levelMeter,            // WidgetLevelMeter, horizontal
    digits,                // WidgetBlinkDigits
    rotary,                // WidgetRotary
    slideSwitch,           // WidgetSlideSwitchKnob, horizontal
    xpad,                  // WidgetXpadControl
    lever,                 // WidgetReleaseLever
    linkOff,               // juce::DrawableButton, raw image style
    selector,              // WidgetImageSelector
    label,                 // WidgetLabel, empty text
    settings               // WidgetSettingWindow
};

// The gesture a child takes and what the editor makes of it.
enum class Input : uint8_t
{
    none,
    toggle,        // click: the model inverts the row
    momentary,     // press 1, release 0
    nudge,         // momentary on row 4 (right half) or 5 (left half)
    knob,          // drag with a host change gesture
    releaseSwitch, // rows 40..42 by position
    settingSwitch, // rows 44, 45 by position
    lever,         // row 43
    xpad,          // rows 53 and 26
    load,
    linkOff,
    settings
};

struct ChildEntry
{
    const char* name;
    ChildKind kind;
    Input input = Input::none;
    int row = -1;
    bool hidden = false;     // added hidden
    bool blink = false;      // appended to the blink registry
    int doubleClick = 0;     // knobs: the value a double-click returns
    bool ownAngles = false;  // knobs: turned between kKnobStartAngle and kKnobEndAngle
};

inline constexpr float kKnobStartAngle = 3.6651914f;   // 7 pi / 6
inline constexpr float kKnobEndAngle = 8.9011793f;     // 17 pi / 6

using K = ChildKind;
using I = Input;
namespace r = tvqrow;

inline constexpr ChildEntry kChildren[] = {
    { "BankButton", K::simpleButton, I::momentary, r::BankShiftButton },
    { "TapButton", K::simpleButton, I::momentary, r::TapButton },
    { "NudgeButton", K::seesawButton, I::nudge },

    { "BeatFollowingButton", K::blinkButton, I::toggle, r::QuantizeButton, false, true },
    { "AutoButton", K::blinkButton, I::toggle, r::AutoButton, false, true },
    { "InputButton", K::blinkButton, I::toggle, r::InputButton, false, true },
    { "X-PADButton", K::blinkButton, I::toggle, r::XpadButton, false, true },
    { "IsolatorButton", K::blinkButton, I::toggle, r::IsolatorButton, false, true },
    { "Shave/AddButton", K::blinkButton, I::toggle, r::CutAddButton, false, true },
    { "Trans/RollButton", K::blinkButton, I::toggle, r::TransRollButton, false, true },
    { "Gate/CompButton", K::blinkButton, I::toggle, r::GateDriveButton, false, true },
    { "RollButton", K::blinkButtonWithLabel, I::momentary, r::RollButton, false, true },
    { "KickButton", K::blinkButtonWithLabel, I::momentary, r::KickButton, false, true },
    { "SnareButton", K::blinkButtonWithLabel, I::momentary, r::SnareButton, false, true },
    { "ClapButton", K::blinkButtonWithLabel, I::momentary, r::ClapButton, false, true },
    { "HihatButton", K::blinkButtonWithLabel, I::momentary, r::HihatButton, false, true },
    { "4BeatButton", K::blinkButton, I::toggle, r::OverDubButton, false, true },
    { "HoldButton", K::blinkButton, I::toggle, r::HoldButton, false, true },
    { "BpfEchoButton", K::blinkButton, I::toggle, r::BpfEchoButton, false, true },
    { "JetEchoButton", K::blinkButton, I::toggle, r::EchoButton, false, true },
    { "NoiseButton", K::blinkButton, I::toggle, r::NoiseButton, false, true },
    { "SpiralUpButton", K::blinkButton, I::toggle, r::SpiralUpButton, false, true },
    { "ReverbUpButton", K::blinkButton, I::toggle, r::ReverbUpButton, false, true },
    { "HpfEchoButton", K::blinkButton, I::toggle, r::HpfEchoButton, false, true },
    { "LpfEchoButton", K::blinkButton, I::toggle, r::LpfEchoButton, false, true },
    { "CrushEchoButton", K::blinkButton, I::toggle, r::CrushEchoButton, false, true },
    { "SpiralDownButton", K::blinkButton, I::toggle, r::SpiralDownButton, false, true },
    { "ReverbDownButton", K::blinkButton, I::toggle, r::ReverbDownButton, false, true },
    { "Bank1Led", K::blinkButton, I::toggle, r::BankLed1Button, false, true },
    { "Bank2Led", K::blinkButton, I::toggle, r::BankLed2Button, false, true },
    { "Bank3Led", K::blinkButton, I::toggle, r::BankLed3Button, false, true },
    { "Bank4Led", K::blinkButton, I::toggle, r::BankLed4Button, false, true },
    { "DeleteButton", K::blinkButton, I::toggle, r::DeleteButton, false, true },
    { "MuteButton", K::blinkButton, I::toggle, r::MuteButton, false, true },

    { "SceneLed", K::sceneLed },
    { "SceneLabelLine", K::image },
    { "SceneRotaryShadow", K::image },
    { "ReleaseLed", K::stepLed },
    { "InLevelMeter", K::levelMeter },
    { "OutLevelMeter", K::levelMeter },
    { "7SegLed", K::digits, I::none, -1, false, true },
    { "NudgePercent", K::image, I::none, -1, true },

    { "IsolateLowRotary", K::rotary, I::knob, r::IsoLowVolume, false, false, 128 },
    { "IsolateMidRotary", K::rotary, I::knob, r::IsoMidVolume, false, false, 128 },
    { "IsolateHiRotary", K::rotary, I::knob, r::IsoHiVolume, false, false, 128 },
    { "SceneRotary", K::rotary, I::knob, r::SceneVolume, false, false, 0 },
    { "X-PADLevelRotary", K::rotary, I::knob, r::XpadLevelVolume, false, false, 128, true },
    { "PitchRotary", K::rotary, I::knob, r::PitchVolume, false, false, 128, true },
    { "Sub1Rotary", K::rotary, I::knob, r::Sub1Volume, false, false, 128, true },
    { "Sub2Rotary", K::rotary, I::knob, r::Sub2Volume, false, false, 0, true },

    { "SettingSwitch", K::slideSwitch, I::settingSwitch },
    { "ReleaseSwitch", K::slideSwitch, I::releaseSwitch },
    { "XpadControl", K::xpad, I::xpad },
    { "ReleaseLever", K::lever, I::lever, r::ReleaseLever },
    { "LOAD", K::simpleButton, I::load },
    { "LINK OFF", K::linkOff, I::linkOff },
    { "CONNECT", K::selector },
    { "Settings", K::simpleButton, I::settings },

    { "SettingLabel", K::label },
    { "ReleaseLabel", K::label },
    { "ReleaseLeverLabel", K::label },
    { "IsoLowMinLabel", K::label },
    { "IsoLowMaxLabel", K::label },
    { "IsoMidMinLabel", K::label },
    { "IsoMidMaxLabel", K::label },
    { "IsoHiMinLabel", K::label },
    { "IsoHiMaxLabel", K::label },
    { "SceneMinLabel", K::label },
    { "SceneMaxLabel", K::label },
    { "XpadMinLabel", K::label },
    { "XpadMaxLabel", K::label },
    { "PitchMinLabel", K::label },
    { "PitchMaxLabel", K::label },
    { "Sub1MinLabel", K::label },
    { "Sub1MidLabel", K::label },
    { "Sub1MaxLabel", K::label },
    { "Sub2MinLabel", K::label },
    { "Sub2MaxLabel", K::label },
    { "Sub1ParaLabel", K::label },
    { "Sub2ParaLabel", K::label },
    { "RollLabel", K::label },

    { "SettingsWindow", K::settings, I::none, -1, true },
};

inline constexpr int kNumChildren = int(sizeof(kChildren) / sizeof(kChildren[0]));
static_assert(kNumChildren == 82, "the panel has 82 named children");

// The table index of a name, or -1.
constexpr int childIndex(const char* name)
{
    for (int i = 0; i < kNumChildren; ++i)
    {
        const char* a = kChildren[i].name;
        const char* b = name;
        while (*a != 0 && *a == *b)
            ++a, ++b;
        if (*a == *b)
            return i;
    }
    return -1;
}

// The order in which the editor builds its children (its teardown destroys them in the
// reverse order): the table's, but the Release LED before the Scene LED and the nudge
// percentage before the level meters.
constexpr std::array<int, kNumChildren> makeConstructionOrder()
{
    std::array<int, kNumChildren> order {};
    const int releaseLed = childIndex("ReleaseLed"), nudgePercent = childIndex("NudgePercent");
    const int sceneLed = childIndex("SceneLed"), inLevelMeter = childIndex("InLevelMeter");
    int n = 0;
    for (int i = 0; i < kNumChildren; ++i)
    {
        if (i == releaseLed || i == nudgePercent)
            continue;
        if (i == sceneLed)
            order[(size_t) n++] = releaseLed;
        if (i == inLevelMeter)
            order[(size_t) n++] = nudgePercent;
        order[(size_t) n++] = i;
    }
    return order;
}
inline constexpr std::array<int, kNumChildren> kConstructionOrder = makeConstructionOrder();
static_assert(kConstructionOrder[34] == childIndex("ReleaseLed") && kConstructionOrder[35] == childIndex("SceneLed")
                  && kConstructionOrder[38] == childIndex("NudgePercent")
                  && kConstructionOrder[39] == childIndex("InLevelMeter"),
              "the LEDs and the nudge percentage are built where the panel's member list has them");
} // namespace tvqeditor
