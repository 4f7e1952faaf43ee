#pragma once
// Which control change or note of the unit stands for each parameter row, and the unit's
// overdub controls that have no row of their own.
#include <cstdint>

#include "params/HardwareLink.h"
#include "params/ParameterTable.h"

struct MidiMapRow
{
    uint8_t status;   // 0xB0 control change, 0x90 note-on, 0 none; channel 0 (the instance's channel is added when sent)
    uint8_t data1;    // controller or note
    uint8_t value;    // the value that selects the row on a controller several rows share
};

// One entry per parameter row. Rows 40..42 share CC 103 and rows 44..45 CC 105; row 53 has
// no message of its own (row 25's controller stands for it).
extern const MidiMapRow MidiIndexArray[tvqrow::kNumRows];

// The overdub controls: 0..4 delete Roll, Kick, Snare, Clap, Hihat (CC 106..110), 5 delete
// all (CC 111), 6..10 mute Roll..Hihat (CC 112..116), 11 mute all (CC 117).
constexpr int kNumAdditionalMidi = 12;
extern const MidiMapRow MidiAdditionalIndexArray[kNumAdditionalMidi];
