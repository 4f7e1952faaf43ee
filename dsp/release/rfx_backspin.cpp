// Release BackSpin: pulling the lever plays the audio before that moment backwards, at a
// speed that rises to 8 within 0.32 beat and falls back to 0, like a record spun back by
// hand. The Release ring is copied into the work buffer so that its end holds the audio
// before the lever moment in natural order.
#include "dsp/PluginDSP.h"

#include <algorithm>
#include <cstdint>

using namespace relfx;

namespace
{
constexpr uint32_t kWorkStart = tvqmem::kReleaseWork;
constexpr uint32_t kWorkEnd = tvqmem::kReleaseWorkEnd;
constexpr int32_t kWorkPairs = (int32_t) ((kWorkEnd - kWorkStart) / 8);
constexpr int32_t kNewestPair = kWorkPairs - 1;       // the last pair inside the work buffer
constexpr uint32_t kRingStart = tvqmem::kReleaseRing;
constexpr uint32_t kRingEnd = tvqmem::kReleaseRing + tvqmem::kReleaseRingBytes;
constexpr uint32_t kFrameBytes = 2 * kFrame * 4;
constexpr int kCopyPasses = 5;
constexpr float kTopSpeed = 8.0f;
constexpr float kRiseBeats = 0.32f;
constexpr float kCreepSpeed = 0.282352954f;           // below it the spin ends at a fixed rate
constexpr float kCreepStep = 3.16092446e-05f;          // 8933 samples from kCreepSpeed to 0

float spinLevel(float v)
{
    if (v < 0.283484846f) return 18.1651514f * v * v * (1.0f - 2.0f * v);
    if (v < 1.0f) return 3.0f * v - 3.0f * v * v + v * v * v;
    return 0.02f * v + 0.98f;
}

// Deceleration from the top speed so that the whole spin lasts the zone's multiplier.
float decelerationStep(float beat, float beats) { return -kTopSpeed / (beat * 48.0f * (beats - kRiseBeats)); }
} // namespace

