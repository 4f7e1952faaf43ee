// The stereo IIR kernels: accuracy against a double-precision direct-form filter,
// the silent-block path, in-place use, and the fourth-order crossover they build.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "dsp/PluginDSP.h"
#include "dsp/kernels/Filter2.h"
#include "dsp/kernels/KernelDispatch.h"
#include "dsp/kernels/SharedInputCascades.h"

namespace
{
constexpr double kPi = 3.14159265358979323846;

// One second-order section with a0 divided out, so five values describe it. Callers pass c as the
// numerator and c + 3 as the feedback pair.
struct Row
{
    const char* name;
    float c[5];   // b0, b1, b2, a1, a2
};

// RBJ second-order sections at 48 kHz.
Row butterworth(const char* name, double f, bool highPass, double q = 0.7071)
{
    // Dividing by a0 makes the leading feedback coefficient 1, which is why it is not stored. The
    // default q of 0.7071 puts a single section 3 dB down at f.
    const double w = 2.0 * kPi * f / 48000.0, cs = std::cos(w), al = std::sin(w) / (2.0 * q), a0 = 1.0 + al;
    // b0 also serves as b2, since the numerator is symmetric: (1, 2, 1) for the lowpass and (1,
    // -2, 1) for the highpass, each times a common factor.
    const double b0 = highPass ? (1.0 + cs) / 2.0 : (1.0 - cs) / 2.0;
    const double b1 = highPass ? -(1.0 + cs) : 1.0 - cs;
    return { name, { (float) (b0 / a0), (float) (b1 / a0), (float) (b0 / a0), (float) (-2.0 * cs / a0),
                     (float) ((1.0 - al) / a0) } };
}

// Bell filter. At the centre its gain is (al * A) / (al / A) = A squared, so A takes gainDb / 40
// rather than / 20: +12 dB gives A = 1.995 and a centre gain of 3.98.
Row peaking(const char* name, double f, double gainDb, double q)
{
    const double A = std::pow(10.0, gainDb / 40.0), w = 2.0 * kPi * f / 48000.0, cs = std::cos(w);
    const double al = std::sin(w) / (2.0 * q), a0 = 1.0 + al / A;
    return { name, { (float) ((1.0 + al * A) / a0), (float) (-2.0 * cs / a0), (float) ((1.0 - al * A) / a0),
                     (float) (-2.0 * cs / a0), (float) ((1.0 - al / A) / a0) } };
}

// The order matters to callers: the in-place test picks rows 2 and 4 by index, and the accuracy
// test pairs each row with the next, the last wrapping to the first.
std::vector<Row> rows()
{
    return { butterworth("lowpass 100 Hz", 100.0, false), butterworth("lowpass 284 Hz", 284.0, false),
             butterworth("highpass 4649 Hz", 4649.0, true), butterworth("lowpass 13 kHz", 13000.0, false),
             peaking("peak +12 dB 1 kHz Q 8", 1000.0, 12.0, 8.0), { "identity", { 1, 0, 0, 0, 0 } } };
}

// Textbook direct form I in double over the whole signal (state never rounded).
std::vector<double> reference(const std::vector<float>& x, const float* c, int stages)
{
    // y starts as a copy of the input and each stage filters it in place, so stage 2 reads stage
    // 1's output.
    std::vector<double> y(x.begin(), x.end());
    for (int s = 0; s < stages; ++s)
    {
        // Each stage starts from rest, matching the zeroed state the tests give the kernels.
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        for (double& v : y)
        {
            // v is overwritten below, so the input is kept here for the x1 history.
            const double in = v;
            // The feedback terms are subtracted, so c[3] and c[4] hold a1 and a2 with the sign
            // they have in the denominator.
            const double out = c[0] * in + c[1] * x1 + c[2] * x2 - c[3] * y1 - c[4] * y2;
            // The older value must be shifted first; setting x1 before x2 would lose a sample of
            // history.
            x2 = x1; x1 = in; y2 = y1; y1 = out;
            v = out;
        }
    }
    return y;
}

std::vector<float> noise(size_t n, unsigned seed, float amp = 0.5f)
{
    // A fixed seed gives the same signal on each call, and different seeds for left and right let
    // a swap or mix of channels show up as an error.
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> d(-amp, amp);
    std::vector<float> x(n);
    for (auto& v : x) v = d(rng);
    return x;
}

enum class Kernel { Biquad2, Biquad2a, Biquad4, Biquad4a, Filter2 };

const char* kernelName(Kernel k)
{
    switch (k)
    {
        case Kernel::Biquad2: return "biquad2";
        case Kernel::Biquad2a: return "biquad2a";
        case Kernel::Biquad4: return "biquad4";
        case Kernel::Biquad4a: return "biquad4a";
        case Kernel::Filter2: break;
    }
    return "filter2";
}

using KernelFn = void (*)(const float*, const float*, const float*, float*, const float*, const float*,
                          const float*, float*, float*, int);

// Filter2 has another signature and gives nullptr; runKernel takes that as the sign to call
// filter2 directly.
KernelFn kernelFn(Kernel k)
{
    switch (k)
    {
        case Kernel::Biquad2: return &PluginDSP::DSPF_sp_biquad2_sa;
        case Kernel::Biquad2a: return &PluginDSP::DSPF_sp_biquad2a_sa;
        case Kernel::Biquad4: return &PluginDSP::DSPF_sp_biquad4_sa;
        case Kernel::Biquad4a: return &PluginDSP::DSPF_sp_biquad4a_sa;
        case Kernel::Filter2: break;
    }
    return nullptr;
}

// Runs a kernel over whole signals in blocks of `block` samples. Left uses rowL, right rowR
// (the single-row kernels ignore rowR and use rowL for both).
void runKernel(Kernel k, const float* rowL, const float* rowR, const float* xL, const float* xR,
               float* yL, float* yR, size_t n, int block, float* state)
{
    // The same state goes into each call, so the filter runs on across block borders. Passing the
    // input pointers as outputs gives the in-place case.
    const KernelFn fn = kernelFn(k);
    for (size_t p = 0; p < n; p += (size_t) block)
    {
        // The last block is cut to what is left when n is not a multiple of block.
        const int m = (int) std::min<size_t>((size_t) block, n - p);
        if (fn != nullptr)
            fn(xL + p, rowL, rowL + 3, yL + p, xR + p, rowR, rowR + 3, yR + p, state, m);
        else
            filter2(xL + p, yL + p, xR + p, yR + p, m, rowL, state);
    }
}

// True for the kernels that apply rowR to the right channel; for the others a test must build the
// right-hand reference from rowL.
bool twoRows(Kernel k) { return k == Kernel::Biquad2 || k == Kernel::Biquad4; }
// The Biquad4 kernels run the same row twice in series, so their reference needs two stages.
int stagesOf(Kernel k) { return k == Kernel::Biquad4 || k == Kernel::Biquad4a ? 2 : 1; }

// refPeak is an output, reset here, so that callers can set their error bound relative to the
// reference's own peak.
double maxAbsError(const std::vector<float>& y, const std::vector<double>& ref, double& refPeak)
{
    double err = 0.0;
    refPeak = 0.0;
    for (size_t i = 0; i < y.size(); ++i)
    {
        err = std::max(err, std::fabs((double) y[i] - ref[i]));
        refPeak = std::max(refPeak, std::fabs(ref[i]));
    }
    return err;
}

double levelDb(const std::vector<float>& y, size_t from)
{
    // Mean square in dB over the samples from `from` on, so a full-length sine of amplitude 0.5
    // reads about -9.03 dB. `from` must be below the size, or the division is by zero.
    double e = 0.0;
    for (size_t i = from; i < y.size(); ++i) e += (double) y[i] * y[i];
    return 10.0 * std::log10(e / (double) (y.size() - from));
}

std::vector<float> sine(double f, size_t n, double amp = 0.5)
{
    std::vector<float> x(n);
    for (size_t i = 0; i < n; ++i) x[i] = (float) (amp * std::sin(2.0 * kPi * f * (double) i / 48000.0));
    return x;
}
} // namespace

