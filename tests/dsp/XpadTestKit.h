#pragma once
// Helpers for the X-PAD tests: load a sample into a sampler bank the way the loader does,
// render frames and measure the rendered audio.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <functional>
#include <vector>

#include "tests/dsp/EngineHarness.h"

namespace xpadtest
{
struct Audio
{
    std::vector<float> L, R;
    size_t size() const { return L.size(); }
};

// Stores interleaved stereo frames in bank 1..4, slot 1..4 through the bank contract:
// samples inside the bank's memory at `frameOffset` frames from its start, the slot's
// start pointer on the first frame and its end pointer one past the last.
inline float* loadSample(EngineHarness& h, int bank, int pad, const std::vector<float>& interleaved,
                         size_t frameOffset = 0)
{
    float* base = nullptr;
    unsigned size = 0;
    float** starts[4] {};
    float** ends[4] {};
    h.dsp->GetSamplerBankAddressInfo((unsigned) (bank - 1), &base, &size, &starts[0], &starts[1], &starts[2],
                                     &starts[3], &ends[0], &ends[1], &ends[2], &ends[3]);
    float* start = base + frameOffset * 2;
    for (size_t i = 0; i < interleaved.size(); ++i) start[i] = interleaved[i];
    *starts[pad - 1] = start;
    *ends[pad - 1] = start + interleaved.size();
    return start;
}

// A stereo sample whose left channel is f(frame) and right channel -f(frame).
inline std::vector<float> makeSample(size_t frames, const std::function<float(size_t)>& f)
{
    std::vector<float> s(frames * 2);
    for (size_t j = 0; j < frames; ++j)
    {
        s[2 * j] = f(j);
        s[2 * j + 1] = -f(j);
    }
    return s;
}

// Renders frames with the input given per sample; `before(frame)` may set command words.
// Returns the X-PAD output frame of every frame (or, with `slot` >= 0, that fx-cue slot).
inline Audio render(EngineHarness& h, int frames, const std::function<float(long)>& input = {},
                    const std::function<void(int)>& before = {}, int slot = -1, long* sampleClock = nullptr)
{
    Audio out;
    long local = 0;
    long& n = sampleClock ? *sampleClock : local;
    float inL[kDspFrame], inR[kDspFrame];
    for (int f = 0; f < frames; ++f)
    {
        if (before) before(f);
        for (int i = 0; i < kDspFrame; ++i)
        {
            const float x = input ? input(n + i) : 0.0f;
            inL[i] = x;
            inR[i] = -x;
        }
        n += kDspFrame;
        h.frame(inL, inR);
        const DspFrame& o = slot < 0 ? h.dsp->xpadOutFrame : h.dsp->fxCue[slot];
        out.L.insert(out.L.end(), o.L, o.L + kDspFrame);
        out.R.insert(out.R.end(), o.R, o.R + kDspFrame);
    }
    return out;
}

inline float peak(const std::vector<float>& x, size_t from = 0, size_t to = (size_t) -1)
{
    float p = 0.0f;
    for (size_t i = from; i < std::min(to, x.size()); ++i) p = std::max(p, std::fabs(x[i]));
    return p;
}

inline double rms(const std::vector<float>& x, size_t from, size_t to)
{
    double s = 0.0;
    to = std::min(to, x.size());
    for (size_t i = from; i < to; ++i) s += (double) x[i] * x[i];
    return to > from ? std::sqrt(s / (double) (to - from)) : 0.0;
}

// Frequency from the spacing of upward zero crossings in [from, to), interpolated.
inline double zeroCrossingHz(const std::vector<float>& x, size_t from, size_t to)
{
    double first = -1.0, last = -1.0;
    int count = 0;
    for (size_t i = from + 1; i < std::min(to, x.size()); ++i)
    {
        if (x[i - 1] < 0.0f && x[i] >= 0.0f)
        {
            const double t = (double) (i - 1) + x[i - 1] / (double) (x[i - 1] - x[i]);
            if (first < 0.0) first = t;
            else ++count;
            last = t;
        }
    }
    return count > 0 ? 48000.0 * count / (last - first) : 0.0;
}

// Median of the frequencies of the single periods (upward zero crossing to the next) in
// [from, to): the pitch inside the grains of a jumping pitch voice, whose crossfades
// would bend an average.
inline double medianPeriodHz(const std::vector<float>& x, size_t from, size_t to)
{
    std::vector<double> hz;
    double last = -1.0;
    for (size_t i = from + 1; i < std::min(to, x.size()); ++i)
    {
        if (x[i - 1] < 0.0f && x[i] >= 0.0f)
        {
            const double t = (double) (i - 1) + x[i - 1] / (double) (x[i - 1] - x[i]);
            if (last >= 0.0) hz.push_back(48000.0 / (t - last));
            last = t;
        }
    }
    if (hz.empty()) return 0.0;
    std::nth_element(hz.begin(), hz.begin() + (long) hz.size() / 2, hz.end());
    return hz[hz.size() / 2];
}

// Magnitude of the DFT of x[from, from + n) at frequency f (Hz), Hann-windowed.
inline double goertzel(const std::vector<float>& x, size_t from, size_t n, double f)
{
    const double w = 2.0 * M_PI * f / 48000.0;
    double re = 0.0, im = 0.0;
    for (size_t i = 0; i < n; ++i)
    {
        const double hann = 0.5 - 0.5 * std::cos(2.0 * M_PI * (double) i / (double) n);
        re += hann * x[from + i] * std::cos(w * (double) i);
        im -= hann * x[from + i] * std::sin(w * (double) i);
    }
    return std::sqrt(re * re + im * im);
}

// Index of the last sample whose magnitude exceeds `threshold`, or -1.
inline long lastAbove(const std::vector<float>& x, float threshold)
{
    for (long i = (long) x.size() - 1; i >= 0; --i)
        if (std::fabs(x[(size_t) i]) > threshold) return i;
    return -1;
}
} // namespace xpadtest
