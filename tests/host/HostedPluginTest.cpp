// The built VST3 and LV2 bundles, loaded the way a DAW loads them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "tests/host/HostKit.h"
#include "tests/rtwatch/RealtimeWatch.h"

using hostkit::Format;

namespace
{
// Each test below runs once per Format, through the instantiation further down, so what it asks
// must hold for both bundles unless the test branches on GetParam() or skips.
class HostedPlugin : public ::testing::TestWithParam<Format>
{
protected:
    // ASSERT_* needs a function that returns void, so a failed load is only recorded here and the
    // null instance is still returned. Each caller must assert on loaded.instance before using it.
    hostkit::Loaded load(double rate, int block)
    {
        juce::String error;
        auto loaded = hostkit::load(GetParam(), hostkit::bundlePath(GetParam()), rate, block, error);
        EXPECT_NE(loaded.instance, nullptr) << error;
        return loaded;
    }
};

// The fixed seed makes a failing sample index come back on the next run. Callers use different
// seeds for left and right, so swapped channels would not compare equal.
std::vector<float> noise(size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> d(-0.7f, 0.7f);
    std::vector<float> x(n);
    for (auto& v : x) v = d(rng);
    return x;
}

// The host's own state of an instance with our chunk replaced by `chunk`: a damaged
// project as the host hands it back. VST3: JUCE's host keeps the component's bytes in
// base64 under <IComponent>; LV2: in the plug-in's state string inside the saved Turtle.
juce::MemoryBlock withChunk(Format f, const juce::MemoryBlock& hostState, const std::vector<uint8_t>& chunk)
{
    // This is JUCE's own text form, the byte count and a dot before the characters, not standard
    // base64; MemoryBlock::fromBase64Encoding expects exactly that.
    const auto encoded = juce::MemoryBlock(chunk.data(), chunk.size()).toBase64Encoding();
    juce::MemoryBlock out;
    if (f == Format::VST3)
    {
        auto xml = juce::AudioProcessor::getXmlFromBinary(hostState.getData(), (int) hostState.getSize());
        // A host state of another shape gives an empty block. The loop over the damaged cases
        // asserts a size above zero, so such a state fails the test instead of being passed on.
        if (xml == nullptr || xml->getChildByName("IComponent") == nullptr)
            return out;
        auto* component = xml->getChildByName("IComponent");
        // addTextElement appends a child, so without this the old chunk's text would stay in front
        // of the new one.
        component->deleteAllTextElements();
        component->addTextElement(encoded);
        juce::AudioProcessor::copyXmlToBinary(*xml, out);
        return out;
    }
    const auto text = hostState.toString();
    // Finds the key, then the first quote after it, then the next quote. A search that fails
    // passes -1 on, so testing `close` alone covers all three. JUCE's encoding contains no quote,
    // so the next quote is the end of the value.
    const int key = text.indexOf("StateString>");
    const int open = key < 0 ? -1 : text.indexOfChar(key, '"');
    const int close = open < 0 ? -1 : text.indexOfChar(open + 1, '"');
    if (close < 0)
        return out;
    // Both quotes stay: the first piece ends with the opening one and the last piece begins with
    // the closing one.
    const auto replaced = text.substring(0, open + 1) + encoded + text.substring(close);
    out.append(replaced.toRawUTF8(), replaced.getNumBytesAsUTF8());
    return out;
}

// The returned text becomes the end of the test's name, where googletest takes only letters,
// digits and underscores.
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
    // A bus layout is to be changed only while the processor is not playing; prepareToPlay follows
    // below, once mono is set.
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
    // Unequal widths and more than two channels must be refused in both formats, so these checks
    // stand outside the VST3 branch.
    EXPECT_FALSE(p.checkBusesLayoutSupported(layoutOf(juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo())));
    EXPECT_FALSE(p.checkBusesLayoutSupported(layoutOf(juce::AudioChannelSet::create5point1(), juce::AudioChannelSet::create5point1())));

    if (GetParam() == Format::VST3)
    {
        // Mono in, mono out: the left engine output comes back one frame late.
        ASSERT_TRUE(p.setBusesLayout(layoutOf(juce::AudioChannelSet::mono(), juce::AudioChannelSet::mono())));
        p.prepareToPlay(48000.0, 256);
        ASSERT_EQ(p.getTotalNumOutputChannels(), 1);
        const auto in = noise(4096, 21);
        // hostkit::process takes two channels, so the mono run hands it a second one whose result
        // is not looked at.
        auto l = in, unused = in;
        hostkit::process(p, l, unused, { 256 });
        // 32 is the delay, and another 160 samples pass before exact equality is asked: the first
        // comparison is l[192] against in[160].
        for (size_t i = 32 + 160; i < l.size(); ++i)
            ASSERT_EQ(l[i], in[i - 32]) << i;
    }
}