TEST(FilterKernels, MatchADoublePrecisionDirectFormFilterOnEveryRow)
{
    const size_t n = 48000;
    const auto xL = noise(n, 1), xR = noise(n, 2);
    const auto table = rows();
    for (Kernel k : { Kernel::Biquad2, Kernel::Biquad2a, Kernel::Biquad4, Kernel::Biquad4a, Kernel::Filter2 })
        for (size_t r = 0; r < table.size(); ++r)
        {
            // The two-row kernels get a different row on the right channel.
            const Row& rowL = table[r];
            const Row& rowR = twoRows(k) ? table[(r + 1) % table.size()] : rowL;
            std::vector<float> yL(n), yR(n);
            // Eight floats hold two history values for each of two channels and two stages; the
            // single-stage kernels need only half.
            float state[8] = {};
            runKernel(k, rowL.c, rowR.c, xL.data(), xR.data(), yL.data(), yR.data(), n, 32, state);
            double peakL = 0, peakR = 0;
            const double errL = maxAbsError(yL, reference(xL, rowL.c, stagesOf(k)), peakL);
            const double errR = maxAbsError(yR, reference(xR, rowR.c, stagesOf(k)), peakR);
            // Double inside a block: only the float output and the float state between
            // blocks round. A float recursion misses the 100 Hz row by 6e-6 of its peak.
            EXPECT_LT(errL, 1e-5 * peakL) << kernelName(k) << " left, " << rowL.name;
            EXPECT_LT(errR, 1e-5 * peakR) << kernelName(k) << " right, " << rowR.name;
        }
}

