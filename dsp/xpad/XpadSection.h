#pragma once
// Working state of the X-PAD section of the engine: the driver (pad latch, bank-change
// fade, slot gains), the ROLL pad, the four sampler pads with the pad-1 loop stretch,
// and the four synthesized voices with their toolkit.
#include <cstdint>

#include "dsp/EngineConstants.h"

class PluginDSP;

struct XpadSection
{
    // Linear attack/release envelope of a synthesized voice.
    struct ADSR
    {
        float attack = 0.0f;     // s
        float release = 0.0f;    // s
        int16_t attacking = 0;
        int16_t releasing = 0;
        float value = 0.0f;      // 0..1, the envelope output
        float accumulator = 0.0f;
    };

    //==== ROLL flags that the input-level stage reads
    int rollActive = 0;   // 1 while a ROLL plays
    int liveRoll = 0;     // 1 in a frame in which the ROLL slot plays the live input

    //==== driver
    uint16_t bank = 0;                 // current bank: 0 synthesized voices, 1..4 sampler bank
    uint16_t padCode[4] {};            // latched codes of pads 1..4
    uint16_t heldCode[4] {};           // codes that arrived during a bank change
    bool merge = false;
    float bankGain = 1.0f;
    float bankStep = 0.0f;
    int bankFade = 0;                  // 0 idle, 1 fading out, 2 fading in
    uint16_t samplerActive[4] {};
    uint16_t samplerCode = 0;          // the code handed to rbnfx_sampler
    FadeRamp slotGain[5] = { FadeRamp::at(1.0f), FadeRamp::at(1.0f), FadeRamp::at(1.0f), FadeRamp::at(1.0f),
                             FadeRamp::at(1.0f) };
    uint16_t mute[5] = { 1, 1, 1, 1, 1 };   // 1 the slot plays, 0 muted

    // Pitch zone shared by the ROLL and the sampler: 0 below the knob centre, 1 centre, 2 above.
    int pitchZone = 1;

    // Mix w between the straight copy (1) and the pitch voice (0) of the ROLL or a sampler
    // pad, moving to a new target over 10 half-frames (160 samples).
    struct PitchMix
    {
        int target = 1, previous = 1;
        float w = 1.0f, step = 0.0f;
        int counter = 0;              // half-frames

        void reset(int to) { target = previous = to; w = (float) to; step = 0.0f; counter = 0; }
        // Starts a fade when the target has changed since the last one.
        void retarget()
        {
            if (target == previous)
                return;
            previous = target;
            step = ((float) target - w) * kFadeStep;
            counter = 10;
        }
        // Counts a half-frame; true when the fade has just arrived at its target.
        bool arrived()
        {
            if (counter == 0 || --counter != 0)
                return false;
            step = 0.0f;
            w = (float) target;
            return true;
        }
    };
    // Pitch zone from PitchVolume: below 124 zone 0, from 132 zone 2, in between as it was.
    static int zone_of(int knob, int current) { return knob <= 123 ? 0 : knob >= 132 ? 2 : current; }

    //==== ROLL pad
    struct Roll
    {
        uint32_t ringWrite = 0;        // record ring write position
        uint32_t framePos = 0;         // ring position of the current frame
        uint16_t code = 0;             // latched roll code
        bool restart = true;
        bool live = false;
        bool copyActive = false;
        uint32_t copyRead = 0;         // in the record ring
        uint32_t copyWrite = 0;        // in the copy buffer
        uint32_t loopStart = 0;
        int16_t period = 0;            // ms; negative values step back from the timeline
        int played = 0;                // samples since the last rewind
        int fadeIn = 0;                // samples since the last fade-in began
        float gain = 0.0f, step = 0.0f;
        PitchMix mix;
    } roll;

    //==== sampler pads
    struct Pad
    {
        uint16_t state = 0;            // 0 or 0x11 playing, 0x44 retrigger pending, 0x55 stop pending
        bool startRequest = false;
        int length = 0;                // stereo frames
        int played = 0;
        float gain = 0.0f, step = 0.0f;
        float endGain = 1.0f, endStep = 0.0f;
        PitchMix mix;
        bool loop = false;             // pad 1 only: plays the stretch ring
    } pad[4];

    struct Stretch
    {
        bool startRequest = false;
        float ratio = 1.0f;
        uint32_t write = 0;            // in the stretch ring
        uint32_t source = 0, sourceEnd = 0;
        int half = 0;                  // 0 first pass, 1 and 2 the two halves after it
        bool wait = false;
        int written = 0;
        bool firstCall = false;
        float phase = 0.0f;
        float previous[2] {};          // previous source frame, L and R
        int tail = 0;                  // 64-frame blocks of silence still to write
    } stretch;