void ReleaseSection::rfx_backspin(PluginDSP& dsp, const float* left, const float* right)
{
    ReleaseBackSpin& s = spin;
    if (restart != 0)
    {
        restart = 0;
        s = ReleaseBackSpin {};
        s.playPair = kNewestPair;
        s.backWriter = kWorkEnd - kFrameBytes;
        s.foreWriter = kWorkStart;
        s.backReader = s.foreReader = ringWrite;
    }

    const uint16_t lever = dsp.cmd.releaseLever;
    const float beat = (float) std::max<uint16_t>(dsp.cmd.releaseBeatLength, 1);
    const float riseStep = kTopSpeed / (beat * 48.0f * kRiseBeats);

    if (leverActive != 0 && s.state == 0)
    {
        s.state = 2;
        s.playPair = kNewestPair;
        s.backReader = (ringWrite >= kRingStart + kFrameBytes) ? ringWrite - kFrameBytes : kRingEnd - kFrameBytes;
        s.backWriter = kWorkEnd - kFrameBytes;
        s.foreReader = ringWrite;
        s.foreWriter = kWorkStart;
        s.copying = true;
        s.speed = 0.0f;
        s.fraction = 0.0f;
        s.outGain = 0.0f;
        s.topSpeed = kTopSpeed;
        if (lever != 0)
            s.speedStep = riseStep;
    }
    else if (leverActive == 0 && s.state == 2)
    {
        s.state = 0;
    }
    const float mixStep = (s.state == 2 && leverActive != 0) ? kFadeStep : -kFadeStep;

    // Newest ring frames go backwards to the end of the work buffer, the oldest forwards
    // to its start, until the two writers meet.
    uint8_t* mem = dsp.memory();
    for (int pass = 0; pass < kCopyPasses && s.copying; ++pass)
    {
        dsp.qdma_copy(mem + s.backReader, mem + s.backWriter, kFrameBytes);
        s.backReader = (s.backReader >= kRingStart + kFrameBytes) ? s.backReader - kFrameBytes : kRingEnd - kFrameBytes;
        s.backWriter -= kFrameBytes;
        if (s.backWriter < s.foreWriter)
        {
            s.copying = false;
            break;
        }
        dsp.qdma_copy(mem + s.foreReader, mem + s.foreWriter, kFrameBytes);
        s.foreReader += kFrameBytes;
        if (s.foreReader >= kRingEnd)
            s.foreReader = kRingStart;
        s.foreWriter += kFrameBytes;
        if (s.foreWriter > s.backWriter)
            s.copying = false;
    }

    if (lever != 0)
    {
        if (s.speedStep > 0.0f)
            s.speedStep = riseStep;
        else if (s.speedStep < 0.0f)
            s.speedStep = decelerationStep(beat, kBackSpinBeats[multiplierIndex(leverZone(lever))]);
    }

    // Past two beats (less 160 samples) behind the newest pair the output fades out and the
    // spin starts again from the newest pair.
    const int64_t limitPair = (int64_t) kWorkPairs - ((int64_t) (96.0f * beat) - 160);
    if (s.playPair >= limitPair)
        s.outGainStep = (s.outGain >= 1.0f) ? 0.0f : kFrameRampStep;
    else
        s.outGainStep = -kFrameRampStep;

    const float* work = dsp.memf(kWorkStart);
    float a[2 * kFrame], b[kFrame];
    for (int i = 0; i < kFrame; ++i)
    {
        if (s.speed < 0.0f)
        {
            s.copying = false;
            s.speed = s.speedStep = s.fraction = s.level = 0.0f;
        }
        const float v = s.speed;
        s.level = spinLevel(v);
        const float* p = work + 2 * (size_t) s.playPair;
        s.outL[i] = p[0] * s.level;
        s.outR[i] = p[1] * s.level;

        int32_t move = (int32_t) v;
        s.fraction += v - (float) move;
        if (s.fraction >= 1.0f)
        {
            ++move;
            s.fraction -= 1.0f;
        }
        s.playPair = std::max<int32_t>(s.playPair - move, 0);

        if (s.speedStep < 0.0f && v <= kCreepSpeed)
            s.speed -= kCreepStep;
        else
            s.speed += s.speedStep;
        if (s.speedStep > 0.0f && s.speed >= s.topSpeed)
        {
            const int zone = lever < 135 ? 0 : (lever < 203 ? 1 : 2);
            s.speedStep = decelerationStep(beat, kBackSpinBeats[multiplierIndex(zone)]);
        }
        release_tone_coefficients(s.speed, &a[2 * i], &b[i]);
    }
    first_order_iir(s.outL, a, b, s.outL, s.outR, a, b, s.outR, &s.tone[0], kFrame);
    first_order_iir(s.outL, a, b, s.outL, s.outR, a, b, s.outR, &s.tone[2], kFrame);

    for (int i = 0; i < kFrame; ++i)
    {
        // Tested before the limit, so a fully dry spin stops itself.
        const float wet = s.wet + mixStep;
        if (wet < 0.0f)
        {
            s.copying = false;
            s.speed = s.speedStep = s.fraction = s.level = 0.0f;
        }
        s.wet = std::clamp(wet, 0.0f, 1.0f);
        s.dry = std::clamp(s.dry - mixStep, 0.0f, 1.0f);
        s.outGain = std::clamp(s.outGain + s.outGainStep, 0.0f, 1.0f);
        dsp.releaseWetFrame.L[i] = s.outL[i] * s.outGain * s.wet + left[i] * s.dry;
        dsp.releaseWetFrame.R[i] = s.outR[i] * s.outGain * s.wet + right[i] * s.dry;
    }
    if (s.outGain <= 0.0f)
    {
        s.outGain = 0.0f;
        s.playPair = kNewestPair;
    }
}