TEST_P(HostedPlugin, At48kHzAudioComesBackOneFrameLateAndBitIdenticalWhateverTheBlockSizes)
{
    // The running sums of the second list are 1, 32, 65 and 165, so its blocks end both on and off
    // multiples of the 32-sample frame.
    for (const auto& sizes : std::vector<std::vector<int>> { { 512 }, { 1, 31, 33, 100 }, { 64 }, { 2048 } })
    {
        // Preparing for the largest block keeps every call within the promised size; longer blocks
        // have a test of their own below.
        const int largest = *std::max_element(sizes.begin(), sizes.end());
        auto loaded = load(48000.0, largest);
        ASSERT_NE(loaded.instance, nullptr);
        const auto inL = noise(24000, 11), inR = noise(24000, 12);
        auto l = inL, r = inR;
        hostkit::process(*loaded.instance, l, r, sizes);
        // Nothing may come out before the delay has passed, so these must be exact zeros. Samples
        // 32 to 191 are left unchecked.
        for (size_t i = 0; i < 32; ++i) ASSERT_EQ(l[i], 0.0f);
        for (size_t i = 32 + 160; i < l.size(); ++i)
        {
            ASSERT_EQ(l[i], inL[i - 32]) << "blocks of " << sizes[0] << ", sample " << i;
            ASSERT_EQ(r[i], inR[i - 32]) << "blocks of " << sizes[0] << ", sample " << i;
        }
        // The host compensates by this figure, so it must equal the shift just measured in the
        // samples.
        EXPECT_EQ(loaded.instance->getLatencySamples(), 32);
    }
}

