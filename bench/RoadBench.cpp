// The whole audio road as a multiple of real time, the converter beside libsoxr and
// libsamplerate, and the memory and creation time of one instance.
#include <benchmark/benchmark.h>

#include <soxr.h>
#include <samplerate.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <vector>

#include "dsp/c_src.h"
#include "core/PluginProcessor.h"

namespace
{
constexpr double kPi = 3.14159265358979323846;

// Logarithmic sweep 20 Hz .. 18 kHz over `seconds`, evaluated at any time t.
struct Sweep
{
    double seconds;
    double f0 = 20.0, f1 = 18000.0;
    double at(double t) const
    {
        const double k = std::log(f1 / f0) / seconds;
        return 0.5 * std::sin(2.0 * kPi * f0 * (std::exp(k * t) - 1.0) / k);
    }
};

std::vector<float> sweepAt(const Sweep& s, double rate)
{
    std::vector<float> x((size_t) (s.seconds * rate));
    for (size_t i = 0; i < x.size(); ++i) x[i] = (float) s.at((double) i / rate);
    return x;
}

// Error of a 48 kHz rendering against the ideal band-limited sweep, in dB below the
// signal, at the delay (searched) that lines the two up best.
double errorDb(const std::vector<float>& y, const Sweep& s, double rate)
{
    auto errAt = [&](double delay) {
        double e = 0.0, r = 0.0;
        for (size_t i = (size_t) (0.05 * rate); i < y.size() && (double) i / rate < s.seconds - 0.05; ++i)
        {
            const double ref = s.at(((double) i - delay) / rate);
            e += (y[i] - ref) * (y[i] - ref);
            r += ref * ref;
        }
        return e / r;
    };
    double best = 0.0, bestErr = errAt(0.0);
    for (int d = -64; d <= 64; ++d)
        if (const double e = errAt(d); e < bestErr) { bestErr = e; best = d; }
    for (double step : { 0.1, 0.01, 0.001 })
    {
        const double centre = best;
        for (int k = -10; k <= 10; ++k)
            if (const double e = errAt(centre + k * step); e < bestErr) { bestErr = e; best = centre + k * step; }
    }
    return 10.0 * std::log10(bestErr);
}

std::vector<float> viaCsrc(const std::vector<float>& in, int from, int to)
{
    c_src c;
    c.init(from, to, 0.9f);
    std::vector<float> out((size_t) c.maxOutputFor((int) in.size()));
    int got = 0;
    for (size_t r = 0; r < in.size(); r += 512)
    {
        int n = 0;
        const int len = (int) std::min<size_t>(512, in.size() - r);
        c.convert(len, in.data() + r, out.data() + got, &n);
        got += n;
    }
    out.resize((size_t) got);
    return out;
}

std::vector<float> viaSoxr(const std::vector<float>& in, int from, int to)
{
    std::vector<float> out((size_t) ((double) in.size() * to / from + 64));
    size_t done = 0;
    soxr_oneshot(from, to, 1, in.data(), in.size(), nullptr, out.data(), out.size(), &done, nullptr, nullptr, nullptr);
    out.resize(done);
    return out;
}

std::vector<float> viaSamplerate(const std::vector<float>& in, int from, int to)
{
    std::vector<float> out((size_t) ((double) in.size() * to / from + 64));
    SRC_DATA d {};
    d.data_in = in.data();
    d.input_frames = (long) in.size();
    d.data_out = out.data();
    d.output_frames = (long) out.size();
    d.src_ratio = (double) to / from;
    src_simple(&d, SRC_SINC_FASTEST, 1);
    out.resize((size_t) d.output_frames_gen);
    return out;
}

long residentKiB()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * 4;
}

void roadAt44k(benchmark::State& state)
{
    const int block = (int) state.range(0);
    auto p = std::make_unique<Tvq7700pluginAudioProcessor>();
    p->prepareToPlay(44100.0, block);
    juce::AudioBuffer<float> buf(2, block);
    juce::MidiBuffer midi;
    for (int i = 0; i < block; ++i)
        buf.setSample(0, i, 0.3f * std::sin(0.05f * (float) i)), buf.setSample(1, i, 0.2f);
    for (auto _ : state)
        p->processBlock(buf, midi);
    const double audioSeconds = (double) state.iterations() * block / 44100.0;
    state.counters["x_realtime"] = benchmark::Counter(audioSeconds, benchmark::Counter::kIsRate);
}
} // namespace

