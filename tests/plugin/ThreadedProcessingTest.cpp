// The audio thread at work while other threads do what hosts do to a plug-in. Each test
// runs for a bounded number of blocks and checks the audio that comes out; under
// ThreadSanitizer (the tsan build) every access the threads share is also checked.
//
// The threads that meet the audio thread, each with a test here: the host's thread
// re-preparing the processor; other instances on other audio threads; host automation
// on the host's thread; the message thread draining the processor's message list and
// the manager's notifications to a registered panel; a state restore on the host's
// thread; the MIDI receive thread bringing a linked unit's knobs while the host automates
// on the audio thread. One more joins them through the same AudioThread and message
// pump once the editor exists: the editor registering and unregistering its listener
// on the message thread.
#include <gtest/gtest.h>

#include <JuceHeader.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "tests/rtwatch/RealtimeWatch.h"
#include "tests/plugin/ShellTestSupport.h"
#include "tests/plugin/SimulatedUnit.h"
#include "link/TvqMidi.h"
#include "core/PluginProcessor.h"

namespace
{
constexpr int kStartup = 5 * 32;   // the engine's start-up fades

// A bound on every wait, so that a test that goes wrong fails instead of hanging.
struct Deadline
{
    std::chrono::steady_clock::time_point end;
    explicit Deadline(double seconds)
        : end(std::chrono::steady_clock::now() + std::chrono::milliseconds((long) (seconds * 1000.0))) {}
    bool passed() const { return std::chrono::steady_clock::now() > end; }
};

std::vector<float> noise(size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> d(-0.7f, 0.7f);
    std::vector<float> x(n);
    for (auto& v : x) v = d(rng);
    return x;
}

// A host's audio thread: feeds a looping input signal to the processor in blocks whose
// sizes cycle through `sizes`, under the processor's callback lock and with the
// suspended check that JUCE's wrappers make, and hands every block's output to `onBlock`.
class AudioThread
{
public:
    using BlockCheck = std::function<void(const float* outL, const float* outR, int n, bool suspended)>;

    AudioThread(Tvq7700pluginAudioProcessor& p, std::vector<float> inL, std::vector<float> inR,
                std::vector<int> sizes, BlockCheck onBlock)
        : proc(p), inputL(std::move(inL)), inputR(std::move(inR)), blockSizes(std::move(sizes)),
          check(std::move(onBlock))
    {
    }

    ~AudioThread() { stop(); }

    void start() { thread = std::thread([this] { run(); }); }
    void stop()
    {
        quit.store(true);
        if (thread.joinable())
            thread.join();
    }

    long blocks() const { return processed.load(); }
    // Waits until `count` more blocks have been processed; false when the deadline passed.
    bool waitForBlocks(long count, const Deadline& d) const
    {
        const long target = processed.load() + count;
        while (processed.load() < target)
        {
            if (d.passed())
                return false;
            std::this_thread::yield();
        }
        return true;
    }

private:
    void run()
    {
        int largest = 1;
        for (int s : blockSizes) largest = std::max(largest, s);
        juce::AudioBuffer<float> buffer(2, largest);
        juce::MidiBuffer midi;
        size_t pos = 0, k = 0;
        while (! quit.load())
        {
            const int n = blockSizes[k++ % blockSizes.size()];
            buffer.setSize(2, n, false, false, true);
            for (int i = 0; i < n; ++i)
            {
                buffer.setSample(0, i, inputL[(pos + (size_t) i) % inputL.size()]);
                buffer.setSample(1, i, inputR[(pos + (size_t) i) % inputR.size()]);
            }
            bool suspended = false;
            {
                const juce::ScopedLock sl(proc.getCallbackLock());
                suspended = proc.isSuspended();
                if (suspended)
                    buffer.clear();
                else
                    proc.processBlock(buffer, midi);
            }
            if (check)
                check(buffer.getReadPointer(0), buffer.getReadPointer(1), n, suspended);
            pos += (size_t) n;
            processed.fetch_add(1);
        }
    }

