#pragma once
// Working state of the Isolate section of the engine: the three-band effect on the
// FX bus. The driver (PluginDSP::isofx_subproc) runs the every-frame work, the
// selected mode and the crossfade between modes. Bands are indexed 0 Hi, 1 Mid,
// 2 Low throughout.
#include <cstdint>

#include "dsp/EngineConstants.h"

class PluginDSP;

// One stereo frame of the section: 32 left samples, then 32 right samples.
struct IsoFrame
{
    float L[kDspFrame];
    float R[kDspFrame];
};


struct IsolateSection
{
    static constexpr int kBands = 3;
    enum Band { Hi = 0, Mid = 1, Low = 2 };
    enum Mode : uint16_t { None = 0, Isolator = 1, ShaveAdd = 2, TransRoll = 3, GateComp = 4 };

    //==== driver
    uint16_t requestedMode = 0;
    uint16_t runningMode = 0;
    uint16_t restart = 1;            // the running mode reinitialises on its next call
    uint16_t modeFadeState = 0;      // 0 steady, 1 fading out, 2 fading in
    float modeFadeGain = 1.0f;
    float modeFadeStep = 0.0f;
    uint16_t rangeSel[6] {};         // LowMin, LowMax, MidMin, MidMax, HighMin, HighMax
    int32_t gridCounter = 0;         // samples since the last 1/16-beat tick, stops at 20 000

    // Cut (min) and boost (max) selection of a band from the range selections.
    uint16_t minSel(int b) const { return rangeSel[4 - 2 * b]; }
    uint16_t maxSel(int b) const { return rangeSel[5 - 2 * b]; }

    //==== 3-band crossover (isofx_banddiv)
    IsoFrame divBand[kBands] {};       // high, mid, low outputs
    // Filter states of the isolator's split [high-pass high, mid lower edge, mid upper edge,
    // low-pass low][state]. The knob-weighted dry frame needs the fixed 284 Hz / 4649 Hz
    // split with filters that run from init_buffer on: that is the detector's split (the
    // same rows on the same samples from the same reset), so it takes that one.
    //
    // A split at the 284 Hz / 4649 Hz crossovers whose filter states equal the detector's
    // at the start of the frame repeats the detector's split sample for sample; after a
    // restart from rest the states meet the detector's within some 25 frames, and from
    // then on such a split is copied instead of run again.
    float divState[4][8] {};

    //==== knob-weighted dry frame (isofx_genon_fade_isolator)
    IsoFrame dryFrame {};
    FadeRamp dryGain[kBands];

    //==== isolator (mode 1)
    FadeRamp isoGain[kBands];
    uint16_t isoCrossHigh = 0, isoCrossLow = 0;   // latched crossover choices
    uint16_t isoCrossPending = 0;
    uint16_t isoBandSel[kBands][2] {};            // per band (cut, boost)

    //==== 3-band copy (smoth_isofx_3band_cpy)
    struct ThreeBandCopy
    {
        uint16_t firstRun = 1;
        uint16_t crossHigh = 0, crossLow = 0;
        uint16_t fadeState = 0;      // 0 steady, 1 fading out, 2 fading in
        uint16_t counter = 0;
        float fadeGain = 1.0f;
        IsoFrame scaled {};
        IsoFrame band[kBands] {};    // high, mid, low
        float state[4][8] {};        // high, mid lower edge, mid upper edge, low (the detector's order)
        // Byte offsets into the delay memory, per line (high, mid, low).
        uint32_t writePos[kBands] {}, start[kBands] {}, end[kBands] {};
    } cpy;

    //==== band-level detector (isofx_gate_comp_level_detect), read by Gate/Comp and Trans/Roll
    struct LevelDetect
    {
        static constexpr int kHistory = 24;
        IsoFrame band[kBands] {};    // fixed 284 Hz / 4649 Hz split: high, mid, low
        float rect[kBands][32] {};   // max(|left|, |right|) per sample
        float reference[kBands] {};  // the band's reference level
        float filterState[4][8] {};  // high-pass 4649, mid lower edge, mid upper edge, low-pass 284
        float stateBefore[4][8] {};  // the filter states at the start of this frame
        const float* inputL = nullptr;   // the bus split in this frame (null outside the driver)
        const float* inputR = nullptr;
        float blockPeak[kBands] {};
        uint16_t frameCounter[kBands] {};
        float history[kBands][kHistory] {};
        uint16_t writeIndex[kBands] {};
        uint16_t firstBlock[kBands] {};
        float held[kBands] {};        // P
        uint16_t lowTimer[kBands] {};
        uint16_t releaseTimer[kBands] {};
    } det;

