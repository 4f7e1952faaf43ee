#pragma once
// Layout of the DSP command block: the word indices that the processor's writer
// fills and the engine's command_read takes. Writer and reader use this one list.
#include <cstdint>

namespace cmdw
{
// Main block, 103 words.
enum Main : int
{
    Valid = 0,
    Status = 1,
    Zero2 = 2,
    SixteenthTick = 3,        // once: a 1/16-beat boundary passed in this frame
    Zero4 = 4,                // once
    BeatLength = 5,           // ms
    BeatLength6 = 6,
    Zero7 = 7,
    InputButton = 8,
    XpadButton = 9,
    IsoSelect = 10,           // 0 none, 1 Isolator, 2 Shave/Add, 3 Trans/Roll, 4 Gate/Comp
    IsoHi = 11,
    IsoMid = 12,
    IsoLow = 13,
    IsoBeatLength = 14,       // replaced by word 5 after reading
    DefaultSwitch = 15,
    Zero16 = 16,
    XpadLevel = 17,
    Zero18 = 18,
    Pitch = 19,
    Zero20 = 20,
    Hold = 21,
    BeatLength22 = 22,
    SamplerBank = 23,         // 0 synthesized voices, 1..4 sampler bank
    OverDub = 24,
    Zero25 = 25,
    SceneSelect = 26,         // 0..10
    SceneVolume = 27,
    Sub1 = 28,
    Sub2 = 29,
    SceneBeatLength = 30,
    Zero31 = 31,
    Zero32 = 32,
    Zero33 = 33,
    ReleaseSelect = 34,       // 0 none, 1 Echo, 2 VinylBrake, 3 BackSpin
    ReleaseLever = 35,        // position x 85
    ReleaseBeatLength = 36,
    LeverReleased = 37,       // once
    Zero38 = 38,
    Zero39 = 39,
    Zero40 = 40,
    Zero41 = 41,
    Roll = 42,                // once: ROLL command code
    Pad1 = 43,                // once: pads 1..4 command codes (43..46)
    Pad2 = 44,
    Pad3 = 45,
    Pad4 = 46,
    Zero47 = 47,              // once
    BeatLength48 = 48,
    BeatLength49 = 49,
    BeatLength50 = 50,
    BeatLength51 = 51,
    BeatLength52 = 52,
    RollMute = 53,            // 1 plays, 0 muted
    PitchOff = 54,
    RollPeriod = 55,          // once: ms, with roll code 0x49
    Quantize = 56,
    QuantizeTime = 57,        // ms
    Pad1Mute = 58,            // pads 1..4 (58..61): 1 plays, 0 muted
    Pad2Mute = 59,
    Pad3Mute = 60,
    Pad4Mute = 61,
    PitchRangeDown = 62,      // 0..11
    PitchRangeUp = 63,        // 0..11
    IsoCrossLow = 64,
    IsoCrossHigh = 65,
    RelZone1 = 66,            // Release FX customize: zone multipliers 1..3, echo feedback type
    RelZone2 = 67,
    RelZone3 = 68,
    RelEchoType = 69,
    KickGain = 70,            // X-PAD customize: gain, decay, envelope of KICK, SNARE, CLAP, HIHAT
    KickDecay = 71,
    KickEnv = 72,
    SnareGain = 73,
    SnareDecay = 74,
    SnareEnv = 75,
    ClapGain = 76,
    ClapDecay = 77,
    ClapEnv = 78,
    HihatGain = 79,
    HihatDecay = 80,
    HihatEnv = 81,
    SceneCustom = 82,         // 15 words, 82..96
    IsoCustom = 97,           // 6 words, 97..102
    MainCount = 103
};

constexpr int kSceneCustomCount = 15;
constexpr int kIsoCustomCount = 6;

// Sampler block, 26 words.
enum Sampler : int
{
    SValid = 0,
    SBeatLength = 6,          // 6 + 4a + b: beat length of bank a+1, slot b+1
    SLoopFlag = 22,           // 22..25: loop flag of the pad-1 sample of banks 1..4
    SamplerCount = 26
};

// Words zeroed in the block right after the engine takes them.
constexpr int kOnceWords[] = { SixteenthTick, Zero4, LeverReleased, Roll, Pad1, Pad2, Pad3, Pad4, Zero47, RollPeriod };

// Command codes carried by the pad and roll words. A pad word carries a press or a stop;
// the ROLL word carries any of them.
constexpr uint16_t kPadPress = 0x01;      // pad: start or retrigger; ROLL: start a new roll
constexpr uint16_t kRollPlay = 0x22;      // play the copy buffer from its beginning
constexpr uint16_t kRollBack = 0x44;      // ROLL: back to the copy's start; pad: fade out, then restart
constexpr uint16_t kRollRestart = 0x45;   // restart the copy from the live input
constexpr uint16_t kRollLength = 0x49;    // jump to the roll period (word 55) into the copy
constexpr uint16_t kStop = 0x55;          // fade out and stop
constexpr uint16_t kRollLoop = 0x77;      // back to the loop start
constexpr uint16_t kRollTimeline = 0x88;  // jump to the position the timeline has reached
constexpr uint16_t kRollShift = 0x89;     // the timeline position moved by the roll period
} // namespace cmdw

// The engine's copy of the words it takes from the command block. Values that
// index a table or an array are clamped into range as they are taken.
struct DspCommand
{
    uint16_t status = 0;
    uint16_t sixteenthTick = 0;
    uint16_t beatLength = 0;          // word 5
    uint16_t inputButton = 0;
    uint16_t xpadButton = 0;
    uint16_t isoSelect = 0;           // 0..4
    uint16_t isoHi = 0, isoMid = 0, isoLow = 0;   // 0..255
    uint16_t isoBeatLength = 0;       // word 5 of the last valid block
    uint16_t defaultSwitch = 0;
    uint16_t xpadLevel = 0;           // 0..255
    uint16_t pitch = 0;               // 0..255
    uint16_t hold = 0;
    uint16_t samplerBank = 0;         // 0..4
    uint16_t sceneSelect = 0;         // 0..10, above 10 none
    uint16_t sceneVolume = 0, sub1 = 0, sub2 = 0; // 0..255
    uint16_t sceneBeatLength = 0;
    uint16_t releaseSelect = 0;       // 0..3
    uint16_t releaseLever = 0;        // 0..255 (0, 85, 170, 255; the release hold may make 0 read 1)
    uint16_t releaseBeatLength = 0;
    uint16_t leverReleased = 0;
    uint16_t roll = 0;
    uint16_t pad[4] = {};
    uint16_t rollMute = 0;
    uint16_t pitchOff = 0;
    uint16_t rollPeriod = 0;
    uint16_t quantize = 0;
    uint16_t quantizeTime = 0;
    uint16_t padMute[4] = {};
    uint16_t pitchRangeDown = 0, pitchRangeUp = 0;  // 0..11
    uint16_t isoCrossLow = 0, isoCrossHigh = 0;
    uint16_t relZone[3] = {};
    uint16_t relEchoType = 0;
    uint16_t voiceGain[4] = {}, voiceDecay[4] = {}, voiceEnv[4] = {};  // KICK, SNARE, CLAP, HIHAT
    uint16_t sceneCustom[cmdw::kSceneCustomCount] = {};
    uint16_t isoCustom[cmdw::kIsoCustomCount] = {};

    // Sampler block
    uint16_t samplerBeatLength[4] = {};   // pad-1 sample of banks 1..4
    uint16_t samplerLoop[4] = {};
};