    Tvq7700pluginAudioProcessor& proc;
    std::vector<float> inputL, inputR;
    std::vector<int> blockSizes;
    BlockCheck check;
    std::thread thread;
    std::atomic<bool> quit { false };
    std::atomic<long> processed { 0 };
};

// Processes a whole stereo signal in place, in blocks of `block`, each under the
// processor's callback lock as a wrapper takes it.
void processInBlocks(Tvq7700pluginAudioProcessor& p, int block, std::vector<float>& l, std::vector<float>& r)
{
    juce::AudioBuffer<float> buffer(2, block);
    juce::MidiBuffer midi;
    for (size_t pos = 0; pos < l.size(); pos += (size_t) block)
    {
        const int n = (int) std::min<size_t>((size_t) block, l.size() - pos);
        buffer.setSize(2, n, false, false, true);
        buffer.copyFrom(0, 0, l.data() + pos, n);
        buffer.copyFrom(1, 0, r.data() + pos, n);
        {
            const juce::ScopedLock sl(p.getCallbackLock());
            p.processBlock(buffer, midi);
        }
        std::copy(buffer.getReadPointer(0), buffer.getReadPointer(0) + n, l.begin() + (long) pos);
        std::copy(buffer.getReadPointer(1), buffer.getReadPointer(1) + n, r.begin() + (long) pos);
    }
}

// Processes a whole signal in one thread through a fresh instance (the reference).
void renderAlone(double rate, int block, std::vector<float>& l, std::vector<float>& r)
{
    auto p = std::make_unique<Tvq7700pluginAudioProcessor>();
    p->prepareToPlay(rate, block);
    processInBlocks(*p, block, l, r);
}
} // namespace

TEST(ThreadedProcessing, AHostReprepareAtOtherRatesWhileTheAudioThreadRunsKeepsTheAudioSound)
{
    auto p = std::make_unique<Tvq7700pluginAudioProcessor>();
    p->prepareToPlay(48000.0, 512);

    // Pass-through of a 0.5 sine: whatever the rate in force, no sample may leave the
    // range the converters' ripple allows, nor be NaN.
    const size_t len = 48000;
    std::vector<float> l(len), r(len);
    for (size_t i = 0; i < len; ++i)
        l[i] = r[i] = (float) (0.5 * std::sin(2.0 * M_PI * 1000.0 * (double) i / 48000.0));
    std::atomic<long> badSamples { 0 };
    AudioThread audio(*p, l, r, { 64, 1, 31, 700, 0, 512 },
                      [&](const float* oL, const float* oR, int n, bool) {
                          for (int i = 0; i < n; ++i)
                              if (! std::isfinite(oL[i]) || ! std::isfinite(oR[i]) || std::fabs(oL[i]) > 0.6f
                                  || std::fabs(oR[i]) > 0.6f)
                                  badSamples.fetch_add(1);
                      });
    audio.start();

    // The host's thread: suspend, release, prepare at another rate and block size (which
    // resumes), then let the audio thread run a few blocks in the new set-up.
    const double rates[] = { 44100.0, 96000.0, 22050.0, 48000.0, 88200.0, 0.0, 44100.0, 48000.0 };
    const int announced[] = { 256, 4096, 64, 1, 512, 128, 33, 512 };
    const Deadline deadline(60.0);
    int cycles = 0;
    for (int round = 0; round < 3; ++round)
        for (size_t c = 0; c < std::size(rates); ++c, ++cycles)
        {
            p->suspendProcessing(true);
            p->releaseResources();
            p->prepareToPlay(rates[c], announced[c]);
            ASSERT_TRUE(audio.waitForBlocks(6, deadline)) << "the audio thread stalled after cycle " << cycles;
            EXPECT_EQ(p->getLatencySamples(), Tvq7700pluginAudioProcessor::latencyForRate((int) rates[c]));
        }
    audio.stop();

    EXPECT_EQ(badSamples.load(), 0);
    EXPECT_EQ(cycles, 24);
    EXPECT_GE(audio.blocks(), 24L * 6);

    // Prepared at 48 kHz last: the road is exact again, one frame late.
    auto outL = l, outR = r;
    p->releaseResources();
    p->prepareToPlay(48000.0, 512);
    processInBlocks(*p, 512, outL, outR);
    for (size_t i = 32 + kStartup; i < len; ++i)
    {
        ASSERT_EQ(outL[i], l[i - 32]) << i;
        ASSERT_EQ(outR[i], r[i - 32]) << i;
    }
}

