// A careless DAW: seeded random automation of every parameter in random block sizes, X-PAD
// gestures through the parameters, then a restore of a state it saved earlier. Two seconds
// of audio later the plug-in saves the chunk it was given, byte for byte.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "tests/host/HostKit.h"

using hostkit::Format;

namespace
{
// Each instance is loaded at this rate, but changeRate() may move the plug-in off it. kMaxBlock is
// what the plug-in is prepared for, so no block may be longer.
constexpr double kRate = 48000.0;
constexpr int kMaxBlock = 1024;

// The host's transport: playing at 120 BPM (a stopped host cannot touch the X-PAD).
class Transport : public juce::AudioPlayHead
{
public:
    // Moved on by block() only after processBlock, so during a call it is the position of the
    // block's first sample.
    juce::int64 sample = 0;
    // Follows changeRate() while the sample count is kept, so time jumps: sample 48000 is 1 s at
    // 48000 Hz but 0.5 s at 96000 Hz.
    double rate = kRate;

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm(120.0);
        info.setTimeSignature(TimeSignature { 4, 4 });
        info.setTimeInSamples(sample);
        info.setTimeInSeconds((double) sample / rate);
        // 120 BPM is two quarter notes a second, hence the factor 2; it must change together with
        // setBpm.
        info.setPpqPosition((double) sample / rate * 2.0);
        info.setIsPlaying(true);
        return info;
    }
};

// Empty when the two chunks are equal; else the "para" rows that differ, with both values.
std::string differences(const std::vector<uint8_t>& expected, const std::vector<uint8_t>& got)
{
    if (got == expected)
        return {};
    juce::StringArray out;
    for (int row = 0; row < 52; ++row)
    {
        // Rows are 4-byte floats from byte 12 on: row 0 is at 12, row 51 at 216, and the last one
        // ends at 220.
        const size_t at = 12 + (size_t) row * 4;
        if (expected.size() < at + 4 || got.size() < at + 4)
            break;
        // The bytes are compared, not the floats, so 0 and -0 count as different.
        if (std::memcmp(&expected[at], &got[at], 4) != 0)
        {
            float x = 0, y = 0;
            std::memcpy(&x, &expected[at], 4);
            std::memcpy(&y, &got[at], 4);
            out.add("row " + juce::String(row) + " " + juce::String(x) + " saved as " + juce::String(y));
        }
    }
    // The chunks are known to differ here, so something must be said: callers take an empty string
    // to mean equal.
    if (out.isEmpty())
        out.add("sizes " + juce::String((int) expected.size()) + " and " + juce::String((int) got.size())
                + " or the settings and customize sections differ");
    return out.joinIntoString("; ").toStdString();
}

// Drives one plug-in through its parameters and blocks. It holds only a reference, so the plug-in
// must outlive it.
class CarelessHost
{
public:
    CarelessHost(juce::AudioPluginInstance& p, unsigned seed) : plugin(p), rng(seed)
    {
        for (auto* param : plugin.getParameters())
            if (param != plugin.getBypassParameter())
                rows.add(param);
        plugin.setPlayHead(&transport);
    }
    // The transport dies with this object while the plug-in lives on, so the pointer to it must be
    // withdrawn.
    ~CarelessHost() { plugin.setPlayHead(nullptr); }

    juce::Array<juce::AudioProcessorParameter*> rows;

    // Blocks of random sizes (0 and 1 among them) with random automation and gestures
    // between them, for about `seconds` of audio.
    void abuse(double seconds)
    {
        // Fixed at the starting rate: 0.7 s at 48000 Hz is 33600 samples, which last only 0.35 s
        // if the rate then goes to 96000.
        const auto end = transport.sample + (juce::int64) (seconds * transport.rate);
        while (transport.sample < end)
        {
            const int actions = pick(0, 3);
            for (int i = 0; i < actions; ++i)
                act();
            if (pick(0, 400) == 0)
                changeRate();
            const int kind = pick(0, 9);
            // One block in ten is empty and one in ten is a single sample. An empty block leaves
            // the transport where it is, so the loop relies on the others to end.
            const int n = kind == 0 ? 0 : kind == 1 ? 1 : pick(2, kMaxBlock);
            block(n);
            // Messages run after about one block in four, so the plug-in's asynchronous work can
            // pile up over several blocks.
            if (pick(0, 3) == 0)
                hostkit::dispatchPendingMessages();
        }
    }

