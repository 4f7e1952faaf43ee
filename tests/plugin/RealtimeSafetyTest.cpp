// The audio thread's promises: processBlock allocates nothing, frees nothing and takes
// no lock once the first block has run, at every rate and whatever the host's blocks.
#include <gtest/gtest.h>

#include <JuceHeader.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

#include "tests/rtwatch/RealtimeWatch.h"
#include "tests/plugin/ShellTestSupport.h"
#include "core/PluginProcessor.h"
#include "customize/TvqSpinLock.h"

namespace
{
// Events the watch must see, one per row; each row runs armed on this thread.
struct Fault
{
    const char* what;
    std::function<void()> run;
    long allocations, frees, locks;
};

void noOptimise(void* p) { asm volatile("" : : "g"(p) : "memory"); }

TEST(AudioThreadWatch, CountsTheAllocationsFreesAndLocksOfTheArmedThread)
{
    std::mutex stdMutex;
    juce::CriticalSection section;
    TvqSpinLock spin;
    const std::vector<Fault> faults = {
        { "new and delete", [] { auto* p = new int[100]; noOptimise(p); delete[] p; }, 1, 1, 0 },
        { "malloc and free", [] { void* p = std::malloc(48); noOptimise(p); std::free(p); }, 1, 1, 0 },
        { "a growing vector", [] { std::vector<int> v; for (int i = 0; i < 5; ++i) v.push_back(i); noOptimise(v.data()); }, 4, 4, 0 },
        { "a long std::string", [] { std::string s(64, 'x'); noOptimise(s.data()); }, 1, 1, 0 },
        { "a juce::String", [] { juce::String s("level meters"); noOptimise(&s); }, 1, 1, 0 },
        { "a juce::HeapBlock", [] { juce::HeapBlock<float> b(256); noOptimise(b.get()); }, 1, 1, 0 },
        { "std::mutex", [&] { std::lock_guard<std::mutex> l(stdMutex); }, 0, 0, 1 },
        { "juce::CriticalSection", [&] { const juce::ScopedLock l(section); }, 0, 0, 1 },
        { "the plug-in's spin lock", [&] { const TvqSpinLock::ScopedLockType l(spin); }, 0, 0, 1 },
        { "a try of the plug-in's spin lock", [&] { if (spin.tryEnter()) spin.exit(); }, 0, 0, 1 },
        { "arithmetic only", [] { volatile float x = 1.0f; for (int i = 0; i < 100; ++i) x = x * 0.5f + 1.0f; }, 0, 0, 0 },
    };
    for (const auto& f : faults)
    {
        rtwatch::AudioThreadWatch watch;
        {
            rtwatch::Armed armed(watch);
            f.run();
        }
        EXPECT_EQ(watch.counts().allocations, f.allocations) << f.what << "\n" << watch.report();
        EXPECT_EQ(watch.counts().frees, f.frees) << f.what << "\n" << watch.report();
        EXPECT_EQ(watch.counts().locks, f.locks) << f.what << "\n" << watch.report();
    }
}

TEST(AudioThreadWatch, NamesWhereTheFirstAllocationHappened)
{
    rtwatch::AudioThreadWatch watch;
    {
        rtwatch::Armed armed(watch);
        auto p = std::make_unique<std::vector<double>>(1000);
        noOptimise(p.get());
    }
    EXPECT_NE(watch.report().find("allocation of"), std::string::npos) << watch.report();
    // By the test's name (plain build: symbol table) or its file (sanitizer builds: line tables).
    const auto r = watch.report();
    EXPECT_TRUE(r.find("NamesWhereTheFirstAllocationHappened") != std::string::npos
                || r.find("RealtimeSafetyTest.cpp:") != std::string::npos)
        << r;
}

TEST(AudioThreadWatch, IgnoresOtherThreadsWhileOneIsArmed)
{
    std::atomic<bool> go { false }, done { false };
    std::mutex m;
    TvqSpinLock spin;
    // Created before arming: starting a thread allocates on the creating thread.
    std::thread other([&] {
        while (! go.load()) std::this_thread::yield();
        for (int i = 0; i < 100; ++i)
        {
            std::lock_guard<std::mutex> l(m);
            const TvqSpinLock::ScopedLockType s(spin);
            std::vector<int> v(100);
            noOptimise(v.data());
        }
        done.store(true);
    });
    rtwatch::AudioThreadWatch watch;
    {
        rtwatch::Armed armed(watch);
        go.store(true);
        while (! done.load()) {}
    }
    other.join();
    EXPECT_TRUE(watch.counts().clean()) << watch.report();
}

//==== processBlock under the watch

struct Schedule
{
    const char* name;
    std::vector<int> sizes;   // 0 stands for the announced block size
};

juce::AudioProcessor::BusesLayout layoutOf(int channels)
{
    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout l;
    l.inputBuses.add(set);
    l.outputBuses.add(set);
    return l;
}

// A transport that plays at 120 BPM from the position the audio thread sets before
// each block (so that automated X-PAD rows are taken, as while a host plays).
struct PlayingHead : juce::AudioPlayHead
{
    double ppq = 0.0;
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm(120.0);
        info.setPpqPosition(ppq);
        info.setIsPlaying(true);
        return info;
    }
};

