// Release VinylBrake: pulling the lever records the FX bus from that moment and plays it
// back at a speed that falls from 1 to 0 like a stopping turntable, darker and quieter as
// it slows.
#include "dsp/PluginDSP.h"

#include <algorithm>

using namespace relfx;

namespace
{
constexpr uint32_t kLineStart = tvqmem::kReleaseWork;
constexpr uint32_t kLineEnd = tvqmem::kReleaseWorkEnd;
constexpr uint32_t kLinePairs = (kLineEnd - kLineStart) / 8;   // 18 432 frames, 12.288 s
constexpr uint32_t kFrameBytes = 2 * kFrame * 4;
constexpr uint32_t kMaxBeatMs = 1500;
constexpr float kCreepDecrement = 4.287424e-06f;               // the last part slows over ~0.6 s

// The pieces meet without a jump: 12.5 * 0.05 - 0.125 and 0.5714 * 0.125 + 0.4286 both come to
// 0.5. From 0.01 down the level is 0, so the sample a stopped reader rests on is not heard.
float brakeLevel(float v)
{
    if (v <= 0.01f) return 0.0f;
    if (v <= 0.05f) return 12.5f * v - 0.125f;
    if (v <= 0.125f) return 0.5f;
    if (v < 1.0f) return 0.571428597f * v + 0.428571433f;
    return 1.0f;
}
} // namespace

// Records each frame before reading it. Reader and writer start together at the line start and the
// speed never exceeds 1, so the pairs being blended have already been written. The result goes to
// releaseWetFrame with the dry part included, and relfx_subproc puts it on the bus.
void ReleaseSection::rfx_turntable(PluginDSP& dsp, const float* left, const float* right)
{
    ReleaseVinylBrake& t = vinyl;
    if (restart != 0)
    {
        restart = 0;
        t = ReleaseVinylBrake {};
        t.writePos = kLineStart;
    }

    if (leverActive != 0 && t.state == 0)
    {
        t.recording = true;
        t.state = 2;
        t.writePos = kLineStart;
        t.readPair = 0;
        t.speed = 1.0f;
        t.phase = 0.0f;
        t.level = 1.0f;
        t.counter = 0;
        t.decrement = 0.0f;
    }
    else if (leverActive == 0 && t.state == 2)
    {
        // Speed and recording are left alone here. The per-sample step becomes 0, so the line
        // keeps playing at its last speed while the wet part fades out.
        t.state = 0;
        t.counter = 0;
    }
    const bool engaged = t.state == 2 && leverActive != 0;
    const float mixStep = engaged ? kFadeStep : -kFadeStep;

    if (t.recording)
    {
        PluginDSP::interleave(left, right, dsp.memory() + t.writePos, kFrame);
        t.writePos += kFrameBytes;
        if (t.writePos >= kLineEnd)
            t.recording = false;
    }

    // Worked out anew each frame, so a changed beat length or lever zone bends a brake in
    // progress. With a 500 ms beat and a table value of 1 the step is 1 / 24000, half a second
    // from full speed to 0.
    if (t.state == 2 && t.speed > 0.0f)
    {
        const uint32_t beat = std::clamp<uint32_t>(dsp.cmd.releaseBeatLength, 1, kMaxBeatMs);
        const int index = multiplierIndex(leverZone(dsp.cmd.releaseLever));
        t.decrement = 1.0f / ((float) beat * 48.0f * kVinylBeats[index]);
        // Except at index 0, the stretch below 0.125 ignores beat and zone: 0.125 / 4.287424e-06
        // is about 29155 samples.
        if (index != 0 && t.speed < 0.125f)
            t.decrement = kCreepDecrement;
        else
            t.decrement = std::clamp(t.decrement, 0.0f, 1.0f);
    }

    const float* line = dsp.memf(kLineStart);
    float a[2 * kFrame], b[kFrame], level[kFrame];
    for (int i = 0; i < kFrame; ++i)
    {
        if (t.state == 2)
        {
            ++t.counter;
            t.speedStep = t.decrement;
        }
        else
        {
            t.counter = 0;
            t.speedStep = 0.0f;
        }
        const float* p = line + 2 * (size_t) t.readPair;
        t.outL[i] = (1.0f - t.phase) * p[0] + t.phase * p[2];
        t.outR[i] = (1.0f - t.phase) * p[1] + t.phase * p[3];
        t.phase += t.speed;
        // The phase was below 1 and the speed is at most 1, so one step per sample is enough.
        if (t.phase >= 1.0f)
        {
            // The pair after the read position must lie inside the line.
            if (t.readPair + 2 < kLinePairs)
                ++t.readPair;
            t.phase -= 1.0f;
        }
        release_tone_coefficients(t.speed, &a[2 * i], &b[i]);
        t.level = brakeLevel(t.speed);
        level[i] = t.level;
        t.speed -= t.speedStep;
        if (t.speed <= 0.0f)
        {
            t.speed = 0.0f;
            t.speedStep = 0.0f;
            t.counter = 0;
        }
    }
    // Two passes with the same per-sample coefficients but separate filter memory give a steeper
    // slope than one.
    first_order_iir(t.outL, a, b, t.outL, t.outR, a, b, t.outR, &t.tone[0], kFrame);
    first_order_iir(t.outL, a, b, t.outL, t.outR, a, b, t.outR, &t.tone[2], kFrame);

    for (int i = 0; i < kFrame; ++i)
    {
        // Tested before the limit, so a fully dry brake resets itself.
        const float wet = t.wet + mixStep;
        // Also true on each sample while the lever rests, which holds the speed at 0 and recording
        // off until the next pull.
        if (wet < 0.0f)
        {
            t.speed = 0.0f;
            t.phase = 0.0f;
            t.speedStep = 0.0f;
            t.decrement = 0.0f;
            t.recording = false;
        }
        t.wet = std::clamp(wet, 0.0f, 1.0f);
        t.dry = std::clamp(t.dry - mixStep, 0.0f, 1.0f);
        dsp.releaseWetFrame.L[i] = left[i] * t.dry + t.outL[i] * level[i] * t.wet;
        dsp.releaseWetFrame.R[i] = right[i] * t.dry + t.outR[i] * level[i] * t.wet;
    }
}
