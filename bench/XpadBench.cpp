// Per-frame cost of the X-PAD engine: the ROLL, a sampler pad, the four synthesized
// voices, and the engine at its heaviest. Each case runs whole engine frames (compare
// with BM_EngineFrameIdle for the frame's fixed cost).
#include <benchmark/benchmark.h>

#include <cmath>

#include "tests/dsp/XpadTestKit.h"

namespace
{
// Frames between presses: shorter than the shortest voice (the hihat, about 270 frames) and
// than the sampler pads' samples, so every pad always sounds.
constexpr int kVoiceRetrigger = 200;
constexpr int kPadRetrigger = 4000;

struct XpadBench
{
    EngineHarness h;
    float in[kDspFrame];
    long frame = 0;

    XpadBench()
    {
        for (int i = 0; i < kDspFrame; ++i) in[i] = 0.3f * (float) std::sin(0.05 * i);
    }
    void run(benchmark::State& state, const std::function<void(long)>& events)
    {
        for (auto _ : state)
        {
            events(frame++);
            h.frame(in, in);
            benchmark::DoNotOptimize(h.dsp->xpadOutFrame.L[0]);
        }
        state.SetItemsProcessed(state.iterations() * kDspFrame);
    }
    void warm(int frames, const std::function<void(long)>& events)
    {
        for (int f = 0; f < frames; ++f)
        {
            events(frame++);
            h.frame(in, in);
        }
    }
    // A repeating ROLL, pitched when `pitch` is off the centre.
    void startRoll()
    {
        h.set(cmdw::Roll, 0x01);
        warm(200, [](long) {});
        h.set(cmdw::Roll, 0x44);
        warm(20, [](long) {});
    }
    void enterBank(int bank)
    {
        h.set(cmdw::SamplerBank, (uint16_t) bank);
        warm(20, [](long) {});
    }
    void loadPads(int bank, bool loopPadOne)
    {
        for (int pad = 1; pad <= 4; ++pad)
            xpadtest::loadSample(h, bank, pad, xpadtest::makeSample(150000, [](size_t j) { return 0.2f * (float) std::sin(0.01 * (double) j); }),
                                 (size_t) (pad - 1) * 150000);
        if (loopPadOne)
        {
            h.sampler[(size_t) (cmdw::SBeatLength + 4 * (bank - 1))] = 750;   // stretched by 1.5
            h.sampler[(size_t) (cmdw::SLoopFlag + bank - 1)] = 1;
        }
    }
    std::function<void(long)> pressing(std::initializer_list<int> pads, int every)
    {
        std::vector<int> p(pads);
        return [this, p, every](long f) {
            if (f % every == 0)
                for (int pad : p) h.set(cmdw::Pad1 + pad - 1, cmdw::kPadPress);
        };
    }
};
} // namespace

static void BM_XpadRollStraight(benchmark::State& state)
{
    XpadBench b;
    b.startRoll();
    b.run(state, [](long) {});
}
BENCHMARK(BM_XpadRollStraight);

static void BM_XpadRollPitchedOctaveUp(benchmark::State& state)
{
    XpadBench b;
    b.h.set(cmdw::Pitch, 255);
    b.h.set(cmdw::PitchRangeUp, 11);
    b.startRoll();
    b.run(state, [](long) {});
}
BENCHMARK(BM_XpadRollPitchedOctaveUp);

static void BM_XpadSamplerPadPitched(benchmark::State& state)
{
    XpadBench b;
    b.h.set(cmdw::Pitch, 200);
    b.enterBank(1);
    b.loadPads(1, false);
    b.run(state, b.pressing({ 2 }, kPadRetrigger));
}
BENCHMARK(BM_XpadSamplerPadPitched);

static void BM_XpadSamplerLoopStretched(benchmark::State& state)
{
    XpadBench b;
    b.enterBank(1);
    b.loadPads(1, true);
    b.run(state, b.pressing({ 1 }, kPadRetrigger));
}
BENCHMARK(BM_XpadSamplerLoopStretched);

static void BM_XpadVoice(benchmark::State& state)
{
    XpadBench b;
    const int pad = (int) state.range(0);
    b.run(state, b.pressing({ pad }, kVoiceRetrigger));
    state.SetLabel(pad == 1 ? "kick" : pad == 2 ? "snare" : pad == 3 ? "clap" : "hihat");
}
BENCHMARK(BM_XpadVoice)->DenseRange(1, 4);

static void BM_XpadHeaviestVoices(benchmark::State& state)
{
    // ROLL repeating an octave up with the four voices sounding.
    XpadBench b;
    b.h.set(cmdw::Pitch, 255);
    b.h.set(cmdw::PitchRangeUp, 11);
    b.startRoll();
    b.run(state, b.pressing({ 1, 2, 3, 4 }, kVoiceRetrigger));
}
BENCHMARK(BM_XpadHeaviestVoices);

static void BM_XpadHeaviestSampler(benchmark::State& state)
{
    // ROLL repeating pitched, four pitched sampler pads, pad 1 a stretched loop.
    XpadBench b;
    b.h.set(cmdw::Pitch, 200);
    b.h.set(cmdw::PitchRangeUp, 11);
    b.enterBank(2);
    b.loadPads(2, true);
    b.startRoll();
    b.run(state, b.pressing({ 1, 2, 3, 4 }, kPadRetrigger));
}
BENCHMARK(BM_XpadHeaviestSampler);