TEST_P(HostedPlugin, BlocksLongerThanThePreparedSizeComeOutAsIfTheHostHadKeptToIt)
{
    if (GetParam() == Format::VST3)
        GTEST_SKIP() << "JUCE's VST3 wrapper copies such a block into its own input buffer, sized at "
                        "setupProcessing, before our processBlock runs (juce_VST3Common.h, "
                        "ClientBufferMapperData::setUpInputChannels): see the README's known limits";
    // Prepared for 256 samples; the host then sends longer blocks, some far longer.
    struct Case { double rate; std::vector<int> sizes; };
    // Sizes lie just over the prepared 256 (288, 513), far over it (8192 is 32 times as long) and
    // under it (7, 31), at 48 kHz and at rates where the signal is converted.
    const Case cases[] = {
        { 48000.0, { 288, 256, 1000, 4096, 7, 513 } },
        { 48000.0, { 8192 } },
        { 44100.0, { 288, 256, 1000, 4096, 7, 513 } },
        { 96000.0, { 3000, 31, 257 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.rate);
        const auto inL = noise(30000, 31), inR = noise(30000, 32);
        auto kept = load(c.rate, 256);
        auto longer = load(c.rate, 256);
        ASSERT_NE(kept.instance, nullptr);
        ASSERT_NE(longer.instance, nullptr);
        // Two instances get the same input because a processor carries its state from block to
        // block; one instance could not play both runs from the same start.
        auto keptL = inL, keptR = inR, longL = inL, longR = inR;
        hostkit::process(*kept.instance, keptL, keptR, { 256 });
        hostkit::process(*longer.instance, longL, longR, c.sizes);
        for (size_t i = 0; i < inL.size(); ++i)
        {
            ASSERT_EQ(longL[i], keptL[i]) << "sample " << i;
            ASSERT_EQ(longR[i], keptR[i]) << "sample " << i;
        }
        // Only at 48 kHz is the output a bit-exact copy of the input. This also catches both runs
        // being wrong in the same way, which comparing them with each other cannot.
        if (c.rate == 48000.0)
        {
            for (size_t i = 32 + 160; i < inL.size(); ++i)
                ASSERT_EQ(longL[i], inL[i - 32]) << "sample " << i;
        }
    }
}

TEST_P(HostedPlugin, ABlockThroughTheWrapperAllocatesOnlyWhatJucesVst3WrapperAllocates)
{
    // The host's thread stands in for its audio thread: the hosting side, the format's
    // wrapper and our processBlock together, as a DAW's allocation check sees them.
    // JUCE's VST3 wrapper copies each input bus's channel mapping, a std::vector, once a
    // block (juce_VST3Common.h:693, ClientBufferMapperData::setUpInputChannels): one
    // allocation and one free for our one input bus. LV2's has none.
    // (Both wrappers take the processor's callback lock around processBlock: not counted.)
    const long perBlock = GetParam() == Format::VST3 ? 1 : 0;
    auto loaded = load(48000.0, 256);
    ASSERT_NE(loaded.instance, nullptr);
    auto& p = *loaded.instance;
    juce::AudioBuffer<float> buffer(2, 256);
    juce::MidiBuffer midi;
    auto* knob = hostkit::findParameter(p, "SceneVolume");
    auto* button = hostkit::findParameter(p, "EchoButton");
    for (int i = 0; i < 20; ++i)   // first blocks: the host side settles
    {
        buffer.clear();
        p.processBlock(buffer, midi);
    }
    // Messages left over from loading and the first blocks get their chance to run before the
    // counting starts.
    hostkit::pumpMessages(30);
    rtwatch::AudioThreadWatch watch;
    constexpr int kBlocks = 50;
    for (int i = 0; i < kBlocks; ++i)
    {
        // Automation on the way in, as hosts send it.
        knob->setValue((float) (i % 16) / 15.0f);
        // Off for blocks 0 to 9, on for 10 to 19 and so on: four switches in 50 blocks, while the
        // knob climbs from 0 to 1 over 16 blocks and starts again.
        button->setValue((float) (i / 10 % 2));
        // The phase counts on across blocks (sample 0 of block 1 is number 256), so the tone has
        // no jump at a block edge.
        for (int c = 0; c < 2; ++c)
            for (int s = 0; s < 256; ++s)
                buffer.setSample(c, s, 0.25f * std::sin(0.05f * (float) (s + 256 * i)));
        // Built after the parameter changes and the signal, and gone at the end of the loop body,
        // so processBlock is the only call made while it exists.
        const rtwatch::Armed armed(watch);
        p.processBlock(buffer, midi);
    }
    // An exact count, not an upper limit: 50 for VST3 and 0 for LV2. A wrapper that allocates less
    // fails too, and perBlock must then be changed.
    EXPECT_EQ(watch.counts().allocations, perBlock * kBlocks) << watch.report();
    EXPECT_EQ(watch.counts().frees, perBlock * kBlocks) << watch.report();
}

TEST_P(HostedPlugin, ADamagedProjectStateLeavesAWorkingInstanceThatTakesTheNextGoodOne)
{
    // Damaged chunks that reach our reader through the wrapper (none ends in JUCE's
    // VST3 trailer tag: such a state never gets past the wrapper, see the README).
    auto loaded = load(48000.0, 256);
    ASSERT_NE(loaded.instance, nullptr);
    auto& p = *loaded.instance;
    juce::MemoryBlock hostState;
    p.getStateInformation(hostState);
    const auto good = hostkit::chunkOf(GetParam(), hostState);
    // The byte offsets in the cases below count on this layout. If the chunk changes its size,
    // check each of them again.
    ASSERT_EQ(good.size(), 257u);   // a fresh instance's chunk

    // Overwrites bytes in place, so the size stays 257. Position and bytes must fit inside: the
    // case at 253 writes four and ends exactly at 257.
    const auto with = [&](size_t at, std::initializer_list<uint8_t> bytes)
    {
        auto c = good;
        std::copy(bytes.begin(), bytes.end(), c.begin() + (long) at);
        return c;
    };
    const auto cut = [&](size_t n) { return std::vector<uint8_t>(good.begin(), good.begin() + (long) n); };
    // Hides the function of the same name in this test. At 300 bytes it is longer than a good
    // chunk, and the fixed seed repeats it in every run.
    std::vector<uint8_t> noise(300);
    std::mt19937 rng(77);
    for (auto& b : noise) b = (uint8_t) rng();
    struct Case { const char* label; std::vector<uint8_t> chunk; };
    // Numbers are written lowest byte first: F0 FF FF FF is the label's 0xFFFFFFF0. The NaN and
    // infinity case overwrites bytes 12 to 23, the first three floats of the values.
    const std::vector<Case> cases = {
        { "one byte", { 0x01 } },
        { "cut after the length", cut(4) },
        { "cut inside the values", cut(100) },
        { "cut before the settings", cut(220) },
        { "cut inside the customize strings", cut(250) },
        { "length 0xFFFFFFFF", with(0, { 0xFF, 0xFF, 0xFF, 0xFF }) },
        { "values section 0xFFFFFFF0 long", with(8, { 0xF0, 0xFF, 0xFF, 0xFF }) },
        { "path string 0x7FFFFFFF long", with(245, { 0xFF, 0xFF, 0xFF, 0x7F }) },
        { "negative text length", with(253, { 0x00, 0x00, 0x00, 0x80 }) },
        { "wrong tag", with(4, { 'x', 'x', 'x', 'x' }) },
        { "values of NaN and infinity", with(12, { 0x00, 0x00, 0xC0, 0x7F, 0x00, 0x00, 0x80, 0x7F, 0x00, 0x00, 0x80, 0xFF }) },
        { "random bytes", noise },
    };
    juce::AudioBuffer<float> buffer(2, 256);
    juce::MidiBuffer midi;
    // All cases go to the same instance in turn, so each damaged state also meets whatever the one
    // before it left behind.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        const auto damaged = withChunk(GetParam(), hostState, c.chunk);
        ASSERT_GT(damaged.getSize(), 0u);
        p.setStateInformation(damaged.getData(), (int) damaged.getSize());
        // processBlock works in place, so the buffer is filled again for each of the four blocks;
        // otherwise the output would be fed back as input.
        for (int i = 0; i < 4; ++i)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int s = 0; s < 256; ++s)
                    buffer.setSample(ch, s, 0.5f);
            p.processBlock(buffer, midi);
            for (int ch = 0; ch < 2; ++ch)
                for (int s = 0; s < 256; ++s)
                    ASSERT_TRUE(std::isfinite(buffer.getSample(ch, s)));
        }
        // Values can reach the host's parameters by way of queued messages, so these are delivered
        // before the parameters are read. A NaN fails both comparisons below.
        hostkit::dispatchPendingMessages();
        for (auto* param : p.getParameters())
        {
            EXPECT_GE(param->getValue(), 0.0f) << param->getName(64);
            EXPECT_LE(param->getValue(), 1.0f) << param->getName(64);
        }
    }

    // The next good project is taken as it is.
    auto good2 = good;
    // 51/255 is 0.2 and lies exactly on a 0..255 step, so a knob kept in such steps can return it
    // unchanged. Byte 12 holds the first value, which belongs to OutputVolume.
    const float outputVolume = 51.0f / 255.0f;
    std::memcpy(good2.data() + 12, &outputVolume, 4);
    const auto next = withChunk(GetParam(), hostState, good2);
    p.setStateInformation(next.getData(), (int) next.getSize());
    buffer.clear();
    p.processBlock(buffer, midi);
    hostkit::dispatchPendingMessages();
    EXPECT_FLOAT_EQ(hostkit::findParameter(p, "OutputVolume")->getValue(), outputVolume);
    juce::MemoryBlock after;
    p.getStateInformation(after);
    // The whole chunk is compared, not just the changed knob, so anything a damaged state left in
    // another value or string shows up here.
    EXPECT_EQ(hostkit::chunkOf(GetParam(), after), good2);
}

