// How long a rule's report takes from the audio block that makes it to the host's
// performEdit (JUCE's parameter listener, which the VST3 wrapper turns into performEdit).
//
// An audio thread runs 64-sample blocks at 48 kHz in real time, with the transport rolling.
// At a request of the benchmark's loop it presses Isolator or Trans/Roll (the host's
// automation, in the block, as JUCE's wrappers deliver it); the press switches the other row
// off and the plug-in reports that row. The benchmark's thread is the message thread and
// runs the message loop the way the hosts do, until the report arrives:
//   loop:0  JUCE's plug-in message thread (VST3 and LV2 while no host run loop drives
//           the plug-in): dispatch what is ready, else sleep 1 ms;
//   loop:1  a loop that sleeps in poll() on the loop's descriptors (the Standalone, a
//           host run loop).
// load:N   N busy threads per processor spin beside it for the whole run.
// The counters give the median, 99th percentile and largest time in microseconds; the
// reported time is the mean.
#include <benchmark/benchmark.h>
#include <JuceHeader.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "core/PluginProcessor.h"
#include "tests/MessageQueueAccess.h"
#include "tests/plugin/ShellTestSupport.h"

namespace
{
using Clock = std::chrono::steady_clock;

// The host side: the time of the first report of the awaited row going off.
class ReportClock : public juce::AudioProcessorListener
{
public:
    std::atomic<int> awaitedRow { -1 };
    std::atomic<bool> heard { false };
    Clock::time_point heardAt;

    void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float value) override
    {
        if (index == awaitedRow.load() && value < 0.5f && ! heard.load())
        {
            heardAt = Clock::now();
            heard.store(true);
        }
    }
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
};

// Blocks in real time; a press is taken at the next block.
class AudioThread
{
public:
    explicit AudioThread(Tvq7700pluginAudioProcessor& p) : processor(p), thread([this] { run(); }) {}
    ~AudioThread()
    {
        stop.store(true);
        thread.join();
    }

    // Message thread: the press the next block makes; the time it was made is pressedAt.
    void press(int row)
    {
        pressRow.store(row);
    }
    bool pressed() const { return pressRow.load() < 0; }
    Clock::time_point pressedAt;   // written before pressRow is cleared

private:
    void run()
    {
        juce::AudioBuffer<float> buffer(2, kBlock);
        juce::MidiBuffer midi;
        const auto period = std::chrono::nanoseconds(1'000'000'000LL * kBlock / 48000);
        auto next = Clock::now();
        while (! stop.load())
        {
            std::this_thread::sleep_until(next);
            next += period;
            buffer.clear();
            if (const int row = pressRow.load(); row >= 0)
            {
                pressedAt = Clock::now();
                processor.getHostParameter(row)->setValue(1.0f);
                processor.processBlock(buffer, midi);
                pressRow.store(-1);
                continue;
            }
            processor.processBlock(buffer, midi);
        }
    }

    static constexpr int kBlock = 64;
    Tvq7700pluginAudioProcessor& processor;
    std::atomic<int> pressRow { -1 };
    std::atomic<bool> stop { false };
    std::thread thread;
};

class BusyLoops
{
public:
    explicit BusyLoops(int perProcessor)
    {
        const int n = perProcessor * (int) std::max(1u, std::thread::hardware_concurrency());
        for (int i = 0; i < n; ++i)
            threads.emplace_back([this] {
                while (! stop.load(std::memory_order_relaxed))
                    for (volatile int k = 0; k < 1000; k = k + 1) {}
            });
    }
    ~BusyLoops()
    {
        stop.store(true);
        for (auto& t : threads)
            t.join();
    }

private:
    std::atomic<bool> stop { false };
    std::vector<std::thread> threads;
};

// One turn of the message loop, as the chosen host runs it.
void turnMessageLoop(bool blocking)
{
    if (blocking)
        juce::dispatchNextMessageOnSystemQueue(false);
    else if (! juce::dispatchNextMessageOnSystemQueue(true))
        juce::Thread::sleep(1);
}

double percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, (size_t) (p * (double) (v.size() - 1) + 0.5))];
}
} // namespace

static void BM_RuleReportToHost(benchmark::State& state)
{
    const bool blocking = state.range(0) != 0;
    const BusyLoops load((int) state.range(1));

    auto processor = std::make_unique<Tvq7700pluginAudioProcessor>();
    shelltest::TransportPlayHead playHead;
    playHead.playing = true;
    processor->setPlayHead(&playHead);
    processor->prepareToPlay(48000.0, 64);
    ReportClock host;
    processor->addListener(&host);
    std::vector<double> micros;
    {
        AudioThread audio(*processor);
        std::minstd_rand random(11);
        int pressRow = tvqrow::IsolatorButton;
        // The first press only puts the pair in its alternating state.
        for (int warm = 0; warm < 2; ++warm)
        {
            audio.press(pressRow);
            while (! audio.pressed())
                turnMessageLoop(false);
            pressRow = pressRow == tvqrow::IsolatorButton ? tvqrow::TransRollButton : tvqrow::IsolatorButton;
        }
        for (int i = 0; i < 20; ++i)
            turnMessageLoop(false);

        for (auto _ : state)
        {
            const int otherRow = pressRow == tvqrow::IsolatorButton ? tvqrow::TransRollButton : tvqrow::IsolatorButton;
            host.heard.store(false);
            host.awaitedRow.store(otherRow);
            // The press lands at any moment of a 10 ms cycle of the message loop.
            std::this_thread::sleep_for(std::chrono::microseconds(random() % 10000));
            audio.press(pressRow);
            while (! host.heard.load() || ! audio.pressed())
                turnMessageLoop(blocking);
            const double us = std::chrono::duration<double, std::micro>(host.heardAt - audio.pressedAt).count();
            micros.push_back(us);
            state.SetIterationTime(us * 1e-6);
            pressRow = otherRow;
        }
    }
    processor->removeListener(&host);
    processor->setPlayHead(nullptr);
    processor->releaseResources();

    state.counters["median_us"] = percentile(micros, 0.5);
    state.counters["p99_us"] = percentile(micros, 0.99);
    state.counters["max_us"] = percentile(micros, 1.0);
}
BENCHMARK(BM_RuleReportToHost)
    ->ArgNames({ "loop", "load" })
    ->ArgsProduct({ { 0, 1 }, { 0, 2 } })
    ->Iterations(400)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
