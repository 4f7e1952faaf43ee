#pragma once
// The customize index: the flat list of 273 values that the command writer, the
// interlocks and the panel's labels read by position.
#include <cstdint>

#include "customize/CustomizeData.h"

class CustomizeIndex
{
public:
    static constexpr int kSize = 273;

    // Entry `index` of the flat list built from `data`; 0 outside 0..272.
    //   0-31    isolate effect f, column c 1..8: f * 8 + c - 1
    //   32-151  scene effect f, column c 1..12: 32 + f * 12 + c - 1 (43 holds Echo's column 12)
    //   152-172 release effect f, column c 1..7: 152 + f * 7 + c - 1
    //   173-272 X-PAD record x: 20 entries from 173 + 20x (values 1..3, the triples
    //           (4 + d, 8 + d, 12 + d) for d = 0..3, then values 16..20)
    static int32_t valueAt(const CustomizeData_t& data, int index);
    static void flatten(const CustomizeData_t& data, int32_t out[kSize]);
};
