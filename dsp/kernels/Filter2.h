#pragma once
// One stereo biquad with a single coefficient row for both channels:
// coef = {b0, b1, b2, a1, a2} (a subtracted), state = {s1 L, s2 L, s1 R, s2 R}.
// Runs through PluginDSP::DSPF_sp_biquad2_sa; in place (in == out) is allowed.
// A mono call (inR null, or the right side the very same buffers as the left) filters
// the left signal once; the right half of the state then follows a silent input.
void filter2(const float* inL, float* outL, const float* inR, float* outR, int n,
             const float* coef, float* state);