// Host automation as VST3 and LV2 deliver it, on the audio thread before a block: one
// row per block, every host row in turn, each set to its top, its middle and its bottom,
// which switches every section through its modes and the lever through its positions.
void automateOneRow(Tvq7700pluginAudioProcessor& p, long block)
{
    const int row = (int) (block % tvqrow::kNumHostRows);
    const float values[] = { 1.0f, 0.5f, 0.0f };
    p.getHostParameter(row)->setValue(values[(block / tvqrow::kNumHostRows) % 3]);
}

// Runs about `seconds` of a sine through the processor on an audio thread of its own
// (created before anything is armed); with automation, also with a panel registered, so
// that every change is queued for it. Every block after the first, and the automation
// before it, runs armed under `watch`. `finite` tells whether all output was finite.
void runWatched(Tvq7700pluginAudioProcessor& p, double rate, int announced, const std::vector<int>& sizes,
                double seconds, bool automation, bool& finite, rtwatch::AudioThreadWatch& watch)
{
    int largest = 1;
    for (int s : sizes) largest = std::max(largest, s == 0 ? announced : s);
    const int channels = p.getTotalNumOutputChannels();
    juce::AudioBuffer<float> buffer(channels, largest);
    juce::MidiBuffer midi;
    PlayingHead head;
    p.setPlayHead(&head);
    shelltest::RecordingPanel panel;
    if (automation)
        p.getParameterManager().addListener(&panel);
    bool allFinite = true;
    std::thread audio([&] {
        const long total = (long) (seconds * rate);
        long pos = 0;
        for (long k = 0; pos < total; ++k)
        {
            const int n = sizes[(size_t) k % sizes.size()] == 0 ? announced : sizes[(size_t) k % sizes.size()];
            buffer.setSize(channels, n, false, false, true);
            for (int ch = 0; ch < channels; ++ch)
            {
                float* x = buffer.getWritePointer(ch);
                for (int i = 0; i < n; ++i)
                    x[i] = (float) (0.5 * std::sin(2.0 * M_PI * 440.0 * (double) (pos + i) / rate));
            }
            head.ppq = (double) pos / rate * 2.0;
            if (k == 0)
                p.processBlock(buffer, midi);
            else
            {
                rtwatch::Armed armed(watch);
                if (automation)
                    automateOneRow(p, k);
                p.processBlock(buffer, midi);
            }
            for (int ch = 0; ch < channels; ++ch)
                for (int i = 0; i < n; ++i)
                    allFinite = allFinite && std::isfinite(buffer.getReadPointer(ch)[i]);
            pos += std::max(n, 1);
        }
    });
    audio.join();
    if (automation)
        p.getParameterManager().removeListener(&panel);
    p.setPlayHead(nullptr);
    finite = allFinite;
}
} // namespace

