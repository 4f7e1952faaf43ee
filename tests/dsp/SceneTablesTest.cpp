// Computed Scene FX tables against reference rows, and the
// filters they describe against their cut-offs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>

#include "dsp/scene/SceneTables.h"

using namespace scene;

namespace
{
// Gain in dB of a {b0, b1, b2, a1, a2} row at frequency f (48 kHz).
double rowGainDb(const float* r, double f)
{
    // z is the delay of one sample at f, a unit vector turned by -2 pi f / 48000. At 0 Hz it is 1,
    // so the gain there is (b0 + b1 + b2) / (1 + a1 + a2).
    const auto z = std::polar(1.0, -2.0 * 3.14159265358979323846 * f / 48000.0);
    const auto num = (double) r[0] + (double) r[1] * z + (double) r[2] * z * z;
    // The leading 1 is not stored in the row, and a1 and a2 are added, so a row must hold them
    // with the signs they have in the denominator.
    const auto den = 1.0 + (double) r[3] * z + (double) r[4] * z * z;
    return 20.0 * std::log10(std::abs(num / den));
}
} // namespace

TEST(SceneTables, CrushFilterRowsMatchTheReferenceRows)
{
    // Reference rows to eight significant digits: allow a float step on top of the rounding.
    struct Row { int k; float v[5]; };
    // Rows 4 and 255 are the two ends of the filtering range, and 128 lies near its middle.
    const Row iir2[] = {
        { 4, { 0.99446177f, -1.9889235f, 0.99446177f, -1.9888929f, 0.98895425f } },
        { 128, { 0.95610064f, -1.9122013f, 0.95610064f, -1.9102732f, 0.91412932f } },
        { 255, { 0.68096519f, -1.3619304f, 0.68096519f, -1.2574164f, 0.4664444f } },
    };
    const auto& t = tables();
    for (const Row& r : iir2)
        for (int c = 0; c < 5; ++c)
            EXPECT_NEAR(t.scene_crush_hpf_iir2_t[r.k][c], r.v[c], 2e-7f) << "row " << r.k << " col " << c;
    // These rows are one-pole filters stored as b0, b1, a1. In row 4, 2 x 0.0039116 / (1 -
    // 0.9921767) is 1, so DC passes at unity gain.
    const Row iir1[] = {
        { 4, { 0.0039116498f, 0.0039116498f, -0.99217671f } },
        { 255, { 0.21692638f, 0.21692638f, -0.56614727f } },
    };
    for (const Row& r : iir1)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(t.scene_crush_hpffb_iir1_t[r.k][c], r.v[c], 1e-7f) << "row " << r.k << " col " << c;
    // Rows 0 to 3 hold no cut-off. The high-pass row passes its input unchanged and the feedback
    // row outputs nothing, both compared exactly.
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
        // The cut-off is a whole number of hertz, and the rounding matters at the low end: half a
        // hertz near 65 Hz moves the gain by about 0.07 dB, well past the 0.01 dB allowed below.
        const double f = std::round(60.0 * std::pow(4129.0 / 60.0, (k - 4) / 251.0));
        EXPECT_NEAR(rowGainDb(t.scene_crush_hpf_iir2_t[k], f), -3.0103, 0.01) << "row " << k;
        EXPECT_GE(f, lastCut);
        lastCut = f;
        // The feedback low-pass is at the same cut-off: -3 dB there, 1 at DC.
        const float* r1 = t.scene_crush_hpffb_iir1_t[k];
        // Widens b0, b1, a1 to the five-value layout. a1 has to move from index 2 to index 3, or
        // rowGainDb would take it for b2.
        const float lp[5] = { r1[0], r1[1], 0.0f, r1[2], 0.0f };
        EXPECT_NEAR(rowGainDb(lp, f), -3.0103, 0.01) << "row " << k;
        // Near DC the float rounding of a1 is magnified by 1 / (1 + a1), about 128 in row 4, so
        // the result is close to 0 dB but not exact.
        EXPECT_NEAR(rowGainDb(lp, 0.0), 0.0, 1e-4) << "row " << k;
    }
    // Knob 128 worked through: 124/251 is about 0.494, and 60 x 68.82^0.494 is about 485.3, which
    // rounds to 485.
    EXPECT_EQ(std::round(60.0 * std::pow(4129.0 / 60.0, 124 / 251.0)), 485.0);
}

