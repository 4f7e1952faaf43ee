// The built VST3 and LV2 bundles, loaded the way a DAW loads them.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "HostKit.h"

using hostkit::Format;

namespace
{
class HostedPlugin : public ::testing::TestWithParam<Format>
{
protected:
    hostkit::Loaded load(double rate, int block)
    {
        juce::String error;
        auto loaded = hostkit::load(GetParam(), hostkit::bundlePath(GetParam()), rate, block, error);
        EXPECT_NE(loaded.instance, nullptr) << error;
        return loaded;
    }
};

std::vector<float> noise(size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> d(-0.7f, 0.7f);
    std::vector<float> x(n);
    for (auto& v : x) v = d(rng);
    return x;
}

std::string formatLabel(const ::testing::TestParamInfo<Format>& info) { return hostkit::formatName(info.param); }
} // namespace

TEST_P(HostedPlugin, IdentifiesItselfAsAStereoEffectWithoutMidi)
{
    auto loaded = load(48000.0, 512);
    ASSERT_NE(loaded.instance, nullptr);
    EXPECT_EQ(loaded.description.name, "TVQ-7700 Plug-in");
    if (GetParam() == Format::VST3)
        EXPECT_EQ(loaded.description.version, "2.1.2");
    else   // JUCE's LV2 scan does not read the version; the bundle's description carries it
        EXPECT_TRUE(juce::File(hostkit::bundlePath(Format::LV2)).getChildFile("dsp.ttl").loadFileAsString().contains("2.1.2"));
    EXPECT_FALSE(loaded.description.isInstrument);
    auto& p = *loaded.instance;
    EXPECT_EQ(p.getName(), "TVQ-7700 Plug-in");
    EXPECT_EQ(p.getTotalNumInputChannels(), 2);
    EXPECT_EQ(p.getTotalNumOutputChannels(), 2);
    EXPECT_FALSE(p.acceptsMidi());
    EXPECT_FALSE(p.producesMidi());
}

TEST_P(HostedPlugin, AcceptsMonoAndStereoLayoutsOnly)
{
    auto loaded = load(48000.0, 512);
    ASSERT_NE(loaded.instance, nullptr);
    auto& p = *loaded.instance;
    p.releaseResources();
    auto layoutOf = [](const juce::AudioChannelSet& in, const juce::AudioChannelSet& out) {
        juce::AudioProcessor::BusesLayout l;
        l.inputBuses.add(in);
        l.outputBuses.add(out);
        return l;
    };
    EXPECT_TRUE(p.checkBusesLayoutSupported(layoutOf(juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo())));
    // JUCE's LV2 wrapper publishes one fixed port set (stereo); VST3 hosts can choose mono.
    if (GetParam() == Format::VST3)
    {
        EXPECT_TRUE(p.checkBusesLayoutSupported(layoutOf(juce::AudioChannelSet::mono(), juce::AudioChannelSet::mono())));
    }
    EXPECT_FALSE(p.checkBusesLayoutSupported(layoutOf(juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo())));
    EXPECT_FALSE(p.checkBusesLayoutSupported(layoutOf(juce::AudioChannelSet::create5point1(), juce::AudioChannelSet::create5point1())));

    if (GetParam() == Format::VST3)
    {
        // Mono in, mono out: the left engine output comes back one frame late.
        ASSERT_TRUE(p.setBusesLayout(layoutOf(juce::AudioChannelSet::mono(), juce::AudioChannelSet::mono())));
        p.prepareToPlay(48000.0, 256);
        ASSERT_EQ(p.getTotalNumOutputChannels(), 1);
        const auto in = noise(4096, 21);
        auto l = in, unused = in;
        hostkit::process(p, l, unused, { 256 });
        for (size_t i = 32 + 160; i < l.size(); ++i)
            ASSERT_EQ(l[i], in[i - 32]) << i;
    }
}

TEST_P(HostedPlugin, At48kHzAudioComesBackOneFrameLateAndBitIdenticalWhateverTheBlockSizes)
{
    for (const auto& sizes : std::vector<std::vector<int>> { { 512 }, { 1, 31, 33, 100 }, { 64 }, { 2048 } })
    {
        const int largest = *std::max_element(sizes.begin(), sizes.end());
        auto loaded = load(48000.0, largest);
        ASSERT_NE(loaded.instance, nullptr);
        const auto inL = noise(24000, 11), inR = noise(24000, 12);
        auto l = inL, r = inR;
        hostkit::process(*loaded.instance, l, r, sizes);
        for (size_t i = 0; i < 32; ++i) ASSERT_EQ(l[i], 0.0f);
        for (size_t i = 32 + 160; i < l.size(); ++i)
        {
            ASSERT_EQ(l[i], inL[i - 32]) << "blocks of " << sizes[0] << ", sample " << i;
            ASSERT_EQ(r[i], inR[i - 32]) << "blocks of " << sizes[0] << ", sample " << i;
        }
        EXPECT_EQ(loaded.instance->getLatencySamples(), 32);
    }
}

TEST_P(HostedPlugin, AtOtherRatesTheOutputIsTheInputDelayedByTheReportedLatency)
{
    for (double rate : { 44100.0, 96000.0 })
    {
        auto loaded = load(rate, 512);
        ASSERT_NE(loaded.instance, nullptr);
        const int n = (int) rate;
        std::vector<float> l((size_t) n), r((size_t) n);
        for (int i = 0; i < n; ++i)
            l[(size_t) i] = r[(size_t) i] = (float) (0.5 * std::sin(2.0 * M_PI * 1000.0 * i / rate));
        hostkit::process(*loaded.instance, l, r, { 512 });
        const double delay = 18.0 + 46.0 * rate / 48000.0;   // converters, one frame, carry reserve
        EXPECT_EQ(loaded.instance->getLatencySamples(), (int) std::lround(delay));
        double err = 0.0, ref = 0.0;
        for (int i = n / 4; i < n; ++i)
        {
            const double expected = 0.5 * std::sin(2.0 * M_PI * 1000.0 * (i - delay) / rate);
            err += (l[(size_t) i] - expected) * (l[(size_t) i] - expected);
            ref += expected * expected;
        }
        EXPECT_GT(10.0 * std::log10(ref / err), 60.0) << rate;
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, HostedPlugin, ::testing::Values(Format::VST3, Format::LV2), formatLabel);

TEST_P(HostedPlugin, OpensItsPanelAtThePanelSizeAndClosesIt)
{
    if (GetParam() == Format::LV2)
        GTEST_SKIP() << "JUCE's LV2 hosting embeds the panel in a window of a running X session";
    auto loaded = load(48000.0, 512);
    ASSERT_NE(loaded.instance, nullptr);
    auto& p = *loaded.instance;
    ASSERT_TRUE(p.hasEditor());
    for (int round = 0; round < 2; ++round)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor(p.createEditorIfNeeded());
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->getWidth(), 1016);
        EXPECT_EQ(editor->getHeight(), 566);
        editor.reset();
    }
}
