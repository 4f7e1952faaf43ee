#pragma once
// X-PAD tables: the level tables indexed by the X-PAD level knob 0..255, the pitch
// position steps of the ROLL and sampler pitch voices, and the pitch-knob curves of
// the synthesized voices.
#include <array>
#include <cstdint>

extern const std::array<float, 256> gf_rbnfx_level_table;
extern const std::array<float, 256> gf_rbnfx_roll_lvl_table;
extern const std::array<float, 256> gf_rbnfx_thru_lvl_table;

// Pitch position code per knob step: rows 0..11 slower (span of n + 1 semitones down,
// 124 steps reach 2^(-(n+1)/12)), rows 12..23 faster (124 steps reach 2^((n+1)/12)).
extern const std::array<uint16_t, 24> g_pitch_pos_t;

// Pitch ratio cubics {a, b, d, e}: ratio = a x^3 + b x^2 + d x + e; row n spans n + 1
// semitones. Left: x = knob value (0..120); right: x = knob value - 135 (136..255).
extern const float g_coef_pitchcurve_left[12][4];
extern const float g_coef_pitchcurve_right[12][4];
extern const float g_coef_pitchcurve_cent[4];
