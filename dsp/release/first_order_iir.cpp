// The speed-dependent tone filter shared by VinylBrake and BackSpin.
#include "dsp/release/ReleaseSection.h"

#include <algorithm>

// Filters two channels with per-sample coefficients, which release_tone_coefficients derives from
// a speed. Each y uses the previous s, so s is replaced only afterwards, and its limit keeps the
// state bounded when b is -1.
void first_order_iir(const float* x1, const float* a1, const float* b1, float* y1,
                     const float* x2, const float* a2, const float* b2, float* y2,
                     float* state, int n)
{
    float s1 = state[0], s2 = state[1];
    for (int k = 0; k < n; ++k)
    {
        const float w1 = x1[k] - b1[k] * s1;
        y1[k] = a1[2 * k] * w1 + a1[2 * k + 1] * s1;
        s1 = std::clamp(w1, -2.0f, 2.0f);

        const float w2 = x2[k] - b2[k] * s2;
        y2[k] = a2[2 * k] * w2 + a2[2 * k + 1] * s2;
        s2 = std::clamp(w2, -2.0f, 2.0f);
    }
    state[0] = s1;
    state[1] = s2;
}

void release_tone_coefficients(float v, float* a, float* b)
{
    if (v <= 0.0f)
    {
        *b = -1.0f;
        a[0] = a[1] = 0.0f;
    }
    else if (v < 1.0f)
    {
        // At v = 0.5 the plain average of two samples.
        *b = 2.0f * v - 1.0f;
        a[0] = a[1] = v;
    }
    else
    {
        *b = 1.0f;
        // With these values w = x - s and y = w + s, so the output equals the input whatever the
        // state holds.
        a[0] = a[1] = 1.0f;
    }
}
