// Cost of the Isolate section per frame in each mode, and of the whole processor per
// host block at 44.1 kHz with the section idle and in each mode.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "core/PluginProcessor.h"
#include "tests/dsp/EngineHarness.h"

namespace
{
// Knob settings that keep every band of a mode working: cuts, boosts, gates and drives;
// Shave/Add with both resonant shaves, the kick removal and the densest taps; Trans/Roll
// with gates on Hi and Low and a roll on Mid.
struct ModeKnobs
{
    uint16_t hi, mid, low, custom[cmdw::kIsoCustomCount];
};
ModeKnobs modeKnobs(int mode)
{
    switch (mode)
    {
        case 2: return { 60, 255, 0, { 2, 0, 1, 0, 1, 0 } };
        case 3: return { 40, 200, 0, { 2, 2, 2, 2, 2, 2 } };
        case 4: return { 255, 60, 20, { 2, 2, 2, 2, 2, 2 } };
        default: return { 40, 200, 0, { 2, 2, 2, 2, 2, 2 } };
    }
}

void setModeWords(EngineHarness& h, int mode)
{
    const ModeKnobs k = modeKnobs(mode);
    h.set(cmdw::InputButton, 1);
    h.set(cmdw::IsoSelect, (uint16_t) mode);
    h.set(cmdw::IsoHi, k.hi);
    h.set(cmdw::IsoMid, k.mid);
    h.set(cmdw::IsoLow, k.low);
    for (int i = 0; i < cmdw::kIsoCustomCount; ++i) h.set(cmdw::IsoCustom + i, k.custom[i]);
}

void fillMusic(float* l, float* r, int n, int offset)
{
    for (int i = 0; i < n; ++i)
    {
        const double t = (double) (i + offset) / 48000.0;
        l[i] = (float) (0.3 * std::sin(2 * 3.14159265 * 55.0 * t) + 0.1 * std::sin(2 * 3.14159265 * 1200.0 * t)
                        + 0.05 * std::sin(2 * 3.14159265 * 9000.0 * t));
        r[i] = (float) (0.3 * std::sin(2 * 3.14159265 * 82.0 * t) + 0.1 * std::sin(2 * 3.14159265 * 900.0 * t));
    }
}
} // namespace

// isofx_subproc alone, on a steady FX bus, with the mode running (arg: Isolate mode).
static void BM_IsolateSectionFrame(benchmark::State& state)
{
    const int mode = (int) state.range(0);
    EngineHarness h;
    setModeWords(h, mode);
    float l[kDspFrame * 64], r[kDspFrame * 64];
    fillMusic(l, r, kDspFrame * 64, 0);
    for (int f = 0; f < 400; ++f)
        h.frame(l + (f % 64) * kDspFrame, r + (f % 64) * kDspFrame);
    PluginDSP& d = *h.dsp;
    if (d.iso.runningMode != mode)
        state.SkipWithError("the mode is not running");
    int f = 0;
    for (auto _ : state)
    {
        std::memcpy(d.fxBus.L, l + f * kDspFrame, sizeof(d.fxBus.L));
        std::memcpy(d.fxBus.R, r + f * kDspFrame, sizeof(d.fxBus.R));
        f = (f + 1) & 63;
        d.isofx_subproc();
        benchmark::DoNotOptimize(d.fxBus.L[0]);
    }
    state.SetItemsProcessed(state.iterations() * kDspFrame);
}
BENCHMARK(BM_IsolateSectionFrame)->DenseRange(0, 4)->ArgName("mode");

// One processBlock at 44.1 kHz (args: block size, Isolate mode). The mode and the knobs
// are set on the rows, as a host would; the benchmark refuses to report if it does not run.
static void BM_ProcessBlock44k(benchmark::State& state)
{
    const int block = (int) state.range(0);
    const int mode = (int) state.range(1);
    auto proc = std::make_unique<Tvq7700pluginAudioProcessor>();
    proc->prepareToPlay(44100.0, block);
    PluginDSP& d = proc->getEngine();
    auto& m = proc->getParameterManager();
    auto setRow = [&](int row, int raw) { m.setParameter(row, (float) raw / (float) m.getMaxParameter(row), false); };
    if (mode != 0)
    {
        // Customize selections stay at their defaults here; the knobs are the mode's heaviest.
        const ModeKnobs k = modeKnobs(mode);
        setRow(10 + mode, 1);                    // the mode's button: rows 11..14
        setRow(10, k.hi);
        setRow(9, k.mid);
        setRow(8, k.low);
    }
    juce::AudioBuffer<float> buf(2, block);
    juce::MidiBuffer midi;
    // One second of input, made before the timing starts; each block copies its part.
    std::vector<float> musicL((size_t) (48000 + block)), musicR(musicL.size());
    fillMusic(musicL.data(), musicR.data(), (int) musicL.size(), 0);
    int offset = 0;
    auto run = [&]
    {
        std::memcpy(buf.getWritePointer(0), musicL.data() + offset, sizeof(float) * (size_t) block);
        std::memcpy(buf.getWritePointer(1), musicR.data() + offset, sizeof(float) * (size_t) block);
        offset = (offset + block) % 48000;
        proc->processBlock(buf, midi);
    };
    for (int k = 0; k < 200; ++k) run();
    if (d.iso.runningMode != mode)
        state.SkipWithError("the mode is not running");
    for (auto _ : state)
    {
        run();
        benchmark::DoNotOptimize(buf.getReadPointer(0)[0]);
    }
    // Seconds of audio per second of processing: the multiple of real time.
    state.counters["x_realtime"] = benchmark::Counter((double) state.iterations() * block / 44100.0,
                                                      benchmark::Counter::kIsRate);
    state.counters["frames_per_block"] = (double) block * 48000.0 / 44100.0 / kDspFrame;
}
BENCHMARK(BM_ProcessBlock44k)->ArgsProduct({ { 64, 512 }, { 0, 1, 2, 3, 4 } })->ArgNames({ "block", "mode" });