TEST(FilterKernels, FirstOrderMatchesADoublePrecisionReference)
{
    const size_t n = 48000;
    const auto xL = noise(n, 3), xR = noise(n, 4);
    struct FirstOrder { const char* name; float b[2]; float a[1]; };
    // Bilinear transform with the cutoff prewarped. For 300 Hz K is about 0.0196, so the lowpass
    // has b = 0.0193 twice and a = -0.9615, and its DC gain is 0.0385 / 0.0385 = 1.
    const double K = std::tan(kPi * 300.0 / 48000.0);
    const FirstOrder table[] = {
        { "lowpass 300 Hz", { (float) (K / (1 + K)), (float) (K / (1 + K)) }, { (float) ((K - 1) / (K + 1)) } },
        { "highpass 300 Hz", { (float) (1 / (1 + K)), (float) (-1 / (1 + K)) }, { (float) ((K - 1) / (K + 1)) } },
        { "leaky integrator", { 0.01f, 0.0f }, { -0.99f } },
    };
    for (const auto& row : table)
    {
        std::vector<float> yL(n), yR(n);
        // One value per channel: left first, then right.
        float state[2] = {};
        // The right channel's coefficient pointers are null: this kernel filters both channels
        // with the left row, and the reference below does the same.
        for (size_t p = 0; p < n; p += 32)
            PluginDSP::DSPF_sp_1st_order_sa(&xL[p], row.b, row.a, &yL[p], &xR[p], nullptr, nullptr, &yR[p], state, 32);
        for (int c = 0; c < 2; ++c)
        {
            const auto& x = c == 0 ? xL : xR;
            const auto& y = c == 0 ? yL : yR;
            double x1 = 0, y1 = 0, err = 0, peak = 0;
            for (size_t i = 0; i < n; ++i)
            {
                const double out = row.b[0] * (double) x[i] + row.b[1] * x1 - row.a[0] * y1;
                x1 = x[i]; y1 = out;
                err = std::max(err, std::fabs(out - y[i]));
                peak = std::max(peak, std::fabs(out));
            }
            EXPECT_LT(err, 2e-6 * peak) << row.name << (c == 0 ? " left" : " right");
        }
    }
}

