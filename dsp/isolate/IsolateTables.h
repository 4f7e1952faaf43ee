#pragma once
// Constant coefficient tables of the Isolate section.
#include <cstdint>

namespace isotab
{
// Second-order Butterworth sections {b0, b1, b2, a1, a2} at 48 kHz, one row per
// crossover choice. The low crossover (choice 0, 1, 2) is 284, 100, 500 Hz, the
// high crossover 4649, 2500, 6000 Hz. Run twice in series they make the
// fourth-order Linkwitz-Riley crossover of the band split.
constexpr int kCrossChoices = 3;
extern const float iso_lpf_t[kCrossChoices][5];     // low band: low-pass at the low crossover
extern const float iso_midhi_t[kCrossChoices][5];   // mid band lower edge: high-pass at the low crossover
extern const float iso_midlow_t[kCrossChoices][5];  // mid band upper edge: low-pass at the high crossover
extern const float iso_hpf_t[kCrossChoices][5];     // high band: high-pass at the high crossover

// The band-level detector splits at the fixed choice-0 crossovers.
extern const float (&g_isofx_gate_lpf284_coef)[5];
extern const float (&g_isofx_gate_hpf284_coef)[5];
extern const float (&g_isofx_gate_lpf4649_coef)[5];
extern const float (&g_isofx_gate_hpf4649_coef)[5];

// Knob gains of the isolator: four end levels, then the four slopes that reach
// them linearly over the 123 knob steps between the end and the neutral zone.
constexpr int kGainLevels = 4;
extern const float iso_gaindown_t[2 * kGainLevels];   // -6, -12, -18 dB, off
extern const float iso_gainup_t[2 * kGainLevels];     // 0, +3, +6, +9 dB

// Gate/Comp post-filters per band (Hi 13 kHz, Mid 8 kHz, Low 1.3 kHz low-pass).
extern const float gatecomp_post_lpf[3][5];
} // namespace isotab
