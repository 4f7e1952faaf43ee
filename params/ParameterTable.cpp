/*
 * Holds the fixed data for the panel's controls and displays, and translates between control rows
 * and the timers that end their gestures. A row number is simply a position in a table, so the
 * tables and the tvqrow constants must stay in the same order. The timer list is copied once into
 * a lookup object, which then answers in both directions by linear search.
 */
#include "params/ParameterTable.h"

// Inserting or removing an entry shifts every later row: index 24 must stay PitchVolume because
// tvqrow::PitchVolume is 24. A default may lie outside the row's range, as in the last row, which
// has -1 against 0..4.
const ParaTableRow gParaTable[tvqrow::kNumRows] = {
    { 0, 0, "OutputVolume", 0, 255 },
    { 1, 1, "QuantizeButton", 0, 1 },
    { 1, 1, "AutoButton", 0, 1 },
    { 1, 0, "TapButton", 0, 1 },
    { 1, 0, "NudgePlusButton", 0, 1 },
    { 1, 0, "NudgeMinusButton", 0, 1 },
    { 1, 1, "InputButton", 0, 1 },
    { 1, 1, "XpadButton", 0, 1 },
    { 0, 128, "IsoLowVolume", 0, 255 },
    { 0, 128, "IsoMidVolume", 0, 255 },
    { 0, 128, "IsoHiVolume", 0, 255 },
    { 1, 0, "IsolatorButton", 0, 1 },
    { 1, 0, "CutAddButton", 0, 1 },
    { 1, 0, "TransRollButton", 0, 1 },
    { 1, 0, "GateDriveButton", 0, 1 },
    { 1, 0, "BankShiftButton", 0, 1 },
    { 1, 0, "RollButton", 0, 1 },
    { 1, 0, "KickButton", 0, 1 },
    { 1, 0, "SnareButton", 0, 1 },
    { 1, 0, "ClapButton", 0, 1 },
    { 1, 0, "HihatButton", 0, 1 },
    { 1, 0, "OverDubButton", 0, 1 },
    { 1, 0, "HoldButton", 0, 1 },
    { 0, 128, "XpadLevelVolume", 0, 255 },
    { 0, 128, "PitchVolume", 0, 255 },
    { 0, 0, "XpadPosition", 0, 5 },
    { 1, 0, "XpadTouch", 0, 1 },
    { 0, 0, "SceneVolume", 0, 255 },
    { 0, 128, "Sub1Volume", 0, 255 },
    { 0, 0, "Sub2Volume", 0, 255 },
    { 1, 0, "BpfEchoButton", 0, 1 },
    { 1, 0, "EchoButton", 0, 1 },
    { 1, 0, "NoiseButton", 0, 1 },
    { 1, 0, "SpiralUpButton", 0, 1 },
    { 1, 0, "ReverbUpButton", 0, 1 },
    { 1, 0, "HpfEchoButton", 0, 1 },
    { 1, 0, "LpfEchoButton", 0, 1 },
    { 1, 0, "CrushEchoButton", 0, 1 },
    { 1, 0, "SpiralDownButton", 0, 1 },
    { 1, 0, "ReverbDownButton", 0, 1 },
    { 1, 0, "VinylBrakeSwitch", 0, 1 },
    { 1, 1, "EchoSwitch", 0, 1 },
    { 1, 0, "BackSpinSwitch", 0, 1 },
    { 0, 0, "ReleaseLever", 0, 3 },
    { 1, 1, "DefaultSwitch", 0, 1 },
    { 1, 0, "UserSwitch", 0, 1 },
    { 1, 0, "BankLed1Button", 0, 1 },
    { 1, 0, "BankLed2Button", 0, 1 },
    { 1, 0, "BankLed3Button", 0, 1 },
    { 1, 0, "BankLed4Button", 0, 1 },
    { 1, 0, "DeleteButton", 0, 1 },
    { 1, 0, "MuteButton", 0, 1 },
    { 0, 0, "", 0, 255 },
    { 0, -1, "XpadDspPosition", 0, 4 },
};

const ParaTableRow gDispParaTable[tvqrow::kNumDisplayRows] = {
    { 0, 0, "InputLevelMeter", 0, 11 },
    { 0, 0, "OutputLevelMeter", 0, 11 },
    { 0, 120, "SevenSegments", 0, 999 },
    { 0, 0, "SceneLed", 0, 255 },
    { 0, 0, "ReleaseLed", 0, 3 },
};

// These are the host rows with a 0..255 range; XpadPosition and ReleaseLever are also kind 0 but
// have no timer. Both rows and timer ids must stay unique, since each lookup stops at its first
// match.
const TimerId gMidiRcvTimerTable[kMidiRcvTimerCount] = {
    { 0, 103, 20 }, { 8, 104, 20 }, { 9, 105, 20 }, { 10, 106, 20 }, { 23, 107, 20 },
    { 24, 108, 20 }, { 27, 109, 20 }, { 28, 110, 20 }, { 29, 111, 20 },
};

MidiRcvTimerArray::MidiRcvTimerArray()
{
    // The table and the member array share kMidiRcvTimerCount, so count ends at 9 and cannot run
    // past the array.
    for (const auto& t : gMidiRcvTimerTable)
        rows[count++] = t;
}

// Row 24 gives timer 108 and an interval of 20, while row 25 gives -1.
int MidiRcvTimerArray::findId(int row, int* interval) const
{
    for (int i = 0; i < count; ++i)
        if (rows[i].parameterId == row)
        {
            if (interval != nullptr)
                *interval = rows[i].intervalMs;
            return rows[i].timerId;
        }
    // On a miss the caller's interval is left untouched, so test the result before using it.
    return -1;
}

int MidiRcvTimerArray::findParameterId(int timer, int* interval) const
{
    for (int i = 0; i < count; ++i)
        if (rows[i].timerId == timer)
        {
            if (interval != nullptr)
                *interval = rows[i].intervalMs;
            return rows[i].parameterId;
        }
    // Zero is a real row, so a miss returns 54, one past the end of gParaTable; it must not be
    // used as an index.
    return tvqrow::kNoRow;
}

// Constant after construction, so lookups need no lock.
const MidiRcvTimerArray gMidiRcvTimerArray;
