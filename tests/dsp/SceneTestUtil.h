#pragma once
// Helpers for the Scene FX render tests: an engine rig with the input routed through
// the FX bus, test signals, and the measurements the tests take on rendered audio.
#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "tests/dsp/EngineHarness.h"

namespace scenetest
{
using Signal = std::vector<float>;
constexpr double kPi = 3.14159265358979323846;

// An engine with InputButton on (the input runs through the FX bus) at 120 BPM.
struct SceneRig
{
    EngineHarness h;
    Signal outL, outR;   // everything rendered so far
    Signal inL, inR;     // everything fed so far

    SceneRig()
    {
        h.set(cmdw::InputButton, 1);
        // Let the routing and input-level fades of a fresh engine finish.
        silence(8);
    }

    void select(uint16_t effect) { h.set(cmdw::SceneSelect, effect); }
    void knobs(uint16_t main, uint16_t sub1, uint16_t sub2)
    {
        h.set(cmdw::SceneVolume, main);
        h.set(cmdw::Sub1, sub1);
        h.set(cmdw::Sub2, sub2);
    }
    // Customize word 82..96 of the selected effect.
    void custom(int word, uint16_t value) { h.set(word, value); }
    void beat(uint16_t ms) { h.set(cmdw::SceneBeatLength, ms); }
    void releaseLever() { h.set(cmdw::LeverReleased, 1); }

    size_t now() const { return outL.size(); }
    SceneSection& scn() { return h.dsp->scn; }

