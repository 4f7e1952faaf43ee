// Loading a full sampler bank: four 44.1 kHz 24-bit stereo files that together fill the
// bank after conversion to 48 kHz, read, decoded, converted and committed to the engine.
#include <benchmark/benchmark.h>

#include "tests/plugin/CustomizeTestSupport.h"

static void BM_LoadFullBank44k24bit(benchmark::State& state)
{
    LoaderRig rig;
    // 786 432 stereo frames per bank, a quarter per slot, plus the converter's delay.
    const uint32_t frames = (uint32_t) (196608ull * 44100u / 48000u) + 16u;
    size_t fileBytes = 0;
    for (int slot = 1; slot <= 4; ++slot)
    {
        const auto wav = fixtures::pcmWav(24, 2, 44100, frames, [slot](uint32_t i, uint16_t c) {
            return (int32_t) (((i * 2654435761u) >> 9) & 0xFFFFFF) - 0x800000 + (int32_t) (c + slot);
        });
        fileBytes += wav.size();
        rig.writeSample(1, slot, wav);
    }
    long loadedFrames = 0;
    for (auto _ : state)
    {
        if (rig.restoreFolderOnly() != 1000)
            state.SkipWithError("load failed");
        loadedFrames = 0;
        for (unsigned s = 0; s < 4; ++s) loadedFrames += rig.slotFrames(0, s);
    }
    state.SetBytesProcessed((int64_t) state.iterations() * (int64_t) fileBytes);
    state.counters["bank_frames"] = (double) loadedFrames;
    state.counters["file_MB"] = (double) fileBytes / 1e6;
}
BENCHMARK(BM_LoadFullBank44k24bit)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
