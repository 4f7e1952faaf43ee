#include "customize/CustomizeIndex.h"

namespace
{
// X-PAD record x: positions 0..19 of its block take these of its 21 values.
constexpr int kXpadValueOfEntry[20] = { 1, 2, 3, 4, 8, 12, 5, 9, 13, 6, 10, 14, 7, 11, 15, 16, 17, 18, 19, 20 };
}

int32_t CustomizeIndex::valueAt(const CustomizeData_t& data, int index)
{
    using namespace customize;
    if (index < 0 || index >= kSize)
        return 0;
    if (index < 32)
        return data.isolate[index / 8][index % 8 + 1];
    if (index < 152)
    {
        if (index == 43)   // BpfEcho has no column 12: the slot carries Echo's filter type
            return data.scene[SceneEcho][12];
        const int i = index - 32;
        return data.scene[i / 12][i % 12 + 1];
    }
    if (index < 173)
    {
        const int i = index - 152;
        return data.release[i / 7][i % 7 + 1];
    }
    const int i = index - 173;
    return data.xpad[i / 20].value[kXpadValueOfEntry[i % 20]];
}

void CustomizeIndex::flatten(const CustomizeData_t& data, int32_t out[kSize])
{
    for (int i = 0; i < kSize; ++i)
        out[i] = valueAt(data, i);
}
