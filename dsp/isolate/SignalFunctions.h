#pragma once
// Small signal functions of the kick detector.
#include <cstdint>

namespace isofx
{
// One-pole filter: y = coef[0] * state + coef[1] * x; state = y.
void filter0(const float* in, float* out, int n, const float* coef, float* state);
// Attack/decay follower of |x|: coef[1] attack, coef[3] decay, coef[4] output gain;
// state = {level, last positive difference}.
void envelope(const float* in, float* out, int n, const float* coef, float* state);
// Peak follower: follows x, falling by at most `rate` per sample; state = last output.
void topenv(const float* in, float* out, float rate, int n, float* state);
// Valley follower: follows x, rising by at most `rate` per sample; state = last output.
void botenv(const float* in, float* out, float rate, int n, float* state);
// Second-order CIC decimator (differential delay 2) in wrapping 32-bit integers:
// one output per started group of `factor` inputs, with unity gain at DC.
void downsample(int factor, float* out, const float* in, int n, uint32_t* integrators, uint32_t* combs);
} // namespace isofx
