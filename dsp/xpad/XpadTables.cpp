#include "dsp/xpad/XpadTables.h"

#include <cstddef>

namespace
{
enum class LevelCurve { Level, Roll, Thru };

// x = (k - 2) / 122 clamped to 0..1 below the rest zone; the rest zone 124..131 is flat;
// above it the pad level rises to +6 dB while the roll and thru curves stay at their ends.
constexpr float levelRow(int k, LevelCurve curve)
{
    float x = (float) (k - 2) / 122.0f;
    if (x < 0.0f) x = 0.0f;
    if (x > 1.0f) x = 1.0f;
    switch (curve)
    {
        case LevelCurve::Level:
            if (k <= 123) return x;
            if (k <= 131) return 1.0f;
            if (k <= 253) return 1.0f + (float) (k - 131) * 0.9952623f / 122.0f;
            return 1.9952623f;
        case LevelCurve::Roll:
            return k <= 123 ? 1.0f - (1.0f - x) * (1.0f - x) : 1.0f;
        case LevelCurve::Thru:
            return k <= 123 ? 1.0f - x * x : 0.0f;
    }
    return 0.0f;
}

constexpr std::array<float, 256> makeTable(LevelCurve curve)
{
    std::array<float, 256> t {};
    for (int k = 0; k < 256; ++k)
        t[(std::size_t) k] = levelRow(k, curve);
    return t;
}
} // namespace

const std::array<float, 256> gf_rbnfx_level_table = makeTable(LevelCurve::Level);
const std::array<float, 256> gf_rbnfx_roll_lvl_table = makeTable(LevelCurve::Roll);
const std::array<float, 256> gf_rbnfx_thru_lvl_table = makeTable(LevelCurve::Thru);

// Down rows: round(264 x (1 - 2^(-(n+1)/12))), so that 124 steps of code (at 32736 per
// octave) slow the voice by n + 1 semitones; up rows: 22 x (n + 1), 124 steps of which are
// exactly (n + 1) / 12 of an octave.
const std::array<uint16_t, 24> g_pitch_pos_t = {
    15, 29, 42, 54, 66, 77, 88, 98, 107, 116, 124, 132,
    22, 44, 66, 88, 110, 132, 154, 176, 198, 220, 242, 264,
};

const float g_coef_pitchcurve_left[12][4] = {
    { 1.80423801e-11f, 1.09312595e-07f, 0.000454336696f, 0.9438743f },
    { 1.40138026e-10f, 4.12294213e-07f, 0.000857683539f, 0.890898705f },
    { 4.59210753e-10f, 8.94084792e-07f, 0.00121435779f, 0.840896428f },
    { 1.05695619e-09f, 1.46304797e-06f, 0.00152836822f, 0.793700516f },
    { 2.00476724e-09f, 2.15053115e-06f, 0.00180343539f, 0.749153554f },
    { 3.36457728e-09f, 2.91064521e-06f, 0.0020430102f, 0.707106769f },
    { 5.18968024e-09f, 3.72005138e-06f, 0.00225029234f, 0.66741991f },
    { 7.5254567e-09f, 4.55776899e-06f, 0.00242824596f, 0.629960537f },
    { 1.04100666e-08f, 5.40499514e-06f, 0.00257961592f, 0.594603539f },
    { 1.38750931e-08f, 6.24493123e-06f, 0.00270694285f, 0.561231017f },
    { 1.79461139e-08f, 7.06263245e-06f, 0.00281257578f, 0.529731572f },
    { 2.26432739e-08f, 7.84485655e-06f, 0.0028986854f, 0.5f },
};

const float g_coef_pitchcurve_right[12][4] = {
    { 1.91167204e-11f, 1.15812341e-07f, 0.000481352996f, 1.0f },
    { 1.5729891e-10f, 4.62784783e-07f, 0.000962717168f, 1.0f },
    { 5.46095391e-10f, 1.03946809e-06f, 0.00144412287f, 1.0f },
    { 1.33168143e-09f, 1.84332487e-06f, 0.00192562328f, 1.0f },
    { 2.6760405e-09f, 2.87061516e-06f, 0.00240729726f, 1.0f },
    { 4.75822937e-09f, 4.11627434e-06f, 0.00288925273f, 1.0f },
    { 7.77573383e-09f, 5.57377916e-06f, 0.00337162893f, 1.0f },
    { 1.1945918e-08f, 7.23500762e-06f, 0.00385460001f, 1.0f },
    { 1.75075794e-08f, 9.09008122e-06f, 0.00433837948f, 1.0f },
    { 2.47226044e-08f, 1.11272029e-05f, 0.00482322369f, 1.0f },
    { 3.38777504e-08f, 1.33324756e-05f, 0.005309436f, 1.0f },
    { 4.52865478e-08f, 1.56897131e-05f, 0.0057973708f, 1.0f },
};

const float g_coef_pitchcurve_cent[4] = { 0.0f, 0.0f, 0.0f, 1.0f };
