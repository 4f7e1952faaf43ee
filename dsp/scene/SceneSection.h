#pragma once
// Working state of the Scene FX section: the driver that selects, fades and mixes one
// effect at a time into the FX bus, the shared four-line echo and modulation source,
// and one state record per effect. Everything here belongs to one PluginDSP instance.
//
// The effect contract. The driver calls the running effect once per frame with the
// FX bus (left, right). On each call an effect
//  1. on `startRequest`: initialises its own state from the latched customize row and
//     the knob words, clears the request and raises `changeNotice`;
//  2. on `changeNotice`: restarts its dry-gain fade (`dryA.counter = 0`; effects that
//     fade the dry towards a knob-dependent level re-target it and set `dryRetarget`,
//     the others clear `dryRetarget`) and clears the notice;
//  3. writes its output into the Scene wet frame (cleared every frame) and all 32
//     values of `dryGain`; the driver mixes nothing else of it;
//  4. closes its input with its own input gate while `tailState` is 2 (ring-out);
//  5. keeps a customize fade (`SceneFade`) and, when one of its restart columns
//     changes in the latched row, fades out and sets `startRequest` itself.
// The effect reads the knobs from the engine's command copy (words 27..29), the beat
// length of the frame from `beat` (an effect may replace it for the rest of the frame;
// the four-line echo limits it to what its lines hold) and the latched row through
// `column()`, which clamps each raw customize word into the range its tables allow.
// `previousRequested` still holds the last frame's selection while the effect runs.
#include <cstdint>

class PluginDSP;

namespace scene
{
constexpr int kFrame = kDspFrame;
constexpr int kHalf = 16;

// Positions in the latched customize row (command words 82..96).
enum RowWord : int
{
    kCenter = 0,          // word 82, column 0
    kTime1 = 3,           // words 85..88, columns 1..4
    kFeedback = 7,        // word 89, column 5
    kFreqLower = 8,       // word 90, column 6
    kFreqUpper = 9,       // word 91, column 7
    kModType = 10,        // word 92, column 9
    kResType = 11,        // word 93, column 10
    kFilterType = 12,     // word 94, column 11 (Echo, Reverb)
    kPitchType = 13,      // word 95, column 11 (Spiral)
    kModResSelect = 14,   // word 96, column 8
    kRowWords = 15
};

// Scene selections (command word 26).
enum Effect : uint16_t
{
    kNone = 0, kBpfEcho = 1, kEcho = 2, kNoise = 3, kSpiralUp = 4, kReverbUp = 5,
    kHpfEcho = 6, kLpfEcho = 7, kCrushEcho = 8, kSpiralDown = 9, kReverbDown = 10
};
} // namespace scene

// The customize fade of an effect: 0 -> 1 over 160 samples after a start, 1 -> 0 when a
// restart column changed; the effect restarts itself when it has faded out.
struct SceneFade
{
    float value = 0.0f, step = 0.0f;
    void start(float up) { value = 0.0f; step = up; }
    // The 32 values of the frame from the stored value; the value is not stored.
    void sequence(float* out) const;
    // End of frame: stores the last value, returns true when the effect must restart.
    bool endFrame(float last, float fadeStep);
};

// Echo settings that an effect copies from its customize row for the four-line echo,
// the band limiter and the modulation source.
struct SceneEchoSettings
{
    uint16_t timeIndex[4] = {};   // 0..6
    uint16_t feedbackIndex = 0;   // 0..2
    uint16_t hpChoice = 0;        // 0..2
    uint16_t lpChoice = 2;        // 0..2, 2: no low-pass
    uint16_t modType = 0;         // 0..4
    uint16_t resChoice = 0;       // 0..2
    uint16_t knobMode = 0;        // 1: Sub2 sets the resonance, the LFO stops
};

// Four stereo delay lines with beat-fraction delays and one feedback factor.
struct SceneFourLineEcho
{
    bool startRequest = false;
    uint32_t writePos[4] {};        // byte offset inside the line
    uint32_t latched[4] {};         // delay units (T x B), the delay being read
    uint32_t desired[4] {};
    float delayGain[4] {}, delayStep[4] {};
    float fillGain[4] {}, fillStep[4] {};
    uint32_t fillCount[4] {};
    float gate = 1.0f;
    float inGain = 0.0f, inTarget = 0.0f, inStep = 0.0f;
    uint16_t inCount = 0;
    float tapGain[4] {}, tapTarget[4] {}, tapStep[4] {};
    uint16_t tapCount = 0;
    uint16_t lastMain = 0, lastSub1 = 0;
    float line[4][64] {};           // read frame, overwritten into the write frame
    float tapL[4][32] {}, tapR[4][32] {};
    // Band limiter (scnfx_3_band)
    float bandL[32] {}, bandR[32] {};
    float hpState[8] {}, lpState[8] {};
};

