// Release Echo: pulling the lever captures one echo period of the FX bus into the echo
// line (the Release work buffer), which then repeats with feedback 0.7 or 0.999.
#include "dsp/PluginDSP.h"

#include <algorithm>

using namespace relfx;

namespace
{
constexpr uint32_t kLineStart = tvqmem::kReleaseWork;
constexpr uint32_t kLineEnd = tvqmem::kReleaseWorkEnd;
constexpr uint32_t kLineBytes = kLineEnd - kLineStart;
constexpr uint32_t kLineFloats = kLineBytes / 4;
constexpr uint32_t kFloatsPerMs = 96;                       // 48 interleaved pairs
// The longest period the line can hold (12 288 ms); longer periods are held at it.
constexpr uint32_t kMaxPeriodMs = kLineFloats / kFloatsPerMs;
constexpr uint32_t kRestPeriodMs = 500;                      // wanted period with the lever at rest
constexpr uint32_t kFillLimit = 0x180000;
constexpr uint32_t kMaxCaptureTime = 576000;                 // 12 s
constexpr uint32_t kFrameBytes = 2 * kFrame * 4;

float echoFeedback(uint16_t type) { return type == 1 ? 0.7f : 0.999f; }
} // namespace

void ReleaseSection::relfx_echo(PluginDSP& dsp, const float* left, const float* right)
{
    ReleaseEcho& e = echo;
    const uint32_t beat = std::max<uint32_t>(dsp.cmd.releaseBeatLength, 64);
    const uint16_t lever = dsp.cmd.releaseLever;

    if (restart != 0)
    {
        restart = 0;
        e = ReleaseEcho {};
        e.writePos = kLineStart;
        e.feedback = e.feedbackTarget = echoFeedback(echoType);
        e.period = std::min(beat, kMaxPeriodMs);
        e.zoneEnd[0] = 20000;
        e.zoneEnd[1] = 10000;
        e.zoneEnd[2] = 5000;
    }

    // Zone and wanted period.
    if (lever == 0)
    {
        e.wantedPeriod = kRestPeriodMs;
        for (auto& w : e.wantedWeight) w = 0.0f;
    }
    else
    {
        const int z = leverZone(lever);
        const float beats = kEchoBeats[multiplierIndex(z)];
        e.wantedPeriod = std::min((uint32_t) ((float) beat * beats), kMaxPeriodMs);
        e.zoneEnd[z] = e.wantedPeriod * 48 - 160;
        for (int k = 0; k < 3; ++k)
            e.wantedWeight[k] = (k == z) ? 1.0f : 0.0f;
        e.feedbackTarget = echoFeedback(echoType);
    }
    float feedbackStep = (e.feedbackTarget - e.feedback) / (float) kFrame;

    // The tap lies one period behind the write position.
    const uint32_t distance = e.period * kFloatsPerMs;
    uint32_t readPos = e.writePos - distance * 4;
    if (e.writePos < kLineStart + distance * 4)
        readPos += kLineBytes;

    // The taps stay muted until the line holds one period written since the capture.
    if (e.fill < kFillLimit)
        e.fill += 2 * kFrame;
    const float fillGate = (e.fill < distance) ? 0.0f : 1.0f;

    if (leverActive != 0 && e.state == 0)
    {
        for (int z = 0; z < 3; ++z)
        {
            e.zoneGain[z] = 1.0f;
            e.zoneWeight[z] = e.wantedWeight[z];
        }
        e.captureTime = 0;
        e.fill = 0;
        e.period = e.wantedPeriod;
        e.state = 2;
    }
    else if (leverActive == 0 && e.state == 2)
    {
        // The write position goes back to the line start once the output is fully dry
        // (below), so the echo keeps playing from its own line while it fades out.
        e.state = 0;
    }

    const float captureStep = (e.state == 2) ? kFadeStep : -kFadeStep;
    const float periodStep = (e.wantedPeriod == e.period) ? kFadeStep : -kFadeStep;
    float zoneStep[3];
    for (int z = 0; z < 3; ++z)
        zoneStep[z] = (e.captureTime < e.zoneEnd[z]) ? kFadeStep : -kFadeStep;

    // Read one frame of pairs at the tap, split at the line end.
    {
        const uint32_t firstBytes = std::min(kFrameBytes, kLineEnd - readPos);
        dsp.qdma_copy(dsp.memory() + readPos, e.tap, firstBytes);
        if (firstBytes < kFrameBytes)
            dsp.qdma_copy(dsp.memory() + kLineStart, reinterpret_cast<uint8_t*>(e.tap) + firstBytes,
                          kFrameBytes - firstBytes);
    }

    // At rest (idle, fully dry, every fade settled) the per-sample gains sit on fixed
    // points: the frame runs with them held, on the same arithmetic.
    const bool atRest = e.state == 0 && e.captureGain == 0.0f && e.periodGain == 1.0f
                        && e.wantedPeriod == e.period && e.dry == 1.0f && e.wet == 0.0f && e.feedback == 0.0f
                        && e.feedbackTarget == 0.0f && e.zoneGain[0] == 0.0f && e.zoneGain[1] == 0.0f
                        && e.zoneGain[2] == 0.0f && e.captureTime >= e.zoneEnd[0] && e.captureTime >= e.zoneEnd[1]
                        && e.captureTime >= e.zoneEnd[2];
    bool fullyDry = false;
    if (atRest)
    {
        float inGain = 0.0f;
        for (int z = 0; z < 3; ++z)
            inGain += e.zoneGain[z] * e.zoneWeight[z];
        const float g = inGain * e.captureGain * e.periodGain;
        const float tapGain = fillGate * e.periodGain * e.feedback;
        const float capture = e.captureGain, dryGain = e.dry, wetGain = e.wet;
        for (int i = 0; i < kFrame; ++i)
        {
            const float inL = left[i] * g;
            const float inR = right[i] * g;
            const float lineL = (e.tap[2 * i] * tapGain + inL) * capture;
            const float lineR = (e.tap[2 * i + 1] * tapGain + inR) * capture;
            e.line[2 * i] = lineL;
            e.line[2 * i + 1] = lineR;
            dsp.releaseWetFrame.L[i] = left[i] * dryGain + lineL * wetGain;
            dsp.releaseWetFrame.R[i] = right[i] * dryGain + lineR * wetGain;
        }
        fullyDry = true;
    }
    for (int i = 0; i < kFrame && ! atRest; ++i)
    {
        e.captureGain = std::clamp(e.captureGain + captureStep, 0.0f, 1.0f);
        e.periodGain += periodStep;
        if (e.periodGain < 0.0f)
        {
            // Faded out across a period change: the new period and zone take over.
            e.periodGain = 0.0f;
            e.period = e.wantedPeriod;
            for (int z = 0; z < 3; ++z)
                e.zoneWeight[z] = e.wantedWeight[z];
        }
        else if (e.periodGain > 1.0f)
        {
            e.periodGain = 1.0f;
        }
        float inGain = 0.0f;
        for (int z = 0; z < 3; ++z)
        {
            e.zoneGain[z] = std::clamp(e.zoneGain[z] + zoneStep[z], 0.0f, 1.0f);
            inGain += e.zoneGain[z] * e.zoneWeight[z];
        }
        e.feedback += feedbackStep;

        const float g = inGain * e.captureGain * e.periodGain;
        const float inL = left[i] * g;
        const float inR = right[i] * g;
        const float tapGain = fillGate * e.periodGain * e.feedback;
        const float lineL = (e.tap[2 * i] * tapGain + inL) * e.captureGain;
        const float lineR = (e.tap[2 * i + 1] * tapGain + inR) * e.captureGain;
        e.line[2 * i] = lineL;
        e.line[2 * i + 1] = lineR;

        const float dry = e.dry - captureStep;
        if (dry > 1.0f)
        {
            // Fully dry again: the repeats are over.
            e.feedback = e.feedbackTarget = 0.0f;
            feedbackStep = 0.0f;
            fullyDry = true;
        }
        e.dry = std::clamp(dry, 0.0f, 1.0f);
        e.wet = std::clamp(e.wet + captureStep, 0.0f, 1.0f);
        dsp.releaseWetFrame.L[i] = left[i] * e.dry + lineL * e.wet;
        dsp.releaseWetFrame.R[i] = right[i] * e.dry + lineR * e.wet;
    }
    e.feedback = e.feedbackTarget;

    if (e.captureTime < kMaxCaptureTime)
        e.captureTime += kFrame;
    if (fullyDry && e.state == 0)
        e.writePos = kLineStart;
    dsp.qdma_copy(e.line, dsp.memory() + e.writePos, kFrameBytes);
    e.writePos += kFrameBytes;
    if (e.writePos >= kLineEnd)
        e.writePos = kLineStart;
}