TEST(ThreadedProcessing, InstancesOnSeparateAudioThreadsShareNoStateAndEachMatchesItsRenderAlone)
{
    // Four instances at different rates and block sizes, each with its own signal, all
    // processing at once; each output must equal the same signal processed alone.
    struct Job
    {
        double rate;
        int block;
        unsigned seed;
        std::vector<float> l, r, refL, refR;
    };
    std::vector<Job> jobs = { { 44100.0, 512, 1, {}, {}, {}, {} },
                              { 48000.0, 64, 2, {}, {}, {}, {} },
                              { 96000.0, 333, 3, {}, {}, {}, {} },
                              { 44100.0, 31, 4, {}, {}, {}, {} } };
    const size_t len = 40000;
    for (auto& j : jobs)
    {
        j.l = noise(len, j.seed);
        j.r = noise(len, j.seed + 100);
        j.refL = j.l;
        j.refR = j.r;
        renderAlone(j.rate, j.block, j.refL, j.refR);
    }

    // Created and prepared on this (the message) thread, as hosts do; then each runs on
    // its own audio thread, all starting together so that they process side by side.
    std::vector<std::unique_ptr<Tvq7700pluginAudioProcessor>> instances;
    for (auto& j : jobs)
    {
        instances.push_back(std::make_unique<Tvq7700pluginAudioProcessor>());
        instances.back()->prepareToPlay(j.rate, j.block);
    }
    std::atomic<int> ready { 0 };
    std::vector<std::thread> threads;
    for (size_t k = 0; k < jobs.size(); ++k)
        threads.emplace_back([&ready, &job = jobs[k], &p = *instances[k], count = (int) jobs.size()] {
            ready.fetch_add(1);
            while (ready.load() < count) std::this_thread::yield();
            processInBlocks(p, job.block, job.l, job.r);
        });
    for (auto& t : threads) t.join();

    for (const auto& j : jobs)
    {
        EXPECT_EQ(j.l, j.refL) << j.rate << " Hz, blocks of " << j.block;
        EXPECT_EQ(j.r, j.refR) << j.rate << " Hz, blocks of " << j.block;
        double energy = 0.0;
        for (size_t i = len / 2; i < len; ++i) energy += j.l[i] * j.l[i];
        EXPECT_GT(energy, 1000.0) << "the signal came through at " << j.rate << " Hz";
    }
}

namespace
{
// The knob rows: no interlock, no group, no transport condition; what the host sets is
// what the manager keeps.
constexpr int kKnobRows[] = { tvqrow::OutputVolume, tvqrow::IsoLowVolume, tvqrow::IsoMidVolume,
                              tvqrow::IsoHiVolume, tvqrow::XpadLevelVolume, tvqrow::PitchVolume,
                              tvqrow::SceneVolume, tvqrow::Sub1Volume, tvqrow::Sub2Volume };

float hostValueOf(int row, int raw)
{
    const auto& t = gParaTable[row];
    return (float) (raw - t.minValue) / (float) (t.maxValue - t.minValue);
}

std::vector<float> sine(size_t n, double freq, double amplitude)
{
    std::vector<float> x(n);
    for (size_t i = 0; i < n; ++i)
        x[i] = (float) (amplitude * std::sin(2.0 * M_PI * freq * (double) i / 48000.0));
    return x;
}

// Every output sample finite: the check of an audio thread whose exact output is not
// known while other threads change things.
struct FiniteCheck
{
    std::atomic<long> bad { 0 };
    AudioThread::BlockCheck check()
    {
        return [this](const float* l, const float* r, int n, bool) {
            for (int i = 0; i < n; ++i)
                if (! std::isfinite(l[i]) || ! std::isfinite(r[i]))
                    bad.fetch_add(1);
        };
    }
};
} // namespace

