#pragma once
// Several fourth-order sections (two equal biquad stages, one row for both channels)
// that filter the same stereo block. The result of each section is exactly that of
// PluginDSP::DSPF_sp_biquad4a_sa on its own; the sections run in one loop, so their
// independent recursions overlap in the processor.

struct SharedInputCascade
{
    const float* row;   // b0 b1 b2 a1 a2
    float* yL;
    float* yR;
    float* state;       // 8 floats, as for DSPF_sp_biquad4a_sa
};

// Up to four sections; no output may be the input of another section.
void biquad4a_sa_shared_input(const float* xL, const float* xR, const SharedInputCascade* sections, int count, int n);
