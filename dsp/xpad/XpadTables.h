#pragma once
// X-PAD level tables, indexed by the X-PAD level knob 0..255.
#include <array>

extern const std::array<float, 256> gf_rbnfx_level_table;
extern const std::array<float, 256> gf_rbnfx_roll_lvl_table;
extern const std::array<float, 256> gf_rbnfx_thru_lvl_table;
