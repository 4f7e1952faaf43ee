// Cost of one engine frame with a Scene FX effect running at its heaviest settings:
// the input through the FX bus, every echo line and the modulation running, the main
// knob in the range where the filter, the dry crossfade and the echo input all work;
// the Reverb and the Spiral with their glides running; and the whole engine with every
// section busy.
#include <benchmark/benchmark.h>

#include <cmath>

#include "tests/dsp/EngineHarness.h"
#include "tests/dsp/XpadTestKit.h"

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

void noiseFrame(float* in)
{
    uint32_t x = 1;
    for (int i = 0; i < kDspFrame; ++i)
    {
        x = x * 1664525u + 1013904223u;
        in[i] = 0.5f * ((float) (x >> 8) / 8388608.0f - 1.0f);
    }
}

// Reverb and Spiral at their heaviest: the reverb network running with both output filter
// rows and the room gliding without pause (the knob moves back and forth); the Spiral's
// delay gliding, its pitch voice at the fastest linear rate (four frames a sample, a
// crossfade most of the time) and the echo fed on two lines.
void setUpHeaviest(EngineHarness& h, uint16_t effect)
{
    using namespace cmdw;
    h.set(InputButton, 1);
    h.set(SceneSelect, effect);
    h.set(SceneVolume, 128);
    h.set(Sub1, 128);
    h.set(Sub2, 255);
    h.set(SceneCustom + 0, 0);
    for (int n = 0; n < 4; ++n) h.set(SceneCustom + 3 + n, 6);
    if (effect == 5 || effect == 10)
        h.set(SceneCustom + 3, 2);   // the longest reverb time
    h.set(SceneCustom + 12, 0);      // reverb output: low-pass and high-pass
    h.set(SceneCustom + 13, 0);      // Spiral: linear pitch
}

void moveMainKnob(EngineHarness& h, long frame)
{
    h.set(cmdw::SceneVolume, (frame & 256) ? 150 : 110);
}

void runReverbOrSpiral(benchmark::State& state, uint16_t effect)
{
    EngineHarness h;
    setUpHeaviest(h, effect);
    float in[kDspFrame];
    noiseFrame(in);
    long f = 0;
    for (; f < 600; ++f)   // past the reverb's pre-roll and the Spiral's priming
        h.frame(in, in);
    for (auto _ : state)
    {
        moveMainKnob(h, f++);
        h.frame(in, in);
    }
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
static void BM_SceneSpiralUp(benchmark::State& s) { runReverbOrSpiral(s, 4); }
static void BM_SceneReverbUp(benchmark::State& s) { runReverbOrSpiral(s, 5); }
static void BM_SceneSpiralDown(benchmark::State& s) { runReverbOrSpiral(s, 9); }
static void BM_SceneReverbDown(benchmark::State& s) { runReverbOrSpiral(s, 10); }
BENCHMARK(BM_SceneSpiralUp);
BENCHMARK(BM_SceneReverbUp);
BENCHMARK(BM_SceneSpiralDown);
BENCHMARK(BM_SceneReverbDown);

// The whole engine with every section at its heaviest: the ROLL repeating pitched, four
// pitched sampler pads with pad 1 a stretched loop, Isolate FX in Gate/Comp with every
// band working, a Scene effect at its heaviest and the Release Echo pulled 1800 frames
// out of every 2000. The label gives the Scene effect.
static void BM_EngineHeaviest(benchmark::State& state)
{
    using namespace cmdw;
    const uint16_t effect = (uint16_t) state.range(0);
    EngineHarness h;
    setUpHeaviest(h, effect);
    h.set(Pitch, 200);
    h.set(PitchRangeUp, 11);
    h.set(SamplerBank, 2);
    h.set(ReleaseSelect, 1);
    h.set(RelZone1, 5);
    h.set(IsoSelect, 4);
    h.set(IsoHi, 255);
    h.set(IsoMid, 60);
    h.set(IsoLow, 20);
    for (int k = 0; k < kIsoCustomCount; ++k) h.set(IsoCustom + k, 2);
    float in[kDspFrame];
    for (int i = 0; i < kDspFrame; ++i) in[i] = 0.3f * (float) std::sin(0.05 * i);
    for (int f = 0; f < 20; ++f) h.frame(in, in);
    for (int pad = 1; pad <= 4; ++pad)
        xpadtest::loadSample(h, 2, pad,
                             xpadtest::makeSample(150000, [](size_t j) { return 0.2f * (float) std::sin(0.01 * (double) j); }),
                             (size_t) (pad - 1) * 150000);
    h.sampler[(size_t) (SBeatLength + 4)] = 750;   // pad 1 of bank 2 stretched by 1.5
    h.sampler[(size_t) (SLoopFlag + 1)] = 1;
    h.set(Roll, 0x01);
    for (int f = 0; f < 200; ++f) h.frame(in, in);
    h.set(Roll, 0x44);
    long f = 0;
    for (; f < 600; ++f) h.frame(in, in);
    for (auto _ : state)
    {
        const long phase = f % 2000;
        if (phase == 0) h.set(ReleaseLever, 85);
        else if (phase == 1800)
        {
            h.set(ReleaseLever, 0);
            h.set(LeverReleased, 1);
        }
        if (f % 4000 == 0)
            for (int pad = 0; pad < 4; ++pad) h.set(Pad1 + pad, kPadPress);
        moveMainKnob(h, f++);
        h.frame(in, in);
    }
    state.SetItemsProcessed(state.iterations() * kDspFrame);
    state.SetLabel(effect == 4 ? "SpiralUp" : effect == 5 ? "ReverbUp" : effect == 9 ? "SpiralDown" : "ReverbDown");
}
BENCHMARK(BM_EngineHeaviest)->Arg(4)->Arg(5)->Arg(9)->Arg(10);
