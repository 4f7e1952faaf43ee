// Bodies of the engine's hot kernels: the stereo IIR kernels and the converter's output
// loop. Included by kernels/Kernels.cpp (baseline build) and kernels/KernelsV3.cpp
// (x86-64-v3 build), each time inside its own namespace TVQ_KERNEL_NS; the AVX paths
// below keep every arithmetic step and its order, and the engine is compiled without
// contraction into fused multiply-adds, so both builds give the same bits.
//
// Stereo IIR kernels. Coefficients, state and intermediates are widened to double
// inside a call; outputs and the saved state are stored as float. A block whose
// input is silent on both channels runs the zero-input response with denormal-range
// state flushed, so silence never drives the recursion into denormals.
//
// Both channels run in the same loop (on x86-64 as the two lanes of SSE2 registers),
// and the fourth-order kernels run their two stages sample by sample together: the
// recursions are independent, so the processor overlaps them. Every lane operation is
// the plain IEEE double operation, so each sample is computed exactly as channel by
// channel and stage by stage. Each channel may run in place; the left and right
// buffers are distinct.
#include "dsp/EngineConstants.h"
#include "dsp/c_src.h"
#include "dsp/kernels/KernelDispatch.h"
#include "dsp/kernels/SharedInputCascades.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#if defined(__AVX__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

#ifndef TVQ_KERNEL_NS
#error "TVQ_KERNEL_NS names the namespace of this build of the kernels"
#endif

namespace TVQ_KERNEL_NS
{
namespace
{
constexpr double kTiny = 1e-37;
constexpr float kTinyF = (float) kTiny;

bool blockIsSilent(const float* xL, const float* xR, int n)
{
    for (int i = 0; i < n; ++i)
        if (std::fabs(xL[i]) >= kTinyF || std::fabs(xR[i]) >= kTinyF)
            return false;
    return true;
}

double flush(double v) { return std::fabs(v) < kTiny ? 0.0 : v; }

struct Coef
{
    double b0, b1, b2, a1, a2;
    Coef() = default;
    Coef(const float* b, const float* a) : b0(b[0]), b1(b[1]), b2(b[2]), a1(a[0]), a2(a[1]) {}
};

// Transposed direct form II state of one channel, widened for the call.
struct State
{
    double s1, s2;
    explicit State(const float* st) : s1(st[0]), s2(st[1]) {}
    void store(float* st) const
    {
        st[0] = (float) s1;
        st[1] = (float) s2;
    }

    double normal(const Coef& c, double x)
    {
        const double y = c.b0 * x + s1;
        s1 = c.b1 * x - c.a1 * y + s2;
        s2 = c.b2 * x - c.a2 * y;
        return y;
    }

    // Zero-input response with the state flushed below the denormal range.
    double silent(const Coef& c)
    {
        s1 = flush(s1);
        s2 = flush(s2);
        const double y = s1;
        if (y == 0.0)
        {
            s1 = s2;
            s2 = 0.0;
        }
        else
        {
            s1 = s2 - c.a1 * y;
            s2 = -c.a2 * y;
        }
        return y;
    }
};

void silentStage(const Coef& cL, const Coef& cR, float* yL, float* yR, float* st, int n)
{
    // A state that flushes to zero on both channels stays zero and outputs zeros.
    if (flush(st[0]) == 0.0 && flush(st[1]) == 0.0 && flush(st[2]) == 0.0 && flush(st[3]) == 0.0)
    {
        std::fill(yL, yL + n, 0.0f);
        std::fill(yR, yR + n, 0.0f);
        std::fill(st, st + 4, 0.0f);
        return;
    }
    State l(st), r(st + 2);
    for (int i = 0; i < n; ++i)
    {
        yL[i] = (float) l.silent(cL);
        yR[i] = (float) r.silent(cR);
    }
    l.store(st);
    r.store(st + 2);
}

#if defined(__SSE2__)
// The normal path of one biquad stage on both channels: left in lane 0, right in lane 1.
struct Lanes
{
    __m128d b0, b1, b2, a1, a2, s1, s2;

