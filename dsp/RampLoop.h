#pragma once
// The per-sample gain loops of the sections: gain_i = next(gain_(i-1)), then body(i, gain_i).
// The step is fixed for the frame, so once one step leaves the gain's bits as they were,
// every later step does too: the rest of the frame runs with the gain held, a loop the
// compiler puts on vectors, with the same results sample for sample.
#include <cstddef>
#include <cstring>

#include "dsp/EngineConstants.h"

inline bool sameBits(float a, float b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// N gains side by side: next(k, g) steps gain k; body(i, gains) sees all of them. The
// gains are held once one step leaves every one of them as it was.
template <size_t N, typename Next, typename Body>
inline void rampFrames(float (&gain)[N], Next next, Body body)
{
    float g[N];
    for (size_t k = 0; k < N; ++k)
        g[k] = gain[k];
    int i = 0;
    while (i < kDspFrame)
    {
        bool settled = true;
        for (size_t k = 0; k < N; ++k)
        {
            const float n = next(k, g[k]);
            settled = settled && sameBits(n, g[k]);
            g[k] = n;
        }
        body(i++, g);
        if (settled)
            break;
    }
    for (; i < kDspFrame; ++i)
        body(i, g);
    for (size_t k = 0; k < N; ++k)
        gain[k] = g[k];
}

template <typename Next, typename Body>
inline void rampFrame(float& gain, Next next, Body body)
{
    float g[1] = { gain };
    rampFrames(g, [&next](size_t, float v) { return next(v); }, [&body](int i, const float (&v)[1]) { body(i, v[0]); });
    gain = g[0];
}