    //==== per-band values that the knob-driven modes share
    struct BandCommon
    {
        // The smoothed knob moves one step towards the knob (values above 255 read 255).
        void stepKnob(uint16_t knob)
        {
            const int16_t k = (int16_t) (knob > 255 ? 255 : knob);
            smoothKnob = (int16_t) (smoothKnob + (smoothKnob < k) - (smoothKnob > k));
        }
        int16_t smoothKnob = 0;
        FadeRamp reference;        // follows the detector's reference level
    } band[kBands];

    //==== Gate/Comp (mode 4)
    struct GateCompBand
    {
        int16_t side = -1;            // -1 gate side, +1 drive side
        uint16_t switchRequest = 0;
        float bypass = 1.0f, bypassStep = 0.0f, bypassTarget = 1.0f;
        uint16_t bypassCounter = 0;
        uint16_t onFlag = 0;
        float fade = 0.0f, fadeStep = 0.0f;   // F: fade of the processed path
        float trim = 1.0f, trimTarget = 1.0f; // Y
        uint16_t minLatched = 0, maxLatched = 0;
        float env = 1.0f;             // e
        float peak = 0.0f;            // v
        float gateGain[32] {};
        float driveGain = 1.0f, outputGain = 1.0f;
        float postRow[5] {};
        float postState[4] {};
        float lowExtraState[4] {};
        IsoFrame processed {};
    } gc[kBands];

    //==== kick detector (isofx_cut_thresh), every frame; feeds Shave/Add
    struct KickDetect
    {
        uint16_t type = 0;            // kick-off type 0..2
        // The kick-off coefficient set of the type: three low-pass and three high-pass sections.
        float lpf[3][5] {}, hpf[3][5] {};
        float depth = 0.65f;
        float lowpassState[3][4] {};  // the detector's own low-pass chain
        uint32_t integrator[2] {};    // decimator, wrapping integer arithmetic
        uint32_t comb[4] {};
        float envState[2] {};
        float top = 0.0f, smooth = 0.0f, peak = 0.0f, valley = 0.0f;   // the four followers
        uint16_t hits = 0;
        float gain = 1.0f;            // kick gain after its recovery limit
        float gainFrame[32] {};       // per sample; 1 is no cut
        float gainSmooth = 1.0f;
        float gf_coef_env1[5] {};
    } kick;

    //==== Shave/Add (mode 2)
    struct ShaveFilter
    {
        float row5[2][5] {};          // per half frame: biquad row
        float row3[2][3] {};          // per half frame: first-order feedback row
        float gain[2] {};             // per half frame: feedback gain
        float xfadeTarget = 0.0f, xfade = 0.0f;
        float state[10] {};           // per channel u1, u2, y1, y2, z
    };
    struct ShaveAddState
    {
        static constexpr int kTaps = 7;
        float lowTarget = 0.0f, lowLevel = 0.0f;
        uint16_t minRead[kBands] {}, minLatched[kBands] {};
        float highEnable = 0.0f, midEnable = 0.0f;
        uint16_t minFadeState = 0, minFadeCounter = 0;
        float minFadeGain = 1.0f;
        ShaveFilter shave[2];         // Hi, Mid
        float splitHighState[3][4] {}, splitLowState[3][4] {}, fineqState[4] {};
        IsoFrame x {};                // the signal worked in place
        IsoFrame kickPart {};         // K: the low part that a detected kick removes
        // Echo taps: one line per band (high, mid, kick), byte offsets into the delay memory.
        uint16_t tapBeat = 0;
        uint32_t tapDelay[kTaps] {};  // floats of the line
        uint32_t lineWrite[kBands] {}, lineStart[kBands] {}, lineEnd[kBands] {};
        uint32_t tapRead[kBands][kTaps] {};
        float weightPrev[kBands][kTaps] {}, weightNew[kBands][kTaps] {};
        float gf_multitap_3band_vol_fix[kBands] {};
        uint32_t fill = 0;
        float startRamp = 0.0f, beatFade = 0.0f;
        IsoFrame tapOut[kBands] {};
        float tapData[kBands][kTaps][64] {};   // interleaved pairs
        float bandState[4][8] {};     // isofx_3_band: high, mid lower edge, mid upper edge, low
        IsoFrame band3[kBands] {};    // high, mid, low
    } sa;

