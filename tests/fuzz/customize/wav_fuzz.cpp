// Any bytes as a sampler WAV file: header and chunks, decoding, conversion to 48 kHz and
// the write into a bank, as the loader does for a slot of the sampler folder.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "customize/CustomizeFile.h"
#include "tests/fuzz/FuzzerEntry.h"

namespace
{
struct Bank
{
    std::vector<float> memory = std::vector<float>(0x600000 / 4 + 16, 0.0f);
    float* start[4] {};
    float* end[4] {};
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static CustomizeFile* file = new CustomizeFile();
    static Bank* bank = [] {
        auto* b = new Bank();
        file->SetSamplerBankAddressInfo(0, b->memory.data(), 0x600000, &b->start[0], &b->start[1], &b->start[2],
                                        &b->start[3], &b->end[0], &b->end[1], &b->end[2], &b->end[3]);
        return b;
    }();

    juce::MemoryInputStream in(data, size, false);
    WavChunkInfo info;
    SampleData record;
    if (file->GetChunkData(in, info) != customize::kOk)
        return 0;
    const uint64_t frameBytes = (uint64_t) (info.bitsPerSample / 8) * (uint64_t) info.channels;
    record.start = 0;
    record.end = (int32_t) std::min<uint64_t>(info.dataBytes / frameBytes, 0x7FFFFFFF);
    if (record.end <= 0)
        return 0;
    file->beginBankLoad(0);
    file->CopySampleData(0, 0, in, &record, info);
    file->commitBank(0);
    const float* first = bank->start[0];
    const float* last = bank->end[0];
    if (first < bank->memory.data() || last < first || last > bank->memory.data() + 0x600000 / 4)
        __builtin_trap();
    for (const float* p = first; p < last; ++p)
        if (! std::isfinite(*p))
            __builtin_trap();
    return 0;
}