TEST(ThreadedProcessing, HostAutomationOnAnotherThreadWhileTheAudioThreadRunsLeavesTheLastValues)
{
    auto p = std::make_unique<Tvq7700pluginAudioProcessor>();
    p->prepareToPlay(44100.0, 256);
    shelltest::RecordingPanel panel;
    p->getParameterManager().addListener(&panel);
    FiniteCheck finite;
    const auto tone = sine(44100, 440.0, 0.5);
    AudioThread audio(*p, tone, tone, { 256, 1, 31, 700 }, finite.check());
    audio.start();

    // The host's thread sweeps every knob over its whole range, 20 times, and ends each
    // knob on its own value; the message thread meanwhile delivers to the panel.
    std::atomic<bool> automationDone { false };
    std::thread host([&] {
        for (int pass = 0; pass < 20; ++pass)
            for (int raw = 0; raw <= 255; raw += 5)
                for (int row : kKnobRows)
                    p->getHostParameter(row)->setValue(hostValueOf(row, (raw + row * 7) % 256));
        for (int row : kKnobRows)
            p->getHostParameter(row)->setValue(hostValueOf(row, 10 + row));
        automationDone.store(true);
    });
    const bool finished = shelltest::pumpUntil([&] { return automationDone.load(); }, 60000);
    host.join();
    ASSERT_TRUE(finished) << "the automation thread did not finish";
    ASSERT_TRUE(audio.waitForBlocks(10, Deadline(10.0)));
    audio.stop();
    // What the two threads queued for the panel is delivered by the message thread's drain.
    ASSERT_TRUE(shelltest::pumpUntil([&] { return ! p->getParameterManager().hasPendingNotifications(); }))
        << "the panel's notifications were not delivered in 60 s";
    p->getParameterManager().removeListener(&panel);

    for (int row : kKnobRows)
    {
        EXPECT_EQ(p->getParameterRaw(row), 10 + row) << gParaTable[row].name;
        EXPECT_FLOAT_EQ(p->getHostParameter(row)->getValue(), hostValueOf(row, 10 + row)) << gParaTable[row].name;
    }
    EXPECT_EQ(finite.bad.load(), 0);
    EXPECT_GT(audio.blocks(), 10);
    // Whatever reached the panel reached it on the message thread, and for each knob the
    // last value it saw is what a panel sees when the host sets that value on the
    // message thread itself.
    auto reference = std::make_unique<Tvq7700pluginAudioProcessor>();
    shelltest::RecordingPanel referencePanel;
    reference->getParameterManager().addListener(&referencePanel);
    for (int row : kKnobRows)
        reference->getHostParameter(row)->setValue(hostValueOf(row, 10 + row));
    ASSERT_TRUE(shelltest::pumpUntil([&] { return ! reference->getParameterManager().hasPendingNotifications(); }));
    reference->getParameterManager().removeListener(&referencePanel);
    const auto messageThread = std::this_thread::get_id();
    for (const auto& c : panel.calls)
        ASSERT_EQ(c.thread, messageThread) << c.what << " " << c.a;
    for (int row : kKnobRows)
    {
        const auto seen = panel.callsFor("value", row), expected = referencePanel.callsFor("value", row);
        ASSERT_FALSE(seen.empty()) << gParaTable[row].name;
        ASSERT_FALSE(expected.empty()) << gParaTable[row].name;
        EXPECT_EQ(seen.back().b, expected.back().b) << gParaTable[row].name;
    }
}

