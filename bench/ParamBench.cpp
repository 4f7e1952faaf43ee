// Cost of the parameter model: one host automation change on the audio thread (the state
// part, no panel open) and a full save and restore of the 52 parameters.
#include <benchmark/benchmark.h>
#include <JuceHeader.h>

#include <memory>

#include "core/PluginProcessor.h"

static void BM_HostAutomationChange(benchmark::State& state)
{
    auto p = std::make_unique<Tvq7700pluginAudioProcessor>();
    auto* knob = p->getHostParameter(tvqrow::SceneVolume);
    int i = 0;
    for (auto _ : state)
    {
        knob->setValue((float) (i & 255) / 255.0f);   // a new value every time
        ++i;
    }
    benchmark::DoNotOptimize(p->getParameterRaw(tvqrow::SceneVolume));
}
BENCHMARK(BM_HostAutomationChange);

namespace
{
std::unique_ptr<Tvq7700pluginAudioProcessor> movedInstance()
{
    auto p = std::make_unique<Tvq7700pluginAudioProcessor>();
    for (int row = 0; row < tvqrow::kNumHostRows; ++row)
        p->getParameterManager().setParameter(row, (float) ((row * 37) % 11) / 10.0f, false);
    return p;
}
} // namespace

static void BM_StateSave(benchmark::State& state)
{
    auto p = movedInstance();
    juce::MemoryBlock block;
    for (auto _ : state)
    {
        p->getStateInformation(block);
        benchmark::DoNotOptimize(block.getData());
    }
}
BENCHMARK(BM_StateSave);

static void BM_StateRestore(benchmark::State& state)
{
    auto source = movedInstance();
    juce::MemoryBlock block;
    source->getStateInformation(block);
    auto p = std::make_unique<Tvq7700pluginAudioProcessor>();
    for (auto _ : state)
        p->setStateInformation(block.getData(), (int) block.getSize());
    p->getParameterManager().dispatchPendingNotifications();
}
BENCHMARK(BM_StateRestore);
