// The processor's audio road: queues, conversion, block sizes, latency, bad input.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "core/PluginProcessor.h"

namespace
{
// 160 samples. Tests that compare output with input start at 32 + 160 = 192, one frame of delay
// plus the fades, because earlier samples need not match exactly.
constexpr int kStartup = 5 * 32;   // the engine's start-up fades

// Owns a processor that is ready to play once constructed. Its state carries over between run()
// calls, so consecutive calls behave as one continuous stream; a test that needs fresh queues
// builds a new Road.
struct Road
{
    std::unique_ptr<Tvq7700pluginAudioProcessor> p = std::make_unique<Tvq7700pluginAudioProcessor>();

    explicit Road(double rate, int block, bool mono = false)
    {
        // The bus layout has to be in place before prepareToPlay below, which is called with the
        // channel count already settled.
        if (mono)
        {
            juce::AudioProcessor::BusesLayout layout;
            layout.inputBuses.add(juce::AudioChannelSet::mono());
            layout.outputBuses.add(juce::AudioChannelSet::mono());
            // EXPECT, because a gtest ASSERT returns from the function and cannot be used in a
            // constructor.
            EXPECT_TRUE(p->setBusesLayout(layout));
        }
        p->prepareToPlay(rate, block);
    }

    // Runs the signal through in blocks whose sizes cycle through `sizes`.
    void run(std::vector<float>& left, std::vector<float>& right, const std::vector<int>& sizes)
    {
        // With one channel the right vector is neither read nor written. With two it must be at
        // least as long as left, whose size alone ends the loop.
        const int channels = p->getTotalNumOutputChannels();
        juce::MidiBuffer midi;
        size_t pos = 0, k = 0;
        while (pos < left.size())
        {
            // The last block is cut to what remains: 20000 samples in blocks of 512 give 39 full
            // blocks and one of 32. A size of 0 sends an empty block and moves only k, so a
            // schedule needs at least one non-zero size or the loop never ends.
            const int n = (int) std::min<size_t>((size_t) sizes[k++ % sizes.size()], left.size() - pos);
            juce::AudioBuffer<float> buf(channels, n);
            buf.copyFrom(0, 0, left.data() + pos, n);
            if (channels > 1) buf.copyFrom(1, 0, right.data() + pos, n);
            p->processBlock(buf, midi);
            // The output replaces the input in the caller's vector, so callers keep a copy when
            // they need to compare.
            std::copy(buf.getReadPointer(0), buf.getReadPointer(0) + n, left.begin() + (long) pos);
            if (channels > 1) std::copy(buf.getReadPointer(1), buf.getReadPointer(1) + n, right.begin() + (long) pos);
            pos += (size_t) n;
        }
    }
};

// A fixed seed makes a run repeatable, and different seeds keep left and right distinct so that
// swapped channels would show. The amplitude stays far below the input limit of 16.
std::vector<float> noise(size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> d(-0.8f, 0.8f);
    std::vector<float> x(n);
    for (auto& v : x) v = d(rng);
    return x;
}

// The strict comparison keeps the first of equal peaks. An empty or silent signal gives 0.
size_t peakIndex(const std::vector<float>& x)
{
    size_t best = 0;
    for (size_t i = 0; i < x.size(); ++i)
        if (std::fabs(x[i]) > std::fabs(x[best])) best = i;
    return best;
}
} // namespace

TEST(AudioRoad, At48kHzTheOutputIsTheInputOneFrameLateAndBitIdenticalForAnyBlockSizes)
{
    // Sizes just below, at and above the 32-sample frame, empty blocks in the middle of a stream,
    // and blocks larger than the 512 announced to prepareToPlay.
    const std::vector<std::vector<int>> schedules = {
        { 512 }, { 1 }, { 31 }, { 32 }, { 33 }, { 0, 7, 31, 1, 100, 0, 64, 250 }, { 4096 }, { 9000 },
    };
    for (const auto& sizes : schedules)
    {
        Road road(48000.0, 512);
        const auto inL = noise(20000, 1), inR = noise(20000, 2);
        auto outL = inL, outR = inR;
        road.run(outL, outR, sizes);
        for (size_t i = 0; i < 32; ++i)
            ASSERT_EQ(outL[i], 0.0f) << "first frame is silent";
        for (size_t i = 32 + kStartup; i < outL.size(); ++i)
        {
            ASSERT_EQ(outL[i], inL[i - 32]) << "block " << sizes[0] << " sample " << i;
            ASSERT_EQ(outR[i], inR[i - 32]) << "block " << sizes[0] << " sample " << i;
        }
    }
}