TEST(SceneTables, EchoBandLimiterRowsAreButterworthAtTheirCutOffs)
{
    const auto& t = tables();
    const double hp[3] = { 60, 284, 500 }, lp[2] = { 2500, 4649 };
    for (int r = 0; r < 3; ++r)
    {
        const float* row = t.g_scnfx_3band_echo_mh_coef[r];
        // A second-order Butterworth high-pass is 3.01 dB down at its cut-off, flat within 0.001
        // dB a decade above and 40 dB down a decade below.
        EXPECT_NEAR(rowGainDb(row, hp[r]), -3.0103, 0.01);
        EXPECT_NEAR(rowGainDb(row, hp[r] * 10.0), 0.0, 0.01);
        EXPECT_NEAR(rowGainDb(row, hp[r] / 10.0), -40.0, 0.2);   // 12 dB per octave
        // These rows have a sixth value that rowGainDb does not read, so it is checked on its own.
        EXPECT_EQ(row[5], 0.0f);
    }
    for (int r = 0; r < 2; ++r)
    {
        const float* row = t.g_scnfx_3band_echo_ml_coef[r];
        EXPECT_NEAR(rowGainDb(row, lp[r]), -3.0103, 0.01);
        // Only the pass band is measured besides the cut-off: a decade above would be 25 000 Hz or
        // more, past the 24 kHz Nyquist limit.
        EXPECT_NEAR(rowGainDb(row, lp[r] / 10.0), 0.0, 0.01);
    }
}

TEST(SceneTables, NoiseVolumeLimitsAreTheirDecibelsBelowMinus17dB)
{
    const auto& t = tables();
    // 10^(-17/20), the level that the decibel lists below are relative to.
    const float scale = 0.14125375f;
    const float minDb[8] = { 0, -18, -12, -6, -3, 0, 3, 6 }, maxDb[8] = { 0, 3, 6, 9, -18, -12, -6, -3 };
    // The first minimum is true silence, not 0 dB, so its entry in minDb is unused and the loop
    // over the minimums starts at 1.
    EXPECT_EQ(t.g_cstm_scnfx_n_vol_min_tbl[0], 0.0f);
    for (int i = 1; i < 8; ++i)
        EXPECT_NEAR(t.g_cstm_scnfx_n_vol_min_tbl[i] / scale, std::pow(10.0f, minDb[i] / 20.0f), 1e-5f) << i;
    for (int i = 0; i < 8; ++i)
        EXPECT_NEAR(t.g_cstm_scnfx_n_vol_max_tbl[i] / scale, std::pow(10.0f, maxDb[i] / 20.0f), 1e-5f) << i;
    // The loudest maximum: +9 dB over -17 dB is -8 dB, a gain of about 0.398.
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
    // v is the ratio between neighbouring knob steps, and 251 steps lead from f0 to top. An error
    // in v grows 251-fold, so the 1e-3 limit holds v to about 4e-6.
    for (const Span& s : spans)
        EXPECT_NEAR(s.f0 * std::pow(s.v, 251) / s.top, 1.0, 1e-3) << s.f0 << " -> " << s.top;
    // Noise takes the band-pass sets with the second and third swapped.
    EXPECT_EQ(kNoiseSweep[1].f0, 35.0f);
    EXPECT_EQ(kNoiseSweep[2].K0, 2.0f);
}

TEST(SceneTables, ReverbAndSpiralRowsMatchTheReferenceRows)
{
    // Reference rows to eight significant digits: a float step on top of the rounding.
    // The input band-pass law's constants carry six digits (its centre frequency is
    // good to 2.5e-5), so its rows are held to that.
    struct Row { const float* got; int n; float v[5]; float tolerance; };
    const auto& t = tables();
    // n is the number of values compared, so the zeros that fill up v in the three-value rows are
    // not checked.
    const Row rows[] = {
        { t.scene_rvb_bpf_in_t[4], 5, { 0.58248013f, 0.0f, -0.58248013f, -0.83471465f, -0.16496025f }, 2.5e-5f },
        { t.scene_rvb_bpf_in_t[128], 5, { 0.044987664f, 0.0f, -0.044987664f, -1.9068999f, 0.9100247f }, 2.5e-5f },
        { t.scene_rvb_bpf_in_t[197], 5, { 0.050750375f, 0.0f, -0.050750375f, -1.8674638f, 0.89849925f }, 2.5e-5f },
        { t.scene_rvb_bpf_in_t[255], 5, { 0.088527508f, 0.0f, -0.088527508f, -1.4788668f, 0.822945f }, 2.5e-5f },
        { t.reverbDcBlocker, 3, { 0.9983664f, -0.9983664f, -0.9967329f }, 2e-7f },
        { t.reverbDownInputHighPass, 3, { 0.9947912f, -0.9947912f, -0.9895825f }, 2e-7f },
        { t.g_secho_fil1_t, 5, { 0.2928749f, 0.5857498f, 0.2928749f, 0.0f, 0.17149958f }, 2e-7f },
        { t.g_secho_fil4_t, 5, { 0.14199542f, 0.28399083f, 0.14199542f, -0.19833817f, -0.23368017f }, 2e-7f },
        { t.spiralLoopHighPass[0], 5, { 0.9682207f, -1.9364414f, 0.9682207f, -1.9362547f, 0.93662804f }, 2e-7f },
        { t.spiralLoopLowPass[0], 5, { 0.295495f, 0.59099f, 0.295495f, 0.01527174f, 0.16670832f }, 2e-7f },
        { t.spiralLoopHighPass[1], 5, { 0.98919886f, -1.9783977f, 0.98919886f, -1.9783766f, 0.97841895f }, 2e-7f },
        { t.spiralLoopLowPass[1], 5, { 0.15505102f, 0.31010205f, 0.15505102f, -0.62020409f, 0.24040821f }, 2e-7f },
    };
    // The tolerance grows with the coefficient as float steps do: 2e-7 becomes about 5.9e-7 at
    // -1.936. The added 1 keeps it above zero where the reference is 0.
    for (size_t r = 0; r < sizeof(rows) / sizeof(rows[0]); ++r)
        for (int c = 0; c < rows[r].n; ++c)
            EXPECT_NEAR(rows[r].got[c], rows[r].v[c], rows[r].tolerance * (1.0f + std::fabs(rows[r].v[c])))
                << "row " << r << " col " << c;
    for (int k = 0; k < 4; ++k)
    {
        const float pass[5] = { 1, 0, 0, 0, 0 };
        for (int c = 0; c < 5; ++c) EXPECT_EQ(t.scene_rvb_bpf_in_t[k][c], pass[c]) << k;
    }
}

