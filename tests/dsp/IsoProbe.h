#pragma once
// Signals and measurements for the Isolate render tests: sine probes at the band
// centres, a lock-in level meter, and a harness set up with the input on the FX bus.
#include <cmath>
#include <complex>
#include <vector>

#include "tests/dsp/EngineHarness.h"

namespace isoprobe
{
constexpr double kPi = 3.14159265358979323846;
constexpr double kRate = 48000.0;

// Band-centre probes; each has a whole number of periods in 9600 samples.
constexpr double kLowProbe = 50.0;
constexpr double kMidProbe = 1200.0;
constexpr double kHighProbe = 12000.0;
constexpr size_t kWindow = 9600;

inline std::vector<float> tones(const std::vector<double>& freqs, double amp, size_t n)
{
    std::vector<float> x(n, 0.0f);
    for (size_t i = 0; i < n; ++i)
    {
        double v = 0.0;
        for (double f : freqs) v += amp * std::sin(2.0 * kPi * f * (double) i / kRate);
        x[i] = (float) v;
    }
    return x;
}

// Amplitude of the component at f over [from, from + n).
inline double amplitudeAt(const std::vector<float>& x, double f, size_t from, size_t n)
{
    std::complex<double> acc = 0.0;
    for (size_t i = from; i < from + n; ++i)
        acc += (double) x[i] * std::polar(1.0, -2.0 * kPi * f * (double) i / kRate);
    return 2.0 * std::abs(acc) / (double) n;
}

inline double db(double ratio) { return 20.0 * std::log10(ratio); }

// Response of one second-order Butterworth section (bilinear, pre-warped, 48 kHz) at f.
inline std::complex<double> butterworthAt(double fc, bool highPass, double f)
{
    const double w = 2.0 * kPi * fc / kRate, cs = std::cos(w), al = std::sin(w) / std::sqrt(2.0);
    const double b0 = highPass ? (1.0 + cs) / 2.0 : (1.0 - cs) / 2.0, b1 = highPass ? -(1.0 + cs) : 1.0 - cs;
    const std::complex<double> z = std::polar(1.0, -2.0 * kPi * f / kRate);
    return (b0 + b1 * z + b0 * z * z) / ((1.0 + al) - 2.0 * cs * z + (1.0 - al) * z * z);
}

// Level in dB at f of the three fourth-order bands split at lowHz and highHz, weighted
// by the band gains {Hi, Mid, Low}: what the crossover's design gives.
inline double bandSumDb(double f, double lowHz, double highHz, const double gains[3])
{
    const auto lp = butterworthAt(lowHz, false, f), hp = butterworthAt(lowHz, true, f);
    const auto lp2 = butterworthAt(highHz, false, f), hp2 = butterworthAt(highHz, true, f);
    const auto sum = gains[0] * hp2 * hp2 + gains[1] * hp * hp * lp2 * lp2 + gains[2] * lp * lp;
    return db(std::abs(sum));
}

// Band index 0 Hi, 1 Mid, 2 Low: its knob word and its cut (min) and boost (max) customize words.
inline int knobWord(int band) { return cmdw::IsoHi + band; }
inline int minWord(int band) { return cmdw::IsoCustom + 4 - 2 * band; }
inline int maxWord(int band) { return cmdw::IsoCustom + 5 - 2 * band; }

// A harness with the input routed through the FX bus and the given Isolate mode.
inline EngineHarness harnessWithMode(int mode)
{
    EngineHarness h;
    h.set(cmdw::InputButton, 1);
    h.set(cmdw::IsoSelect, (uint16_t) mode);
    return h;
}

// Renders the left channel only (both channels carry the same signal).
inline std::vector<float> renderMono(EngineHarness& h, const std::vector<float>& in)
{
    std::vector<float> outL, outR;
    h.render(in, in, outL, outR);
    return outL;
}
} // namespace isoprobe