TEST(AudioRoad, ABlockOf31RunsNoFrameAndTheNextSampleRunsOne)
{
    Road road(48000.0, 64);
    std::vector<float> l(31, 0.5f), r(31, 0.5f);
    road.run(l, r, { 31 });
    for (float v : l) EXPECT_EQ(v, 0.0f);   // the queued silent frame
    // The engine's input frame is still zero: 31 samples are one short of a frame, so they wait in
    // the queue.
    EXPECT_EQ(road.p->getEngine().inputFrame.L[0], 0.0f);
    std::vector<float> l1(1, 0.5f), r1(1, 0.5f);
    road.run(l1, r1, { 1 });
    // The single new sample completes the frame and lands in its last slot, index 31.
    EXPECT_GT(road.p->getEngine().inputFrame.L[31], 0.0f);   // one frame ran on the queued input
}

TEST(AudioRoad, MonoFeedsBothEngineInputsAndReturnsTheLeftOutput)
{
    Road road(48000.0, 256, true);
    ASSERT_EQ(road.p->getTotalNumOutputChannels(), 1);
    const auto in = noise(4096, 3);
    auto out = in, unused = in;
    road.run(out, unused, { 256 });
    const auto& e = road.p->getEngine();
    // Looks at the last frame the engine received, since the output alone could not show that the
    // right input was fed too.
    for (int i = 0; i < 32; ++i) EXPECT_EQ(e.inputFrame.L[i], e.inputFrame.R[i]);
    for (size_t i = 32 + kStartup; i < out.size(); ++i) ASSERT_EQ(out[i], in[i - 32]);
}

TEST(AudioRoad, ReportedLatencyMatchesTheMeasuredDelayAtEveryRate)
{
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        Road road(rate, 480);
        const int n = (int) rate / 2;
        std::vector<float> l((size_t) n, 0.0f), r((size_t) n, 0.0f);
        // The impulse sits a quarter of a second in, well past the start-up fades, with as much
        // room after it for the delayed peak.
        const size_t at = (size_t) n / 2;
        l[at] = r[at] = 1.0f;
        road.run(l, r, { 480 });
        const long measured = (long) peakIndex(l) - (long) at;
        EXPECT_EQ(road.p->getLatencySamples(), Tvq7700pluginAudioProcessor::latencyForRate((int) rate));
        // The peak falls on a whole sample while the converters' delay can be fractional, hence
        // the tolerance of one sample.
        EXPECT_NEAR((double) measured, (double) road.p->getLatencySamples(), 1.0) << rate;
    }
    EXPECT_EQ(Tvq7700pluginAudioProcessor::latencyForRate(48000), 32);
    // From the delay formula used in the next test: 14 + 46 * 44100 / 48000 + 4 = 60.26, rounded
    // to 60. At 96000 it gives 110 exactly. At 48000 the delay is just the one frame of 32.
    EXPECT_EQ(Tvq7700pluginAudioProcessor::latencyForRate(44100), 60);
    EXPECT_EQ(Tvq7700pluginAudioProcessor::latencyForRate(96000), 110);
    EXPECT_EQ(Tvq7700pluginAudioProcessor::latencyForRate(22050), 0);
}

TEST(AudioRoad, OtherRatesReturnTheInputDelayedWithinTheConvertersAccuracy)
{
    for (double rate : { 44100.0, 96000.0 })
    {
        Road road(rate, 512);
        const int n = (int) rate;
        std::vector<float> l((size_t) n), r((size_t) n);
        for (int i = 0; i < n; ++i)
            l[(size_t) i] = r[(size_t) i] = (float) (0.5 * std::sin(2.0 * M_PI * 997.0 * i / rate));
        const auto in = l;
        road.run(l, r, { 512, 100, 17 });
        const int lat = road.p->getLatencySamples();
        double err = 0.0, ref = 0.0;
        // The first quarter second is skipped so that start-up does not count as conversion error.
        for (int i = n / 4; i < n; ++i)
        {
            // The reported latency is rounded: compare against the exact fractional delay.
            const double delay = 14.0 + 46.0 * rate / 48000.0 + 4.0;
            // At 44100 the exact delay is 60.26 samples. Using the reported 60 would leave a phase
            // error of about 0.037 radians, which alone limits the ratio to roughly 29 dB and
            // would fail the check below.
            const double expected = 0.5 * std::sin(2.0 * M_PI * 997.0 * (i - delay) / rate);
            err += (l[(size_t) i] - expected) * (l[(size_t) i] - expected);
            ref += expected * expected;
        }
        // 60 dB means the error energy is below a millionth of the reference energy.
        EXPECT_GT(10.0 * std::log10(ref / err), 60.0) << rate << " latency " << lat;
        EXPECT_EQ(l, r);
        (void) in;
    }
}