// The modulation source behind Sub2Volume (calc_mod_knob_lfo).
struct SceneModSource
{
    float mod[32] {};
    int slewed = 0;                 // slewed Sub2Volume
    float value = 0.0f;             // LFO value l
    int direction = 1;              // +1 rising, -1 falling
    uint32_t counter = 0;           // square and random phase counter k
    uint32_t u = 0x123456u, v = 0xFEDCBAu;
    float glide = 0.0f, glideTarget = 0.0f, glideStep = 0.0f;
    uint16_t glideCount = 0;
    // side chain
    float peak = 0.0f, gate = 1.0f;
    float reference = 0.05f, referenceTarget = 0.05f, referenceStep = 0.0f;
    uint16_t referenceCount = 0;
    float lastLevel = 0.05f;

    // The settings every effect that uses the source writes at its start.
    void settings(uint16_t sub2);
};

// BpfEcho, HpfEcho and LpfEcho (one runs at a time, so they share one record).
struct SceneFilterEcho
{
    uint16_t sweep = 0;
    uint16_t restartCols[7] {};     // columns 0, 5, 6, 7, 8, 9, 10 as started
    int slewedMain = 0;
    float resonance = 0.0f;
    float rows[2][5] {}, rows1[2][3] {}, gains[2] {};
    float state[10] {};
    float c = 1.0f, cTarget = 1.0f;
    float h = 1.0f, hTarget = 1.0f;
    float gate = 1.0f;
    SceneFade fade;
    float filtL[32] {}, filtR[32] {};
    float inL[32] {}, inR[32] {};
    float outL[32] {}, outR[32] {};
};

// CrushEcho.
struct SceneCrushEcho
{
    uint16_t restartCols[3] {};     // columns 0, 5, 9 as started
    uint16_t holdCount = 1;
    float fraction = 0.0f;
    float heldL = 0.0f, heldR = 0.0f;
    float c = 1.0f, cTarget = 1.0f;
    float gate = 0.0f;
    SceneFade fade;
    float rows[2][5] {}, rows1[2][3] {}, gains[2] {};
    float state[10] {};
    float decL[32] {}, decR[32] {};
    float inL[32] {}, inR[32] {};
    float outL[32] {}, outR[32] {};

    // Sample-and-hold of the gated input: a new pair every `len` samples on average.
    void decimate(const float* inL, const float* inR, const float* mod, bool sideChain,
                  float holdLength, float* outL, float* outR);
};

// Echo and its filter colour.
struct SceneEcho
{
    uint32_t writePos = 0;
    uint32_t latched = 0;
    float delayGain = 0.0f, delayStep = 0.0f;
    uint32_t fillCount = 0;
    uint16_t fillFlag = 0, lastFillFlag = 0;
    FadeRamp fill { 0.0f, 0.0f, 0.0f, 0 };
    float gate = 0.0f, gateStep = 0.0f;
    FadeRamp g { 1.0f, 0.0f, 0.0f, 0 }, level { 0.0f, 0.0f, 0.0f, 0 }, feedback { 0.0f, 0.0f, 0.0f, 0 };
    uint16_t countdown = 0;         // shared by g, level and feedback
    uint16_t lastMain = 0;
    uint16_t feedbackLaw = 0;       // column 0 in use
    uint16_t colour = 0;            // column 11 in use
    double base = 60.0, ratio = 1.0;
    int slewedSub2 = 0;
    float rows[2][5] {}, rows1[2][3] {}, gains[2] {};
    float colourState[10] {};
    SceneFade fade;
    float line[64] {};
};

// Noise.
struct SceneNoise
{
    uint16_t restartCols[6] {};     // columns 0, 6, 7, 8, 9, 10 as started
    uint16_t sweep = 0;
    uint32_t u = 0, v = 0;
    int slewedMain = 0;
    float c = 1.0f, cTarget = 1.0f;
    FadeRamp volume { 0.0f, 0.0f, 0.0f, 0 };
    uint16_t lastSub1 = 0;
    float resonance = 0.7f;
    float rows[2][5] {}, gains[2] {};
    float state[8] {};
    float gate = 1.0f;
    SceneFade fade;
    uint32_t writePos = 0;
    uint16_t latchedBeat = 0;
    float beatGain = 0.0f;
    uint32_t fillCount = 0;
    float fillGain = 0.0f;
    float noiseL[32] {}, noiseR[32] {};
    float filtL[32] {}, filtR[32] {};
    float tapL[32] {}, tapR[32] {};
    float ring[64] {};

    // One frame of white noise (32 left, then 32 right samples) into noiseL/noiseR.
    void generate();
};

// A value that moves linearly to its target by a per-sample step.
struct SceneGlide
{
    float current = 0.0f, target = 0.0f, step = 0.0f;
    void set(float v) { current = target = v; step = 0.0f; }
};