    //==== Trans/Roll (mode 3)
    struct RollVoice
    {
        uint16_t countdown = 0;       // 1/16-beat ticks to the next repeat
        uint16_t playing = 0;         // restart requested
        float fade = 0.0f, fadeStep = 0.0f;
        float levelTarget = 0.0f, levelStored = 0.0f, level = 0.0f, levelStep = 0.0f;
        uint16_t levelCounter = 0;
        float triggered = 0.0f;       // 1 once the voice has repeated
        uint32_t pos = 0;             // byte offset into the roll line
    };
    struct TransRollBand
    {
        int16_t t = 0, r = 0;         // trans and roll amounts 0..119
        uint16_t transRequest = 0, rollRequest = 0;
        int16_t onsetAge = 0;         // samples since the last onset, +32 per frame up to 1000
        float peak = 0.0f;
        int32_t tick = 0, quarter = 0;
        RollVoice voice[3];
        float dryTarget = 1.0f;
        FadeRamp dry;
        uint16_t recording = 0;
        uint32_t writePos = 0, readPos = 0;   // roll line, 3-band copy line
        uint32_t lineStart = 0, lineEnd = 0, restartMark = 0, settleMark = 0;
        float pattern[8] {};
        uint16_t stepIndex = 0;
        int32_t stepTimer = 0, stepOffset = 0;
        float maskTarget = 1.0f, mask = 1.0f, maskStep = 0.0f;
        uint16_t maskCounter = 0;
        int32_t gateUnit = 0;
        float depthTarget = 1.0f, depth = 1.0f;
        int32_t gatePos = 0;
        float gate = 1.0f, gateStep = 0.0f;
        uint32_t gateCounter = 0;
        IsoFrame out {};
    };
    struct TransRollState
    {
        TransRollBand band[kBands];
        uint16_t latchedBeat = 0;
        int32_t g_trans_mask_add_flg_mrk[kBands] {};   // gate flag
        int32_t g_trans_mask_add_flg_pre[kBands] {};   // its previous value
        int32_t gi_trans_mask_divcnt[kBands] {};       // gate period
    } tr;

    // Puts the section into its idle state (called by PluginDSP::init_buffer).
    void init(PluginDSP& dsp);

    //==== sub-functions of the driver; left/right are the FX bus
    // Splits one stereo frame into divBand with the crossover choices given and state set 0.
    void isofx_banddiv(const float* left, const float* right, uint16_t highChoice, uint16_t lowChoice);
    void isofx_genon_fade_isolator(PluginDSP& dsp, const float* left, const float* right);
    void isofx_isolator(PluginDSP& dsp, const float* left, const float* right);
    void smoth_isofx_3band_cpy(PluginDSP& dsp, const float* left, const float* right);
    void isofx_gate_comp_level_detect(const float* left, const float* right);
    void isofx_gatecomp(PluginDSP& dsp, const float* left, const float* right);
    void isofx_cut_thresh(const float* left, const float* right);
    void isofx_shave_multitap(PluginDSP& dsp, const float* left, const float* right);
    void isofx_roll_trans(PluginDSP& dsp, const float* left, const float* right);
    // The shave filter: 32 samples as two halves, each with its own rows and feedback gain.
    static void isofx_fb_filter(const float coef5[2][5], const float coef3[2][3], const float gain[2],
                                float* state, const float* inL, const float* inR, float* outL, float* outR);
    void isofx_3_band(const float* left, const float* right);
    void isofx_multitap_delay(PluginDSP& dsp);

private:
    // True when splitting left/right at the choice-0 crossovers from `state` gives the
    // detector's split of this frame; then `bands` and `state` take the detector's.
    bool takeDetectorSplit(const float* left, const float* right, IsoFrame* bands, float (*state)[8]);
    void isolatorFrame(PluginDSP& dsp, const float* left, const float* right, const uint16_t* knobWords);
    void gatecompStart(PluginDSP& dsp);
    void gatecompBand(PluginDSP& dsp, int b, uint16_t knob, uint16_t minNow, uint16_t maxNow);
    void loadKickoffSet(uint16_t type);
    void shaveStart(PluginDSP& dsp);
    void shaveRows(int half);
    void transRollStart(PluginDSP& dsp);
    void rollVoices(PluginDSP& dsp, int b);
    void transGate(int b, uint16_t beat);
};
