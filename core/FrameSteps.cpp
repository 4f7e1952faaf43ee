// Per-frame control steps around the engine. Until the X-PAD logic and the command
// writer are in place they do the least that keeps a frame valid: the beat clock
// advances once per frame and records its end-of-frame phases.
#include "core/PluginProcessor.h"

#include <cmath>

void Tvq7700pluginAudioProcessor::DSPStartPhase()
{
    // A second tap started a new measurement: the nudge folds into the clock.
    if (parameterManager.GetAndClearIsTapResetFlag())
        beatManager->InitNudge();
}

uint16_t Tvq7700pluginAudioProcessor::CreateXPadFXCommand(double step)
{
    UpdateBeatManagerProcessTime(step);
    return 0;
}

void Tvq7700pluginAudioProcessor::SetBankSamplerIsLoopFlag() {}

uint16_t Tvq7700pluginAudioProcessor::CalcTimeParam(float bpm)
{
    return (uint16_t) parameterManager.CalcTimeParam((double) bpm);
}

void Tvq7700pluginAudioProcessor::DSPEndPhase()
{
    beatManager->SetPreBeatTimerDSPEndPhase();
    beatManager->ClearStopFromNudgeEvent();
}

void Tvq7700pluginAudioProcessor::postLevelMeters(float inputPeak, float outputPeak)
{
    postQueue(inputPeak, outputPeak, 0, 0, LevelMeterMessage);
    levelPostCount.fetch_add(1, std::memory_order_relaxed);
}