    //==== synthesized voices (pads 1..4: kick, snare, clap, hihat)
    enum Envelope { KickTone, KickPitch, KickNoise, SnareNoise, SnareTone, SnarePitch,
                    ClapNoise, ClapReverb, HihatPulse, HihatPulseAttack, EnvelopeCount };
    ADSR env[EnvelopeCount];
    struct Voice
    {
        uint16_t state = 0;            // one-shot state; non-zero while the voice sounds or fades
        float gate = 0.0f;
        bool firstCall = false;
        uint16_t gain = 3, decay = 0, envChoice = 0;   // customize words latched at the start
    } voice[4];
    uint16_t startFlag = 1;
    float work[6][32] {};
    int32_t seed[4][2] {};             // noise channels 1..4

    float kickPhase[2] = { 0.25f, 0.25f };
    float kickBpfState[4] {}, kickLcfState[4] {};
    float kickBpfRow[5] {};

    float snarePhase[2] {};
    float snareBpfState[4] {}, snareLpfState[4] {}, snareLpf1State[2] {}, snareHpf1State[2] {};
    float snareBpfRow[5] {}, snareLpfRow[5] {}, snareLpf1Row[5] {}, snareHpf1Row[5] {};

    float clapSaw = 1.0f;
    int clapBurst = 0;
    float clapBpfState[4] {}, clapHpfState[4] {}, clapLpf1State[2] {};
    float clapBpfRow[5] {}, clapHpfRow[5] {}, clapLpf1Row[5] {};

    float hihatPhase[4] {};
    float hihatHpfAState[4] {}, hihatHpfBState[4] {};
    float hihatHpfARow[5] {}, hihatHpfBRow[5] {};

    // Puts the section into its idle state (called by PluginDSP::init_buffer).
    void init(PluginDSP& dsp);

    //==== ROLL
    void rbnfx_roll_rec(PluginDSP& dsp, const float* left, const float* right);
    void rbnfx_roll(PluginDSP& dsp, const float* left, const float* right);

    //==== sampler
    void rbnfx_sampler(PluginDSP& dsp, short pad);
    void strech_copy(PluginDSP& dsp);
    // The sampler pads while the loader rewrites the current bank: the presses are dropped
    // and the playing pads fade out, or stop at once (the bank is being written, or was
    // rewritten under them while no frame ran).
    void hold_sampler_bank(bool dropPresses, bool stopNow);
    uint32_t sounding_banks() const;

    //==== voices
    void rbnfx_kick(PluginDSP& dsp);
    void rbnfx_snare(PluginDSP& dsp);
    void rbnfx_clap(PluginDSP& dsp);
    void rbnfx_hihat(PluginDSP& dsp);

    //==== synth voice toolkit
    float calc_oscpitch_rate(const PluginDSP& dsp, short downSpan, short upSpan) const;
    void init_oscbuffer();
    static void clear_fxcue_slot(PluginDSP& dsp, short slot);
    bool control_1shot_osc(short pad, float* fadeStep);
    void init_rndseed(int channel, int32_t seedA, int32_t seedB);
    void osc_whitenoise(int channel, float* out, int n);

    static float sinf_kinji(float f);
    static float cosf_kinji(float f);
    static void make_bpf2_rbn(float f, float q, float* row);
    static void make_hpf2_rbn(float f, float q, float* row);
    static void make_lpf2_rbn(float f, float q, float* row);
    static void make_lpf1_rbn(float f, float* row);
    static void make_hpf1_rbn(float f, float* row);
    static void filter1(const float* in, float* out, long n, const float* row, float* state);
    static void osc_triwave(float f, float* phase, float* out, int n);
    static void osc_sawdown(float f, float* phase, float* out, int n);
    static void osc_pulse(float f, float* phase, float* out, int n);
    static void make_triwave_1oct_up(const float* in, float* out, int n);
    static void init_adsr(ADSR* e, short attacking);
    static void make_adsrenv_light(ADSR* e, int n);
    static float make_curve_kick(float x);
    static float make_curve_kick_old(float x);
    static float make_curve_60db(float x);
    static float make_curve_60db_hh(float x);
    static bool time_gate(float t, int* counter, int n);

private:
    // Pitch code of a pitch voice and the straight/pitched target from PitchVolume with
    // the zone rule; returns the target (1 straight, 0 pitched).
    int pitch_code(const PluginDSP& dsp, uint16_t& code) const;
    // One-shot control and start of a voice's frame; false when the voice has nothing to render.
    bool voice_begin(PluginDSP& dsp, int pad, float& fadeStep);
    void voice_start(PluginDSP& dsp, int pad);
    void voice_output(PluginDSP& dsp, int pad, int half, const float* x, float gain, float step);
    void voice_end_test(PluginDSP& dsp, int pad, const ADSR& main);
};
