/*
 * Applies one biquad row to a stereo pair, or to a lone signal paired with silence.
 */
#include "dsp/kernels/Filter2.h"

#include "dsp/PluginDSP.h"

void filter2(const float* inL, float* outL, const float* inR, float* outR, int n,
             const float* coef, float* state)
{
    // Shared input with separate outputs stays on the stereo path, since both outputs need
    // writing.
    const bool mono = inR == nullptr || (inR == inL && outR == outL);
    if (! mono)
    {
        PluginDSP::DSPF_sp_biquad2_sa(inL, coef, coef + 3, outL, inR, coef, coef + 3, outR, state, n);
        return;
    }
    // Filtering the shared buffer as both channels would run it through the filter twice.
    static constexpr float kSilent[kDspFrame] {};
    float scratch[kDspFrame];
    // kSilent and scratch hold one frame, so longer runs are split, with state carrying over
    // between pieces.
    for (int done = 0; done < n; done += kDspFrame)
    {
        const int m = n - done < kDspFrame ? n - done : kDspFrame;
        PluginDSP::DSPF_sp_biquad2_sa(inL + done, coef, coef + 3, outL + done,
                                      kSilent, coef, coef + 3, scratch, state, m);
    }
}