TEST(SceneTables, ReverbInputBandPassPeaksAtUnityAndMovesUpWithTheKnob)
{
    // 0 dB at f0 = 200 + 12.0102 e^(0.0233007 k), rising with k and narrowing above 25.
    const auto& t = tables();
    double lastF0 = 0.0;
    for (int k = 4; k < 256; ++k)
    {
        // Row 4 peaks near 213 Hz and row 255 near 4771 Hz.
        const double f0 = 200.0 + 12.0102 * std::exp(0.0233007 * k);
        EXPECT_NEAR(rowGainDb(t.scene_rvb_bpf_in_t[k], f0), 0.0, 1e-3) << k;
        // In the widest rows an octave below the peak costs only about 0.001 dB, so the test asks
        // for no more than a gain under 0 dB.
        EXPECT_LT(rowGainDb(t.scene_rvb_bpf_in_t[k], f0 * 0.5), -0.0) << k;
        EXPECT_GT(f0, lastF0);
        lastF0 = f0;
    }
    EXPECT_LT(rowGainDb(t.scene_rvb_bpf_in_t[255], 4771.0 * 2.0), -9.0);   // Q 3.01
    EXPECT_GT(rowGainDb(t.scene_rvb_bpf_in_t[20], 213.0 * 8.0), -1.0);     // Q 0.01: almost flat
}

TEST(SceneTables, ReverbOutputFiltersSweepTheirCutOffsOverTheKnob)
{
    // t = max(0, k - 4) / 251: high-pass 54 -> 6310 Hz, low-pass 17 330 -> 261 Hz, and a
    // band-pass whose edges move from 54..17 330 Hz to 500..1500 Hz.
    const auto& t = tables();
    for (int k = 0; k < 256; ++k)
    {
        // Knobs 0 to 4 all give x = 0. Unlike the input band-pass, these filters have no
        // pass-through rows and already act at knob 0.
        const double x = std::max(0, k - 4) / 251.0;
        const double hp = 54.0 * std::pow(6310.0 / 54.0, x);
        const double lp = 17330.0 * std::pow(261.0 / 17330.0, x);
        const double lo = 54.0 * std::pow(500.0 / 54.0, x), hi = 17330.0 * std::pow(1500.0 / 17330.0, x);
        EXPECT_NEAR(rowGainDb(t.scene_rvb_hpf_t[k], hp), -3.0103, 0.01) << k;
        EXPECT_NEAR(rowGainDb(t.scene_rvb_lpf_t[k], lp), -3.0103, 0.01) << k;
        EXPECT_NEAR(rowGainDb(t.scene_rvb_bpf_t[k], lo), -3.0103, 0.01) << k;
        EXPECT_NEAR(rowGainDb(t.scene_rvb_bpf_t[k], hi), -3.0103, 0.01) << k;
        // The geometric mean of the edges, from 967 Hz at x = 0 to 866 Hz at x = 1, stands in for
        // the centre. Frequency warping shifts the true peak, but where the shift is large the
        // band is wide enough to stay within 0.01 dB.
        EXPECT_NEAR(rowGainDb(t.scene_rvb_bpf_t[k], std::sqrt(lo * hi)), 0.0, 0.01) << k;
    }
    for (int k = 1; k <= 4; ++k)
        for (int c = 0; c < 5; ++c)
        {
            // Equal x must give identical coefficients, so moving the knob within 0 to 4 changes
            // none of the three filters.
            EXPECT_EQ(t.scene_rvb_hpf_t[k][c], t.scene_rvb_hpf_t[0][c]);
            EXPECT_EQ(t.scene_rvb_lpf_t[k][c], t.scene_rvb_lpf_t[0][c]);
            EXPECT_EQ(t.scene_rvb_bpf_t[k][c], t.scene_rvb_bpf_t[0][c]);
        }
}