// Every rate the plug-in converts, 48 kHz (no conversion) and one it refuses, with the
// host's announced block sizes; each schedule mixes in the sizes hosts really send:
// empty blocks, single samples, 31 (no whole frame), and more than was announced; and
// automation runs through every host row while they play. 0.4 s is long enough for a
// level-meter post to the panel (every 451 frames).
TEST(RealtimeSafety, ProcessBlockNeitherAllocatesNorFreesNorLocksAfterTheFirstBlock)
{
    const std::vector<double> rates = { 44100.0, 48000.0, 96000.0, 22050.0 };
    const std::vector<int> announcedSizes = { 1, 32, 64, 512, 4096 };
    const std::vector<Schedule> schedules = {
        { "as announced", { 0 } },
        { "0, 1 and 31 between announced blocks", { 0, 0, 1, 0, 31, 0, 1, 1 } },
        { "larger than announced", { 0, 3 * 4096 + 5, 0, 9000 } },
    };
    for (double rate : rates)
        for (int announced : announcedSizes)
            for (const auto& s : schedules)
                for (bool automation : { false, true })
                {
                    auto p = std::make_unique<Tvq7700pluginAudioProcessor>();
                    p->prepareToPlay(rate, announced);
                    rtwatch::AudioThreadWatch watch;
                    bool finite = false;
                    runWatched(*p, rate, announced, s.sizes, 0.4, automation, finite, watch);
                    const auto what = std::to_string((int) rate) + " Hz, announced " + std::to_string(announced)
                                      + ", " + s.name + (automation ? ", automation" : "");
                    EXPECT_TRUE(watch.counts().clean()) << what << "\n" << watch.report();
                    EXPECT_TRUE(finite) << what;
                }
}

TEST(RealtimeSafety, MonoAndAReprepareAtAnotherRateStayFreeOfAllocations)
{
    auto p = std::make_unique<Tvq7700pluginAudioProcessor>();
    ASSERT_TRUE(p->setBusesLayout(layoutOf(1)));
    for (double rate : { 48000.0, 44100.0, 96000.0, 48000.0 })
    {
        // A host re-prepares on its own thread between runs; only the blocks are watched.
        p->releaseResources();
        p->prepareToPlay(rate, 256);
        rtwatch::AudioThreadWatch watch;
        bool finite = false;
        runWatched(*p, rate, 256, { 0, 1, 31, 700 }, 0.4, true, finite, watch);
        EXPECT_TRUE(watch.counts().clean()) << rate << " Hz mono\n" << watch.report();
        EXPECT_TRUE(finite) << rate;
    }
}

#if defined(__SSE__)
namespace
{
// A play head that notes the floating-point modes in force when processBlock asks it
// for the position (it does so once per block, early).
struct ModeSpyPlayHead : juce::AudioPlayHead
{
    mutable unsigned csrSeen = 0;
    mutable int calls = 0;
    juce::Optional<PositionInfo> getPosition() const override
    {
        csrSeen = _mm_getcsr();
        ++calls;
        PositionInfo info;
        info.setBpm(120.0);
        return info;
    }
};
} // namespace

TEST(RealtimeSafety, ProcessBlockRunsWithFlushToZeroAndDenormalsAreZeroAndRestoresTheHostsModes)
{
    constexpr unsigned kFlushToZero = 0x8000, kDenormalsAreZero = 0x0040;
    auto p = std::make_unique<Tvq7700pluginAudioProcessor>();
    ModeSpyPlayHead head;
    p->setPlayHead(&head);
    p->prepareToPlay(44100.0, 256);
    juce::AudioBuffer<float> buffer(2, 256);
    juce::MidiBuffer midi;
    const unsigned hostModes = _mm_getcsr();
    for (unsigned hostSetsThem : { 0u, kFlushToZero | kDenormalsAreZero })
    {
        _mm_setcsr((hostModes & ~(kFlushToZero | kDenormalsAreZero)) | hostSetsThem);
        buffer.clear();
        p->processBlock(buffer, midi);
        EXPECT_EQ(head.csrSeen & (kFlushToZero | kDenormalsAreZero), kFlushToZero | kDenormalsAreZero);
        EXPECT_EQ(_mm_getcsr() & (kFlushToZero | kDenormalsAreZero), hostSetsThem);
    }
    _mm_setcsr(hostModes);
    EXPECT_EQ(head.calls, 2);
    p->setPlayHead(nullptr);
}
#endif
