// Per-frame cost of each Release effect (0 none, 1 Echo, 2 VinylBrake, 3 BackSpin), for the
// whole engine frame and for the Release section alone. The lever is pulled for 1800 frames
// out of every 2000, so each effect is measured over its whole course, start included.
#include <benchmark/benchmark.h>

#include <cmath>

#include "tests/dsp/EngineHarness.h"

namespace
{
constexpr long kCycle = 2000;
constexpr long kPulled = 1800;

void fillTone(float* x, long frame)
{
    for (int i = 0; i < kDspFrame; ++i)
        x[i] = 0.5f * std::sin(0.13f * (float) (frame * kDspFrame + i));
}
} // namespace

static void BM_ReleaseEngineFrame(benchmark::State& state)
{
    EngineHarness h;
    h.set(cmdw::InputButton, 1);
    h.set(cmdw::ReleaseSelect, (uint16_t) state.range(0));
    h.set(cmdw::RelZone1, 5);
    float in[kDspFrame];
    long f = 0;
    for (auto _ : state)
    {
        const long phase = f % kCycle;
        if (phase == 0)
            h.set(cmdw::ReleaseLever, 85);
        else if (phase == kPulled)
        {
            h.set(cmdw::ReleaseLever, 0);
            h.set(cmdw::LeverReleased, 1);
        }
        fillTone(in, f++);
        h.frame(in, in);
    }
    state.SetItemsProcessed(state.iterations() * kDspFrame);
}
BENCHMARK(BM_ReleaseEngineFrame)->DenseRange(0, 3);

static void BM_ReleaseSection(benchmark::State& state)
{
    EngineHarness h;
    PluginDSP& d = *h.dsp;
    d.cmd.releaseSelect = (uint16_t) state.range(0);
    d.cmd.releaseBeatLength = 500;
    d.cmd.relZone[0] = 5;
    long f = 0;
    for (auto _ : state)
    {
        d.cmd.releaseLever = (f % kCycle) < kPulled ? 85 : 0;
        fillTone(d.fxBus.L, f);
        fillTone(d.fxBus.R, f++);
        d.relfx_subproc();
        benchmark::DoNotOptimize(d.fxBus.L[0]);
    }
    state.SetItemsProcessed(state.iterations() * kDspFrame);
}
BENCHMARK(BM_ReleaseSection)->DenseRange(0, 3);