// Sections run together give each section's own result bit for bit, on both kernel
// builds: sections with input, a silent one ringing out, one silent from the start, one in
// place, and a section whose input falls silent halfway.
TEST(FilterKernels, FirstOrderSectionsTogetherGiveEachSectionsOwnBits)
{
    // With a 20 Hz cutoff the pole lies near 0.997, so the state loses only about 8 % per
    // 32-sample block and the silent sections ring through many blocks.
    const double K = std::tan(kPi * 20.0 / 48000.0);
    const float b[2] = { (float) (1 / (1 + K)), (float) (-1 / (1 + K)) };
    const float a[1] = { (float) ((K - 1) / (K + 1)) };
    constexpr int kBlocks = 40, kN = 32;
    const size_t n = (size_t) kBlocks * kN;
    // The kernel path is shared by the whole process, so it is saved here and put back at the end;
    // otherwise later tests would run on the last path tried.
    const tvqkernels::Path before = tvqkernels::activePath();
    for (const tvqkernels::Path path : { tvqkernels::Path::Baseline, tvqkernels::Path::X86_64_V3 })
    {
        // A path that usePath refuses on this machine is skipped, not counted as a failure.
        if (! tvqkernels::usePath(path))
            continue;
        // The special sections appear only once count exceeds their index: the one that falls
        // silent, k == 4, takes part from five sections on.
        for (int count = 1; count <= 8; ++count)
        {
            struct Sec { std::vector<float> xL, xR, yL, yR; float state[2]; bool inPlace; };
            std::vector<Sec> alone((size_t) count), together((size_t) count);
            for (int k = 0; k < count; ++k)
            {
                Sec s { noise(n, 10u + (unsigned) k), noise(n, 30u + (unsigned) k), std::vector<float>(n),
                        std::vector<float>(n), { 0.0f, 0.0f }, k == 2 };
                if (k == 1)   // silent with a state left ringing
                {
                    std::fill(s.xL.begin(), s.xL.end(), 0.0f);
                    std::fill(s.xR.begin(), s.xR.end(), 0.0f);
                    s.state[0] = 0.3f;
                    s.state[1] = -0.2f;
                }
                if (k == 3)   // silent from the start
                {
                    std::fill(s.xL.begin(), s.xL.end(), 0.0f);
                    std::fill(s.xR.begin(), s.xR.end(), 0.0f);
                }
                // n / 2 is 640 samples, exactly 20 blocks, so the input falls silent on a block
                // border.
                if (k == 4)   // falls silent halfway
                {
                    std::fill(s.xL.begin() + (long) n / 2, s.xL.end(), 0.0f);
                    std::fill(s.xR.begin() + (long) n / 2, s.xR.end(), 0.0f);
                }
                // Both runs get their own copy of signals and state, so neither can disturb the
                // other, even in place.
                alone[(size_t) k] = s;
                together[(size_t) k] = s;
            }
            for (int blk = 0; blk < kBlocks; ++blk)
            {
                const size_t o = (size_t) blk * kN;
                // The section list is rebuilt for each block because its pointers move on by 32
                // samples; the state pointers stay the same and carry the filters on.
                std::vector<FirstOrderSection> secs;
                for (auto& s : alone)
                {
                    float* yL = s.inPlace ? &s.xL[o] : &s.yL[o];
                    float* yR = s.inPlace ? &s.xR[o] : &s.yR[o];
                    PluginDSP::DSPF_sp_1st_order_sa(&s.xL[o], b, a, yL, &s.xR[o], nullptr, nullptr, yR, s.state, kN);
                }
                for (auto& s : together)
                    secs.push_back({ &s.xL[o], &s.xR[o], s.inPlace ? &s.xL[o] : &s.yL[o],
                                     s.inPlace ? &s.xR[o] : &s.yR[o], s.state });
                first_order_sa_sections(b, a, secs.data(), count, kN);
            }
            for (int k = 0; k < count; ++k)
            {
                const Sec& x = alone[(size_t) k];
                const Sec& y = together[(size_t) k];
                // An in-place section leaves its output in the input buffer, and its yL and yR
                // stay unused.
                const auto& outX = x.inPlace ? x.xL : x.yL;
                const auto& outY = y.inPlace ? y.xL : y.yL;
                const auto& outXR = x.inPlace ? x.xR : x.yR;
                const auto& outYR = y.inPlace ? y.xR : y.yR;
                EXPECT_EQ(std::memcmp(outX.data(), outY.data(), n * sizeof(float)), 0) << count << " sections, " << k;
                EXPECT_EQ(std::memcmp(outXR.data(), outYR.data(), n * sizeof(float)), 0) << count << " sections, " << k;
                EXPECT_EQ(std::memcmp(x.state, y.state, sizeof x.state), 0) << count << " sections, " << k;
            }
        }
    }
    tvqkernels::usePath(before);
}

TEST(FilterKernels, SilentBlocksRingOutThenReachExactZeroWithoutDenormals)
{
    const Row row = peaking("resonant", 1000.0, 12.0, 8.0);
    // Ten loud blocks, then 1500 silent ones, so the silence starts on a block border and the
    // decay has a full second to end.
    const size_t loud = 320, quiet = 48000;
    std::vector<float> x = noise(loud, 5);
    x.resize(loud + quiet, 0.0f);
    const auto ref = reference(x, row.c, 1);

    for (Kernel k : { Kernel::Biquad2, Kernel::Biquad4a })
    {
        std::vector<float> yL(x.size()), yR(x.size());
        float state[8] = {};
        runKernel(k, row.c, row.c, x.data(), x.data(), yL.data(), yR.data(), x.size(), 32, state);
        const auto r = reference(x, row.c, stagesOf(k));

        // The first silent block carries the filter's ringing, as the reference has it.
        double ringing = 0.0, err = 0.0;
        for (size_t i = loud; i < loud + 32; ++i)
        {
            ringing = std::max(ringing, std::fabs((double) yL[i]));
            err = std::max(err, std::fabs((double) yL[i] - r[i]));
        }
        // Without real ringing the error check below would prove little, since a small output
        // would pass anyway.
        EXPECT_GT(ringing, 1e-3) << kernelName(k);
        EXPECT_LT(err, 1e-6) << kernelName(k);

        // The decay crosses the subnormal range on its way to zero, so each sample is checked, not
        // just the end.
        for (size_t i = 0; i < x.size(); ++i)
        {
            ASSERT_NE(std::fpclassify(yL[i]), FP_SUBNORMAL) << kernelName(k) << " sample " << i;
            ASSERT_NE(std::fpclassify(yR[i]), FP_SUBNORMAL) << kernelName(k) << " sample " << i;
        }
        EXPECT_EQ(yL.back(), 0.0f) << kernelName(k);
        for (float s : state) EXPECT_EQ(s, 0.0f) << kernelName(k);
    }
}