TEST_P(HostedPlugin, AtOtherRatesTheOutputIsTheInputDelayedByTheReportedLatency)
{
    for (double rate : { 44100.0, 96000.0 })
    {
        auto loaded = load(rate, 512);
        ASSERT_NE(loaded.instance, nullptr);
        // One second of signal at either rate.
        const int n = (int) rate;
        std::vector<float> l((size_t) n), r((size_t) n);
        for (int i = 0; i < n; ++i)
            l[(size_t) i] = r[(size_t) i] = (float) (0.5 * std::sin(2.0 * M_PI * 1000.0 * i / rate));
        hostkit::process(*loaded.instance, l, r, { 512 });
        // At 44100 this is 18 + 42.2625 = 60.2625, reported as 60; at 96000 it is 18 + 92 = 110.
        const double delay = 18.0 + 46.0 * rate / 48000.0;   // converters, one frame, carry reserve
        EXPECT_EQ(loaded.instance->getLatencySamples(), (int) std::lround(delay));
        double err = 0.0, ref = 0.0;
        // The first quarter of a second is left out, so the start-up does not count as error.
        for (int i = n / 4; i < n; ++i)
        {
            // Uses the unrounded delay. With 60 instead of 60.2625 samples at 44100, the phase of
            // the 1 kHz tone would be off by about 0.037 radians, which alone limits the ratio to
            // some 28 dB.
            const double expected = 0.5 * std::sin(2.0 * M_PI * 1000.0 * (i - delay) / rate);
            err += (l[(size_t) i] - expected) * (l[(size_t) i] - expected);
            ref += expected * expected;
        }
        // 60 dB means the error's energy is below a millionth of the tone's.
        EXPECT_GT(10.0 * std::log10(ref / err), 60.0) << rate;
    }
}

