// Per-frame control steps around the engine. Until the beat clock, the X-PAD logic
// and the command writer are in place they do the least that keeps a frame valid.
#include "core/PluginProcessor.h"

#include <cmath>

void Tvq7700pluginAudioProcessor::UpdatePlayInfo()
{
    hostTempo = 120.0;
    hostPpq = 0.0;
    hostIsPlaying = false;
    if (auto* ph = getPlayHead())
    {
        if (auto pos = ph->getPosition())
        {
            if (auto bpm = pos->getBpm())
                hostTempo = *bpm;
            const auto ppq = pos->getPpqPosition();
            hostIsPlaying = pos->getIsPlaying() && ppq.hasValue();
            if (ppq.hasValue())
                hostPpq = *ppq;
        }
    }
    hostPlaying.store(hostIsPlaying, std::memory_order_relaxed);
}

void Tvq7700pluginAudioProcessor::DSPStartPhase() {}

float Tvq7700pluginAudioProcessor::AutoTapMain(int count48)
{
    constexpr float bpm = 120.0f;
    beatStep = (double) bpm / 60.0 * (double) count48 / (double) kDspRate;
    return bpm;
}

uint16_t Tvq7700pluginAudioProcessor::CreateXPadFXCommand(double) { return 0; }

void Tvq7700pluginAudioProcessor::SetBankSamplerIsLoopFlag() {}

uint16_t Tvq7700pluginAudioProcessor::CalcTimeParam(float bpm) const
{
    if (! (bpm > 0.0f))
        return 0;
    return (uint16_t) (int) (60.0f / bpm * 1000.0f);
}

void Tvq7700pluginAudioProcessor::CommandWrite(uint16_t*, uint16_t*, uint16_t, uint16_t) {}

void Tvq7700pluginAudioProcessor::DSPEndPhase() {}

void Tvq7700pluginAudioProcessor::postLevelMeters(float, float)
{
    levelPostCount.fetch_add(1, std::memory_order_relaxed);
}