// ReverbUp and ReverbDown: five cross-coupled comb pairs and two all-pass stages per
// channel in the sixteen reverb lines (mono floats; all lines share one write offset).
struct SceneReverb
{
    static constexpr int kPairs = 5;

    uint16_t roomLaw = 0, timeLaw = 0, filterType = 0;   // columns 0, 1 and 11 in use
    uint32_t writeOffset = 0;       // bytes inside a line
    SceneGlide lenL[kPairs], lenR[kPairs];     // comb lengths, samples
    SceneGlide gainL[kPairs], gainR[kPairs];   // comb gains
    uint16_t glideCountdown = 0;    // frames of the running length or gain glide
    uint16_t glideRate = 60, glideGoal = 60;
    int roomKnob = 0, nextRoomKnob = 0;
    int slewedMain = 0, timeKnob = 0, slewedSub2 = 0;
    float invT = 1.0f / 48000.0f;   // 1 / reverb time in samples
    float level = 0.0f, levelTarget = 0.0f, levelStep = 0.0f;
    uint16_t levelCountdown = 0;
    float wet = 0.0f, wetTarget = 0.0f;
    float gate = 0.0f;
    SceneFade fade, filterFade;
    float outRow[2][5] {};          // output filter rows (row 2 unused for the band-pass)
    float inState[4] {}, lowState[2] {}, highState[2] {};
    float dcState[kPairs][2] {};
    float outState[2][4] {};
    bool primed = false;
    uint32_t primeCount = 0;
    float inL[32] {}, inR[32] {};   // the filtered, gated input of the frame
    float readL[kPairs][32] {}, readR[kPairs][32] {};   // comb reads of the frame
    float writeL[32] {}, writeR[32] {};

    // Reads the 32 samples of a frame from reverb line `line` through tap window `tap`:
    // sample i is the line sample trunc(length) behind its own slot, the length moving on
    // by `step` after each sample (it is left advanced by 32 steps).
    static void readLine(PluginDSP& dsp, int line, uint32_t writeOffset, float& length, float step,
                         short tap, float* out);
    static void writeLine(PluginDSP& dsp, int line, uint32_t writeOffset, const float* in);
};

// SpiralUp and SpiralDown: one feedback delay whose delay glides to the main knob's
// setting (pitching what circulates), a level limiter, the pitch voice and the echo.
struct SceneSpiral
{
    uint16_t direction = 0;         // 1 SpiralUp (the pitch voice keeps reading faster), 0 SpiralDown
    uint16_t law = 0, pitchType = 0;   // columns 0 and 11 in use
    int slewedMain = 0;
    uint16_t D = 0;                 // delay target, ms
    double C = 0.0;                 // delay position, samples
    float rate = 0.0f, rateStep = 0.0f;
    float offset = 0.0f;            // slow offset, -1..1 samples
    bool offsetRising = true;
    float wet = 0.0f;
    float gate = 1.0f;
    float fill = 0.0f;
    uint32_t fillCount = 0;
    float primeMix = 1.0f, primeStep = 0.0f;
    uint32_t primeCount = 0;
    bool primed = false;
    float level = 0.0f, levelStep = 0.0f;
    float limit = 0.0f, inAverage = 0.0f;
    uint32_t window = 120;          // frames of the input average
    uint32_t quiet = 0;
    float outAverage = 0.0f;
    uint32_t outCount = 0;
    uint32_t writePos = 0;          // byte offset inside the spiral ring
    uint32_t pitchWrite = 0;        // byte offset inside the spiral pitch ring
    uint16_t pitchFade = 0;
    float fadeY = 1.0f, fadeZ = 0.0f;
    SceneFade fade;
    float hpRow[5] {}, lpRow[5] {};   // loop filters, chosen at every start
    float inState[4] {}, hpState[4] {}, lpState[4] {}, outState[4] {};
    float readWin[256] {};          // 128 stereo frames of the spiral ring
    float sceneWin[64] {};          // 32 stereo frames of the scene input ring
    int posWhole[32] {};
    float posFrac[32] {};
    float inL[32] {}, inR[32] {};
    float loopL[32] {}, loopR[32] {};
    float pL[32] {}, pR[32] {}, eL[32] {}, eR[32] {};
    float ringFrame[64] {};
};

struct SceneSection
{
    //==== driver
    uint16_t requested = 0;         // word 26 as taken this frame
    uint16_t running = 0;           // the effect that renders
    uint16_t previousRequested = 0, previousRunning = 0;
    uint16_t tailState = 1;         // 1 normal, 2 ring-out
    float wetCurrent = 0.0f, wetTarget = 0.0f, wetStep = 0.0f;
    bool targetFlag = false;
    bool startRequest = true;
    bool changeNotice = false;
    float dryGain[32] {};
    FadeRamp dryA = FadeRamp::at(1.0f), dryB = FadeRamp::at(1.0f);   // 5-frame fades and one-frame ramps
    bool dryRetarget = false;
    uint16_t row[scene::kRowWords] {};   // latched customize row
    uint16_t leverReleased = 0;
    uint16_t beat = 0;              // beat length of this frame, ms
    uint32_t ringWrite = 0;         // byte offset of the scene input ring's write position
    float ringFrame[64] {};