    // Clean noise in steady blocks with the message loop running, nothing changed.
    void play(double seconds)
    {
        const auto end = transport.sample + (juce::int64) (seconds * transport.rate);
        while (transport.sample < end)
        {
            block(512);
            hostkit::dispatchPendingMessages();
        }
    }

private:
    // Both ends are included.
    int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }

    // An unknown name fails the test but does not stop it; set() then ignores the null.
    juce::AudioProcessorParameter* row(const char* name)
    {
        for (auto* r : rows)
            if (r->getName(256) == name)
                return r;
        ADD_FAILURE() << "no parameter " << name;
        return nullptr;
    }
    void set(juce::AudioProcessorParameter* r, float v)
    {
        if (r == nullptr)
            return;
        r->beginChangeGesture();
        r->setValueNotifyingHost(v);
        r->endChangeGesture();
    }
    void set(const char* name, float v) { set(row(name), v); }

    void act()
    {
        static const char* const pads[] = { "RollButton", "KickButton", "SnareButton", "ClapButton", "HihatButton" };
        switch (pick(0, 11))
        {
            case 0: case 1: case 2:   // any row, any value
            {
                auto* r = rows[pick(0, rows.size() - 1)];
                const int steps = r->getNumSteps();
                // Half the time a stepped parameter lands exactly on a step: 4 steps give 0, 1/3,
                // 2/3 or 1. With fewer than 2 steps the division would be by zero, so any value is
                // drawn.
                const float v = pick(0, 1) == 0 || steps < 2
                                    ? std::uniform_real_distribution<float>(0.0f, 1.0f)(rng)
                                    : (float) pick(0, steps - 1) / (float) (steps - 1);
                set(r, v);
                break;
            }
            case 3: set(pads[pick(0, 4)], 1.0f); break;                 // a pad pressed
            case 4: set(pads[pick(0, 4)], 0.0f); break;                 // and released
            case 5: set("XpadTouch", 1.0f); set("XpadPosition", (float) pick(1, 5) / 5.0f); break;   // a touch
            // The position may move without a touch, and may be 0 here, unlike in a touch, which
            // starts at 0.2 or more.
            case 6: set("XpadPosition", (float) pick(0, 5) / 5.0f); break;   // the finger moves
            case 7: set("XpadTouch", 0.0f); set("XpadPosition", 0.0f); break;   // and leaves
            case 8: set("HoldButton", (float) pick(0, 1)); break;
            case 9: set("RollButton", 1.0f); set("XpadTouch", 1.0f); set("XpadPosition", (float) pick(1, 5) / 5.0f); break;
            case 10: set("ReleaseLever", (float) pick(0, 3) / 3.0f); break;   // the lever pulled or back
            default:
            {
                static const char* const modes[] = { "OverDubButton", "DeleteButton", "MuteButton", "QuantizeButton" };
                set(modes[pick(0, 3)], (float) pick(0, 1));
                break;
            }
        }
    }

    void changeRate()
    {
        static const double rates[] = { 44100.0, 48000.0, 96000.0 };
        transport.rate = rates[pick(0, 2)];
        // Resources are released before the new rate is set and prepared. The draw may give the
        // current rate again, which is then a plain re-prepare.
        plugin.releaseResources();
        plugin.setRateAndBufferSizeDetails(transport.rate, kMaxBlock);
        plugin.prepareToPlay(transport.rate, kMaxBlock);
    }

    void block(int n)
    {
        // JUCE processes in place, so the buffer needs room for whichever side has more channels.
        const int channels = std::max(plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels());
        buffer.setSize(channels, n, false, false, true);
        std::uniform_real_distribution<float> d(-0.5f, 0.5f);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < n; ++i)
                buffer.setSample(c, i, d(rng));
        // The plug-in may have written MIDI into this buffer during the last block.
        midi.clear();
        plugin.processBlock(buffer, midi);
        transport.sample += n;
    }

    juce::AudioPluginInstance& plugin;
    // Actions, block sizes and noise all draw from this one generator, so one extra draw changes
    // everything after it for that seed.
    std::mt19937 rng;
    Transport transport;
    juce::AudioBuffer<float> buffer { 2, kMaxBlock };
    juce::MidiBuffer midi;
};

class HostedRestore : public ::testing::TestWithParam<Format>
{
};

// GoogleTest puts this in the test's name, so it must be unique and hold only letters, digits and
// underscores.
std::string formatLabel(const ::testing::TestParamInfo<Format>& info) { return hostkit::formatName(info.param); }
} // namespace

TEST_P(HostedRestore, AfterCarelessAutomationARestoredChunkIsSavedBackUnchanged)
{
    for (unsigned seed = 1; seed <= 8; ++seed)
    {
        SCOPED_TRACE("seed " + std::to_string(seed));
        juce::String error;
        auto loaded = hostkit::load(GetParam(), hostkit::bundlePath(GetParam()), kRate, kMaxBlock, error);
        ASSERT_NE(loaded.instance, nullptr) << error;
        auto& p = *loaded.instance;
        {
            // The inner scope ends the host, and with it the play head, before the plug-in is
            // released and destroyed.
            CarelessHost host(p, seed);
            // The same 52 rows that differences() walks through; a change in the number must be
            // made in both.
            ASSERT_EQ(host.rows.size(), 52);

            host.abuse(0.7);
            juce::MemoryBlock saved;
            p.getStateInformation(saved);
            const auto expected = hostkit::chunkOf(GetParam(), saved);
            ASSERT_GE(expected.size(), 257u);
            host.abuse(0.7);
            juce::MemoryBlock before;
            p.getStateInformation(before);
            // Without a real difference before the restore, a restore that did nothing would pass.
            ASSERT_FALSE(differences(expected, hostkit::chunkOf(GetParam(), before)).empty())
                << "the automation after the save changed nothing";

            p.setStateInformation(saved.getData(), (int) saved.getSize());
            juce::MemoryBlock rightAfter;
            // Taken before any audio or message runs, to tell a bad restore from a good one that
            // later blocks or pending messages overwrite.
            p.getStateInformation(rightAfter);
            host.play(2.0);
            juce::MemoryBlock later;
            p.getStateInformation(later);

            EXPECT_EQ(differences(expected, hostkit::chunkOf(GetParam(), rightAfter)), "") << "right after the restore";
            EXPECT_EQ(differences(expected, hostkit::chunkOf(GetParam(), later)), "") << "two seconds later";
        }
        p.releaseResources();
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, HostedRestore, ::testing::Values(Format::VST3, Format::LV2), formatLabel);
