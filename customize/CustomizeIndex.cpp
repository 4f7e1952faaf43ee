#include "customize/CustomizeIndex.h"

#include <cstring>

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

CustomizeIndex::CustomizeIndex() = default;

void CustomizeIndex::publish(const CustomizeData_t& data)
{
    const juce::ScopedLock sl(writeLock);
    flatten(data, master);
    publishLocked();
}

void CustomizeIndex::publish(const int32_t values[kSize])
{
    const juce::ScopedLock sl(writeLock);
    std::memcpy(master, values, sizeof(master));
    publishLocked();
}

void CustomizeIndex::set(int index, int32_t value)
{
    if (index < 0 || index >= kSize)
        return;
    const juce::ScopedLock sl(writeLock);
    master[index] = value;
    publishLocked();
}

int32_t CustomizeIndex::get(int index) const
{
    if (index < 0 || index >= kSize)
        return 0;
    const juce::ScopedLock sl(writeLock);
    return master[index];
}

void CustomizeIndex::publishLocked()
{
    std::memcpy(buffers[back], master, sizeof(master));
    back = (uint8_t) (middle.exchange((uint8_t) (back | kFresh), std::memory_order_acq_rel) & 3);
}

const int32_t* CustomizeIndex::acquire() noexcept
{
    if (middle.load(std::memory_order_relaxed) & kFresh)
        front = (uint8_t) (middle.exchange(front, std::memory_order_acq_rel) & 3);
    return buffers[front];
}