    // Level of the band below 284 Hz as the Isolate FX band-level detector measured it
    // this frame (its per-sample rectified level and its reference level); the side-chain
    // modulation follows it.
    float lowBandPeak[32] {};
    float lowBandLevel = 0.05f;

    //==== shared by the echo effects
    SceneEchoSettings echoSet;
    SceneFourLineEcho echo4;
    SceneModSource lfo;

    //==== effects
    SceneFilterEcho filt;
    SceneCrushEcho crush;
    SceneEcho echo;
    SceneNoise noise;
    SceneReverb rvb;
    SceneSpiral spr;

    // Puts the section into its idle state (called by PluginDSP::init_buffer).
    void init(PluginDSP& dsp);

    // Customize word of the latched row, clamped to 0..maxValue.
    uint16_t column(int word, uint16_t maxValue) const { return row[word] < maxValue ? row[word] : maxValue; }
    void latchRow(const PluginDSP& dsp);

    //==== driver pieces
    void scnfx_sub_buff_wr(PluginDSP& dsp, const float* left, const float* right);
    // Runs the running effect, or the bypass path.
    void runEffect(PluginDSP& dsp, float* left, float* right);
    void bypass(PluginDSP& dsp);

    //==== effects
    void scnfx_bpf_echo(PluginDSP& dsp, float* left, float* right);
    void scnfx_hpf_echo(PluginDSP& dsp, float* left, float* right);
    void scnfx_lpf_echo(PluginDSP& dsp, float* left, float* right);
    void scnfx_crush_echo(PluginDSP& dsp, float* left, float* right);
    void scnfx_echo(PluginDSP& dsp, float* left, float* right);
    void scnfx_filtercolor(PluginDSP& dsp);
    void scnfx_noise(PluginDSP& dsp, float* left, float* right);
    void scnfx_reverb(PluginDSP& dsp, float* left, float* right);
    void scnfx_spiral(PluginDSP& dsp, float* left, float* right);

    //==== shared routines
    // Reads 32 stereo frames that lie `back` bytes behind `writePos` in a ring of
    // `ringBytes` bytes at `ring`, wrapping (and splitting the copy) at its end.
    static void readBehind(PluginDSP& dsp, uint8_t* ring, uint32_t ringBytes, uint32_t writePos,
                           uint32_t back, float* dst);
    // The 32 values of an input gate moving by its fade step towards 1 (tail state 1)
    // or 0 (ring-out); the gate itself is not stored.
    void gateSequence(const PluginDSP& dsp, float gate, float* out) const;
    // Dry gain at full level: dry ramp A towards 1, a 5-frame fade whenever it has arrived.
    void writeDryGains();   // dryA's per-sample gains of the frame into dryGain
    void dryAtFullLevel(PluginDSP& dsp);
    void scnfx_4_order_echo(PluginDSP& dsp, const float* inL, const float* inR, float* outL, float* outR);
    void scnfx_3_band(const float* inL, const float* inR);
    void calc_mod_knob_lfo(PluginDSP& dsp, bool crushSideChain);
    static void scnfx_fb_bpf(const float rows[2][5], const float* gain, float* state,
                             const float* inL, const float* inR, float* outL, float* outR);
    static void scnfx_iir_filter21_fb11(const float rows[2][5], const float rows1[2][3], const float* gain,
                                        float* state, const float* inL, const float* inR,
                                        float* outL, float* outR);

private:
    enum class FilterKind { Bpf, Hpf, Lpf };
    void filterEcho(PluginDSP& dsp, FilterKind kind, float* left, float* right);
    void filterEchoStart(PluginDSP& dsp, FilterKind kind);
    // Dry gain of the effects that crossfade the dry into their own sound (B squared).
    void crossfadeDry(PluginDSP& dsp, float cTarget);
    void crossfadeNotice(PluginDSP& dsp, float c);
    void echoStart(PluginDSP& dsp);
    void noiseStart(PluginDSP& dsp);
    void crushStart(PluginDSP& dsp);
    void reverbStart(PluginDSP& dsp);
    void reverbNetwork(PluginDSP& dsp);
    void spiralStart(PluginDSP& dsp);
    // Dry ramp A towards `target`: a 5-frame fade after a change notice, else one-frame
    // ramps; fills dryGain.
    void dryTowards(PluginDSP& dsp, float target);
};
