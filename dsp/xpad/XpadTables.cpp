#include "xpad/XpadTables.h"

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
