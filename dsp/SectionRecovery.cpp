// Self-reset of an effect section whose state has overflowed: a section that puts out
// non-finite or absurdly large samples is returned to its idle state with its delay
// memory cleared, and its output frame is silenced, so that a ring or feedback loop
// never keeps what overflowed. One sum per section and frame on clean input.
#include <cmath>
#include <cstring>

#include "dsp/PluginDSP.h"

namespace
{
// 200 dB above full scale in every sample: no signal at all, but what an overflowed loop
// grows into on its way to infinity; NaN fails the comparison as well.
constexpr float kSaneFrameSum = 64.0f * 1.0e10f;

bool frameIsSane(const DspFrame& f)
{
    // Eight partial sums side by side, so the sum is not one long chain of additions.
    constexpr int kLanes = 8;
    static_assert(kDspFrame % kLanes == 0);
    float lane[kLanes] {};
    for (int i = 0; i < kDspFrame; i += kLanes)
        for (int k = 0; k < kLanes; ++k)
            lane[k] += std::fabs(f.L[i + k]) + std::fabs(f.R[i + k]);
    float sum = 0.0f;
    for (float v : lane)
        sum += v;
    return sum <= kSaneFrameSum;
}
} // namespace

void PluginDSP::clear_memory(uint32_t from, uint32_t to)
{
    std::memset(mem.get() + from, 0, to - from);
}

void PluginDSP::recover_section(EngineSection section, DspFrame& out)
{
    if (frameIsSane(out))
        return;
    switch (section)
    {
        case EngineSection::Xpad:
            xpad.init(*this);
            static_assert(PitchVoices::kRollVoice + 1 == PitchVoices::kFirstPadVoice);
            for (int v = PitchVoices::kRollVoice; v < PitchVoices::kVoices; ++v)
                pv.reset_voice(v);
            clear_memory(tvqmem::kRollRecordRing, tvqmem::kRollCopyBufferEnd);
            break;
        case EngineSection::Isolate:
            iso.init(*this);
            clear_memory(tvqmem::kIsolateArea, tvqmem::kReleaseWork);
            break;
        case EngineSection::Scene:
            scn.init(*this);
            pv.reset_voice(PitchVoices::kSpiralVoice);
            clear_memory(tvqmem::kSceneInputRing, tvqmem::kSpiralPitchRingEnd);
            break;
        case EngineSection::Release:
            rel.init(*this);
            clear_memory(tvqmem::kReleaseWork, tvqmem::kReleaseRing + tvqmem::kReleaseRingBytes);
            break;
    }
    out = {};
}
