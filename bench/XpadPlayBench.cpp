// Per-frame cost of the X-PAD play logic ahead of the engine: the section command, the
// roll state machine and the overdub sequencer (compare with the engine frame benchmarks).
#include <benchmark/benchmark.h>

#include "core/beat/BeatManager.h"
#include "core/beat/BeatOverDub.h"
#include "tests/plugin/XpadProbe.h"

using namespace xpadtest;

namespace
{
void BM_XpadLogicFrameRolling(benchmark::State& state)
{
    XpadFixture f;
    f.press(RollButton);
    f.touch(0);
    for (auto _ : state)
    {
        f.clock->now += 667;
        benchmark::DoNotOptimize(f.frame().roll);
    }
}
BENCHMARK(BM_XpadLogicFrameRolling);

void BM_XpadLogicFrameOverdub(benchmark::State& state)
{
    XpadFixture f;
    f.set(QuantizeButton, 1);
    f.set(OverDubButton, 1);
    for (int k = 0; k < 8; ++k)
    {
        f.press(KickButton + (k % 4));
        f.frames(370);
    }
    f.touch(2);
    for (auto _ : state)
        benchmark::DoNotOptimize(f.frame().xpad);
}
BENCHMARK(BM_XpadLogicFrameOverdub);

void BM_OverDubMainFrame(benchmark::State& state)
{
    BeatManager clock;
    BeatOverDubFunction od;
    const uint16_t positions[5] = { 14, 12, 10, 7, 5 };
    int startState = 1, rollIndex = 1;
    long n = 0;
    for (auto _ : state)
    {
        clock.InitAllBeatFlag();
        clock.SetBaseBeatTime(1.0 / 750.0);
        uint16_t command = (n++ % 200) == 0 ? 0x02 : 0;
        benchmark::DoNotOptimize(od.OverDubMain(command, positions, &clock, startState, rollIndex, 0, 0));
        od.SetDSPEndPhase();
        clock.SetPreBeatTimerDSPEndPhase();
    }
}
BENCHMARK(BM_OverDubMainFrame);
} // namespace