    Lanes() = default;
    Lanes(const Coef& l, const Coef& r, const float* st)
        : b0(_mm_set_pd(r.b0, l.b0)), b1(_mm_set_pd(r.b1, l.b1)), b2(_mm_set_pd(r.b2, l.b2)),
          a1(_mm_set_pd(r.a1, l.a1)), a2(_mm_set_pd(r.a2, l.a2)),
          s1(_mm_set_pd(st[2], st[0])), s2(_mm_set_pd(st[3], st[1]))
    {
    }

    void store(float* st) const
    {
        double t1[2], t2[2];
        _mm_storeu_pd(t1, s1);
        _mm_storeu_pd(t2, s2);
        st[0] = (float) t1[0];
        st[1] = (float) t2[0];
        st[2] = (float) t1[1];
        st[3] = (float) t2[1];
    }

    // x: the two input samples as floats in lanes 0 and 1; returns y rounded to float.
    __m128 normal(__m128 xf)
    {
        const __m128d x = _mm_cvtps_pd(xf);
        const __m128d y = _mm_add_pd(_mm_mul_pd(b0, x), s1);
        s1 = _mm_add_pd(_mm_sub_pd(_mm_mul_pd(b1, x), _mm_mul_pd(a1, y)), s2);
        s2 = _mm_sub_pd(_mm_mul_pd(b2, x), _mm_mul_pd(a2, y));
        return _mm_cvtpd_ps(y);
    }
};

inline __m128 loadPair(const float* xL, const float* xR, int i) { return _mm_set_ps(0.0f, 0.0f, xR[i], xL[i]); }

inline void storePair(__m128 y, float* yL, float* yR, int i)
{
    _mm_store_ss(yL + i, y);
    _mm_store_ss(yR + i, _mm_shuffle_ps(y, y, 1));
}

void normalStage(const float* xL, const float* xR, const Coef& cL, const Coef& cR, float* yL, float* yR,
                 float* st, int n)
{
    Lanes s(cL, cR, st);
    for (int i = 0; i < n; ++i)
        storePair(s.normal(loadPair(xL, xR, i)), yL, yR, i);
    s.store(st);
}

// Both stages of a cascade on their normal paths; returns the largest stage-1 output
// magnitude. Below the flush level stage 2's state is left as it was at the start of the
// block, for its silent path (see biquadCascade).
float normalCascade(const float* xL, const float* xR, const Coef& cL, const Coef& cR, float* yL, float* yR,
                    float* st, int n)
{
    Lanes s1(cL, cR, st), s2(cL, cR, st + 4);
    const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    __m128 peak = _mm_setzero_ps();
    for (int i = 0; i < n; ++i)
    {
        const __m128 m = s1.normal(loadPair(xL, xR, i));
        peak = _mm_max_ps(_mm_and_ps(m, absMask), peak);   // a NaN lane leaves the peak as it is
        storePair(s2.normal(m), yL, yR, i);
    }
    s1.store(st);
    float pk[4];
    _mm_storeu_ps(pk, peak);
    const float p = std::max(pk[0], pk[1]);
    if (p >= kTinyF)
        s2.store(st + 4);
    return p;
}

// Stage pairs of up to four cascades on one input, sample by sample together: the
// arithmetic of each stage is that of Lanes::normal, in the same order.
struct CascadePair
{
    __m128d b0, b1, b2, a1, a2;
    __m128d s1a, s2a, s1b, s2b;   // stage 1, stage 2
};

inline __m128d stageStep(const CascadePair& c, __m128d x, __m128d& s1, __m128d& s2)
{
    const __m128d y = _mm_add_pd(_mm_mul_pd(c.b0, x), s1);
    s1 = _mm_add_pd(_mm_sub_pd(_mm_mul_pd(c.b1, x), _mm_mul_pd(c.a1, y)), s2);
    s2 = _mm_sub_pd(_mm_mul_pd(c.b2, x), _mm_mul_pd(c.a2, y));
    return y;
}

// normalCascade for N cascades at once; peaks[k] as normalCascade returns it.
template <int N>
void normalCascades(const float* xL, const float* xR, const Coef* coefs, const SharedInputCascade* sec,
                    float* peaks, int n)
{
    CascadePair c[(size_t) N];
    __m128 peak[(size_t) N];
    for (int k = 0; k < N; ++k)
    {
        const Lanes a(coefs[k], coefs[k], sec[k].state), b(coefs[k], coefs[k], sec[k].state + 4);
        c[k] = { a.b0, a.b1, a.b2, a.a1, a.a2, a.s1, a.s2, b.s1, b.s2 };
        peak[k] = _mm_setzero_ps();
    }
    const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    for (int i = 0; i < n; ++i)
    {
        const __m128d x = _mm_cvtps_pd(loadPair(xL, xR, i));
#pragma GCC unroll 4
        for (int k = 0; k < N; ++k)
        {
            const __m128 m = _mm_cvtpd_ps(stageStep(c[k], x, c[k].s1a, c[k].s2a));
            peak[k] = _mm_max_ps(_mm_and_ps(m, absMask), peak[k]);
            storePair(_mm_cvtpd_ps(stageStep(c[k], _mm_cvtps_pd(m), c[k].s1b, c[k].s2b)), sec[k].yL, sec[k].yR, i);
        }
    }
    for (int k = 0; k < N; ++k)
    {
        Lanes a(coefs[k], coefs[k], sec[k].state);
        a.s1 = c[k].s1a;
        a.s2 = c[k].s2a;
        a.store(sec[k].state);
        float pk[4];
        _mm_storeu_ps(pk, peak[k]);
        peaks[k] = std::max(pk[0], pk[1]);
        if (peaks[k] >= kTinyF)
        {
            a.s1 = c[k].s1b;
            a.s2 = c[k].s2b;
            a.store(sec[k].state + 4);
        }
    }
}

#if defined(__AVX__)
// Two cascades side by side in the four lanes of AVX registers: cascade k in lanes 0-1
// (left, right), cascade k + 1 in lanes 2-3. Each lane does what stageStep does.
struct CascadeQuad
{
    __m256d b0, b1, b2, a1, a2;
    __m256d s1a, s2a, s1b, s2b;
};

inline __m256d joinPairs(__m128d lo, __m128d hi) { return _mm256_insertf128_pd(_mm256_castpd128_pd256(lo), hi, 1); }

inline __m256d stageStep4(const CascadeQuad& c, __m256d x, __m256d& s1, __m256d& s2)
{
    const __m256d y = _mm256_add_pd(_mm256_mul_pd(c.b0, x), s1);
    s1 = _mm256_add_pd(_mm256_sub_pd(_mm256_mul_pd(c.b1, x), _mm256_mul_pd(c.a1, y)), s2);
    s2 = _mm256_sub_pd(_mm256_mul_pd(c.b2, x), _mm256_mul_pd(c.a2, y));
    return y;
}

// normalCascades with the cascades taken two at a time; an odd last one runs alone.
template <int N>
void normalCascadesWide(const float* xL, const float* xR, const Coef* coefs, const SharedInputCascade* sec,
                        float* peaks, int n)
{
    constexpr int kQuads = N / 2;
    constexpr bool kOdd = (N % 2) != 0;
    CascadeQuad q[(size_t) (kQuads > 0 ? kQuads : 1)];
    __m128 peakQ[(size_t) (kQuads > 0 ? kQuads : 1)];
    for (int j = 0; j < kQuads; ++j)
    {
        const int k = 2 * j;
        const Lanes a0(coefs[k], coefs[k], sec[k].state), b0(coefs[k], coefs[k], sec[k].state + 4);
        const Lanes a1(coefs[k + 1], coefs[k + 1], sec[k + 1].state), b1(coefs[k + 1], coefs[k + 1], sec[k + 1].state + 4);
        q[j] = { joinPairs(a0.b0, a1.b0), joinPairs(a0.b1, a1.b1), joinPairs(a0.b2, a1.b2),
                 joinPairs(a0.a1, a1.a1), joinPairs(a0.a2, a1.a2), joinPairs(a0.s1, a1.s1),
                 joinPairs(a0.s2, a1.s2), joinPairs(b0.s1, b1.s1), joinPairs(b0.s2, b1.s2) };
        peakQ[j] = _mm_setzero_ps();
    }
    CascadePair c {};
    __m128 peak = _mm_setzero_ps();
    if (kOdd)
    {
        const int k = N - 1;
        const Lanes a(coefs[k], coefs[k], sec[k].state), b(coefs[k], coefs[k], sec[k].state + 4);
        c = { a.b0, a.b1, a.b2, a.a1, a.a2, a.s1, a.s2, b.s1, b.s2 };
    }
    const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    for (int i = 0; i < n; ++i)
    {
        const __m128d x = _mm_cvtps_pd(loadPair(xL, xR, i));
        const __m256d x4 = joinPairs(x, x);
        for (int j = 0; j < kQuads; ++j)
        {
            const __m128 m = _mm256_cvtpd_ps(stageStep4(q[j], x4, q[j].s1a, q[j].s2a));
            peakQ[j] = _mm_max_ps(_mm_and_ps(m, absMask), peakQ[j]);
            const __m128 y = _mm256_cvtpd_ps(stageStep4(q[j], _mm256_cvtps_pd(m), q[j].s1b, q[j].s2b));
            alignas(16) float o[4];
            _mm_store_ps(o, y);
            sec[2 * j].yL[i] = o[0];
            sec[2 * j].yR[i] = o[1];
            sec[2 * j + 1].yL[i] = o[2];
            sec[2 * j + 1].yR[i] = o[3];
        }
        if (kOdd)
        {
            const __m128 m = _mm_cvtpd_ps(stageStep(c, x, c.s1a, c.s2a));
            peak = _mm_max_ps(_mm_and_ps(m, absMask), peak);
            storePair(_mm_cvtpd_ps(stageStep(c, _mm_cvtps_pd(m), c.s1b, c.s2b)), sec[N - 1].yL, sec[N - 1].yR, i);
        }
    }
    auto finish = [&](int k, __m128d s1a, __m128d s2a, __m128d s1b, __m128d s2b, float pk0, float pk1)
    {
        Lanes a(coefs[k], coefs[k], sec[k].state);
        a.s1 = s1a;
        a.s2 = s2a;
        a.store(sec[k].state);
        peaks[k] = std::max(pk0, pk1);
        if (peaks[k] >= kTinyF)
        {
            a.s1 = s1b;
            a.s2 = s2b;
            a.store(sec[k].state + 4);
        }
    };
    for (int j = 0; j < kQuads; ++j)
    {
        float pk[4];
        _mm_storeu_ps(pk, peakQ[j]);
        const CascadeQuad& s = q[j];
        finish(2 * j, _mm256_castpd256_pd128(s.s1a), _mm256_castpd256_pd128(s.s2a), _mm256_castpd256_pd128(s.s1b),
               _mm256_castpd256_pd128(s.s2b), pk[0], pk[1]);
        finish(2 * j + 1, _mm256_extractf128_pd(s.s1a, 1), _mm256_extractf128_pd(s.s2a, 1),
               _mm256_extractf128_pd(s.s1b, 1), _mm256_extractf128_pd(s.s2b, 1), pk[2], pk[3]);
    }
    if (kOdd)
    {
        float pk[4];
        _mm_storeu_ps(pk, peak);
        finish(N - 1, c.s1a, c.s2a, c.s1b, c.s2b, pk[0], pk[1]);
    }
}
#endif

// Up to four biquad stages in series, sample by sample; returns false, leaving the
// buffers and states untouched, when the input of a later stage turned out silent
// (its own silent path must run then).
template <int N>
bool normalChain(float* yL, float* yR, const Coef* coefs, float (*states)[4], int n)
{
    Lanes s[(size_t) N];
    __m128 peak[(size_t) N];
    for (int k = 0; k < N; ++k)
    {
        s[k] = Lanes(coefs[k], coefs[k], states[k]);
        peak[k] = _mm_setzero_ps();
    }
    const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    float outL[kDspFrame], outR[kDspFrame];
    for (int i = 0; i < n; ++i)
    {
        __m128 v = loadPair(yL, yR, i);
#pragma GCC unroll 4
        for (int k = 0; k < N; ++k)
        {
            v = s[k].normal(v);
            peak[k] = _mm_max_ps(_mm_and_ps(v, absMask), peak[k]);   // a NaN lane leaves the peak as it is
        }
        storePair(v, outL, outR, i);
    }
    for (int k = 0; k + 1 < N; ++k)
    {
        float pk[4];
        _mm_storeu_ps(pk, peak[k]);
        if (! (std::max(pk[0], pk[1]) >= kTinyF))
            return false;
    }
    for (int k = 0; k < N; ++k)
        s[k].store(states[k]);
    std::copy(outL, outL + n, yL);
    std::copy(outR, outR + n, yR);
    return true;
}
#else
void normalStage(const float* xL, const float* xR, const Coef& cL, const Coef& cR, float* yL, float* yR,
                 float* st, int n)
{
    State l(st), r(st + 2);
    for (int i = 0; i < n; ++i)
    {
        const double xl = xL[i], xr = xR[i];
        yL[i] = (float) l.normal(cL, xl);
        yR[i] = (float) r.normal(cR, xr);
    }
    l.store(st);
    r.store(st + 2);
}

float normalCascade(const float* xL, const float* xR, const Coef& cL, const Coef& cR, float* yL, float* yR,
                    float* st, int n)
{
    State l1(st), r1(st + 2), l2(st + 4), r2(st + 6);
    float peak = 0.0f;
    for (int i = 0; i < n; ++i)
    {
        const float ml = (float) l1.normal(cL, xL[i]);
        const float mr = (float) r1.normal(cR, xR[i]);
        peak = std::max(peak, std::fabs(ml));
        peak = std::max(peak, std::fabs(mr));
        yL[i] = (float) l2.normal(cL, ml);
        yR[i] = (float) r2.normal(cR, mr);
    }
    l1.store(st);
    r1.store(st + 2);
    if (peak >= kTinyF)
    {
        l2.store(st + 4);
        r2.store(st + 6);
    }
    return peak;
}
#endif

void biquadStereo(const float* xL, const float* xR, const Coef& cL, const Coef& cR, float* yL, float* yR,
                  float* st, int n)
{
    if (blockIsSilent(xL, xR, n))
        silentStage(cL, cR, yL, yR, st, n);
    else
        normalStage(xL, xR, cL, cR, yL, yR, st, n);
}

// Two stages of the same rows in cascade; stage 2 sees stage 1's float output and
// takes its own silent path when that whole block is silent.
void biquadCascade(const float* xL, const float* xR, const Coef& cL, const Coef& cR, float* yL, float* yR,
                   float* st, int n)
{
    if (blockIsSilent(xL, xR, n))
    {
        silentStage(cL, cR, yL, yR, st, n);
        biquadStereo(yL, yR, cL, cR, yL, yR, st + 4, n);
        return;
    }
    if (! (normalCascade(xL, xR, cL, cR, yL, yR, st, n) >= kTinyF))
    {
        // Stage 1 rang out below the flush level: stage 2 runs its zero-input response
        // from its state at the start of the block (which it never read input for).
        silentStage(cL, cR, yL, yR, st + 4, n);
    }
}
#if defined(__SSE2__)
template <int N>
void sharedInputCascades(const float* xL, const float* xR, const SharedInputCascade* sec, int n)
{
    Coef coefs[(size_t) N] = {};
    for (int k = 0; k < N; ++k) coefs[k] = Coef(sec[k].row, sec[k].row + 3);
    float peaks[(size_t) N];
#if defined(__AVX__)
    normalCascadesWide<N>(xL, xR, coefs, sec, peaks, n);
#else
    normalCascades<N>(xL, xR, coefs, sec, peaks, n);
#endif
    // As in biquadCascade: a stage 1 that rang out below the flush level leaves stage 2
    // to its zero-input response from the state it had at the start of the block.
    for (int k = 0; k < N; ++k)
        if (! (peaks[k] >= kTinyF))
            silentStage(coefs[k], coefs[k], sec[k].yL, sec[k].yR, sec[k].state + 4, n);
}
#endif

// Converter dot products over the padded taps.
#if defined(__AVX__)
// The same eight partial sums in one AVX register, lane q summing taps q, q+8, q+16,
// q+24 in that order, and the same fixed order of the final additions.
inline __m128 laneSums(const float* x, const float* k)
{
    __m256 acc = _mm256_setzero_ps();
    for (int j = 0; j < c_src::kPaddedTaps; j += 8)
        acc = _mm256_add_ps(acc, _mm256_mul_ps(_mm256_loadu_ps(x + j), _mm256_loadu_ps(k + j)));
    const __m128 s = _mm_add_ps(_mm256_castps256_ps128(acc), _mm256_extractf128_ps(acc, 1));   // l0+l4 .. l3+l7
    return _mm_add_ps(s, _mm_shuffle_ps(s, s, _MM_SHUFFLE(2, 3, 0, 1)));   // pairs in lanes 0 and 2
}
#elif defined(__SSE2__)
// Eight independent partial sums (the padding taps are zero) in two registers, lane q
// summing taps q, q+8, q+16, q+24 in that order, then added in a fixed order:
// ((l0 + l4) + (l1 + l5)) + ((l2 + l6) + (l3 + l7)).
inline __m128 laneSums(const float* x, const float* k)
{
    __m128 lo = _mm_setzero_ps(), hi = _mm_setzero_ps();
    for (int j = 0; j < c_src::kPaddedTaps; j += 8)
    {
        lo = _mm_add_ps(lo, _mm_mul_ps(_mm_loadu_ps(x + j), _mm_loadu_ps(k + j)));
        hi = _mm_add_ps(hi, _mm_mul_ps(_mm_loadu_ps(x + j + 4), _mm_loadu_ps(k + j + 4)));
    }
    const __m128 s = _mm_add_ps(lo, hi);                                    // l0+l4, l1+l5, l2+l6, l3+l7
    return _mm_add_ps(s, _mm_shuffle_ps(s, s, _MM_SHUFFLE(2, 3, 0, 1)));   // pairs in lanes 0 and 2
}

#endif
#if defined(__SSE2__)
inline float finishSums(__m128 p) { return _mm_cvtss_f32(_mm_add_ss(p, _mm_movehl_ps(p, p))); }

inline float dot(const float* x, const float* k) { return finishSums(laneSums(x, k)); }

// Two outputs; their sums are independent, so the processor overlaps them.
inline void dot2(const float* xa, const float* ka, const float* xb, const float* kb, float& ya, float& yb)
{
    const __m128 a = laneSums(xa, ka), b = laneSums(xb, kb);
    ya = finishSums(a);
    yb = finishSums(b);
}
#else
// Eight independent partial sums (the padding taps are zero), added in a fixed order.
inline float dot(const float* x, const float* k)
{
    float lane[8] = {};
    for (int j = 0; j < c_src::kPaddedTaps; j += 8)
        for (int q = 0; q < 8; ++q)
            lane[q] += x[j + q] * k[j + q];
    return ((lane[0] + lane[4]) + (lane[1] + lane[5])) + ((lane[2] + lane[6]) + (lane[3] + lane[7]));
}

inline void dot2(const float* xa, const float* ka, const float* xb, const float* kb, float& ya, float& yb)
{
    ya = dot(xa, ka);
    yb = dot(xb, kb);
}
#endif

void biquad2_sa(const float* xL, const float* bL, const float* aL, float* yL,
                const float* xR, const float* bR, const float* aR, float* yR,
                float* state, int n)
{
    biquadStereo(xL, xR, Coef(bL, aL), Coef(bR, aR), yL, yR, state, n);
}

void biquad2a_sa(const float* xL, const float* b, const float* a, float* yL,
                 const float* xR, const float*, const float*, float* yR,
                 float* state, int n)
{
    const Coef c(b, a);
    biquadStereo(xL, xR, c, c, yL, yR, state, n);
}

void biquad4_sa(const float* xL, const float* bL, const float* aL, float* yL,
                const float* xR, const float* bR, const float* aR, float* yR,
                float* state, int n)
{
    biquadCascade(xL, xR, Coef(bL, aL), Coef(bR, aR), yL, yR, state, n);
}

void biquad4a_sa(const float* xL, const float* b, const float* a, float* yL,
                 const float* xR, const float*, const float*, float* yR,
                 float* state, int n)
{
    const Coef c(b, a);
    biquadCascade(xL, xR, c, c, yL, yR, state, n);
}

// first_order_sa with its input's silence already known.
void firstOrder(bool silent, const float* xL, const float* b, const float* a, float* yL, const float* xR, float* yR,
                float* state, int n)
{
    const double b0 = b[0], b1 = b[1], a1 = a[0];
    double sL = state[0], sR = state[1];
    if (! silent)
    {
#if defined(__SSE2__)
        // Left in lane 0, right in lane 1: the same double operations per channel.
        const __m128d vb0 = _mm_set1_pd(b0), vb1 = _mm_set1_pd(b1), va1 = _mm_set1_pd(a1);
        __m128d st = _mm_set_pd(sR, sL);
        for (int i = 0; i < n; ++i)
        {
            const __m128d x = _mm_set_pd((double) xR[i], (double) xL[i]);
            const __m128d y = _mm_add_pd(_mm_mul_pd(vb0, x), st);
            st = _mm_sub_pd(_mm_mul_pd(vb1, x), _mm_mul_pd(va1, y));
            storePair(_mm_cvtpd_ps(y), yL, yR, i);
        }
        double lanes[2];
        _mm_storeu_pd(lanes, st);
        sL = lanes[0];
        sR = lanes[1];
#else
        for (int i = 0; i < n; ++i)
        {
            const double xl = xL[i], xr = xR[i];
            const double yl = b0 * xl + sL;
            const double yr = b0 * xr + sR;
            sL = b1 * xl - a1 * yl;
            sR = b1 * xr - a1 * yr;
            yL[i] = (float) yl;
            yR[i] = (float) yr;
        }
#endif
    }
    else
    {
        for (int i = 0; i < n; ++i)
        {
            yL[i] = (float) sL;
            yR[i] = (float) sR;
            sL = -a1 * sL;
            sR = -a1 * sR;
            if (std::fabs(sL) < kTiny)
                sL = 0.0;
            if (std::fabs(sR) < kTiny)
                sR = 0.0;
        }
    }
    state[0] = (float) sL;
    state[1] = (float) sR;
}

void first_order_sa(const float* xL, const float* b, const float* a, float* yL,
                    const float* xR, const float*, const float*, float* yR,
                    float* state, int n)
{
    firstOrder(blockIsSilent(xL, xR, n), xL, b, a, yL, xR, yR, state, n);
}

void first_order_sections(const float* b, const float* a, const FirstOrderSection* sec, int count, int n)
{
#if defined(__SSE2__)
    // The sections with input run together, each in its own pair of lanes doing what
    // first_order_sa does; a silent section takes first_order_sa's silent path.
    constexpr int kMax = 8;
    int live[kMax];
    int m = 0;
    for (int k = 0; k < count; ++k)
    {
        const FirstOrderSection& s = sec[k];
        const bool silent = blockIsSilent(s.xL, s.xR, n);
        if (m < kMax && ! silent)
            live[m++] = k;
        else
            firstOrder(silent, s.xL, b, a, s.yL, s.xR, s.yR, s.state, n);
    }
    const __m128d vb0 = _mm_set1_pd((double) b[0]), vb1 = _mm_set1_pd((double) b[1]), va1 = _mm_set1_pd((double) a[0]);
    __m128d st[kMax];
    for (int j = 0; j < m; ++j)
        st[j] = _mm_set_pd((double) sec[live[j]].state[1], (double) sec[live[j]].state[0]);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < m; ++j)
        {
            const FirstOrderSection& s = sec[live[j]];
            const __m128d x = _mm_set_pd((double) s.xR[i], (double) s.xL[i]);
            const __m128d y = _mm_add_pd(_mm_mul_pd(vb0, x), st[j]);
            st[j] = _mm_sub_pd(_mm_mul_pd(vb1, x), _mm_mul_pd(va1, y));
            storePair(_mm_cvtpd_ps(y), s.yL, s.yR, i);
        }
    for (int j = 0; j < m; ++j)
    {
        double lanes[2];
        _mm_storeu_pd(lanes, st[j]);
        sec[live[j]].state[0] = (float) lanes[0];
        sec[live[j]].state[1] = (float) lanes[1];
    }
#else
    for (int k = 0; k < count; ++k)
        first_order_sa(sec[k].xL, b, a, sec[k].yL, sec[k].xR, nullptr, nullptr, sec[k].yR, sec[k].state, n);
#endif
}

void shared_input(const float* xL, const float* xR, const SharedInputCascade* sections, int count, int n)
{
#if defined(__SSE2__)
    if (! blockIsSilent(xL, xR, n))
    {
        switch (count)
        {
        case 1: sharedInputCascades<1>(xL, xR, sections, n); return;
        case 2: sharedInputCascades<2>(xL, xR, sections, n); return;
        case 3: sharedInputCascades<3>(xL, xR, sections, n); return;
        case 4: sharedInputCascades<4>(xL, xR, sections, n); return;
        default: break;
        }
    }
#endif
    for (int k = 0; k < count; ++k)
    {
        const Coef c(sections[k].row, sections[k].row + 3);
        biquadCascade(xL, xR, c, c, sections[k].yL, sections[k].yR, sections[k].state, n);
    }
}

void chain_in_place(float* yL, float* yR, const float (*rows)[5], float (*states)[4], int count, int n)
{
    Coef coefs[4];
    for (int k = 0; k < count && k < 4; ++k) coefs[k] = Coef(rows[k], rows[k] + 3);
#if defined(__SSE2__)
    if (n <= kDspFrame && ! blockIsSilent(yL, yR, n))
    {
        switch (count)
        {
        case 2: if (normalChain<2>(yL, yR, coefs, states, n)) return; break;
        case 3: if (normalChain<3>(yL, yR, coefs, states, n)) return; break;
        case 4: if (normalChain<4>(yL, yR, coefs, states, n)) return; break;
        default: break;
        }
    }
#endif
    for (int k = 0; k < count; ++k)
    {
        const Coef c(rows[k], rows[k] + 3);
        biquadStereo(yL, yR, c, c, yL, yR, states[k], n);
    }
}

void src_emit(const SrcStream& s, int* phaseIo, int* offsetIo, float* out, int* outCount)
{
    // Emit while the buffer holds the last tap of the current phase; two at a time while
    // the next one is complete as well.
    int n = *outCount;
    int c = *phaseIo, d = *offsetIo;
    const int* first = s.firstIndex;
    const float* taps = s.taps;
    const float* buffer = s.buffer;
    const int writeIndex = s.writeIndex, phases = s.phases, inStep = s.inStep;
    constexpr int kHistory = c_src::kHistory, kPaddedTaps = c_src::kPaddedTaps;
    auto advance = [&](int& ph, int& off) {
        if (++ph == phases)
        {
            ph = 0;
            off -= inStep;   // the next 1/100 s starts S input samples later
        }
    };
    while (writeIndex >= first[c] - d + kHistory + 15)
    {
        int c2 = c, d2 = d;
        advance(c2, d2);
        const float* x = buffer + (first[c] - d + 14);
        const float* k = taps + (size_t) c * kPaddedTaps;
        if (writeIndex >= first[c2] - d2 + kHistory + 15)
        {
            dot2(x, k, buffer + (first[c2] - d2 + 14), taps + (size_t) c2 * kPaddedTaps, out[n], out[n + 1]);
            n += 2;
            advance(c2, d2);
        }
        else
            out[n++] = dot(x, k);
        c = c2;
        d = d2;
    }
    *outCount = n;
    *phaseIo = c;
    *offsetIo = d;
}


void interleave(const float* __restrict left, const float* __restrict right, float* __restrict pairs, int n)
{
    for (int i = 0; i < n; ++i)
    {
        pairs[2 * i] = left[i];
        pairs[2 * i + 1] = right[i];
    }
}

void deinterleave(const float* __restrict pairs, float* __restrict left, float* __restrict right, int n)
{
    for (int i = 0; i < n; ++i)
    {
        left[i] = pairs[2 * i];
        right[i] = pairs[2 * i + 1];
    }
}

void zero(float* p, int n)
{
    for (int i = 0; i < n; ++i)
        p[i] = 0.0f;
}
} // namespace

extern const KernelTable kTable;
const KernelTable kTable = { biquad2_sa, biquad2a_sa, biquad4_sa, biquad4a_sa, first_order_sa,
                             first_order_sections, shared_input, chain_in_place, interleave, deinterleave, zero,
                             src_emit };
} // namespace TVQ_KERNEL_NS
