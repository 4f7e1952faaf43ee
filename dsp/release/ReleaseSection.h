#pragma once
// Working state of the Release section of the engine: the driver that keeps the
// Release ring, chooses, switches and fades the effect played by the spring-back
// lever, and the three effects Echo, VinylBrake and BackSpin.
#include <cstdint>

#include "dsp/EngineConstants.h"

class PluginDSP;

// Two first-order sections (one per channel) over n samples, each sample with its own
// coefficients: a[2k], a[2k+1] = {a0, a1} and b[k] of sample k.
//   w = x - b * s;  y = a0 * w + a1 * s;  s = w limited to -2..2.
// state: {s left, s right}. Input and output may be the same buffer.
void first_order_iir(const float* x1, const float* a1, const float* b1, float* y1,
                     const float* x2, const float* a2, const float* b2, float* y2,
                     float* state, int n);

// The speed-dependent tone coefficients of VinylBrake and BackSpin at speed v: a low-pass
// that closes as the speed falls, open (pass-through) from speed 1.
void release_tone_coefficients(float v, float* a, float* b);

namespace relfx
{
constexpr int kFrame = kDspFrame;

// Effect numbers of the selection word.
constexpr uint16_t kNone = 0, kEcho = 1, kVinylBrake = 2, kBackSpin = 3;

constexpr uint16_t kLeverActive = 2;        // lever-active value while the lever is off its rest

// Lever zone 0..2 of a non-zero lever value (bounds 110 and 210).
inline int leverZone(uint16_t lever) { return lever < 110 ? 0 : (lever < 210 ? 1 : 2); }

// Multipliers per customize index, in beats: echo period, stopping time, total spin time.
constexpr float kEchoBeats[9] = { 1.0f / 16, 1.0f / 8, 1.0f / 4, 1.0f / 2, 3.0f / 4, 1.0f, 2.0f, 4.0f, 8.0f };
constexpr float kVinylBeats[9] = { 1.0f / 8, 1.0f / 2, 3.0f / 4, 1.0f, 2.0f, 4.0f, 8.0f, 12.0f, 16.0f };
constexpr float kBackSpinBeats[9] = { 1.0f / 2, 3.0f / 4, 1.0f, 2.0f, 4.0f, 8.0f, 12.0f, 16.0f, 32.0f };
} // namespace relfx

// Echo: one period of the input captured into the echo line and repeated with feedback.
struct ReleaseEcho
{
    uint16_t state = 0;                 // 0 idle, 2 capturing / repeating
    float dry = 1.0f, wet = 0.0f;
    float captureGain = 0.0f;
    float periodGain = 1.0f;            // fades the echo out and in across a period change
    float zoneGain[3] {};
    float zoneWeight[3] {};
    float wantedWeight[3] {};
    float feedback = 0.999f, feedbackTarget = 0.999f;
    uint32_t period = 0;                // echo period P in ms
    uint32_t wantedPeriod = 0;
    uint32_t captureTime = 0;           // samples since the capture started
    uint32_t fill = 0;                  // floats written since the capture started
    uint32_t zoneEnd[3] {};             // samples of input fed into the line per zone
    uint32_t writePos = 0;              // byte offset in the delay memory
    float tap[2 * relfx::kFrame] {};    // interleaved pairs read from the line
    float line[2 * relfx::kFrame] {};   // interleaved pairs written to the line
};

// VinylBrake: the input recorded from the lever moment and played back at a speed that
// falls from 1 to 0.
struct ReleaseVinylBrake
{
    uint16_t state = 0;
    float dry = 1.0f, wet = 0.0f;
    bool recording = false;
    uint32_t writePos = 0;              // byte offset of the next recorded frame
    uint32_t readPair = 0;              // pair index from the line start
    float speed = 0.0f, phase = 0.0f, speedStep = 0.0f, level = 1.0f, decrement = 0.0f;
    uint32_t counter = 0;
    float tone[4] {};                   // two sections: {s left, s right} each
    float outL[relfx::kFrame] {}, outR[relfx::kFrame] {};
};

// BackSpin: the audio before the lever moment played backwards at a speed that rises to 8
// and falls back to 0.
struct ReleaseBackSpin
{
    uint16_t state = 0;
    float dry = 1.0f, wet = 0.0f;
    int32_t playPair = 0;               // pair index in the work buffer that plays next
    uint32_t backReader = 0, backWriter = 0;     // byte offsets in the delay memory
    uint32_t foreReader = 0, foreWriter = 0;
    bool copying = false;
    float speed = 0.0f, fraction = 0.0f, speedStep = 0.0f, level = 0.0f;
    float topSpeed = 8.0f;
    float outGain = 0.0f, outGainStep = 0.0f;
    float tone[4] {};
    float outL[relfx::kFrame] {}, outR[relfx::kFrame] {};
};

struct ReleaseSection
{
    // Driver
    uint16_t running = relfx::kNone;    // effect now playing, 0..3
    uint16_t restart = 1;               // the running effect reinitialises itself on its next call
    uint16_t leverActive = 0;           // 2 while the lever word is non-zero
    uint16_t fadeState = 0;             // 0 steady, 1 fading out, 2 fading in
    float gain = 1.0f, gainStep = 0.0f; // section output gain
    uint16_t zoneIndex[3] {};           // latched customize words: zone multiplier indexes
    uint16_t echoType = 0;              // latched: 1 gives feedback 0.7, else 0.999
    uint32_t ringWrite = 0;             // byte offset of the next Release ring frame

    ReleaseEcho echo;
    ReleaseVinylBrake vinyl;
    ReleaseBackSpin spin;

    // Puts the section into its idle state (called by PluginDSP::init_buffer).
    void init(PluginDSP& dsp);

    // Writes one frame of the FX bus into the Release ring (interleaved pairs).
    void smoth_relfx_rev_cpy(PluginDSP& dsp, const float* left, const float* right);

    // One frame of each effect from the FX bus into the Release wet frame.
    void relfx_echo(PluginDSP& dsp, const float* left, const float* right);
    void rfx_turntable(PluginDSP& dsp, const float* left, const float* right);
    void rfx_backspin(PluginDSP& dsp, const float* left, const float* right);

    // Takes the customize words 66..69 of the frame.
    void latchCustomize(const PluginDSP& dsp);
    // The latched multiplier index of lever zone 0..2, limited to the running effect's maximum.
    int multiplierIndex(int zone) const;
};
