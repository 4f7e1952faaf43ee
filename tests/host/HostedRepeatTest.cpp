// One automation script played twice through the built bundles gives the same sound and
// the same saved state, whenever the plug-in's message thread gets to run: once with the
// plug-in's messages delivered after every block, once with its message thread held in its
// sleep from each Release FX end until the host has queued its next changes (a busy
// machine's timing, made certain).
#include <gtest/gtest.h>

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "tests/host/HostKit.h"
#include "tests/host/PluginMessageThread.h"

using hostkit::Format;

namespace
{
constexpr double kRate = 44100.0;
constexpr int kBlock = 512;
constexpr double kBpm = 120.0;
constexpr double kBeat = 60.0 / kBpm;

struct Step
{
    double seconds;
    const char* parameter;
    float value;
};

struct Script
{
    double seconds = 0.0;
    std::vector<Step> steps;                          // in time order
    std::vector<std::pair<double, std::string>> sections;   // start, name
    std::vector<double> checkpoints;                  // where both renders save their state
};

// USER mode, then: the four X-PAD sounds, the strip at five positions, every Scene FX with
// Sub 1 and Sub 2 swept, the four Isolate modes, then each Release FX over Isolator and
// BPF Echo with the lever pulled 1-2-3-0, the next one chosen 0.3 s after the lever is
// back. The host switches each effect on over the last one and leaves it to the plug-in's
// rules to switch the last one off.
Script makeScript()
{
    Script s;
    auto at = [&](double t, const char* p, float v) { s.steps.push_back({ t, p, v }); };
    auto sweep = [&](double from, double to, const char* p, float a, float b) {
        const int n = std::max(1, (int) ((to - from) / 0.02));
        for (int i = 0; i <= n; ++i)
            at(from + (to - from) * i / n, p, a + (b - a) * (float) i / (float) n);
    };
    double t = 0.0;
    auto section = [&](const char* name, double length) {
        s.sections.push_back({ t, name });
        const double start = t;
        t += length;
        s.checkpoints.push_back(t - 0.05);
        return start;
    };

    at(0.0, "DefaultSwitch", 0.0f);
    at(0.0, "UserSwitch", 1.0f);
    section("dry", 0.5);

    const char* const sounds[] = { "KickButton", "SnareButton", "ClapButton", "HihatButton" };
    double x = section("X-PAD sounds", 4 * kBeat);
    for (int i = 0; i < 4; ++i)
    {
        const double b = x + i * kBeat;
        at(b, sounds[i], 1.0f);
        at(b + 0.05, sounds[i], 0.0f);
        at(b + 0.05, "XpadPosition", 3.0f / 5.0f);
        at(b + 0.05, "XpadTouch", 1.0f);
        at(b + 0.4, "XpadTouch", 0.0f);
        at(b + 0.4, "XpadPosition", 0.0f);
    }
    x = section("X-PAD strip", 5 * kBeat);
    for (int pos = 1; pos <= 5; ++pos)
    {
        const double b = x + (pos - 1) * kBeat;
        at(b, "XpadTouch", 1.0f);
        at(b, "XpadPosition", (float) pos / 5.0f);
        at(b + 0.4, "XpadTouch", 0.0f);
        at(b + 0.4, "XpadPosition", 0.0f);
    }

    const char* const scenes[] = { "BpfEchoButton", "EchoButton", "NoiseButton", "SpiralUpButton", "ReverbUpButton",
                                   "HpfEchoButton", "LpfEchoButton", "CrushEchoButton", "SpiralDownButton",
                                   "ReverbDownButton" };
    x = section("Scene FX", 10 * 1.5 * kBeat);
    at(x, "SceneVolume", 0.7f);
    for (int i = 0; i < 10; ++i)
    {
        const double b = x + i * 1.5 * kBeat;
        at(b, scenes[i], 1.0f);
        sweep(b + 0.05, b + 0.65, "Sub1Volume", 0.0f, 1.0f);
        sweep(b + 0.05, b + 0.65, "Sub2Volume", 1.0f, 0.0f);
    }
    at(x + 10 * 1.5 * kBeat - 0.1, scenes[9], 0.0f);

    const char* const isolates[] = { "IsolatorButton", "CutAddButton", "TransRollButton", "GateDriveButton" };
    x = section("Isolate FX", 4 * 2 * kBeat);
    for (int i = 0; i < 4; ++i)
    {
        const double b = x + i * 2 * kBeat;
        at(b, isolates[i], 1.0f);
        sweep(b + 0.05, b + 0.4, "IsoLowVolume", 0.5f, 0.0f);
        sweep(b + 0.4, b + 0.8, "IsoMidVolume", 0.5f, 1.0f);
        sweep(b + 0.5, b + 0.9, "IsoHiVolume", 0.5f, 0.1f);
        sweep(b + 0.9, b + 0.95, "IsoLowVolume", 0.0f, 0.5f);
        sweep(b + 0.9, b + 0.95, "IsoMidVolume", 1.0f, 0.5f);
        sweep(b + 0.9, b + 0.95, "IsoHiVolume", 0.1f, 0.5f);
    }
    at(x + 8 * kBeat - 0.1, isolates[3], 0.0f);

    // Each Release FX: chosen with Isolator and BPF Echo switched on, the lever pulled to
    // 1, 2, 3 a beat apart and let go; 0.3 s later the next one is chosen.
    const char* const releases[][2] = { { "VinylBrakeSwitch", "Release FX Vinyl Brake" },
                                        { "EchoSwitch", "Release FX Echo" },
                                        { "BackSpinSwitch", "Release FX Back Spin" } };
    const char* previous = "EchoSwitch";   // the default Release FX
    for (const auto& [release, name] : releases)
    {
        x = section(name, 3.5 * kBeat + 0.3);
        at(x, previous, 0.0f);
        at(x, release, 1.0f);
        at(x, "IsolatorButton", 1.0f);
        at(x, "BpfEchoButton", 1.0f);
        at(x + 0.5 * kBeat, "ReleaseLever", 1.0f / 3.0f);
        at(x + 1.5 * kBeat, "ReleaseLever", 2.0f / 3.0f);
        at(x + 2.5 * kBeat, "ReleaseLever", 1.0f);
        at(x + 3.5 * kBeat, "ReleaseLever", 0.0f);
        s.checkpoints.push_back(x + 3.0 * kBeat);   // the lever out
        previous = release;
    }
    x = section("Isolator and BPF Echo", 4 * kBeat);
    at(x, "IsolatorButton", 1.0f);
    at(x, "BpfEchoButton", 1.0f);

    s.seconds = t;
    std::stable_sort(s.steps.begin(), s.steps.end(), [](const Step& a, const Step& b) { return a.seconds < b.seconds; });
    std::sort(s.checkpoints.begin(), s.checkpoints.end());
    return s;
}

// When the plug-in's message thread delivers. A VST3 plug-in tells the host of what its
// audio thread changed with the block (output parameter changes), then asks it from its
// message thread to take every value again; of the panel's changes it tells from the
// message thread, and JUCE's host hands such a value back to the processor with the next
// block. An LV2 one tells from the next run() after its message thread queued it, and the
// host keeps it to itself. So for VST3 the host sees, between two blocks, whether
// everything the plug-in changed has been delivered; for LV2 it cannot, and its message
// thread runs free outside the holds.
enum class Messages
{
    afterEveryBlock,       // VST3: all delivered before the host's next changes
    heldAtReleaseFxEnds,   // held from each lever let go until the host has queued its next changes
};

struct Render
{
    std::vector<float> left, right;
    std::vector<std::vector<uint8_t>> chunks;   // at the script's checkpoints
    std::vector<uint8_t> finalChunk;
    std::vector<std::string> holds;             // what the host had not heard when each hold ended
    std::string failure;                         // a render that could not be played as asked
    // Threads other than the host's that told the host of a value, and whether any of them
    // did so while the plug-in's message threads were held (they must all be held ones).
    std::set<pid_t> reportThreads;
    std::set<pid_t> heldThreads;
    int reportsWhileHeld = 0;
};

// Rows whose host value our chunk holds as it is: not the momentary controls the chunk keeps
// at rest, nor the X-PAD sounds (it keeps the lit one).
bool comparable(int row)
{
    return ! (row == 3 || row == 4 || row == 5 || (row >= 16 && row <= 21) || row == 26 || row == 43 || row == 50
              || row == 51);
}

pid_t currentThread() { return (pid_t) syscall(SYS_gettid); }

// Notes which threads tell the host of values, and when.
class ReportWatch : public juce::AudioProcessorParameter::Listener
{
public:
    void parameterValueChanged(int, float) override
    {
        const auto thread = currentThread();
        if (thread == host)
            return;
        const std::lock_guard<std::mutex> l(lock);
        threads.insert(thread);
        ++count;
    }
    void parameterGestureChanged(int, bool) override {}

