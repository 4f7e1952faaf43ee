#include "c_src.h"

#include <cmath>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

c_src::c_src() = default;
c_src::~c_src() = default;

int c_src::init(int inRate, int outRate, float cutoffFactor)
{
    if (inRate <= 0 || outRate <= 0 || outRate > kMaxOutRate || inRate % 100 != 0 || outRate % 100 != 0)
        return 0;

    const int P = outRate / 100;
    const double fc = (double) (inRate < outRate ? inRate : outRate) * 0.5 * (double) cutoffFactor;
    const double pi = 3.14159265358979323846;

    std::vector<int> first((size_t) P);
    std::vector<float> c((size_t) P * kPaddedTaps, 0.0f);
    std::vector<double> raw((size_t) kTaps);
    double norm = 1.0;

    for (int i = 0; i < P; ++i)
    {
        const double t = (double) i / (double) outRate;
        // Nearest input sample to the output instant (exact integer rounding), minus 14.
        const int f0 = (int) (((long long) i * inRate + outRate / 2) / outRate) - 14;
        first[(size_t) i] = f0;
        for (int j = 0; j < kTaps; ++j)
        {
            const double tau = (double) (f0 + j) / (double) inRate - t;
            const double w = 0.5 * (1.0 + std::cos(pi * (double) inRate * tau / 15.0));
            const double x = tau * (double) outRate;
            raw[(size_t) j] = (x == 0.0) ? w * 2.0 * fc / (double) outRate
                                         : w * std::sin(2.0 * pi * fc * x / (double) outRate) / (pi * x);
        }
        if (i == 0)
        {
            double sum = 0.0;
            for (double v : raw) sum += v;
            norm = sum;   // phase 0 gets a DC gain of exactly 1; every phase shares the factor
        }
        for (int j = 0; j < kTaps; ++j)
            c[(size_t) i * kPaddedTaps + (size_t) j] = (float) (raw[(size_t) j] / norm);
    }

    inRateHz = inRate;
    outRateHz = outRate;
    phases = P;
    inStep = inRate / 100;
    firstIndex = std::move(first);
    coef = std::move(c);
    clear();
    return 1;
}

void c_src::clear()
{
    std::memset(buffer, 0, sizeof(buffer));   // the padding past the block stays zero
    writeIndex = kHistory;
    phase = 0;
    offset = 0;
}

int c_src::maxOutputFor(int n) const
{
    if (phases <= 0 || n <= 0)
        return 0;
    return (int) (((long long) n * outRateHz + inRateHz - 1) / inRateHz) + 2;
}

namespace
{
#if defined(__SSE2__)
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

inline float finish(__m128 p) { return _mm_cvtss_f32(_mm_add_ss(p, _mm_movehl_ps(p, p))); }

inline float dot(const float* x, const float* k) { return finish(laneSums(x, k)); }

// Two outputs; their sums are independent, so the processor overlaps them.
inline void dot2(const float* xa, const float* ka, const float* xb, const float* kb, float& ya, float& yb)
{
    const __m128 a = laneSums(xa, ka), b = laneSums(xb, kb);
    ya = finish(a);
    yb = finish(b);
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
} // namespace

void c_src::emitReady(float* out, int* outCount)
{
    // Emit while the buffer holds the last tap of the current phase; two at a time while
    // the next one is complete as well.
    int n = *outCount;
    int c = phase, d = offset;
    const int* first = firstIndex.data();
    const float* taps = coef.data();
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
    phase = c;
    offset = d;
}

void c_src::convert(int n, const float* in, float* out, int* outCount)
{
    *outCount = 0;
    if (phases <= 0 || n <= 0 || in == nullptr || out == nullptr)
        return;

    int r = 0;
    while (r < n)
    {
        const int room = kHistory + kBlock - writeIndex;
        const int take = (n - r < room) ? n - r : room;
        std::memcpy(buffer + writeIndex, in + r, sizeof(float) * (size_t) take);
        writeIndex += take;
        r += take;
        if (writeIndex == kHistory + kBlock)
        {
            emitReady(out, outCount);
            std::memmove(buffer, buffer + kBlock, sizeof(float) * kHistory);
            writeIndex = kHistory;
            offset += kBlock;
        }
    }
    emitReady(out, outCount);
}