TEST(AudioRoad, ARefusedHostRatePassesTheInputThroughUnchanged)
{
    Road road(22050.0, 256);
    EXPECT_EQ(road.p->getLatencySamples(), 0);
    const auto in = noise(3000, 4);
    auto l = in, r = in;
    road.run(l, r, { 256 });
    EXPECT_EQ(l, in);
}

TEST(AudioRoad, AHostRateOfZeroNeitherCrashesNorProducesGarbage)
{
    Road road(0.0, 256);
    auto l = noise(1000, 5), r = l;
    road.run(l, r, { 256 });
    for (float v : l) ASSERT_TRUE(std::isfinite(v));
}

TEST(AudioRoad, ANonFiniteInputSampleIsTakenAsSilence)
{
    for (double rate : { 48000.0, 44100.0 })
    {
        Road road(rate, 128);
        auto l = noise(8000, 6), r = noise(8000, 7);
        // The bad samples hit the two channels at neighbouring positions, so each channel has one
        // of its own.
        l[1000] = std::numeric_limits<float>::quiet_NaN();
        r[1001] = std::numeric_limits<float>::infinity();
        road.run(l, r, { 128 });
        for (size_t i = 0; i < l.size(); ++i)
        {
            ASSERT_TRUE(std::isfinite(l[i])) << i;
            ASSERT_TRUE(std::isfinite(r[i])) << i;
        }
        double late = 0.0;
        // Noise within 0.8 averages about 0.4 in magnitude, so these 2000 samples sum to around
        // 800. A road gone silent would stay near 0.
        for (size_t i = 6000; i < l.size(); ++i) late += std::fabs(l[i]);
        EXPECT_GT(late, 100.0) << "the road keeps sounding after a bad sample";
    }
}

TEST(AudioRoad, AHugeInputSampleEntersTheEngineHeldAtPlusMinus16)
{
    Road road(48000.0, 128);
    std::vector<float> l(2048, 0.0f), r(2048, 0.0f);
    // Covers both signs beyond the limit, a value exactly on it and one just inside, which must
    // pass unchanged.
    const float huge[] = { FLT_MAX, -FLT_MAX, 1.0e6f, -17.0f, 16.0f, -15.5f };
    for (size_t k = 0; k < std::size(huge); ++k)
        l[1000 + k] = r[1000 + k] = huge[k];
    road.run(l, r, { 128 });
    // With no effect on, the output is the engine's input one frame later.
    const float expected[] = { 16.0f, -16.0f, 16.0f, -16.0f, 16.0f, -15.5f };
    for (size_t k = 0; k < std::size(expected); ++k)
    {
        EXPECT_EQ(l[1000 + k + 32], expected[k]) << k;
        EXPECT_EQ(r[1000 + k + 32], expected[k]) << k;
    }
}

TEST(AudioRoad, ABlockLargerThanAnnouncedIsProcessedInPieces)
{
    Road road(48000.0, 64);
    const auto in = noise(50000, 8);
    auto l = in, r = in;
    // One processBlock call carries the whole signal, although only 64 samples were announced.
    road.run(l, r, { 50000 });
    for (size_t i = 32 + kStartup; i < l.size(); ++i) ASSERT_EQ(l[i], in[i - 32]);
}

TEST(AudioRoad, LevelMessageLeavesOnThe451stFrameAndEvery451FramesAfter)
{
    Road road(48000.0, 32);
    // 450 frames, one per block, stop just short of the first message.
    std::vector<float> l(32 * 450, 0.1f), r = l;
    road.run(l, r, { 32 });
    EXPECT_EQ(road.p->getLevelPostCount(), 0);
    std::vector<float> one(32, 0.1f), one2 = one;
    road.run(one, one2, { 32 });
    EXPECT_EQ(road.p->getLevelPostCount(), 1);
    // Another 451 frames bring the total to 902, twice the period, so exactly one more message is
    // due.
    std::vector<float> more(32 * 451, 0.1f), more2 = more;
    road.run(more, more2, { 32 });
    EXPECT_EQ(road.p->getLevelPostCount(), 2);
}

TEST(AudioRoad, AfterReleaseResourcesABlockIsLeftUntouchedUntilTheNextPrepare)
{
    Road road(48000.0, 64);
    road.p->releaseResources();
    auto l = noise(64, 9), r = noise(64, 10);
    const auto l0 = l;
    road.run(l, r, { 64 });
    EXPECT_EQ(l, l0);
    road.p->prepareToPlay(48000.0, 64);
    // Feeds the same samples again. Silence in the first 32 shows that nothing queued before the
    // release comes out.
    road.run(l, r, { 64 });
    for (size_t i = 0; i < 32; ++i) EXPECT_EQ(l[i], 0.0f);   // the queue starts again with a silent frame
}
