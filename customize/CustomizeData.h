#pragma once
// The values a customize file sets: per-effect ranges and types for Isolate FX, Scene FX,
// Release FX and the X-PAD, and one record per sampler slot. Column 0 of every row is
// never set and stays 0.
#include <juce_core/juce_core.h>

#include <cstdint>

// One sampler slot: the customize file's "File", "Start" and "End", and what the loader
// found in the WAV file (tempo and loop flag of its 'tvq1' chunk, format and data size).
struct SampleData
{
    static constexpr int kPathCapacity = 1024;   // wide characters, terminator included

    wchar_t path[kPathCapacity] {};
    int32_t reserved = 0;       // stays 0
    int32_t start = 0;          // first frame to load
    int32_t end = 0;            // frame after the last one to load
    int32_t tempo = 0;          // BPM x 100, 0 without a 'tvq1' chunk
    bool loop = false;
    int32_t sampleRate = 0;     // Hz
    int32_t bitsPerSample = 0;
    uint16_t channels = 0;
    int32_t dataBytes = 0;

    juce::String getPath() const { return juce::String(path); }
    // Stores at most 1023 characters.
    void setPath(const juce::String& text);
};

namespace customize
{
constexpr int kIsolateEffects = 4;    // Isolator, CutAdd, TransRoll, GateDrive
constexpr int kIsolateColumns = 9;
constexpr int kSceneEffects = 10;     // BpfEcho, Echo, Noise, SpiralUp, ReverbUp, HpfEcho, LpfEcho,
constexpr int kSceneColumns = 13;     //   CrushEcho, SpiralDown, ReverbDown
constexpr int kReleaseEffects = 3;    // VinylBrake, Echo, BackSpin
constexpr int kReleaseColumns = 8;
constexpr int kXpadRecords = 5;       // Roll, Osc, Sampler, Pitch, Xpad
constexpr int kXpadValues = 21;
constexpr int kBanks = 4;
constexpr int kSlots = 4;
constexpr int kSampleRecords = kBanks * kSlots;   // bank b, slot s at b * 4 + s

enum Isolate { Isolator = 0, CutAdd, TransRoll, GateDrive };
enum Scene { BpfEcho = 0, SceneEcho, Noise, SpiralUp, ReverbUp, HpfEcho, LpfEcho, CrushEcho, SpiralDown, ReverbDown };
enum Release { VinylBrake = 0, ReleaseEcho, BackSpin };
enum Xpad { Roll = 0, Osc, Sampler, Pitch, XpadPositions };

// Result codes of the customize file and the sampler loader.
constexpr int kOk = 1000;
constexpr int kOutOfRange = 1001;    // a value out of range or missing; a sample with no room
constexpr int kCancelled = 1002;
constexpr int kBadFile = 1003;
constexpr int kNotFound = 1004;      // no document in the text; a sample file that does not exist
} // namespace customize

struct XpadRecord_t
{
    int32_t value[customize::kXpadValues] {};
    SampleData sample[customize::kSampleRecords];
};

struct CustomizeData_t
{
    int32_t isolate[customize::kIsolateEffects][customize::kIsolateColumns] {};
    int32_t scene[customize::kSceneEffects][customize::kSceneColumns] {};
    int32_t release[customize::kReleaseEffects][customize::kReleaseColumns] {};
    XpadRecord_t xpad[customize::kXpadRecords];
    juce::String fileName[customize::kBanks][customize::kSlots];   // names shown for the loaded slots

    SampleData& sampleRecord(int bank, int slot) { return xpad[customize::Sampler].sample[bank * customize::kSlots + slot]; }
    const SampleData& sampleRecord(int bank, int slot) const { return xpad[customize::Sampler].sample[bank * customize::kSlots + slot]; }
};

// Version of one XML document of a customize file.
enum VersionNumber_t { Version1_0 = 0, Version1_1 = 1 };