    // Renders a stereo signal (a whole number of frames; mono when right is empty).
    void feed(const Signal& left, const Signal& right = {})
    {
        const Signal& r = right.empty() ? left : right;
        const size_t frames = left.size() / kDspFrame;
        for (size_t f = 0; f < frames; ++f)
            frame(&left[f * kDspFrame], &r[f * kDspFrame]);
    }
    void frame(const float* l, const float* r)
    {
        float ol[kDspFrame], orr[kDspFrame];
        h.frame(l, r, ol, orr);
        outL.insert(outL.end(), ol, ol + kDspFrame);
        outR.insert(outR.end(), orr, orr + kDspFrame);
        inL.insert(inL.end(), l, l + kDspFrame);
        inR.insert(inR.end(), r, r + kDspFrame);
    }
    void silence(size_t frames) { feed(Signal(frames * kDspFrame, 0.0f)); }
};

// Deterministic white noise, uniform in -amp..amp.
inline Signal whiteNoise(size_t n, float amp, uint32_t seed = 12345u)
{
    Signal s(n);
    uint32_t x = seed;
    for (auto& v : s)
    {
        x = x * 1664525u + 1013904223u;
        v = amp * ((float) (x >> 8) / 8388608.0f - 1.0f);
    }
    return s;
}

inline Signal sine(size_t n, double freq, float amp)
{
    Signal s(n);
    for (size_t i = 0; i < n; ++i)
        s[i] = amp * (float) std::sin(2.0 * kPi * freq * (double) i / 48000.0);
    return s;
}

inline Signal frames(size_t count) { return Signal(count * kDspFrame, 0.0f); }

inline double rms(const Signal& x, size_t from, size_t to)
{
    double e = 0.0;
    for (size_t i = from; i < to; ++i) e += (double) x[i] * x[i];
    return std::sqrt(e / (double) (to - from));
}

inline float peakAbs(const Signal& x, size_t from, size_t to)
{
    float p = 0.0f;
    for (size_t i = from; i < to; ++i) p = std::max(p, std::fabs(x[i]));
    return p;
}

inline Signal difference(const Signal& a, const Signal& b)
{
    Signal d(a.size());
    for (size_t i = 0; i < a.size(); ++i) d[i] = a[i] - b[i];
    return d;
}

// Lag (0..maxLag) at which y best matches x: argmax of sum x[n] y[n + lag] over the
// window of x starting at `from` with `length` samples.
inline size_t bestLag(const Signal& x, const Signal& y, size_t from, size_t length, size_t minLag, size_t maxLag)
{
    size_t best = minLag;
    double bestValue = -1e300;
    for (size_t lag = minLag; lag <= maxLag; ++lag)
    {
        double c = 0.0;
        for (size_t n = from; n < from + length && n + lag < y.size(); ++n)
            c += (double) x[n] * y[n + lag];
        if (c > bestValue)
        {
            bestValue = c;
            best = lag;
        }
    }
    return best;
}

// Magnitude of the Hann-windowed DFT of x[from .. from + n) at one frequency.
inline double toneLevel(const Signal& x, size_t from, size_t n, double freq)
{
    std::complex<double> acc = 0.0;
    for (size_t i = 0; i < n; ++i)
    {
        const double w = 0.5 - 0.5 * std::cos(2.0 * kPi * (double) i / (double) n);
        acc += w * (double) x[from + i] * std::polar(1.0, -2.0 * kPi * freq * (double) i / 48000.0);
    }
    return std::abs(acc) / ((double) n * 0.25);
}

// Averaged power spectrum (Hann, 50 % overlap) of x[from .. to) in bins of 48000 / size Hz.
inline std::vector<double> powerSpectrum(const Signal& x, size_t from, size_t to, size_t size = 1024)
{
    std::vector<double> power(size / 2 + 1, 0.0);
    std::vector<std::complex<double>> buf(size);
    size_t blocks = 0;
    for (size_t start = from; start + size <= to; start += size / 2, ++blocks)
    {
        for (size_t i = 0; i < size; ++i)
        {
            const double w = 0.5 - 0.5 * std::cos(2.0 * kPi * (double) i / (double) size);
            buf[i] = w * (double) x[start + i];
        }
        // In-place radix-2 FFT.
        for (size_t i = 1, j = 0; i < size; ++i)
        {
            size_t bit = size >> 1;
            for (; j & bit; bit >>= 1) j ^= bit;
            j ^= bit;
            if (i < j) std::swap(buf[i], buf[j]);
        }
        for (size_t len = 2; len <= size; len <<= 1)
        {
            const auto wl = std::polar(1.0, -2.0 * kPi / (double) len);
            for (size_t i = 0; i < size; i += len)
            {
                std::complex<double> w = 1.0;
                for (size_t k = 0; k < len / 2; ++k, w *= wl)
                {
                    const auto u = buf[i + k], v = buf[i + k + len / 2] * w;
                    buf[i + k] = u + v;
                    buf[i + k + len / 2] = u - v;
                }
            }
        }
        for (size_t k = 0; k <= size / 2; ++k) power[k] += std::norm(buf[k]);
    }
    for (auto& p : power) p /= (double) std::max<size_t>(blocks, 1);
    return power;
}

// Gain in dB of out against in per bin, from their averaged spectra.
inline std::vector<double> gainCurveDb(const Signal& in, const Signal& out, size_t from, size_t to, size_t size = 1024)
{
    const auto pi = powerSpectrum(in, from, to, size);
    const auto po = powerSpectrum(out, from, to, size);
    std::vector<double> g(pi.size());
    for (size_t k = 0; k < g.size(); ++k) g[k] = 10.0 * std::log10((po[k] + 1e-30) / (pi[k] + 1e-30));
    return g;
}

inline double binHz(size_t k, size_t size = 1024) { return 48000.0 * (double) k / (double) size; }

// Power-weighted mean frequency of x over a band.
inline double centroidHz(const Signal& x, size_t from, size_t to, size_t size = 1024)
{
    const auto p = powerSpectrum(x, from, to, size);
    double num = 0.0, den = 0.0;
    for (size_t k = 1; k < p.size(); ++k)
    {
        num += binHz(k, size) * p[k];
        den += p[k];
    }
    return num / den;
}
// An effect switched off while it sounds, against the same effect left on: a 1000 Hz
// tone is played after the switch-off, then the lever is let go.
struct RingOut
{
    double before = 0.0, after = 0.0;     // wet rms before the switch-off and in the window after it
    double toneOff = 0.0, toneOn = 0.0;   // the tone in the wet while ringing out and with the effect on
    float wetGain = 0.0f;                 // the driver's wet gain during the ring-out
    uint16_t tailState = 0;
    bool cutRestoresBus = false;          // from 160 samples after the cut the bus passes bit for bit
};

// `start` selects the effect and plays it; `from`..`to` is the window after the switch-off.
inline RingOut switchOffThenCut(const std::function<void(SceneRig&)>& start, size_t from, size_t to)
{
    RingOut r;
    SceneRig off, on;
    start(off);
    start(on);
    off.select(0);
    const size_t t0 = off.now();
    const Signal tone = sine(48000, 1000.0, 0.3f);
    off.feed(tone);
    on.feed(tone);
    const Signal wet = difference(off.outL, off.inL);
    const Signal wetOn = difference(on.outL, on.inL);
    r.before = rms(wet, t0 - 4096, t0);
    r.after = rms(wet, t0 + from, t0 + to);
    r.toneOff = toneLevel(wet, off.now() - 16384, 16384, 1000.0);
    r.toneOn = toneLevel(wetOn, on.now() - 16384, 16384, 1000.0);
    r.wetGain = off.scn().wetCurrent;
    r.tailState = off.scn().tailState;
    off.releaseLever();
    const size_t cut = off.now() + 5 * kDspFrame;
    off.feed(sine(40 * kDspFrame, 1000.0, 0.3f));
    const size_t bytes = (off.now() - cut) * sizeof(float);
    r.cutRestoresBus = std::memcmp(off.outL.data() + cut, off.inL.data() + cut, bytes) == 0
                       && std::memcmp(off.outR.data() + cut, off.inR.data() + cut, bytes) == 0
                       && off.scn().running == 0;
    return r;
}
} // namespace scenetest
