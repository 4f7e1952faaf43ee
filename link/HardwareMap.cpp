#include "link/HardwareMap.h"

namespace
{
constexpr uint8_t CC = 0xB0, NOTE = 0x90;
}

const MidiMapRow MidiIndexArray[tvqrow::kNumRows] = {
    { CC, 118, 0 },   //  0 OutputVolume
    { CC, 14, 0 },    //  1 QuantizeButton
    { CC, 15, 0 },    //  2 AutoButton
    { CC, 20, 0 },    //  3 TapButton
    { CC, 22, 0 },    //  4 NudgePlusButton
    { CC, 21, 0 },    //  5 NudgeMinusButton
    { CC, 23, 0 },    //  6 InputButton
    { CC, 24, 0 },    //  7 XpadButton
    { CC, 25, 0 },    //  8 IsoLowVolume
    { CC, 26, 0 },    //  9 IsoMidVolume
    { CC, 27, 0 },    // 10 IsoHiVolume
    { CC, 28, 0 },    // 11 IsolatorButton
    { CC, 29, 0 },    // 12 CutAddButton
    { CC, 30, 0 },    // 13 TransRollButton
    { CC, 31, 0 },    // 14 GateDriveButton
    { CC, 35, 0 },    // 15 BankShiftButton
    { CC, 41, 0 },    // 16 RollButton
    { CC, 44, 0 },    // 17 KickButton
    { CC, 45, 0 },    // 18 SnareButton
    { CC, 46, 0 },    // 19 ClapButton
    { CC, 47, 0 },    // 20 HihatButton
    { CC, 52, 0 },    // 21 OverDubButton
    { CC, 53, 0 },    // 22 HoldButton
    { CC, 54, 0 },    // 23 XpadLevelVolume
    { CC, 55, 0 },    // 24 PitchVolume
    { CC, 119, 0 },   // 25 XpadPosition
    { CC, 57, 0 },    // 26 XpadTouch
    { CC, 58, 0 },    // 27 SceneVolume
    { CC, 59, 0 },    // 28 Sub1Volume
    { CC, 60, 0 },    // 29 Sub2Volume
    { CC, 61, 0 },    // 30 BpfEchoButton
    { CC, 62, 0 },    // 31 EchoButton
    { CC, 63, 0 },    // 32 NoiseButton
    { CC, 85, 0 },    // 33 SpiralUpButton
    { CC, 86, 0 },    // 34 ReverbUpButton
    { CC, 87, 0 },    // 35 HpfEchoButton
    { CC, 88, 0 },    // 36 LpfEchoButton
    { CC, 89, 0 },    // 37 CrushEchoButton
    { CC, 90, 0 },    // 38 SpiralDownButton
    { CC, 102, 0 },   // 39 ReverbDownButton
    { CC, 103, 0 },   // 40 VinylBrakeSwitch
    { CC, 103, 64 },  // 41 EchoSwitch
    { CC, 103, 127 }, // 42 BackSpinSwitch
    { CC, 104, 0 },   // 43 ReleaseLever
    { CC, 105, 0 },   // 44 DefaultSwitch
    { CC, 105, 127 }, // 45 UserSwitch
    { NOTE, 64, 0 },  // 46 BankLed1Button
    { NOTE, 65, 0 },  // 47 BankLed2Button
    { NOTE, 66, 0 },  // 48 BankLed3Button
    { NOTE, 67, 0 },  // 49 BankLed4Button
    { NOTE, 68, 0 },  // 50 DeleteButton
    { NOTE, 69, 0 },  // 51 MuteButton
    { CC, 56, 0 },    // 52 spare
    { 0, 0, 0 },      // 53 XpadDspPosition
};

const MidiMapRow MidiAdditionalIndexArray[kNumAdditionalMidi] = {
    { CC, 106, 0 }, { CC, 107, 0 }, { CC, 108, 0 }, { CC, 109, 0 }, { CC, 110, 0 }, { CC, 111, 0 },
    { CC, 112, 0 }, { CC, 113, 0 }, { CC, 114, 0 }, { CC, 115, 0 }, { CC, 116, 0 }, { CC, 117, 0 },
};
