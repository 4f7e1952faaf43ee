// Cost of one engine frame with a Scene FX effect running at its heaviest settings:
// the input through the FX bus, every echo line and the modulation running, the main
// knob in the range where the filter, the dry crossfade and the echo input all work.
#include <benchmark/benchmark.h>

#include "dsp/EngineHarness.h"

namespace
{
void runSceneEffect(benchmark::State& state, uint16_t effect)
{
    EngineHarness h;
    using namespace cmdw;
    h.set(InputButton, 1);
    h.set(SceneSelect, effect);
    h.set(SceneVolume, 48);      // filter, dry crossfade and echo input all active
    h.set(Sub1, 128);            // two echo lines fed
    h.set(Sub2, 200);            // fast, deep modulation
    h.set(SceneCustom + 0, 2);   // widest sweep sets, deepest crush
    for (int n = 0; n < 4; ++n) h.set(SceneCustom + 3 + n, 6);   // longest echo times
    h.set(SceneCustom + 10, 3);  // random modulation: per-half-frame draws and glides
    h.set(SceneCustom + 12, 2);  // Echo colour 60 -> 23 500 Hz
    float in[kDspFrame];
    uint32_t x = 1;
    for (int i = 0; i < kDspFrame; ++i)
    {
        x = x * 1664525u + 1013904223u;
        in[i] = 0.5f * ((float) (x >> 8) / 8388608.0f - 1.0f);
    }
    for (int f = 0; f < 400; ++f)   // past the start and the fades
        h.frame(in, in);
    for (auto _ : state)
        h.frame(in, in);
    state.SetItemsProcessed(state.iterations() * kDspFrame);
}
} // namespace

static void BM_SceneBpfEcho(benchmark::State& s) { runSceneEffect(s, 1); }
static void BM_SceneEcho(benchmark::State& s) { runSceneEffect(s, 2); }
static void BM_SceneNoise(benchmark::State& s) { runSceneEffect(s, 3); }
static void BM_SceneHpfEcho(benchmark::State& s) { runSceneEffect(s, 6); }
static void BM_SceneLpfEcho(benchmark::State& s) { runSceneEffect(s, 7); }
static void BM_SceneCrushEcho(benchmark::State& s) { runSceneEffect(s, 8); }
BENCHMARK(BM_SceneBpfEcho);
BENCHMARK(BM_SceneEcho);
BENCHMARK(BM_SceneNoise);
BENCHMARK(BM_SceneHpfEcho);
BENCHMARK(BM_SceneLpfEcho);
BENCHMARK(BM_SceneCrushEcho);
