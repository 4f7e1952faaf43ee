// Computed Scene FX tables against reference rows, and the
// filters they describe against their cut-offs.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>

#include "scene/SceneTables.h"

using namespace scene;

namespace
{
// Gain in dB of a {b0, b1, b2, a1, a2} row at frequency f (48 kHz).
double rowGainDb(const float* r, double f)
{
    const auto z = std::polar(1.0, -2.0 * 3.14159265358979323846 * f / 48000.0);
    const auto num = (double) r[0] + (double) r[1] * z + (double) r[2] * z * z;
    const auto den = 1.0 + (double) r[3] * z + (double) r[4] * z * z;
    return 20.0 * std::log10(std::abs(num / den));
}
} // namespace

TEST(SceneTables, CrushFilterRowsMatchTheReferenceRows)
{
    // Reference rows to eight significant digits: allow a float step on top of the rounding.
    struct Row { int k; float v[5]; };
    const Row iir2[] = {
        { 4, { 0.99446177f, -1.9889235f, 0.99446177f, -1.9888929f, 0.98895425f } },
        { 128, { 0.95610064f, -1.9122013f, 0.95610064f, -1.9102732f, 0.91412932f } },
        { 255, { 0.68096519f, -1.3619304f, 0.68096519f, -1.2574164f, 0.4664444f } },
    };
    const auto& t = tables();
    for (const Row& r : iir2)
        for (int c = 0; c < 5; ++c)
            EXPECT_NEAR(t.scene_crush_hpf_iir2_t[r.k][c], r.v[c], 2e-7f) << "row " << r.k << " col " << c;
    const Row iir1[] = {
        { 4, { 0.0039116498f, 0.0039116498f, -0.99217671f } },
        { 255, { 0.21692638f, 0.21692638f, -0.56614727f } },
    };
    for (const Row& r : iir1)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(t.scene_crush_hpffb_iir1_t[r.k][c], r.v[c], 1e-7f) << "row " << r.k << " col " << c;
    for (int k = 0; k < 4; ++k)
    {
        const float pass[5] = { 1, 0, 0, 0, 0 };
        for (int c = 0; c < 5; ++c) EXPECT_EQ(t.scene_crush_hpf_iir2_t[k][c], pass[c]);
        for (int c = 0; c < 3; ++c) EXPECT_EQ(t.scene_crush_hpffb_iir1_t[k][c], 0.0f);
    }
}

TEST(SceneTables, CrushHighPassCutOffsRiseInEqualRatiosFrom60To4129Hz)
{
    const auto& t = tables();
    double lastCut = 0.0;
    for (int k = 4; k < 256; ++k)
    {
        const double f = std::round(60.0 * std::pow(4129.0 / 60.0, (k - 4) / 251.0));
        EXPECT_NEAR(rowGainDb(t.scene_crush_hpf_iir2_t[k], f), -3.0103, 0.01) << "row " << k;
        EXPECT_GE(f, lastCut);
        lastCut = f;
        // The feedback low-pass is at the same cut-off: -3 dB there, 1 at DC.
        const float* r1 = t.scene_crush_hpffb_iir1_t[k];
        const float lp[5] = { r1[0], r1[1], 0.0f, r1[2], 0.0f };
        EXPECT_NEAR(rowGainDb(lp, f), -3.0103, 0.01) << "row " << k;
        EXPECT_NEAR(rowGainDb(lp, 0.0), 0.0, 1e-4) << "row " << k;
    }
    EXPECT_EQ(std::round(60.0 * std::pow(4129.0 / 60.0, 124 / 251.0)), 485.0);
}

TEST(SceneTables, EchoBandLimiterRowsAreButterworthAtTheirCutOffs)
{
    const auto& t = tables();
    const double hp[3] = { 60, 284, 500 }, lp[2] = { 2500, 4649 };
    for (int r = 0; r < 3; ++r)
    {
        const float* row = t.g_scnfx_3band_echo_mh_coef[r];
        EXPECT_NEAR(rowGainDb(row, hp[r]), -3.0103, 0.01);
        EXPECT_NEAR(rowGainDb(row, hp[r] * 10.0), 0.0, 0.01);
        EXPECT_NEAR(rowGainDb(row, hp[r] / 10.0), -40.0, 0.2);   // 12 dB per octave
        EXPECT_EQ(row[5], 0.0f);
    }
    for (int r = 0; r < 2; ++r)
    {
        const float* row = t.g_scnfx_3band_echo_ml_coef[r];
        EXPECT_NEAR(rowGainDb(row, lp[r]), -3.0103, 0.01);
        EXPECT_NEAR(rowGainDb(row, lp[r] / 10.0), 0.0, 0.01);
    }
}

TEST(SceneTables, NoiseVolumeLimitsAreTheirDecibelsBelowMinus17dB)
{
    const auto& t = tables();
    const float scale = 0.14125375f;
    const float minDb[8] = { 0, -18, -12, -6, -3, 0, 3, 6 }, maxDb[8] = { 0, 3, 6, 9, -18, -12, -6, -3 };
    EXPECT_EQ(t.g_cstm_scnfx_n_vol_min_tbl[0], 0.0f);
    for (int i = 1; i < 8; ++i)
        EXPECT_NEAR(t.g_cstm_scnfx_n_vol_min_tbl[i] / scale, std::pow(10.0f, minDb[i] / 20.0f), 1e-5f) << i;
    for (int i = 0; i < 8; ++i)
        EXPECT_NEAR(t.g_cstm_scnfx_n_vol_max_tbl[i] / scale, std::pow(10.0f, maxDb[i] / 20.0f), 1e-5f) << i;
    EXPECT_NEAR(t.g_cstm_scnfx_n_vol_max_tbl[3], 2.818383f * scale, 1e-6f);
}

TEST(SceneTables, SweepSetsSpanTheirRangesOverTheKnob)
{
    struct Span { double f0, v, top; };
    const Span spans[] = {
        { kBpfEchoSweep[0].f0, kBpfEchoSweep[0].v, 4000 }, { kBpfEchoSweep[1].f0, kBpfEchoSweep[1].v, 11250 },
        { kBpfEchoSweep[2].f0, kBpfEchoSweep[2].v, 3000 },
        { kHpfEchoSweep[0].f0, kHpfEchoSweep[0].v, 10000 }, { kHpfEchoSweep[1].f0, kHpfEchoSweep[1].v, 4129 },
        { kHpfEchoSweep[2].f0, kHpfEchoSweep[2].v, 23500 },
        { kLpfEchoSweep[0].f0, kLpfEchoSweep[0].v, 96 }, { kLpfEchoSweep[1].f0, kLpfEchoSweep[1].v, 583 },
        { kLpfEchoSweep[2].f0, kLpfEchoSweep[2].v, 10 },
        { kEchoColour[0].f0, kEchoColour[0].v, 4129 }, { kEchoColour[1].f0, kEchoColour[1].v, 2000 },
        { kEchoColour[2].f0, kEchoColour[2].v, 23500 },
    };
    for (const Span& s : spans)
        EXPECT_NEAR(s.f0 * std::pow(s.v, 251) / s.top, 1.0, 1e-3) << s.f0 << " -> " << s.top;
    // Noise takes the band-pass sets with the second and third swapped.
    EXPECT_EQ(kNoiseSweep[1].f0, 35.0f);
    EXPECT_EQ(kNoiseSweep[2].K0, 2.0f);
}