    int reports()
    {
        const std::lock_guard<std::mutex> l(lock);
        return count;
    }
    std::set<pid_t> reportThreads()
    {
        const std::lock_guard<std::mutex> l(lock);
        return threads;
    }

private:
    const pid_t host = currentThread();
    std::mutex lock;
    std::set<pid_t> threads;
    int count = 0;
};

class Player
{
public:
    Player(Format f, juce::AudioPluginInstance& p) : format(f), plugin(p)
    {
        for (auto* param : plugin.getParameters())
            if (param != plugin.getBypassParameter())
            {
                byName[param->getName(256)] = param;
                param->addListener(&watch);
            }
    }
    ~Player()
    {
        for (auto* param : plugin.getParameters())
            param->removeListener(&watch);
    }

    // Binds the host rows to our row numbers by the order of the chunk's rows: the names of
    // rows 0..51 as the plug-in gives them.
    bool bindRows(const std::vector<const char*>& names)
    {
        for (size_t row = 0; row < names.size(); ++row)
        {
            const auto it = byName.find(names[row]);
            if (it == byName.end())
                return false;
            rows[row] = it->second;
        }
        return true;
    }

    Render play(const Script& script, Messages messages)
    {
        Render out;
        const size_t total = (size_t) std::ceil(script.seconds * kRate);
        makeNoise(out.left, out.right, total);
        plugin.setPlayHead(&transport);
        const int channels = std::max(plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels());
        juce::AudioBuffer<float> buffer(channels, kBlock);
        juce::MidiBuffer midi;
        hostkit::PluginMessageThread messageThread;
        size_t next = 0, checkpoint = 0;
        std::vector<int> unheard;   // rows the host has not been told of, as a hold ends
        int reportsBeforeHold = 0;

        for (size_t pos = 0; pos < total && out.failure.empty(); pos += kBlock)
        {
            const int n = (int) std::min<size_t>(kBlock, total - pos);
            const double blockEnd = (double) (pos + (size_t) n) / kRate;
            const bool changes = next < script.steps.size() && script.steps[next].seconds < blockEnd;
            bool leverBack = false;

            if (messageThread.isHolding() && changes)
            {
                unheard = rowsTheHostHasNotHeard();
                out.holds.push_back(describe(unheard));
                out.reportsWhileHeld += watch.reports() - reportsBeforeHold;
            }
            for (; next < script.steps.size() && script.steps[next].seconds < blockEnd; ++next)
            {
                const auto& step = script.steps[next];
                auto* param = byName[step.parameter];
                if (param == nullptr)
                {
                    out.failure = std::string("no parameter ") + step.parameter;
                    break;
                }
                param->beginChangeGesture();
                param->setValueNotifyingHost(step.value);
                param->endChangeGesture();
                leverBack = leverBack || (std::strcmp(step.parameter, "ReleaseLever") == 0 && step.value == 0.0f);
            }
            if (messageThread.isHolding() && changes)
            {
                // The plug-in's message thread runs late and lands after the host queued
                // its next changes, before the block that takes them: where a busy machine
                // lands it now and then.
                messageThread.release();
                waitUntilTheHostHears(unheard);
            }
            if (messages == Messages::heldAtReleaseFxEnds && leverBack)
            {
                std::string error;
                if (! messageThread.hold(error))
                {
                    out.failure = "could not hold the plug-in's message thread: " + error;
                    break;
                }
                reportsBeforeHold = watch.reports();
                for (auto t : hostkit::PluginMessageThread::findAll())
                    out.heldThreads.insert(t);
            }

            buffer.setSize(channels, n, false, false, true);
            buffer.copyFrom(0, 0, out.left.data() + pos, n);
            if (channels > 1)
                buffer.copyFrom(1, 0, out.right.data() + pos, n);
            transport.sample = (juce::int64) pos;
            midi.clear();
            plugin.processBlock(buffer, midi);
            std::copy(buffer.getReadPointer(0), buffer.getReadPointer(0) + n, out.left.begin() + (long) pos);
            std::copy(buffer.getReadPointer(channels - 1), buffer.getReadPointer(channels - 1) + n,
                      out.right.begin() + (long) pos);

            if (! messageThread.isHolding())
                settle(out);
            for (; checkpoint < script.checkpoints.size() && script.checkpoints[checkpoint] < blockEnd; ++checkpoint)
                out.chunks.push_back(chunk());
        }
        messageThread.release();
        settle(out);
        out.finalChunk = chunk();
        out.reportThreads = watch.reportThreads();
        plugin.setPlayHead(nullptr);
        return out;
    }

private:
    static void makeNoise(std::vector<float>& l, std::vector<float>& r, size_t n)
    {
        l.resize(n);
        r.resize(n);
        uint32_t x = 20231224u;
        for (size_t i = 0; i < n; ++i)
        {
            x = x * 1664525u + 1013904223u;
            l[i] = (float) ((double) (x >> 8) / 16777216.0 - 0.5) * 0.6f;
            x = x * 1664525u + 1013904223u;
            r[i] = (float) ((double) (x >> 8) / 16777216.0 - 0.5) * 0.6f;
        }
    }