BENCHMARK(roadAt44k)->Name("Road/processBlock_44k1")->Arg(64)->Arg(512);

// Streaming only: each converter is set up before the timing starts and then converts one
// second of a 44.1 kHz sweep to 48 kHz per iteration, in blocks of 512 (0: c_src,
// 1: libsoxr, 2: libsamplerate sinc). The error figures come from separate one-shot runs.
static void BM_Converter(benchmark::State& state)
{
    const Sweep sweep { 1.0 };
    const auto in = sweepAt(sweep, 44100.0);
    const int which = (int) state.range(0);
    std::vector<float> out((size_t) (in.size() * 2));
    c_src csrc;
    csrc.init(44100, 48000, 0.9f);
    soxr_error_t soxrError = nullptr;
    soxr_t soxr = which == 1 ? soxr_create(44100, 48000, 1, &soxrError, nullptr, nullptr, nullptr) : nullptr;
    int srcError = 0;
    SRC_STATE* src = which == 2 ? src_new(SRC_SINC_FASTEST, 1, &srcError) : nullptr;
    for (auto _ : state)
    {
        size_t got = 0;
        for (size_t r = 0; r < in.size(); r += 512)
        {
            const size_t len = std::min<size_t>(512, in.size() - r);
            if (which == 0)
            {
                int n = 0;
                csrc.convert((int) len, in.data() + r, out.data() + got, &n);
                got += (size_t) n;
            }
            else if (which == 1)
            {
                size_t done = 0, used = 0;
                soxr_process(soxr, in.data() + r, len, &used, out.data() + got, out.size() - got, &done);
                got += done;
            }
            else
            {
                SRC_DATA d {};
                d.data_in = in.data() + r;
                d.input_frames = (long) len;
                d.data_out = out.data() + got;
                d.output_frames = (long) (out.size() - got);
                d.src_ratio = 48000.0 / 44100.0;
                src_process(src, &d);
                got += (size_t) d.output_frames_gen;
            }
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::DoNotOptimize(got);
    }
    if (soxr != nullptr) soxr_delete(soxr);
    if (src != nullptr) src_delete(src);
    state.counters["x_realtime"] = benchmark::Counter((double) state.iterations(), benchmark::Counter::kIsRate);
    const auto to48 = which == 0 ? viaCsrc(in, 44100, 48000) : which == 1 ? viaSoxr(in, 44100, 48000) : viaSamplerate(in, 44100, 48000);
    state.counters["err_dB_44k1_to_48k"] = errorDb(to48, sweep, 48000.0);
    // And back: 48 kHz -> 44.1 kHz.
    const auto in48 = sweepAt(sweep, 48000.0);
    const auto back = which == 0 ? viaCsrc(in48, 48000, 44100) : which == 1 ? viaSoxr(in48, 48000, 44100) : viaSamplerate(in48, 48000, 44100);
    state.counters["err_dB_48k_to_44k1"] = errorDb(back, sweep, 44100.0);
    state.SetLabel(which == 0 ? "c_src" : which == 1 ? "libsoxr (default quality)" : "libsamplerate SRC_SINC_FASTEST");
}
BENCHMARK(BM_Converter)->Name("Converter/44k1_to_48k")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// Set-up alone: building a converter's tables for 44.1 kHz -> 48 kHz.
static void BM_ConverterSetUp(benchmark::State& state)
{
    const int which = (int) state.range(0);
    for (auto _ : state)
    {
        if (which == 0)
        {
            c_src c;
            benchmark::DoNotOptimize(c.init(44100, 48000, 0.9f));
        }
        else if (which == 1)
        {
            soxr_error_t e = nullptr;
            soxr_t s = soxr_create(44100, 48000, 1, &e, nullptr, nullptr, nullptr);
            float x[64] = {}, y[128];
            size_t used = 0, done = 0;
            soxr_process(s, x, 64, &used, y, 128, &done);   // soxr builds its filter on first use
            soxr_delete(s);
        }
        else
        {
            int e = 0;
            SRC_STATE* s = src_new(SRC_SINC_FASTEST, 1, &e);
            src_delete(s);
        }
    }
    state.SetLabel(which == 0 ? "c_src" : which == 1 ? "libsoxr (default quality)" : "libsamplerate SRC_SINC_FASTEST");
}
BENCHMARK(BM_ConverterSetUp)->Name("Converter/set_up_44k1_to_48k")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

static void BM_InstanceCreation(benchmark::State& state)
{
    long rss = 0;
    for (auto _ : state)
    {
        const long before = residentKiB();
        auto p = std::make_unique<Tvq7700pluginAudioProcessor>();
        p->prepareToPlay(44100.0, 512);
        juce::AudioBuffer<float> buf(2, 512);
        buf.clear();
        juce::MidiBuffer midi;
        state.PauseTiming();
        for (int i = 0; i < 100; ++i) p->processBlock(buf, midi);
        rss = residentKiB() - before;
        state.ResumeTiming();
        p.reset();
    }
    state.counters["resident_KiB"] = (double) rss;
}
BENCHMARK(BM_InstanceCreation)->Name("Instance/create_prepare")->Unit(benchmark::kMillisecond)->Iterations(20);

namespace
{
void runIdle(Tvq7700pluginAudioProcessor& p, double seconds, int block)
{
    juce::AudioBuffer<float> buf(2, block);
    juce::MidiBuffer midi;
    const long blocks = (long) (seconds * 44100.0 / block);
    for (long k = 0; k < blocks; ++k)
    {
        buf.clear();
        p.processBlock(buf, midi);
    }
}
} // namespace

// Resident memory of idle instances at 44.1 kHz with 64-sample blocks, in KiB above what
// the process held before: one instance after create + prepare (and 1 s of audio), after
// 30 s of idle audio, after a re-prepare (releaseResources, prepareToPlay and 1 s of
// audio), and 16 instances side by side (each prepared, 1 s of audio).
static void BM_InstanceMemory(benchmark::State& state)
{
    for (auto _ : state)
    {
        const long before = residentKiB();
        auto p = std::make_unique<Tvq7700pluginAudioProcessor>();
        p->prepareToPlay(44100.0, 64);
        runIdle(*p, 1.0, 64);
        state.counters["fresh_KiB"] = (double) (residentKiB() - before);
        runIdle(*p, 30.0, 64);
        state.counters["idle_30s_KiB"] = (double) (residentKiB() - before);
        p->releaseResources();
        p->prepareToPlay(44100.0, 64);
        runIdle(*p, 1.0, 64);
        state.counters["reprepared_KiB"] = (double) (residentKiB() - before);
        p.reset();

        const long before16 = residentKiB();
        std::vector<std::unique_ptr<Tvq7700pluginAudioProcessor>> many;
        for (int k = 0; k < 16; ++k)
        {
            many.push_back(std::make_unique<Tvq7700pluginAudioProcessor>());
            many.back()->prepareToPlay(44100.0, 64);
            runIdle(*many.back(), 1.0, 64);
        }
        state.counters["sixteen_KiB"] = (double) (residentKiB() - before16);
    }
}
BENCHMARK(BM_InstanceMemory)->Name("Instance/memory_idle_44k1_64")->Unit(benchmark::kMillisecond)->Iterations(1);

// A host's re-prepare: releaseResources then prepareToPlay (arg: seconds of idle audio
// the instance runs between re-prepares; 0 is a host re-preparing a scanned instance,
// 2 leaves used pages for every reset to give back).
static void BM_InstanceReprepare(benchmark::State& state)
{
    const double seconds = (double) state.range(0);
    auto p = std::make_unique<Tvq7700pluginAudioProcessor>();
    p->prepareToPlay(44100.0, 64);
    for (auto _ : state)
    {
        state.PauseTiming();
        runIdle(*p, seconds, 64);
        state.ResumeTiming();
        p->releaseResources();
        p->prepareToPlay(44100.0, 64);
    }
}
BENCHMARK(BM_InstanceReprepare)->Name("Instance/re_prepare_44k1_64")->Arg(0)->Arg(2)->Unit(benchmark::kMicrosecond)->Iterations(30);
