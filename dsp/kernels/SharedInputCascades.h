#pragma once
// Several independent filter sections run in one loop, so that their recursions overlap
// in the processor; each gives exactly what it gives on its own.
//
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

// `count` biquads (row {b0 b1 b2 a1 a2} for both channels, state {s1 L, s2 L, s1 R, s2 R})
// in series, in place on a stereo block: the result is exactly that of running
// DSPF_sp_biquad2a_sa stage after stage, but the stages run sample by sample in one loop.
// Up to four stages; the left and right buffers are distinct.
void biquad2a_sa_chain_in_place(float* yL, float* yR, const float (*rows)[5], float (*states)[4], int count, int n);

// A first-order section on a stereo block, as for DSPF_sp_1st_order_sa: its state is
// {s L, s R}; it may run in place.
struct FirstOrderSection
{
    const float* xL;
    const float* xR;
    float* yL;
    float* yR;
    float* state;
};

// Up to eight first-order sections of the same coefficients ({b0 b1}, {a1}) on their own
// blocks: each result is exactly that of DSPF_sp_1st_order_sa. No section's output may
// be another's input.
void first_order_sa_sections(const float* b, const float* a, const FirstOrderSection* sections, int count, int n);