TEST(FilterKernels, FirstOrderSilentBlocksDecayToExactZero)
{
    const float b[2] = { 0.5f, 0.0f }, a[1] = { -0.9f };
    float state[2] = { 0.3f, -0.3f };
    std::vector<float> zero(32, 0.0f), yL(32), yR(32);
    PluginDSP::DSPF_sp_1st_order_sa(zero.data(), b, a, yL.data(), zero.data(), nullptr, nullptr, yR.data(), state, 32);
    // With zero input the first output is the stored state itself, and the next is 0.9 times it:
    // 0.3, then 0.27.
    EXPECT_FLOAT_EQ(yL[0], 0.3f);
    EXPECT_NEAR(yL[1], 0.27f, 1e-6);
    EXPECT_FLOAT_EQ(yR[0], -0.3f);
    // Unflushed, 0.3 * 0.9^n would be subnormal from about sample 820 to 970, within these 40
    // blocks, so the check covers that stretch.
    for (int f = 0; f < 40; ++f)
    {
        PluginDSP::DSPF_sp_1st_order_sa(zero.data(), b, a, yL.data(), zero.data(), nullptr, nullptr, yR.data(), state, 32);
        for (size_t i = 0; i < 32; ++i) ASSERT_NE(std::fpclassify(yL[i]), FP_SUBNORMAL);
    }
    EXPECT_EQ(state[0], 0.0f);
    EXPECT_EQ(state[1], 0.0f);
}

TEST(FilterKernels, OneTinySampleOnOneChannelKeepsBothChannelsOnTheNormalPath)
{
    // A left state below the flush level survives only on the normal path.
    const Row row = butterworth("lowpass", 1000.0, false);
    // The samples on either side of the limit, 9e-38 and 1e-37, fix where a block stops counting
    // as silent; the negative case shows that magnitude decides.
    struct Case { float rightSample; bool normalPath; };
    for (const Case c : { Case { 1e-37f, true }, Case { -1e-37f, true }, Case { 9e-38f, false }, Case { 0.0f, false } })
    {
        // 5e-38 is still a normal float, above 1.18e-38, so hardware flushing of subnormals cannot
        // be what clears it.
        float state[4] = { 5e-38f, 0.0f, 0.0f, 0.0f };
        float xL[32] = {}, xR[32] = {}, yL[32], yR[32];
        // The sample sits mid-block and on the right only, so a test of the left channel or of the
        // block's ends alone would miss it.
        xR[17] = c.rightSample;
        PluginDSP::DSPF_sp_biquad2_sa(xL, row.c, row.c + 3, yL, xR, row.c, row.c + 3, yR, state, 32);
        if (c.normalPath)
            EXPECT_EQ(yL[0], 5e-38f) << c.rightSample;
        else
            EXPECT_EQ(yL[0], 0.0f) << c.rightSample;
    }
}

