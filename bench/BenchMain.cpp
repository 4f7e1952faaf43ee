/*
 * Runs the registered benchmarks inside one JUCE session.
 */
#include <benchmark/benchmark.h>
#include <JuceHeader.h>

int main(int argc, char** argv)
{
    // Lives until main returns, so the benchmarks' editors and timers have a message thread.
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