TEST(ThreadedProcessing, TheMessageThreadDrainsTheLevelMetersWhileTheAudioThreadRuns)
{
    auto p = std::make_unique<Tvq7700pluginAudioProcessor>();
    p->prepareToPlay(48000.0, 128);
    // Panel rules that record the meter values the message thread hands them.
    auto* rules = new shelltest::RecordingRules(p->getParameterManager());
    p->getParameterManager().setPanelRules(std::unique_ptr<PanelRules>(rules));
    // A 0.99 tone passes through: every post carries peaks of 0.99 in and out.
    const auto tone = sine(48000, 1000.0, 0.99);
    FiniteCheck finite;
    AudioThread audio(*p, tone, tone, { 128, 64, 1000 }, finite.check());
    audio.start();
    // Three posts (451 frames each) delivered while the audio thread keeps posting.
    const bool delivered = shelltest::pumpUntil([&] { return rules->displays.size() >= 6; }, 30000);
    audio.stop();
    const int posts = p->getLevelPostCount();
    shelltest::pumpUntil([&] { return (int) rules->displays.size() >= 2 * posts; });

    ASSERT_TRUE(delivered);
    EXPECT_EQ((int) rules->displays.size(), 2 * posts) << "every post reaches the message thread, once";
    for (size_t i = 0; i < rules->displays.size(); ++i)
    {
        EXPECT_EQ(rules->displays[i].display, i % 2 == 0 ? tvqrow::InputLevelMeter : tvqrow::OutputLevelMeter);
        EXPECT_NEAR(rules->displays[i].value, 0.99f, 0.01f) << "post " << i / 2;
    }
    EXPECT_EQ(finite.bad.load(), 0);
}

TEST(ThreadedProcessing, AStateRestoreOnTheHostsThreadWhileTheAudioThreadRunsLeavesTheRestoredValues)
{
    auto p = std::make_unique<Tvq7700pluginAudioProcessor>();
    p->prepareToPlay(48000.0, 256);
    // Two projects: each knob at its own value.
    for (int row : kKnobRows)
        p->getHostParameter(row)->setValue(hostValueOf(row, 200 - row));
    const auto stateA = shelltest::saveState(*p);
    for (int row : kKnobRows)
        p->getHostParameter(row)->setValue(hostValueOf(row, 40 + row));
    const auto stateB = shelltest::saveState(*p);
    ASSERT_NE(stateA, stateB);

    FiniteCheck finite;
    const auto tone = sine(48000, 220.0, 0.5);
    AudioThread audio(*p, tone, tone, { 256, 31, 512 }, finite.check());
    audio.start();
    std::atomic<bool> restored { false };
    std::thread host([&] {
        for (int i = 0; i < 40; ++i)
            shelltest::restoreState(*p, i % 2 == 0 ? stateB : stateA);
        restored.store(true);
    });
    const bool finished = shelltest::pumpUntil([&] { return restored.load(); }, 60000);
    host.join();
    ASSERT_TRUE(finished);
    ASSERT_TRUE(audio.waitForBlocks(10, Deadline(10.0)));
    audio.stop();
    // What the restores left for the message thread has run (it changes no value).
    ASSERT_TRUE(shelltest::pumpUntil([&] { return ! p->getParameterManager().hasPendingNotifications(); }));

    // The last restore was project A.
    for (int row : kKnobRows)
        EXPECT_EQ(p->getParameterRaw(row), 200 - row) << gParaTable[row].name;
    EXPECT_EQ(shelltest::saveState(*p), stateA);
    EXPECT_EQ(finite.bad.load(), 0);
}