    std::vector<uint8_t> chunk()
    {
        juce::MemoryBlock state;
        plugin.getStateInformation(state);
        return hostkit::chunkOf(format, state);
    }

    // The rows whose host value differs from the plug-in's own (its chunk).
    std::vector<int> rowsTheHostHasNotHeard()
    {
        const auto c = chunk();
        std::vector<int> out;
        for (int row = 0; row < 52; ++row)
        {
            if (! comparable(row) || rows[(size_t) row] == nullptr)
                continue;
            auto* p = rows[(size_t) row];
            // A knob keeps the step below the host value (0..255).
            const float tolerance = p->isDiscrete() ? 1.0e-6f : 1.0f / 255.0f + 1.0e-6f;
            if (std::abs(p->getValue() - hostkit::chunkValue(c, row)) > tolerance)
                out.push_back(row);
        }
        return out;
    }

    std::string describe(const std::vector<int>& list)
    {
        const auto c = chunk();
        juce::StringArray parts;
        for (int row : list)
            parts.add(rows[(size_t) row]->getName(64) + " (host " + juce::String(rows[(size_t) row]->getValue())
                      + ", plug-in " + juce::String(hostkit::chunkValue(c, row)) + ")");
        return parts.joinIntoString(", ").toStdString();
    }

    // Until the host's view of these rows is the plug-in's (bounded: the test goes on).
    void waitUntilTheHostHears(const std::vector<int>& list)
    {
        if (list.empty() || format != Format::VST3)
            return;
        const auto end = juce::Time::getMillisecondCounter() + 2000;
        while (juce::Time::getMillisecondCounter() < end)
        {
            hostkit::dispatchPendingMessages();
            const auto still = rowsTheHostHasNotHeard();
            if (std::none_of(list.begin(), list.end(), [&](int r) { return std::find(still.begin(), still.end(), r) != still.end(); }))
                return;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }

    // Every change the plug-in made reaches the host before the host's next changes.
    void settle(Render& out)
    {
        if (! out.failure.empty() || format != Format::VST3)
            return;
        const auto end = juce::Time::getMillisecondCounter() + 5000;
        for (;;)
        {
            hostkit::dispatchPendingMessages();
            const auto unheard = rowsTheHostHasNotHeard();
            if (unheard.empty())
                return;
            if (juce::Time::getMillisecondCounter() > end)
            {
                out.failure = "at " + std::to_string((double) transport.sample / kRate) + " s the host was not told within 5 s: "
                              + describe(unheard);
                return;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }

    Format format;
    juce::AudioPluginInstance& plugin;
    ReportWatch watch;
    hostkit::PlayingTransport transport { kRate, kBpm };
    std::map<juce::String, juce::AudioProcessorParameter*> byName;
    std::vector<juce::AudioProcessorParameter*> rows = std::vector<juce::AudioProcessorParameter*>(52, nullptr);
};

const std::vector<const char*> kRowNames = {
    "OutputVolume", "QuantizeButton", "AutoButton", "TapButton", "NudgePlusButton", "NudgeMinusButton",
    "InputButton", "XpadButton", "IsoLowVolume", "IsoMidVolume", "IsoHiVolume", "IsolatorButton",
    "CutAddButton", "TransRollButton", "GateDriveButton", "BankShiftButton", "RollButton", "KickButton",
    "SnareButton", "ClapButton", "HihatButton", "OverDubButton", "HoldButton", "XpadLevelVolume",
    "PitchVolume", "XpadPosition", "XpadTouch", "SceneVolume", "Sub1Volume", "Sub2Volume",
    "BpfEchoButton", "EchoButton", "NoiseButton", "SpiralUpButton", "ReverbUpButton", "HpfEchoButton",
    "LpfEchoButton", "CrushEchoButton", "SpiralDownButton", "ReverbDownButton", "VinylBrakeSwitch",
    "EchoSwitch", "BackSpinSwitch", "ReleaseLever", "DefaultSwitch", "UserSwitch", "BankLed1Button",
    "BankLed2Button", "BankLed3Button", "BankLed4Button", "DeleteButton", "MuteButton",
};

// Empty when equal; else the "para" rows that differ, by name, with both values.
std::string chunkDifferences(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    if (a == b)
        return {};
    juce::StringArray out;
    for (int row = 0; row < 52; ++row)
    {
        const float x = hostkit::chunkValue(a, row), y = hostkit::chunkValue(b, row);
        if (std::memcmp(&x, &y, sizeof x) != 0)
            out.add(juce::String(kRowNames[(size_t) row]) + " (row " + juce::String(row) + ") " + juce::String(x) + " against "
                    + juce::String(y));
    }
    if (out.isEmpty())
        out.add("the settings or customize sections (sizes " + juce::String((int) a.size()) + " and "
                + juce::String((int) b.size()) + ")");
    return out.joinIntoString("; ").toStdString();
}

std::string sectionAt(const Script& s, double t)
{
    std::string name = "before the script";
    for (const auto& [start, n] : s.sections)
        if (start <= t)
            name = n;
    return name;
}

// Empty when the outputs are equal bit for bit; else where they first part.
std::string outputDifference(const Script& s, const Render& a, const Render& b)
{
    for (size_t i = 0; i < a.left.size() && i < b.left.size(); ++i)
        if (std::memcmp(&a.left[i], &b.left[i], sizeof(float)) != 0 || std::memcmp(&a.right[i], &b.right[i], sizeof(float)) != 0)
        {
            size_t last = i;
            for (size_t j = i; j < a.left.size(); ++j)
                if (std::memcmp(&a.left[j], &b.left[j], sizeof(float)) != 0 || std::memcmp(&a.right[j], &b.right[j], sizeof(float)) != 0)
                    last = j;
            const auto time = [&](size_t k) {
                const double t = (double) k / kRate;
                return juce::String(t, 3).toStdString() + " s, in " + sectionAt(s, t);
            };
            return "first at sample " + std::to_string(i) + " (" + time(i) + "), last at sample " + std::to_string(last) + " ("
                   + time(last) + ")";
        }
    return a.left.size() == b.left.size() ? std::string() : std::string("the lengths differ");
}

class HostedRepeat : public ::testing::TestWithParam<Format>
{
};

std::string formatLabel(const ::testing::TestParamInfo<Format>& info) { return hostkit::formatName(info.param); }
} // namespace

TEST_P(HostedRepeat, AScriptRendersTheSameBitsAndStateWhenThePluginsMessageThreadRunsLate)
{
    // JUCE 7.0.5's VST3 host takes the plug-in's own changes into its values only through
    // performEdit, which the plug-in makes on its message thread. One that lands after the
    // host queued a change of the same row, and before the block that takes it, overwrites
    // that change in the host's cache. The plug-in's other roads break real DAWs: this host
    // reads no output parameter changes into its values, and asking it to re-read every
    // value (restartComponent) makes a host such as Ardour send its stale values back.
    if (GetParam() == Format::VST3)
        GTEST_SKIP() << "JUCE 7.0.5's VST3 host learns the plug-in's changes only from performEdit on the plug-in's "
                        "message thread; a late one overwrites a host change still queued";
    const auto script = makeScript();
    Render renders[2];
    const Messages policies[2] = { Messages::afterEveryBlock, Messages::heldAtReleaseFxEnds };
    for (int i = 0; i < 2; ++i)
    {
        juce::String error;
        auto loaded = hostkit::load(GetParam(), hostkit::bundlePath(GetParam()), kRate, kBlock, error);
        ASSERT_NE(loaded.instance, nullptr) << error;
        Player player(GetParam(), *loaded.instance);
        ASSERT_TRUE(player.bindRows(kRowNames));
        renders[i] = player.play(script, policies[i]);
        ASSERT_EQ(renders[i].failure, "") << (i == 0 ? "messages after every block" : "messages held");
        loaded.instance->releaseResources();
    }
    const auto& prompt = renders[0];
    const auto& held = renders[1];
    ASSERT_EQ(held.holds.size(), 3u) << "one hold for each lever let go";
    // The hold is real: whatever reached the host from another thread came from a thread
    // that was held, and nothing came while it was.
    for (auto t : held.reportThreads)
        EXPECT_EQ(held.heldThreads.count(t), 1u) << "thread " << t << " told the host and was never held";
    EXPECT_EQ(held.reportsWhileHeld, 0);
    std::string heard;
    for (size_t i = 0; i < held.holds.size(); ++i)
        heard += "\n  hold " + std::to_string(i + 1) + ": "
                 + (held.holds[i].empty() ? "the host had heard every change" : "the host had not heard " + held.holds[i]);

    EXPECT_EQ(outputDifference(script, prompt, held), "") << "the output" << heard;
    ASSERT_EQ(prompt.chunks.size(), held.chunks.size());
    for (size_t i = 0; i < prompt.chunks.size(); ++i)
        EXPECT_EQ(chunkDifferences(prompt.chunks[i], held.chunks[i]), "")
            << "the state at " << juce::String(script.checkpoints[i], 2) << " s (" << sectionAt(script, script.checkpoints[i])
            << ")";
    EXPECT_EQ(chunkDifferences(prompt.finalChunk, held.finalChunk), "") << "the state at the end";
}

INSTANTIATE_TEST_SUITE_P(Formats, HostedRepeat, ::testing::Values(Format::VST3, Format::LV2), formatLabel);
