// Cost of one engine frame with every section idle.
#include <benchmark/benchmark.h>

#include "tests/dsp/EngineHarness.h"

static void BM_EngineFrameIdle(benchmark::State& state)
{
    EngineHarness h;
    float in[kDspFrame];
    for (int i = 0; i < kDspFrame; ++i) in[i] = 0.25f * (float) ((i % 7) - 3);
    for (auto _ : state)
        h.frame(in, in);
    state.SetItemsProcessed(state.iterations() * kDspFrame);
}
BENCHMARK(BM_EngineFrameIdle);
