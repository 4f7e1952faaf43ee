// A tail decaying into silence against silence itself: the road at 44.1 kHz (both
// converters working) fed with the last stretch of a decay, samples of the order of
// 1e-39 (denormal floats), costs no more per block than exact zeros.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>

#include "core/PluginProcessor.h"

static void BM_RoadTailIntoSilence(benchmark::State& state)
{
    const bool tail = state.range(0) != 0;
    const int block = 512;
    auto p = std::make_unique<Tvq7700pluginAudioProcessor>();
    p->prepareToPlay(44100.0, block);
    juce::AudioBuffer<float> input(2, block), buf(2, block);
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> d(-1.0f, 1.0f);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < block; ++i)
            input.setSample(ch, i, tail ? d(rng) * 1.0e-39f : 0.0f);
    juce::MidiBuffer midi;
    for (int i = 0; i < 200; ++i)   // past the start-up fades, with the tail in every history
    {
        buf.makeCopyOf(input, true);
        p->processBlock(buf, midi);
    }
    for (auto _ : state)
    {
        buf.makeCopyOf(input, true);
        p->processBlock(buf, midi);
        benchmark::DoNotOptimize(buf.getReadPointer(0));
    }
    state.SetLabel(tail ? "denormal tail" : "silence");
    const double audioSeconds = (double) state.iterations() * block / 44100.0;
    state.counters["x_realtime"] = benchmark::Counter(audioSeconds, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RoadTailIntoSilence)->Name("Road/tail_into_silence_44k1_512")->Arg(0)->Arg(1);
