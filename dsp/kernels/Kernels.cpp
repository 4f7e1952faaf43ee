// The engine's stereo IIR kernels and the choice between the two builds of the hot
// kernels (see kernels/KernelDispatch.h); the baseline build is compiled here.
#define TVQ_KERNEL_NS tvqkernels_baseline
#include "dsp/kernels/KernelBodies.h"
#undef TVQ_KERNEL_NS

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "dsp/PluginDSP.h"

#if defined(TVQ_KERNELS_V3)
namespace tvqkernels_v3
{
// The extern is needed because a const at namespace scope is otherwise private to its file; the
// table itself is defined where the v3 build is compiled.
extern const KernelTable kTable;
}
#endif

namespace tvqkernels
{
namespace
{
bool cpuHasV3()
{
#if defined(TVQ_KERNELS_V3)
    // The features the v3 build's code can use (it converts no half floats, so F16C is
    // not asked for; every processor with these has LZCNT and MOVBE as well).
    __builtin_cpu_init();
    // All five must be present: a single missing one would stop the program with an illegal
    // instruction once a v3 kernel used it.
    return __builtin_cpu_supports("avx") && __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")
           && __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2");
#else
    return false;
#endif
}

// Never returns null. Without the v3 build either path gives the baseline table, so callers test
// gHasV3 before asking for v3.
const KernelTable* tableFor(Path path)
{
#if defined(TVQ_KERNELS_V3)
    if (path == Path::X86_64_V3)
        return &tvqkernels_v3::kTable;
#endif
    (void) path;
    return &tvqkernels_baseline::kTable;
}

bool baselineRequested()
{
    const char* v = std::getenv("TVQ_ENGINE_BASELINE");
    // Unset, empty and exactly "0" leave the choice to the processor; other text, even "00" or
    // "false", asks for the baseline.
    return v != nullptr && *v != '\0' && std::strcmp(v, "0") != 0;
}

// Must stay above gActive: statics in one file are initialised in order, and gActive's initialiser
// reads this value.
const bool gHasV3 = cpuHasV3();
// The environment counts only here, so usePath can still select v3 later when the baseline was
// requested at start-up.
std::atomic<const KernelTable*> gActive { tableFor(gHasV3 && ! baselineRequested() ? Path::X86_64_V3 : Path::Baseline) };
} // namespace

// Relaxed order is enough because only the pointer changes, between constant tables that live as
// long as the program.
const KernelTable& active() { return *gActive.load(std::memory_order_relaxed); }

Path activePath() { return &active() == tableFor(Path::Baseline) ? Path::Baseline : Path::X86_64_V3; }

bool v3Available() { return gHasV3; }

bool usePath(Path path)
{
    if (path == Path::X86_64_V3 && ! gHasV3)
        return false;
    // A kernel call already under way finishes in the old build; the next call loads the new
    // pointer.
    gActive.store(tableFor(path), std::memory_order_relaxed);
    return true;
}
} // namespace tvqkernels

void PluginDSP::DSPF_sp_biquad2_sa(const float* xL, const float* bL, const float* aL, float* yL,
                                   const float* xR, const float* bR, const float* aR, float* yR,
                                   float* state, int n)
{
    tvqkernels::active().biquad2_sa(xL, bL, aL, yL, xR, bR, aR, yR, state, n);
}

void PluginDSP::DSPF_sp_biquad2a_sa(const float* xL, const float* b, const float* a, float* yL,
                                    const float* xR, const float* bIgnored, const float* aIgnored, float* yR,
                                    float* state, int n)
{
    // PitchVoices::pitch1_fx passes null for bIgnored and aIgnored, so neither build may read
    // through them.
    tvqkernels::active().biquad2a_sa(xL, b, a, yL, xR, bIgnored, aIgnored, yR, state, n);
}

void PluginDSP::DSPF_sp_biquad4_sa(const float* xL, const float* bL, const float* aL, float* yL,
                                   const float* xR, const float* bR, const float* aR, float* yR,
                                   float* state, int n)
{
    tvqkernels::active().biquad4_sa(xL, bL, aL, yL, xR, bR, aR, yR, state, n);
}

void PluginDSP::DSPF_sp_biquad4a_sa(const float* xL, const float* b, const float* a, float* yL,
                                    const float* xR, const float* bIgnored, const float* aIgnored, float* yR,
                                    float* state, int n)
{
    tvqkernels::active().biquad4a_sa(xL, b, a, yL, xR, bIgnored, aIgnored, yR, state, n);
}

void PluginDSP::DSPF_sp_1st_order_sa(const float* xL, const float* b, const float* a, float* yL,
                                     const float* xR, const float* bIgnored, const float* aIgnored, float* yR,
                                     float* state, int n)
{
    tvqkernels::active().first_order_sa(xL, b, a, yL, xR, bIgnored, aIgnored, yR, state, n);
}

void first_order_sa_sections(const float* b, const float* a, const FirstOrderSection* sections, int count, int n)
{
    tvqkernels::active().first_order_sections(b, a, sections, count, n);
}

// The sections advance together, so an output that fed another section would change its input
// midway. The limit of four is the caller's to keep, as count is passed on unchecked.
void biquad4a_sa_shared_input(const float* xL, const float* xR, const SharedInputCascade* sections, int count, int n)
{
    tvqkernels::active().shared_input(xL, xR, sections, count, n);
}

// Running sample by sample matches stage after stage because a stage needs only its own state and
// the previous stage's current output.
void biquad2a_sa_chain_in_place(float* yL, float* yR, const float (*rows)[5], float (*states)[4], int count, int n)
{
    tvqkernels::active().chain_in_place(yL, yR, rows, states, count, n);
}
