#pragma once
// The parameter rows of the front panel: one integer row per control, shared by the
// host, the panel, the hardware link and the command writer.
#include <cstdint>

namespace tvqrow
{
constexpr int kNumRows = 54;        // rows 0..53 of gParaTable
constexpr int kNumHostRows = 52;    // rows 0..51 are the host's automatable parameters
constexpr int kNumDisplayRows = 5;  // rows of gDispParaTable
constexpr int kNoRow = 54;          // "no row" answer of the timer lookups

// Rows that other code names.
constexpr int OutputVolume = 0, QuantizeButton = 1, AutoButton = 2, TapButton = 3, NudgePlusButton = 4,
              NudgeMinusButton = 5, InputButton = 6, XpadButton = 7, IsoLowVolume = 8, IsoMidVolume = 9,
              IsoHiVolume = 10, IsolatorButton = 11, CutAddButton = 12, TransRollButton = 13,
              GateDriveButton = 14, BankShiftButton = 15, RollButton = 16, KickButton = 17, SnareButton = 18,
              ClapButton = 19, HihatButton = 20, OverDubButton = 21, HoldButton = 22, XpadLevelVolume = 23,
              PitchVolume = 24, XpadPosition = 25, XpadTouch = 26, SceneVolume = 27, Sub1Volume = 28,
              Sub2Volume = 29, BpfEchoButton = 30, EchoButton = 31, NoiseButton = 32, SpiralUpButton = 33,
              ReverbUpButton = 34, HpfEchoButton = 35, LpfEchoButton = 36, CrushEchoButton = 37,
              SpiralDownButton = 38, ReverbDownButton = 39, VinylBrakeSwitch = 40, EchoSwitch = 41,
              BackSpinSwitch = 42, ReleaseLever = 43, DefaultSwitch = 44, UserSwitch = 45,
              BankLed1Button = 46, BankLed2Button = 47, BankLed3Button = 48, BankLed4Button = 49,
              DeleteButton = 50, MuteButton = 51, Spare = 52, XpadDspPosition = 53;

// Display rows.
constexpr int InputLevelMeter = 0, OutputLevelMeter = 1, SevenSegments = 2, SceneLed = 3, ReleaseLed = 4;
} // namespace tvqrow

// One row: kind 1 is a two-state button, 0 a continuous or multi-position control.
struct ParaTableRow
{
    int32_t kind;
    int32_t defaultValue;
    const char* name;
    int32_t minValue;
    int32_t maxValue;
};

extern const ParaTableRow gParaTable[tvqrow::kNumRows];
extern const ParaTableRow gDispParaTable[tvqrow::kNumDisplayRows];

// A knob row and the timer that closes its host change gesture after the last value.
struct TimerId
{
    int32_t parameterId;
    int32_t timerId;
    int32_t intervalMs;
};

constexpr int kMidiRcvTimerCount = 9;
extern const TimerId gMidiRcvTimerTable[kMidiRcvTimerCount];

// The gesture-end timers as a lookup list, built once from gMidiRcvTimerTable.
class MidiRcvTimerArray
{
public:
    MidiRcvTimerArray();

    // The timer id of the row (and its interval through the pointer), or -1 when the row has none.
    int findId(int row, int* interval = nullptr) const;
    // The row of a timer id (and its interval), or kNoRow when no row uses it.
    int findParameterId(int timer, int* interval = nullptr) const;

private:
    TimerId rows[kMidiRcvTimerCount];
    int count = 0;
};

extern const MidiRcvTimerArray gMidiRcvTimerArray;
