// The processor's side of the beat clock: the host's play head, read once per block,
// the beat step of each frame, and the internal tempo and AUTO as the clock reads them.
#include "core/PluginProcessor.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double kMinBpm = 40.0;
constexpr double kMaxBpm = (double) 999.9f;   // 999.9000244140625
constexpr double kDefaultBpm = 120.0;

inline double clampTempo(double bpm) { return std::clamp(bpm, kMinBpm, kMaxBpm); }

// Beats per DSP frame at a tempo: 120 BPM gives 1/750.
inline double stepForTempo(double bpm) { return (double) kDspFrame / (60.0 / bpm * (double) kDspRate); }
} // namespace

double Tvq7700pluginAudioProcessor::GetInternalBPM() const
{
    return parameterManager.GetInternalBPM();
}

bool Tvq7700pluginAudioProcessor::SetInternalBPM(double bpm)
{
    // The manager clamps before it compares: a host far outside the range must not count
    // as a new tempo (shown and sent to the unit) on every frame.
    return parameterManager.SetInternalBPM(bpm);
}

bool Tvq7700pluginAudioProcessor::AutoMode() const
{
    return parameterManager.getParameterRaw(tvqrow::AutoButton) != 0;
}

void Tvq7700pluginAudioProcessor::SetAutoMode(bool on)
{
    parameterManager.requestChange(tvqrow::AutoButton, on ? 1.0f : 0.0f, false);
}

int Tvq7700pluginAudioProcessor::hostSamplesAt48k(int n) const
{
    if (hostRate <= 0 || hostRate == kDspRate || rateRefused)
        return n;
    return (int) std::lround((double) n * (double) kDspRate / (double) hostRate);
}

void Tvq7700pluginAudioProcessor::UpdatePlayInfo()
{
    // No play head, no position or no tempo: 120 BPM and a stopped transport. A host that
    // plays without a position counts as stopped, or the clock would be pulled to 0 in
    // every block.
    hostTempo = kDefaultBpm;
    hostPpq = 0.0;
    hostIsPlaying = false;
    if (auto* ph = getPlayHead())
    {
        if (const auto pos = ph->getPosition())
        {
            if (const auto bpm = pos->getBpm())
                if (std::isfinite(*bpm) && *bpm > 0.0)
                    hostTempo = *bpm;
            if (const auto ppq = pos->getPpqPosition())
            {
                if (std::isfinite(*ppq))
                {
                    hostPpq = *ppq;
                    hostIsPlaying = pos->getIsPlaying();
                }
            }
        }
    }
    hostPlaying.store(hostIsPlaying, std::memory_order_relaxed);

    const bool follow = AutoMode();
    if (hostIsPlaying && ! prevHostPlaying)
    {
        beatManager->InitBaseBeatPlayPosition();
        prevHostPpq = 0.0;
        if (follow)
            SetInternalBPM(clampTempo(hostTempo));
        beatStep = stepForTempo(GetInternalBPM());
    }
    if (hostIsPlaying)
        beatManager->CalcSubNowPlayPos(hostPpq, follow ? 1 : 0);
}

double Tvq7700pluginAudioProcessor::AutoTapMain(int count48)
{
    // What the tempo panel posted (tap restart, nudge) reaches the clock before it moves.
    beatManager->ApplyPendingRequests();

    if (! AutoMode())
    {
        beatStep = stepForTempo(GetInternalBPM());
    }
    else
    {
        SetInternalBPM(clampTempo(hostTempo));
        if (hostIsPlaying)
        {
            // The block's advance divided by its frames; an unmoved host keeps the last step.
            if (hostPpq != prevHostPpq && count48 > 0)
                beatStep = (hostPpq - prevHostPpq) / ((double) count48 * (1.0 / kDspFrame));
        }
        else
        {
            beatStep = stepForTempo(GetInternalBPM());
        }
    }
    return GetInternalBPM();
}

void Tvq7700pluginAudioProcessor::UpdateBeatManagerProcessTime(double step)
{
    beatManager->InitAllBeatFlag();
    beatManager->SetBaseBeatTime(step);
}
