/*
 * Computes the filter coefficients and noise volumes of the Scene effects for a 48 kHz sample
 * rate. Small design functions work in double and return rows already divided by the leading
 * denominator term; storeRow narrows the five-value rows to float. The SceneTables constructor
 * fills everything, partly through reverbTables and spiralTables, and tables() hands out one
 * shared read-only instance. Most knob tables have 256 rows that move in equal ratios from one
 * cut-off to another.
 */
#include "dsp/scene/SceneTables.h"

#include <algorithm>
#include <cmath>

namespace scene
{
namespace
{
constexpr double kPi = 3.14159265358979323846;
constexpr double kRate = 48000.0;

void storeRow(const double in[5], float* out)
{
    for (int k = 0; k < 5; ++k)
        out[k] = (float) in[k];
}
} // namespace

// Second-order design by the bilinear transform; the tangent places the cut-off exactly at f,
// which must stay below 24000. The row holds three input terms, then two feedback terms of the
// denominator 1 + row[3] z^-1 + row[4] z^-2. At 12000 Hz W is 1, which gives about 0.293, -0.586,
// 0.293, 0, 0.172.
void butterworthHighPass(double f, double row[5])
{
    const double W = std::tan(kPi * f / kRate);
    const double D = 1.0 + std::sqrt(2.0) * W + W * W;
    row[0] = 1.0 / D;
    row[1] = -2.0 / D;
    row[2] = 1.0 / D;
    row[3] = 2.0 * (W * W - 1.0) / D;
    row[4] = (1.0 - std::sqrt(2.0) * W + W * W) / D;
}

// Has the same denominator as the high-pass at f. Its input terms add up to 4 W^2 / D, as the
// denominator does at 0 Hz, so the gain there is 1.
void butterworthLowPass(double f, double row[5])
{
    const double W = std::tan(kPi * f / kRate);
    const double D = 1.0 + std::sqrt(2.0) * W + W * W;
    row[0] = W * W / D;
    row[1] = 2.0 * W * W / D;
    row[2] = W * W / D;
    row[3] = 2.0 * (W * W - 1.0) / D;
    row[4] = (1.0 - std::sqrt(2.0) * W + W * W) / D;
}

// The gain is 1 where the squared tangent equals L and 3 dB lower at lo and hi. hi must be above
// lo, or M is no longer positive and the filter breaks down.
void edgeBandPass(double lo, double hi, double row[5])
{
    const double a = std::tan(kPi * lo / kRate);
    const double e = std::tan(kPi * hi / kRate);
    const double M = e - a;
    const double L = a * e;
    const double N = 1.0 / (1.0 + M + L);
    row[0] = M * N;
    row[1] = 0.0;
    row[2] = -M * N;
    row[3] = (2.0 * L - 2.0) * N;
    row[4] = (1.0 - M + L) * N;
}

void resonantLowPass(double f, double q, double row[5])
{
    const double w = 2.0 * kPi * f / kRate;
    const double alpha = std::sin(w) / (2.0 * q);
    const double c = std::cos(w);
    const double n = 1.0 / (1.0 + alpha);
    row[0] = 0.5 * (1.0 - c) * n;
    row[1] = (1.0 - c) * n;
    row[2] = 0.5 * (1.0 - c) * n;
    row[3] = -2.0 * c * n;
    row[4] = (1.0 - alpha) * n;
}

void resonantHighPass(double f, double q, double row[5])
{
    const double w = 2.0 * kPi * f / kRate;
    const double alpha = std::sin(w) / (2.0 * q);
    const double c = std::cos(w);
    const double n = 1.0 / (1.0 + alpha);
    row[0] = 0.5 * (1.0 + c) * n;
    row[1] = -(1.0 + c) * n;
    row[2] = 0.5 * (1.0 + c) * n;
    row[3] = -2.0 * c * n;
    row[4] = (1.0 - alpha) * n;
}

// The two input terms cancel at 0 Hz, so a constant offset is removed completely. row[2] is the
// feedback term.
void firstOrderHighPass(double f, double row[3])
{
    const double W = std::tan(kPi * f / kRate);
    row[0] = 1.0 / (1.0 + W);
    row[1] = -1.0 / (1.0 + W);
    row[2] = (W - 1.0) / (W + 1.0);
}

namespace
{
// Peak band-pass of 0 dB at f0 with quality q.
void peakBandPass(double f0, double q, double row[5])
{
    const double w = 2.0 * kPi * f0 / kRate;
    const double alpha = std::sin(w) / (2.0 * q);
    const double n = 1.0 / (1.0 + alpha);
    row[0] = alpha * n;
    row[1] = 0.0;
    row[2] = -alpha * n;
    row[3] = -2.0 * std::cos(w) * n;
    row[4] = (1.0 - alpha) * n;
}

void reverbTables(SceneTables& t)
{
    for (int k = 0; k < 256; ++k)
    {
        // Rows 0 to 4 all get x = 0 and row 255 gets 1. Row 130 puts the high-pass at about 589
        // Hz.
        const double x = std::max(0, k - 4) / 251.0;
        double row[5];
        butterworthHighPass(54.0 * std::pow(6310.0 / 54.0, x), row);
        storeRow(row, t.scene_rvb_hpf_t[k]);
        butterworthLowPass(17330.0 * std::pow(261.0 / 17330.0, x), row);
        storeRow(row, t.scene_rvb_lpf_t[k]);
        edgeBandPass(54.0 * std::pow(500.0 / 54.0, x), 17330.0 * std::pow(1500.0 / 17330.0, x), row);
        storeRow(row, t.scene_rvb_bpf_t[k]);

        // The continue skips only the input band-pass below, as the three tables above are already
        // stored. Anything added after it would miss rows 0 to 3.
        if (k < 4)
        {
            const double pass[5] = { 1.0, 0.0, 0.0, 0.0, 0.0 };
            storeRow(pass, t.scene_rvb_bpf_in_t[k]);
            continue;
        }
        const double f0 = 200.0 + 12.0102 * std::exp(0.0233007 * k);
        // r reaches 1 at row 255, where q is 3.01. Squaring would make q rise again below row
        // 25.7, so it is held at 0.01 there.
        const double r = (k - 25.7365) / 229.2635;
        const double q = (k <= 25) ? 0.01 : 0.01 + 3.0 * r * r;
        peakBandPass(f0, q, row);
        storeRow(row, t.scene_rvb_bpf_in_t[k]);
    }
    double first[3];
    firstOrderHighPass(25.0, first);
    for (int c = 0; c < 3; ++c) t.reverbDcBlocker[c] = (float) first[c];
    firstOrderHighPass(80.0, first);
    for (int c = 0; c < 3; ++c) t.reverbDownInputHighPass[c] = (float) first[c];
}

// No q here exceeds 0.7071, so none of these filters has a resonance peak that would boost sound
// circulating in a loop.
void spiralTables(SceneTables& t)
{
    double row[5];
    resonantLowPass(12000.0, 0.707, row);
    storeRow(row, t.g_secho_fil1_t);
    resonantLowPass(10000.0, 0.3, row);
    storeRow(row, t.g_secho_fil4_t);
    resonantHighPass(150.0, 0.3, row);
    storeRow(row, t.spiralLoopHighPass[0]);
    resonantLowPass(12100.0, 0.7, row);
    storeRow(row, t.spiralLoopLowPass[0]);
    resonantHighPass(50.0, 0.3, row);
    storeRow(row, t.spiralLoopHighPass[1]);
    resonantLowPass(8000.0, std::sqrt(0.5), row);
    storeRow(row, t.spiralLoopLowPass[1]);
}
} // namespace

SceneTables::SceneTables()
{
    const double highPass[3] = { 60.0, 284.0, 500.0 };
    const double lowPass[3] = { 2500.0, 4649.0, 20000.0 };
    for (int r = 0; r < 3; ++r)
    {
        double row[5];
        butterworthHighPass(highPass[r], row);
        storeRow(row, g_scnfx_3band_echo_mh_coef[r]);
        // The designs give five values; the sixth column is set to 0.
        g_scnfx_3band_echo_mh_coef[r][5] = 0.0f;
        butterworthLowPass(lowPass[r], row);
        storeRow(row, g_scnfx_3band_echo_ml_coef[r]);
        g_scnfx_3band_echo_ml_coef[r][5] = 0.0f;
    }

    for (int k = 0; k < 256; ++k)
    {
        float* iir2 = scene_crush_hpf_iir2_t[k];
        float* iir1 = scene_crush_hpffb_iir1_t[k];
        if (k < 4)
        {
            const float pass[5] = { 1.0f, 0.0f, 0.0f, 0.0f, 0.0f };
            for (int c = 0; c < 5; ++c) iir2[c] = pass[c];
            // With all three terms at 0 this first-order filter outputs nothing, which goes with
            // the pass-through row beside it.
            for (int c = 0; c < 3; ++c) iir1[c] = 0.0f;
            continue;
        }
        // Whole-hertz cut-offs from 60 Hz to 4129 Hz, equal ratios per row.
        const double f = std::round(60.0 * std::pow(4129.0 / 60.0, (k - 4) / 251.0));
        double row[5];
        butterworthHighPass(f, row);
        storeRow(row, iir2);
        // First-order low-pass at the same rounded cut-off as the high-pass row, with a gain of 1
        // at 0 Hz.
        const double W = std::tan(kPi * f / kRate);
        iir1[0] = (float) (W / (1.0 + W));
        iir1[1] = (float) (W / (1.0 + W));
        iir1[2] = (float) ((W - 1.0) / (W + 1.0));
    }

    for (int i = 0; i < 8; ++i)
    {
        // Decibels cannot express silence, so entry 0 is set to 0 directly. Elsewhere -20 dB would
        // give 0.1 times the scale.
        g_cstm_scnfx_n_vol_min_tbl[i] =
            (i == 0) ? 0.0f : (float) (std::pow(10.0, kNoiseVolumeMinDb[i] / 20.0) * kNoiseVolumeScale);
        g_cstm_scnfx_n_vol_max_tbl[i] = (float) (std::pow(10.0, kNoiseVolumeMaxDb[i] / 20.0) * kNoiseVolumeScale);
    }
    reverbTables(*this);
    spiralTables(*this);
}

const SceneTables& tables()
{
    // Built on the first call, which bears the cost of all the tan and pow work; later calls only
    // return the reference.
    static const SceneTables t;
    return t;
}
} // namespace scene
