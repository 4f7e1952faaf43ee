// The streaming windowed-sinc converter.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "dsp/c_src.h"

namespace
{
constexpr double kPi = 3.14159265358979323846;

// The phase comes from the index in double precision and is narrowed to float only at the end, so
// no rounding error builds up over a long signal.
std::vector<float> sine(int n, double freq, double rate, double amp = 0.5)
{
    std::vector<float> x((size_t) n);
    for (int i = 0; i < n; ++i) x[(size_t) i] = (float) (amp * std::sin(2.0 * kPi * freq * i / rate));
    return x;
}

// Feeds the input through the converter in pieces of at most `chunk` samples. The converter keeps
// its state between calls, so a second convertAll on the same object continues the stream.
std::vector<float> convertAll(c_src& c, const std::vector<float>& in, int chunk)
{
    std::vector<float> out;
    std::vector<float> buf((size_t) c.maxOutputFor(chunk) + 8);
    for (size_t r = 0; r < in.size(); r += (size_t) chunk)
    {
        const int n = (int) std::min((size_t) chunk, in.size() - r);
        // Starting from -1 makes the check below fail if convert leaves the count unset.
        int got = -1;
        c.convert(n, in.data() + r, buf.data(), &got);
        EXPECT_GE(got, 0);
        EXPECT_LE(got, c.maxOutputFor(n));
        out.insert(out.end(), buf.begin(), buf.begin() + got);
    }
    return out;
}
} // namespace

TEST(SampleRateConverter, RefusesRatesThatAreNotWholeMultiplesOf100Hz)
{
    // 22050 is 220.5 x 100, so it is refused on either side. 1000100 is a multiple of 100 but lies
    // above the accepted 1000000.
    struct Case { int in, out, expected; };
    const Case cases[] = {
        { 44100, 48000, 1 }, { 48000, 44100, 1 }, { 48000, 48000, 1 }, { 96000, 48000, 1 },
        { 22050, 48000, 0 }, { 48000, 22050, 0 }, { 0, 48000, 0 }, { 48000, 0, 0 },
        { -48000, 48000, 0 }, { 48000, 1000100, 0 }, { 48000, 1000000, 1 },
    };
    for (const auto& c : cases)
    {
        auto src = std::make_unique<c_src>();
        EXPECT_EQ(src->init(c.in, c.out, 0.9f), c.expected) << c.in << " -> " << c.out;
        EXPECT_EQ(src->isReady(), c.expected == 1);
    }
}

TEST(SampleRateConverter, RefusedInitLeavesAWorkingConverterAsItWas)
{
    c_src c;
    ASSERT_EQ(c.init(44100, 48000, 0.9f), 1);
    EXPECT_EQ(c.init(22050, 48000, 0.9f), 0);
    // The output count below would not reveal a changed rate, since 22050 would give even more
    // samples; the stored rate does. At 44100, 441 inputs make about 480 outputs.
    EXPECT_EQ(c.inputRate(), 44100);
    const auto out = convertAll(c, std::vector<float>(441, 0.1f), 441);
    EXPECT_GT(out.size(), 400u);
}

TEST(SampleRateConverter, UnsetConverterWritesNothing)
{
    c_src c;
    std::vector<float> in(1000, 1.0f);
    // Four floats are enough for 1000 inputs only because nothing may be written; the 7 shows that
    // the buffer stayed untouched.
    float out[4] = { 7, 7, 7, 7 };
    int got = -1;
    c.convert((int) in.size(), in.data(), out, &got);
    EXPECT_EQ(got, 0);
    EXPECT_EQ(out[0], 7.0f);
}

TEST(SampleRateConverter, SameRateIsTheInputDelayedBy14Samples)
{
    c_src c;
    ASSERT_EQ(c.init(48000, 48000, 0.9f), 1);
    // An impulse comes out centred 14 samples later, with unit gain at DC.
    std::vector<float> in(2048, 0.0f);
    in[100] = 1.0f;
    const auto out = convertAll(c, in, 2048);
    size_t peak = 0;
    for (size_t i = 0; i < out.size(); ++i)
        if (std::fabs(out[i]) > std::fabs(out[peak])) peak = i;
    EXPECT_EQ(peak, 114u);
    // The sum of an impulse response is its gain at DC.
    double sum = 0.0;
    for (float v : out) sum += v;
    EXPECT_NEAR(sum, 1.0, 1e-5);
}

