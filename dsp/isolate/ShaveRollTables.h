#pragma once
// Coefficient tables and constants of Shave/Add (the kick detector, the kick-off
// split, the sweeping shave filters and the echo taps) and of Trans/Roll.
#include <cstdint>

namespace isotab
{
// One second-order Butterworth-type section {b0, b1, b2, a1, a2} at 48 kHz (bilinear
// transform with pre-warping, a0 normalised to 1) with the quality factor q.
void designSection(double hz, double q, bool highPass, float row[5]);

// Tables computed once from their design formulas (on first use; the section's
// init touches them, so the audio thread only reads them).
struct ShaveAddTables
{
    // Rows 0..123: high-pass from 5000 Hz (row 0) down to 30 Hz (row 123); rows
    // 128..251: low-pass from 225 Hz (row 128) up to 10 000 Hz (row 251), evenly
    // spaced in log frequency; the rows in between pass the signal unchanged.
    float gf_isofx_kickoff_fil_table[256][5];
    // The first-order feedback section of each row above: a low-pass at the
    // high-pass rows' frequency, a high-pass at the low-pass rows'; the pass rows feed back nothing.
    float gf_iso_shave_fil_fb_table[256][3];
    // Per kick-off type 0, 1, 2: the three sections of a sixth-order Butterworth
    // low-pass and high-pass at 300, 215, 300 Hz.
    float gf_iso_kickoff_lpf1_coef[3][5], gf_iso_kickoff_lpf2_coef[3][5], gf_iso_kickoff_lpf3_coef[3][5];
    float gf_iso_kickoff_hpf1_coef[3][5], gf_iso_kickoff_hpf2_coef[3][5], gf_iso_kickoff_hpf3_coef[3][5];
};
const ShaveAddTables& shaveAddTables();

// Frequency of row k of the kick-off filter table (0 for the pass rows).
double kickoffFilterHz(int row);
constexpr double kKickoffHz[3] = { 300.0, 215.0, 300.0 };
// Quality factors of the three sections of a sixth-order Butterworth filter.
extern const double kButterworth6Q[3];

extern const float gf_iso_kickoff_depth[3];     // 0.65, 0.325, 9.0
extern const float gf_coef_fineq[5];            // peaking cut of -3 dB at 215 Hz, Q 1.77
extern const float gf_mutitap_time[7];          // the taps at 1/8 .. 7/8 beat
extern const float gf_kick_off_masktime[3];     // hit-mask length in frames per type
extern const float gf_coef_envlong[2];          // one-pole smoother: feedback, input gain
extern const float gf_coef_envext[2];           // the same for the kick gain
// Envelope sets per kick-off type: attack, decay, output gain.
extern const float kick_env_sets[3][3];

// Roll repeat countdowns in 1/16-beat ticks [Max selection][band][voice].
extern const uint16_t gus_iso_roll_grid_pass_init_cnt[3][3][3];
} // namespace isotab
