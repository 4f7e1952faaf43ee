// Cost of the beat clock's work in one DSP frame, beside the engine frame.
#include <benchmark/benchmark.h>

#include "core/beat/BeatManager.h"

static void BM_BeatClockFrame(benchmark::State& state)
{
    BeatManager clock;
    clock.CalcNudgeConvertCoef(48000.0);
    const double step = 1.0 / 750.0;   // 120 BPM
    double host = 0.0;
    int frame = 0;
    for (auto _ : state)
    {
        if (frame++ % 16 == 0)   // a host block of 512 samples: compare with the host once
        {
            clock.CalcSubNowPlayPos(host, 1);
            host += 16 * step;
        }
        clock.ApplyPendingRequests();
        clock.InitAllBeatFlag();
        clock.SetBaseBeatTime(step);
        unsigned flags = 0;
        for (int i = 0; i < BeatManager::kNumDivisions; ++i)
            flags |= (unsigned) clock.GetDirectBeatFlag(i) << i;
        flags |= clock.GetSlipReRecOffsetDirectBeatFlag(12);
        benchmark::DoNotOptimize(flags);
        clock.SetPreBeatTimerDSPEndPhase();
        clock.ClearStopFromNudgeEvent();
    }
    state.SetItemsProcessed(state.iterations() * 32);
}
BENCHMARK(BM_BeatClockFrame);