TEST(SampleRateConverter, SteadyStateYieldsTheRatioOfTheRates)
{
    c_src c;
    ASSERT_EQ(c.init(44100, 48000, 0.9f), 1);
    // Each 441-sample chunk is 10 ms, or 480 outputs, so 100 chunks make 48 000.
    const auto warm = convertAll(c, std::vector<float>(44100, 0.0f), 441);
    // One more second: exactly 48 000 more outputs.
    const auto more = convertAll(c, std::vector<float>(44100, 0.0f), 441);
    // The 14-sample delay means no output ever waits for input still to come.
    EXPECT_NEAR((double) (warm.size() + more.size()), 96000.0, 1.0);
    EXPECT_NEAR((double) more.size(), 48000.0, 1.0);
}

TEST(SampleRateConverter, FeedingOneSampleAtATimeGivesTheSameOutputAsOneBlock)
{
    const auto in = sine(3000, 1000.0, 44100.0);
    c_src a, b;
    ASSERT_EQ(a.init(44100, 48000, 0.9f), 1);
    ASSERT_EQ(b.init(44100, 48000, 0.9f), 1);
    const auto whole = convertAll(a, in, 3000);
    const auto single = convertAll(b, in, 1);
    // The sizes must match before the loop, which indexes both vectors by the first one's length.
    // The samples are then compared exactly, without a tolerance.
    ASSERT_EQ(whole.size(), single.size());
    for (size_t i = 0; i < whole.size(); ++i) ASSERT_EQ(whole[i], single[i]) << i;
}

TEST(SampleRateConverter, SineSurvivesTheRoundTripWithinTheConvertersAccuracy)
{
    // 1 kHz at 44.1 kHz -> 48 kHz -> 44.1 kHz: a delay of 14 + 14 * 44.1/48 input samples.
    const int n = 44100;
    const auto in = sine(n, 1000.0, 44100.0);
    c_src up, down;
    ASSERT_EQ(up.init(44100, 48000, 0.9f), 1);
    ASSERT_EQ(down.init(48000, 44100, 0.9f), 1);
    const auto mid = convertAll(up, in, 512);
    const auto back = convertAll(down, mid, 557);
    // This is 14 + 12.8625 = 26.8625 samples. As it is not whole, the reference is computed from
    // the sine formula and not read from `in`.
    const double delay = 14.0 + 14.0 * 44100.0 / 48000.0;
    double err = 0.0, ref = 0.0;
    // Leaves out the start, where the filters are still filling from silence, and the last 100
    // samples.
    for (size_t i = 2000; i < back.size() - 100; ++i)
    {
        const double t = (double) i - delay;
        const double expected = 0.5 * std::sin(2.0 * kPi * 1000.0 * t / 44100.0);
        err += (back[i] - expected) * (back[i] - expected);
        ref += expected * expected;
    }
    // 60 dB means an error energy of one millionth of the signal's. Timing counts too: a delay
    // wrong by 0.01 sample would alone give about 57 dB and fail.
    const double snrDb = 10.0 * std::log10(ref / err);
    EXPECT_GT(snrDb, 60.0);
}

TEST(SampleRateConverter, ClearRestartsTheStreamFromSilence)
{
    c_src c;
    ASSERT_EQ(c.init(44100, 48000, 0.9f), 1);
    const auto in = sine(1000, 440.0, 44100.0);
    const auto first = convertAll(c, in, 1000);
    // No init follows, so clear has to keep the rates while dropping the sample history and
    // position; otherwise the second run would differ in length or content.
    c.clear();
    const auto second = convertAll(c, in, 1000);
    EXPECT_EQ(first, second);
}
