#pragma once
// The engine's hot kernels exist in two builds: one for the baseline x86-64 instruction
// set and one for x86-64-v3 (AVX2), chosen once at start-up when the processor has it.
// Both give the same bits. TVQ_ENGINE_BASELINE=1 in the environment keeps the baseline.
struct SharedInputCascade;
struct FirstOrderSection;

struct SrcStream
{
    const float* buffer;
    const int* firstIndex;
    const float* taps;
    int writeIndex;
    int phases;
    int inStep;
};

struct KernelTable
{
    void (*biquad2_sa)(const float* xL, const float* bL, const float* aL, float* yL, const float* xR,
                       const float* bR, const float* aR, float* yR, float* state, int n);
    void (*biquad2a_sa)(const float* xL, const float* b, const float* a, float* yL, const float* xR,
                        const float* bIgnored, const float* aIgnored, float* yR, float* state, int n);
    void (*biquad4_sa)(const float* xL, const float* bL, const float* aL, float* yL, const float* xR,
                       const float* bR, const float* aR, float* yR, float* state, int n);
    void (*biquad4a_sa)(const float* xL, const float* b, const float* a, float* yL, const float* xR,
                        const float* bIgnored, const float* aIgnored, float* yR, float* state, int n);
    void (*first_order_sa)(const float* xL, const float* b, const float* a, float* yL, const float* xR,
                           const float* bIgnored, const float* aIgnored, float* yR, float* state, int n);
    void (*first_order_sections)(const float* b, const float* a, const FirstOrderSection* sections, int count, int n);
    void (*shared_input)(const float* xL, const float* xR, const SharedInputCascade* sections, int count, int n);
    void (*chain_in_place)(float* yL, float* yR, const float (*rows)[5], float (*states)[4], int count, int n);
    // Stereo frames to interleaved pairs and back (plain moves), and zeroing of floats.
    void (*interleave)(const float* left, const float* right, float* pairs, int n);
    void (*deinterleave)(const float* pairs, float* left, float* right, int n);
    void (*zero)(float* p, int n);
    // The converter's output loop: emits while the buffer holds a complete phase.
    void (*src_emit)(const SrcStream& s, int* phase, int* offset, float* out, int* outCount);
};

namespace tvqkernels
{
enum class Path
{
    Baseline,
    X86_64_V3
};

// The build in use (read on the audio thread: one relaxed load).
const KernelTable& active();
Path activePath();
// True when this processor can run the x86-64-v3 build.
bool v3Available();
// Switches the build; false (and nothing changes) for a build the processor cannot run.
// For tests: call it while no engine is processing.
bool usePath(Path path);
} // namespace tvqkernels
