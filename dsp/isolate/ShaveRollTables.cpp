/*
 * Computes the Shave/Add filter tables from design formulas and holds fixed constants beside them.
 * build() asks kickoffFilterHz() for the frequency of a sweep row, has designSection() turn it
 * into coefficients and derives a matching feedback section, then adds the sixth-order split
 * filters. shaveAddTables() runs this on its first call and returns the same read-only tables
 * afterwards.
 */
#include "dsp/isolate/ShaveRollTables.h"

#include <cmath>

namespace isotab
{
namespace
{
constexpr double kPi = 3.14159265358979323846;
constexpr double kRate = 48000.0;
constexpr double kButterworth2Q = 0.70710678118654752;

void copyRow(const float* from, float* to, int n)
{
    for (int i = 0; i < n; ++i) to[i] = from[i];
}

ShaveAddTables build()
{
    ShaveAddTables t {};
    for (int k = 0; k < 256; ++k)
    {
        float* row = t.gf_isofx_kickoff_fil_table[k];
        float* fb = t.gf_iso_shave_fil_fb_table[k];
        const double hz = kickoffFilterHz(k);
        // Rows 124..127 and 252..255 get a literal 0.0, so the exact comparison holds. They must
        // skip the design, which at 0 Hz would put both poles on the unit circle.
        if (hz == 0.0)
        {
            const float pass[5] = { 1.0f, 0.0f, 0.0f, 0.0f, 0.0f };
            copyRow(pass, row, 5);
            fb[0] = fb[1] = fb[2] = 0.0f;
            continue;
        }
        const bool highPass = k < 128;
        designSection(hz, kButterworth2Q, highPass, row);
        const double K = 2.0 * kPi * hz / kRate;
        const double pole = (K - 1.0) / (K + 1.0);
        if (highPass)
        {
            // Resonance of the high-pass comes back through a low-pass at its corner.
            fb[0] = fb[1] = (float) (K / (1.0 + K));
        }
        else
        {
            fb[0] = (float) (1.0 / (1.0 + K));
            fb[1] = (float) (-1.0 / (1.0 + K));
        }
        // Both feedback shapes share this pole, which stays inside the unit circle for positive K.
        // K = 0.5 gives the low-pass row {1/3, 1/3, -1/3}, with unity gain at DC.
        fb[2] = (float) pole;
    }
    float (*lpf[3])[5] = { t.gf_iso_kickoff_lpf1_coef, t.gf_iso_kickoff_lpf2_coef, t.gf_iso_kickoff_lpf3_coef };
    float (*hpf[3])[5] = { t.gf_iso_kickoff_hpf1_coef, t.gf_iso_kickoff_hpf2_coef, t.gf_iso_kickoff_hpf3_coef };
    for (int type = 0; type < 3; ++type)
        for (int s = 0; s < 3; ++s)
        {
            // s picks the section's table and type the row in it; the three sections of one type
            // form the filter in series.
            designSection(kKickoffHz[type], kButterworth6Q[s], false, lpf[s][type]);
            designSection(kKickoffHz[type], kButterworth6Q[s], true, hpf[s][type]);
        }
    return t;
}
} // namespace

void designSection(double hz, double q, bool highPass, float row[5])
{
    const double w = 2.0 * kPi * hz / kRate;
    const double c = std::cos(w);
    const double alpha = std::sin(w) / (2.0 * q);
    // Scaling by 1/a0 gives unity passband gain: for the low-pass, 4 * b0 equals 1 + a1 + a2.
    const double h = 1.0 / (1.0 + alpha);
    const double b0 = (highPass ? 1.0 + c : 1.0 - c) * h / 2.0;
    row[0] = (float) b0;
    row[1] = (float) (highPass ? -2.0 * b0 : 2.0 * b0);
    row[2] = (float) b0;
    row[3] = (float) (-2.0 * c * h);
    row[4] = (float) ((1.0 - alpha) * h);
}

double kickoffFilterHz(int row)
{
    if (row >= 0 && row <= 123)
        return 5000.0 * std::pow(30.0 / 5000.0, row / 123.0);
    // Equal steps multiply the frequency by about 1.031: row 128 has exponent 0 (225 Hz), row 251
    // exponent 1 (10000 Hz).
    if (row >= 128 && row <= 251)
        return 225.0 * std::pow(10000.0 / 225.0, (row - 128) / 123.0);
    return 0.0;
}

// 1 / (2 cos((2k - 1) pi / 12)), k = 1..3: 0.5176, 0.7071, 1.9319.
const double kButterworth6Q[3] = {
    1.0 / (2.0 * 0.96592582628906829), 1.0 / (2.0 * 0.70710678118654752), 1.0 / (2.0 * 0.25881904510252076),
};

const ShaveAddTables& shaveAddTables()
{
    static const ShaveAddTables tables = build();
    return tables;
}

const float gf_iso_kickoff_depth[3] = { 0.65f, 0.325f, 9.0f };
const float gf_coef_fineq[5] = { 0.997710824f, -1.98346996f, 0.986544371f, -1.98346996f, 0.984255314f };
const float gf_mutitap_time[7] = { 1 / 8.0f, 2 / 8.0f, 3 / 8.0f, 4 / 8.0f, 5 / 8.0f, 6 / 8.0f, 7 / 8.0f };
const float gf_kick_off_masktime[3] = { 93.75f, 93.75f, 150.0f };
// The two gains sum to 1 within rounding, so a steady input settles at its own level.
const float gf_coef_envlong[2] = { 0.995819926f, 0.00418013288f };
const float gf_coef_envext[2] = { 0.993476272f, 0.00652366923f };
const float kick_env_sets[3][3] = {
    { 0.486582905f, 0.00332784699f, 1.00683904f },
    { 0.486582905f, 0.00332784699f, 1.00683904f },
    { 0.736402869f, 0.00221975497f, 1.00301433f },
};

// The bands share one triple per selection; 16, 12, 4 ticks are 1, 3/4 and 1/4 beat.
const uint16_t gus_iso_roll_grid_pass_init_cnt[3][3][3] = {
    { { 16, 8, 4 }, { 16, 8, 4 }, { 16, 8, 4 } },
    { { 16, 12, 4 }, { 16, 12, 4 }, { 16, 12, 4 } },
    { { 4, 2, 1 }, { 4, 2, 1 }, { 4, 2, 1 } },
};
} // namespace isotab
