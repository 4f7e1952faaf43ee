#pragma once
// Tables of the Scene FX section. The constant lists are the unit's data; the filter
// rows and gain lists are computed once, on first use (SceneSection::init forces it).
#include <cstdint>

namespace scene
{
// Echo delays in 96ths of a beat: 1/16, 1/8, 1/4, 1/2, 3/4, 1 and 2 beats.
constexpr uint16_t gus_cstm_scnfx_4thecho_bt_tbl[7] = { 6, 12, 24, 48, 72, 96, 192 };
constexpr float g_cstm_scnfx_4thecho_fb_tbl[3] = { 0.75f, 0.5f, 0.9f };
// Echo times of the single echo: 1/16 beat up to 8 beats.
constexpr uint16_t gus_cstm_scnfx_echo_bt_tbl[9] = { 6, 12, 24, 48, 72, 96, 192, 384, 768 };
// CrushEcho hold base in samples.
constexpr uint16_t gus_cstm_scnfx_crush_tbl[3] = { 24, 12, 48 };
// Resonance by effect row (BpfEcho, HpfEcho, LpfEcho, Noise) and Sub2ResTypeCb.
constexpr float g_cstm_scnfx_filter_reso_tbl[4][3] = {
    { 0.6f, 0.3f, 0.0f },
    { 1.299829f, 0.7f, 0.0f },
    { 1.4f, 0.7f, 0.0f },
    { 0.7f, 0.5f, 0.0f },
};

// Sweep of a band-pass: lower edge f0 x v^(j - 4); band shape K0, narrowed by w at the top.
struct BandSweep { float K0, w, f0, v; };
// Sweep of a high- or low-pass: f0 x v^(j - 4).
struct EdgeSweep { float f0, v; };

constexpr BandSweep kBpfEchoSweep[3] = {
    { 0.89215684f, 0.9917689f, 80.0f, 1.0157079f },   // 80 -> 4000 Hz
    { 2.0f, 0.9825871f, 80.0f, 1.019901f },           // 80 -> 11 250 Hz
    { 0.75f, 0.9932088f, 35.0f, 1.0178913f },         // 35 -> 3000 Hz
};
constexpr BandSweep kNoiseSweep[3] = { kBpfEchoSweep[0], kBpfEchoSweep[2], kBpfEchoSweep[1] };
constexpr EdgeSweep kHpfEchoSweep[3] = {
    { 60.0f, 1.0205916f },       // 60 -> 10 000 Hz
    { 180.0f, 1.0125597f },      // 180 -> 4129 Hz
    { 20.0f, 1.0285637f },       // 20 -> 23 500 Hz
};
constexpr EdgeSweep kLpfEchoSweep[3] = {
    { 23500.0f, 0.9783244f },    // 23 500 -> 96 Hz
    { 10000.0f, 0.9887428f },    // 10 000 -> 583 Hz
    { 23500.0f, 0.9695483f },    // 23 500 -> 10 Hz
};
// Echo colour high-pass: base frequency and ratio per Sub2Volume step.
constexpr EdgeSweep kEchoColour[3] = {
    { 60.0f, 1.0170013f },       // 60 -> 4129 Hz
    { 150.0f, 1.0103732f },      // 150 -> 2000 Hz
    { 60.0f, 1.0240717f },       // 60 -> 23 500 Hz
};

// Noise volume limits in dB (index 0 of the minimum list is silence), scaled by -17 dB.
constexpr float kNoiseVolumeMinDb[8] = { 0.0f, -18.0f, -12.0f, -6.0f, -3.0f, 0.0f, 3.0f, 6.0f };
constexpr float kNoiseVolumeMaxDb[8] = { 0.0f, 3.0f, 6.0f, 9.0f, -18.0f, -12.0f, -6.0f, -3.0f };
constexpr float kNoiseVolumeScale = 0.14125375f;

// Second-order Butterworth rows (Q = 1/sqrt 2, bilinear, prewarped, 48 kHz) in double.
void butterworthHighPass(double f, double row[5]);
void butterworthLowPass(double f, double row[5]);
// Band-pass between two prewarped edges, unit gain at its centre.
void edgeBandPass(double lo, double hi, double row[5]);
// Second-order low- and high-pass of cut-off f and quality q (bilinear, prewarped at f).
void resonantLowPass(double f, double q, double row[5]);
void resonantHighPass(double f, double q, double row[5]);
// First-order high-pass {b0, b1, a1} (bilinear, prewarped at f).
void firstOrderHighPass(double f, double row[3]);

// Reverb comb base lengths (samples) of pairs 0..4, all-pass lengths and gain.
constexpr float kReverbCombLeft[5] = { 1060, 1916, 1145, 1992, 1032 };
constexpr float kReverbCombRight[5] = { 1856, 1115, 1961, 1190, 1146 };
constexpr int kReverbAllPassLeft[2] = { 335, 1091 };
constexpr int kReverbAllPassRight[2] = { 395, 1031 };
constexpr float kReverbAllPassGain = 0.7f;
// Reverb time laws of Sub1ReverbTimeMaxCb 0 and 2 (column 1 = 1 is linear).
constexpr float g_cstm_scnfx_rvb_time_tbl[3] = { 49.0f, 8.0f, 100.0f };
// ReverbDown's input low-pass {b0, b1, a1}: a zero at 24 kHz, 1.303 at DC.
constexpr float kReverbDownInputLowPass[3] = { 0.56582624f, 0.56582624f, -0.1316525f };

struct SceneTables
{
    // {b0, b1, b2, a1, a2, 0}: echo band-limiter high-passes at 60, 284, 500 Hz and
    // low-passes at 2500, 4649, 20 000 Hz (the last is never used).
    float g_scnfx_3band_echo_mh_coef[3][6];
    float g_scnfx_3band_echo_ml_coef[3][6];
    // CrushEcho filter by main knob: high-pass rows and the first-order low-pass of its
    // feedback path at the same cut-off, 60 Hz (row 4) to 4129 Hz (row 255).
    float scene_crush_hpf_iir2_t[256][5];
    float scene_crush_hpffb_iir1_t[256][3];
    // Noise volume gains.
    float g_cstm_scnfx_n_vol_min_tbl[8];
    float g_cstm_scnfx_n_vol_max_tbl[8];
    // Reverb output filters by slewed Sub2Volume, rows 0..4 equal: Butterworth high-pass
    // 54 -> 6310 Hz, low-pass 17 330 -> 261 Hz, and a band-pass narrowing from
    // 54..17 330 Hz to 500..1500 Hz.
    float scene_rvb_hpf_t[256][5];
    float scene_rvb_lpf_t[256][5];
    float scene_rvb_bpf_t[256][5];
    // ReverbUp's input band-pass by main knob: rows 0..3 pass, then 0 dB peaks from
    // 213 Hz (Q 0.01) to 4771 Hz (Q 3.01).
    float scene_rvb_bpf_in_t[256][5];
    // ReverbUp's feedback DC blocker (25 Hz) and ReverbDown's input high-pass (80 Hz),
    // {b0, b1, a1}.
    float reverbDcBlocker[3];
    float reverbDownInputHighPass[3];
    // Spiral: input low-pass 12 kHz Q 0.707, output low-pass 10 kHz Q 0.3, and the loop
    // high- and low-pass: [0] every case but one (150 Hz Q 0.3, 12.1 kHz Q 0.7),
    // [1] SpiralDown with CenterSpiralTypeCb 2 (50 Hz Q 0.3, 8 kHz Butterworth).
    float g_secho_fil1_t[5];
    float g_secho_fil4_t[5];
    float spiralLoopHighPass[2][5];
    float spiralLoopLowPass[2][5];

    SceneTables();
};

const SceneTables& tables();
} // namespace scene