TEST(FilterKernels, InPlaceGivesTheSameSamplesAsSeparateBuffers)
{
    const auto table = rows();
    const size_t n = 32 * 20;
    const auto xL = noise(n, 7), xR = noise(n, 8);
    for (Kernel k : { Kernel::Biquad2, Kernel::Biquad2a, Kernel::Biquad4, Kernel::Biquad4a, Kernel::Filter2 })
    {
        // A highpass on the left and a resonant peak on the right, so the two-row kernels run with
        // different coefficients per channel.
        const float* rowL = table[2].c;
        const float* rowR = table[4].c;
        std::vector<float> yL(n), yR(n), inL = xL, inR = xR;
        float s1[8] = {}, s2[8] = {};
        runKernel(k, rowL, rowR, xL.data(), xR.data(), yL.data(), yR.data(), n, 32, s1);
        // Input and output are the same buffers, so a kernel that wrote a sample before it had
        // finished reading it would differ from the first run.
        runKernel(k, rowL, rowR, inL.data(), inR.data(), inL.data(), inR.data(), n, 32, s2);
        EXPECT_EQ(0, std::memcmp(yL.data(), inL.data(), n * sizeof(float))) << kernelName(k);
        EXPECT_EQ(0, std::memcmp(yR.data(), inR.data(), n * sizeof(float))) << kernelName(k);
        EXPECT_EQ(0, std::memcmp(s1, s2, sizeof(s1))) << kernelName(k);
    }
    const float b[2] = { 0.2f, 0.2f }, a[1] = { -0.6f };
    std::vector<float> yL(n), yR(n), inL = xL, inR = xR;
    float s1[2] = {}, s2[2] = {};
    for (size_t p = 0; p < n; p += 32)
    {
        PluginDSP::DSPF_sp_1st_order_sa(&xL[p], b, a, &yL[p], &xR[p], nullptr, nullptr, &yR[p], s1, 32);
        PluginDSP::DSPF_sp_1st_order_sa(&inL[p], b, a, &inL[p], &inR[p], nullptr, nullptr, &inR[p], s2, 32);
    }
    EXPECT_EQ(0, std::memcmp(yL.data(), inL.data(), n * sizeof(float)));
    EXPECT_EQ(0, std::memcmp(yR.data(), inR.data(), n * sizeof(float)));
}

TEST(FilterKernels, LinkwitzRileyPairSumsToAllPassWithTwentyFourDbPerOctave)
{
    const double fc = 1000.0;
    const Row lp = butterworth("lowpass", fc, false), hp = butterworth("highpass", fc, true);
    // The first 0.2 s are left out as start-up transient. The remaining 0.8 s holds a whole number
    // of periods of each probe, 48 at 60 Hz, so the mean square is not biased.
    const size_t n = 48000, settle = 9600;
    for (double f : { 60.0, 250.0, 500.0, 1000.0, 2000.0, 4000.0, 8000.0, 16000.0 })
    {
        const auto x = sine(f, n);
        std::vector<float> l(n), lr(n), h(n), hr(n), sum(n);
        float sl[8] = {}, sh[8] = {};
        runKernel(Kernel::Biquad4, lp.c, lp.c, x.data(), x.data(), l.data(), lr.data(), n, 32, sl);
        runKernel(Kernel::Biquad4a, hp.c, hp.c, x.data(), x.data(), h.data(), hr.data(), n, 32, sh);
        // The branches add without inverting either: at the crossover both are at half amplitude
        // and in phase, so 0.5 + 0.5 restores the input level.
        for (size_t i = 0; i < n; ++i) sum[i] = l[i] + h[i];
        EXPECT_NEAR(levelDb(sum, settle), levelDb(x, settle), 0.01) << f << " Hz";
        if (f == fc)
        {
            // Two cascaded sections at -3.01 dB each.
            EXPECT_NEAR(levelDb(l, settle) - levelDb(x, settle), -6.02, 0.05);
            EXPECT_NEAR(levelDb(h, settle) - levelDb(x, settle), -6.02, 0.05);
        }
        // Each branch is a squared Butterworth, 1 / (1 + W^4), 24 dB per octave; W is the
        // frequency ratio after the bilinear transform's warping.
        const double r4 = std::pow(std::tan(kPi * f / 48000.0) / std::tan(kPi * fc / 48000.0), 4.0);
        // At 4000 Hz the warped ratio is 4.088 instead of 4, so r4 is about 279 and the lowpass is
        // expected at -48.95 dB; the plain ratio would give -48.2 dB, outside the 0.3 dB
        // tolerance.
        if (f >= 4000.0)
        {
            EXPECT_NEAR(levelDb(l, settle) - levelDb(x, settle), -20.0 * std::log10(1.0 + r4), 0.3) << f << " Hz";
        }
        // The highpass mirrors the lowpass with the ratio inverted, so 1 / r4 takes its place: at
        // 250 Hz that is about 257, or -48.2 dB.
        if (f <= 250.0)
        {
            EXPECT_NEAR(levelDb(h, settle) - levelDb(x, settle), -20.0 * std::log10(1.0 + 1.0 / r4), 0.3) << f << " Hz";
        }
    }
}