// googletest expands the suite when it is initialised, so the tests defined after this line run
// for both formats as well.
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
        // createEditorIfNeeded hands back the editor already open, if there is one, and the caller
        // owns it. The second round gets a new panel only because the first was deleted.
        std::unique_ptr<juce::AudioProcessorEditor> editor(p.createEditorIfNeeded());
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->getWidth(), 1016);
        EXPECT_EQ(editor->getHeight(), 566);
        editor.reset();
    }
}

TEST_P(HostedPlugin, OpeningAndClosingThePanelSendsTheHostNothing)
{
    if (GetParam() == Format::LV2)
        GTEST_SKIP() << "JUCE's LV2 hosting embeds the panel in a window of a running X session";
    // What a DAW hears from the plug-in: value changes, gestures, and the wrapper's
    // component-restart and dirty notices (JUCE's hosting turns restartComponent and
    // setDirty into audioProcessorChanged).
    struct Heard : juce::AudioProcessorListener
    {
        juce::StringArray events;
        void audioProcessorParameterChanged(juce::AudioProcessor* p, int index, float v) override
        {
            events.add("value " + p->getParameters()[index]->getName(64) + " = " + juce::String(v));
        }
        void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor* p, int index) override
        {
            events.add("gesture begin " + p->getParameters()[index]->getName(64));
        }
        void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor* p, int index) override
        {
            events.add("gesture end " + p->getParameters()[index]->getName(64));
        }
        // The entry is added even when no flag is set, so a notice without details still counts as
        // something heard.
        void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails& d) override
        {
            events.add(juce::String("changed:") + (d.latencyChanged ? " latency" : "")
                       + (d.parameterInfoChanged ? " parameter info" : "") + (d.programChanged ? " program" : "")
                       + (d.nonParameterStateChanged ? " state (dirty)" : ""));
        }
    };
    // A fresh instance, and one whose panel has something to show (lit rows, AUTO off,
    // knobs off their rest).
    const std::vector<std::pair<const char*, float>> settings[] = {
        {},
        { { "IsolatorButton", 1.0f }, { "EchoButton", 1.0f }, { "AutoButton", 0.0f }, { "HoldButton", 1.0f },
          { "SceneVolume", 200.0f / 255.0f }, { "UserSwitch", 1.0f }, { "DefaultSwitch", 0.0f } },
    };
    for (const auto& setting : settings)
    {
        SCOPED_TRACE(setting.size());
        auto loaded = load(48000.0, 256);
        ASSERT_NE(loaded.instance, nullptr);
        auto& p = *loaded.instance;
        std::vector<float> l(256), r(256);
        for (const auto& [name, value] : setting)
            hostkit::findParameter(p, name)->setValue(value);
        // Lets the effects of the settings above reach the host before the listener is attached,
        // so that what it hears can be put down to the panel.
        for (int i = 0; i < 4; ++i)
        {
            hostkit::process(p, l, r, { 256 });
            hostkit::pumpMessages(20);
        }
        Heard heard;
        p.addListener(&heard);
        for (int round = 0; round < 2; ++round)
        {
            std::unique_ptr<juce::AudioProcessorEditor> editor(p.createEditorIfNeeded());
            ASSERT_NE(editor, nullptr);
            // The panel's timers and its first updates run while the host keeps playing.
            for (int i = 0; i < 15; ++i)
            {
                hostkit::process(p, l, r, { 256 });
                hostkit::pumpMessages(20);
            }
            // The blocks and messages that follow give anything sent by the closing, or left
            // queued by the panel, time to arrive while the listener is still attached.
            editor.reset();
            for (int i = 0; i < 5; ++i)
            {
                hostkit::process(p, l, r, { 256 });
                hostkit::pumpMessages(20);
            }
        }
        // Must come before `heard` goes out of scope, since the processor keeps only a pointer to
        // it.
        p.removeListener(&heard);
        // Comparing the joined text rather than a count makes a failure list every event by name.
        EXPECT_EQ(heard.events.joinIntoString("\n"), "");
    }
}