TEST(ThreadedProcessing, ALinkedUnitsKnobsFromTheMidiThreadAndAutomationOnTheAudioThreadBothLand)
{
    auto unit = std::make_shared<SimulatedUnit>();
    unit->plug();
    TvqMidi::SetPortProvider(unit);
    {
        auto p = std::make_unique<Tvq7700pluginAudioProcessor>();
        auto& m = p->getParameterManager();
        ASSERT_TRUE(shelltest::pumpUntil([&] { return m.linkStatus.load() == 2; })) << "the LINK was not taken";
        p->prepareToPlay(48000.0, 256);

        // The audio thread automates Iso Mid before each block (as VST3 and LV2 deliver
        // automation), ending on 77; the block and the automation run under the watch,
        // so sending the change on to the linked unit must neither lock nor allocate.
        rtwatch::AudioThreadWatch watch;
        std::atomic<bool> audioDone { false };
        bool finite = true;
        std::thread audio([&] {
            juce::AudioBuffer<float> buffer(2, 256);
            juce::MidiBuffer midi;
            for (int k = 0; k < 600; ++k)
            {
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < 256; ++i)
                        buffer.setSample(ch, i, (float) (0.4 * std::sin(0.03 * (k * 256 + i))));
                const int raw = k < 599 ? (k * 3) % 256 : 77;
                {
                    const juce::ScopedLock sl(p->getCallbackLock());   // the wrapper's, outside the watch
                    rtwatch::Armed armed(watch);
                    p->getHostParameter(tvqrow::IsoMidVolume)->setValue(hostValueOf(tvqrow::IsoMidVolume, raw));
                    p->processBlock(buffer, midi);
                }
                for (int i = 0; i < 256; ++i)
                    finite = finite && std::isfinite(buffer.getSample(0, i)) && std::isfinite(buffer.getSample(1, i));
            }
            audioDone.store(true);
        });
        // The unit turns Output Volume (CC 118) and Sub 2 (CC 60) from its own thread, over
        // their whole travel so that the soft take-over picks them up, and leaves them at
        // 64 and 100.
        for (int pass = 0; pass < 4; ++pass)
            for (int v = 0; v <= 127; ++v)
            {
                unit->sendControl(0xB0, 118, pass == 3 && v == 127 ? 64 : v);
                unit->sendControl(0xB0, 60, pass == 3 && v == 127 ? 100 : v);
            }
        const bool audioFinished = shelltest::pumpUntil([&] { return audioDone.load(); }, 60000);
        audio.join();
        ASSERT_TRUE(audioFinished);
        ASSERT_TRUE(unit->waitUntilDelivered());
        // The unit's values land on the message thread, and the automation goes out to
        // the unit (CC 26) from the message thread through the port's sending thread:
        // both are awaited, however late those threads are scheduled.
        const auto isIsoMid = [](const SimulatedUnit::Written& w) {
            return w.bytes.size() == 3 && (w.bytes[0] & 0xF0) == 0xB0 && w.bytes[1] == 26;
        };
        const bool unitValuesLanded = shelltest::pumpUntil([&] {
            return p->getParameterRaw(tvqrow::OutputVolume) == 128 && p->getParameterRaw(tvqrow::Sub2Volume) == 201;
        });
        const bool isoMidWritten = shelltest::pumpUntil([&] { return unit->countWritten(isIsoMid) > 0; });

        EXPECT_TRUE(unitValuesLanded) << "the unit's last knob values did not land in 60 s";
        EXPECT_EQ(p->getParameterRaw(tvqrow::OutputVolume), 128);   // 64 of 127 is 128 of 255
        EXPECT_EQ(p->getParameterRaw(tvqrow::Sub2Volume), 201);     // 100 of 127
        EXPECT_EQ(p->getParameterRaw(tvqrow::IsoMidVolume), 77);
        EXPECT_TRUE(finite);
        EXPECT_TRUE(watch.counts().clean()) << watch.report();
        EXPECT_TRUE(isoMidWritten) << "no Iso Mid change (CC 26) reached the unit in 60 s";
        EXPECT_FALSE(unit->sawOverlappingWrites());
    }
    TvqMidi::SetPortProvider(nullptr);
    EXPECT_EQ(TvqMidi::GetInstanceCount(), 0);
}
