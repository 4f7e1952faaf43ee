#pragma once
// The per-sample gain loops of the sections: gain_i = next(gain_(i-1)), then body(i, gain_i).
// The step is fixed for the frame, so once one step leaves the gain's bits as they were,
// every later step does too: the rest of the frame runs with the gain held, a loop the
// compiler puts on vectors, with the same results sample for sample.
#include <cstring>

#include "EngineConstants.h"

inline bool sameBits(float a, float b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

template <typename Next, typename Body>
inline void rampFrame(float& gain, Next next, Body body)
{
    int i = 0;
    float g = gain;
    while (i < kDspFrame)
    {
        const float n = next(g);
        const bool settled = sameBits(n, g);
        g = n;
        body(i++, g);
        if (settled)
            break;
    }
    for (; i < kDspFrame; ++i)
        body(i, g);
    gain = g;
}
