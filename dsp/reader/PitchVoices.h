#pragma once
// The delay-memory window readers and the variable-speed pitch voices shared by
// the Scene FX (reverb taps, Spiral), the ROLL and the sampler.
//
// Every reader copies a stretch of delay memory into a small local window through the
// QDMA registers and works on the window. Stereo audio in the delay memory is
// interleaved (L, R) float, 8 bytes a stereo frame; positions are byte offsets from
// the start of the delay memory. A window that crosses the end of a ring continues at
// the start of that same ring; a window of a one-shot sample reads silence past the
// sample's end.
//
// Pitch voices: voice 4 is the Spiral's (rate set through spiralRate and
// spiralKeepFaster, code field voice[4].code), voice 5 the ROLL's, voices 6..9 the
// sampler pads 1..4. A caller sets the voice's area, read and reference positions and
// its pitch code (voices 5..9) or the Spiral inputs (voice 4), sets the jump parameters
// and calls pitch1_fx; the samples land in `out` (16 per call for voices 5..9, 32 for
// voice 4), band-filtered 20 Hz..20 kHz.
#include <cstdint>

class PluginDSP;

// Stereo frames a window must hold for one call of `samples` samples at up to `maxLead`
// extra frames per sample: up to 32 frames before the read position, the frames consumed,
// the pair of the last sample and a frame of margin for the phase's rounding.
constexpr int pitchWindowFramesNeeded(int samples, float maxLead)
{
    return 32 + (samples - 1) + (int) ((float) (samples - 1) * maxLead) + 1 + 2;
}

struct PitchVoice
{
    uint32_t read = 0;        // next stereo frame of the main read
    uint32_t ref = 0;         // where a reader at normal speed would be (kept by the caller)
    uint32_t areaStart = 0;   // the area the voice reads
    uint32_t areaEnd = 0;
    bool ring = false;        // the area is a ring: positions wrap by its length
    uint32_t window = 0;      // where the main window was fetched from
    uint32_t cross = 0;       // the crossfade reader's own position
    float phase = 0.0f;       // fractional phase, 0 <= phase < 1
    uint16_t code = 0;        // pitch position code (voice 4: the Spiral's code field)
    uint16_t xfadeCount = 0;  // calls of the running crossfade
    float xfadeGain = 0.0f;   // crossfade gain phase w
    float filterState[4] {};  // output band filter

    uint32_t ringBytes() const { return areaEnd - areaStart; }
    // Clears the band filter, the phase and any running crossfade.
    void clearMotion();
    // Points the voice at an area; read and reference positions are the caller's.
    void setArea(uint32_t start, uint32_t end, bool isRing);
};

// Jump parameters shared by the voices, set by the caller before each call. Distances
// and triggers are in floats; the step and length of the crossfade per direction.
struct PitchJumps
{
    uint32_t forward = 0x5C0;      // Spiral only: forward jump when reading slower
    uint32_t backward = 0x540;     // backward jump when reading faster
    uint32_t slowTrigger = 0x5C0;
    uint32_t fastTrigger = 0x540;
    float fasterStep = 1.0f / 448.0f;
    uint16_t fasterLength = 28;    // calls
    float slowerStep = 1.0f / 448.0f;
    uint16_t slowerLength = 28;
};

struct PitchVoices
{
    static constexpr int kVoices = 10;
    static constexpr int kSpiralVoice = 4;
    static constexpr int kRollVoice = 5;
    static constexpr int kFirstPadVoice = 6;

    // Window sizes in floats. The Spiral voice renders 32 samples a call and reads at up
    // to kSpiralMaxLead extra frames per sample; voices 5..9 render 16 samples with at
    // most one extra frame per sample. A window starts up to 32 frames before the read
    // position (one frame back, aligned down to 256 bytes), so its frame count must
    // cover 32 + the frames a call can consume + the pair read for the last sample.
    static constexpr float kSpiralMaxLead = 3.0f;
    static constexpr float kPadMaxLead = 1.0f;
    static constexpr int kSpiralWindowFloats = 320;
    static constexpr int kVoiceWindowFloats = 192;

    // Reverb tap windows: each holds 64 floats, enough for the 32 samples of a frame plus
    // a comb length that moves by up to 32 samples within the frame.
    static constexpr int kReverbTaps = 4;
    static constexpr int kReverbTapFloats = 64;

    PitchVoice voice[kVoices];
    PitchJumps jumps;
    float spiralRate = 0.0f;          // signed rate of voice 4 (negated in place when slower)
    uint16_t spiralKeepFaster = 0;    // 1: voice 4 keeps the faster direction
    float window[2][kSpiralWindowFloats] {};   // main and crossfade windows
    float out[2][32] {};                       // last call's samples: left, right
    float revbTap[kReverbTaps][kReverbTapFloats] {};

    void init(PluginDSP& dsp);
    // One voice back to its reset state (the spiral and ROLL voices on their rings).
    void reset_voice(int v);
    // The ROLL's and the sampler's jump values, the same in both directions.
    void set_standard_jumps();

    // Copies n floats from src in the ring [ringStart, ringEnd) to dst: the part up to the
    // ring end at once, the rest (from the ring start) left programmed for qdma_chk.
    static void spiral_sd_read(PluginDSP& dsp, const float* src, float* dst,
                               const float* ringStart, const float* ringEnd, unsigned n);
    // Reads the 64-float tap window of `tap` from the reverb line that holds src, wrapping
    // at that line's end; the last transfer is left programmed for qdma_chk.
    void revb_sd_read(PluginDSP& dsp, const float* src, short tap);
    // Fetch the window of a voice around pos into window[which] (voice 4: 320 floats,
    // voices 5..9: 192 floats), one frame before pos aligned down to 256 bytes.
    void pitch_sd_read(PluginDSP& dsp, unsigned v, uint32_t pos, int which = 0);
    void pitch_sd_read2(PluginDSP& dsp, unsigned v, uint32_t pos, int which = 0);
    // Renders one call of a voice into `out` and updates its record.
    void pitch1_fx(PluginDSP& dsp, short v);

    // The 32 stereo frames at a voice's reference position, de-interleaved into a slot
    // (ring wrap and sample end as for the windows).
    void read_straight(PluginDSP& dsp, unsigned v, float* left, float* right);

    // Wraps a position into a ring voice's area (for a one-shot area it is clamped to the
    // area, at most 32 bytes past its end).
    uint32_t wrap_position(unsigned v, int64_t pos) const;

private:
    void fetch(PluginDSP& dsp, const PitchVoice& pv, uint32_t start, float* dst, unsigned floats);
    uint32_t window_start(const PitchVoice& pv, uint32_t pos) const;
};

static_assert(pitchWindowFramesNeeded(32, PitchVoices::kSpiralMaxLead) <= PitchVoices::kSpiralWindowFloats / 2,
              "the Spiral voice's window must hold its fastest read");
static_assert(pitchWindowFramesNeeded(16, PitchVoices::kPadMaxLead) <= PitchVoices::kVoiceWindowFloats / 2,
              "the ROLL and sampler voices' window must hold their fastest read");
