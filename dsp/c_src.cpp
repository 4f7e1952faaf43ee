/*
 * Builds one row of filter weights per output phase, then runs a mono stream through them in
 * blocks. init fills the tables and resets the stream; convert appends input behind 28 kept
 * samples and lets emitReady hand buffer, tables and position to the active kernel. Position and
 * history persist between convert calls, so input may arrive in pieces of any length.
 */
#include "dsp/c_src.h"

#include <cmath>
#include <cstring>

#include "dsp/kernels/KernelDispatch.h"

c_src::c_src() = default;
c_src::~c_src() = default;

int c_src::init(int inRate, int outRate, float cutoffFactor)
{
    if (inRate <= 0 || outRate <= 0 || outRate > kMaxOutRate || inRate % 100 != 0 || outRate % 100 != 0)
        return 0;

    const int P = outRate / 100;
    const double fc = (double) (inRate < outRate ? inRate : outRate) * 0.5 * (double) cutoffFactor;
    const double pi = 3.14159265358979323846;

    // The tables grow in locals and move into the members only at the end, so a refused rate
    // leaves a working converter as it was.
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
            // At x = 0 the sinc quotient would be 0/0, so its limit 2 fc / outRate stands in.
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
    // Rounds up and adds 2: 32 inputs at 44100 to 48000 give 35 + 2 = 37.
    return (int) (((long long) n * outRateHz + inRateHz - 1) / inRateHz) + 2;
}

void c_src::emitReady(float* out, int* outCount)
{
    const SrcStream stream { buffer, firstIndex.data(), coef.data(), writeIndex, phases, inStep };
    tvqkernels::active().src_emit(stream, &phase, &offset, out, outCount);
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
            // Must run before the move, which discards the oldest 256 samples; offset then grows
            // by the same 256.
            emitReady(out, outCount);
            std::memmove(buffer, buffer + kBlock, sizeof(float) * kHistory);
            writeIndex = kHistory;
            offset += kBlock;
        }
    }
    // Emits what a partly filled block already completes.
    emitReady(out, outCount);
}
