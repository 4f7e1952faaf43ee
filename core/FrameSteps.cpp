// Per-frame control steps around the engine: the start of the frame (edges, Release FX
// end, bank change, roll guard clock, overdub mute release), the X-PAD section command,
// the sampler loop restarts and the end of the frame.
#include "core/PluginProcessor.h"

#include <cmath>

using namespace tvqrow;

namespace
{
constexpr int64_t kLoopRestartNow = 2147435647;
}

void Tvq7700pluginAudioProcessor::DSPStartPhase()
{
    // The rows are read only after a setter said it stored an edge (most frames have
    // none). A plain load first: most rows carry no edge, and the exchange is a locked
    // operation. An edge stored after its row was read raises the flag again for the
    // next frame.
    if (EdgePending.load(std::memory_order_relaxed) != 0 && EdgePending.exchange(0, std::memory_order_acq_rel) != 0)
        for (int row = 0; row < kNumRows; ++row)
        {
            if (EdgeUp[row].load(std::memory_order_relaxed) != 0 && EdgeUp[row].exchange(0, std::memory_order_acq_rel) != 0)
                frameEdgeUp[row] = 1;
            if (EdgeDown[row].load(std::memory_order_relaxed) != 0 && EdgeDown[row].exchange(0, std::memory_order_acq_rel) != 0)
                frameEdgeDown[row] = 1;
        }
    for (int slot = 0; slot < 4; ++slot)
        if (parameterManager.rules().GetAndClearSamplerPlayEdgeUp(slot))
            loopStartRequest[slot] = 1;

    // The deletes, mutes and exclusive toggles other threads asked for since the last frame.
    overDub->ApplyPendingRequests();

    if (frameEdgeDown[ReleaseLever] != 0)
        parameterManager.EndReleaseFX(false);

    CheckBankShiftChangedForReset();
    CheckSystimeOKorNG();
    CheckRollGardIsOKorNG();
    UpdateMuteRelease();

    if (parameterManager.GetAndClearIsTapResetFlag())
        beatManager->InitNudge();
}

void Tvq7700pluginAudioProcessor::CheckBankShiftChangedForReset()
{
    const int b = JudgeBankSw();
    if (b != 0 && b - 1 != previousBank)
        for (int slot = 0; slot < 4; ++slot)
            if (GetSamplerInfoIsLoop(b - 1, slot) && GetSamplerPlayState(slot) == 1)
                loopPlayCount[slot] = kLoopRestartNow;   // restarts at its next check
    previousBank = b - 1;
}

void Tvq7700pluginAudioProcessor::UpdateMuteRelease()
{
    // The frame OverDub goes off and the five after it keep the overdub mutes.
    if (frameEdgeDown[OverDubButton] != 0 || muteReleaseCounter != 0)
    {
        ++muteReleaseCounter;
        muteReleaseFlag = false;
        if (muteReleaseCounter > 5)
        {
            muteReleaseCounter = 0;
            muteReleaseFlag = true;
        }
    }
}

uint16_t Tvq7700pluginAudioProcessor::CreateXPadFXCommand(double step)
{
    SetDirectXpadPos();
    const int quantize = getParameterRaw(QuantizeButton);

    if (isOn(OverDubButton))
    {
        CreateOverDubCommand();
        UpdateBeatManagerProcessTime(step);
        int ri = RollIndex.load();
        const uint16_t c = overDub->OverDubMain(overdubInputCommand, xpadDivision, beatManager.get(),
                                                overdubStartState, ri, GetNowSelectXPadFxButton(), quantize);
        RollIndex.store(ri);
        if ((c & 0x20) != 0 || RollIndex.load() != 1)
            return (uint16_t) (c | (frameEdgeUp[RollButton] != 0 ? 1 : 0));
        return c;
    }

    int ri = RollIndex.load();
    beatManager->SetOffsetTimeBarScale(frameEdgeUp[XpadTouch], frameEdgeUp[XpadDspPosition], quantize, rollType(),
                                       ri, isLit(RollButton) ? 1 : 0, getParameterRaw(HoldButton));
    RollIndex.store(ri);
    UpdateBeatManagerProcessTime(step);
    uint16_t f = 0;
    if (isOn(XpadTouch) || isOn(HoldButton))
        f = NormalModeXPadSectionProcess();
    OverDubInit();
    return SetNormalRollSampleAfterQuantize(SetNormalRollButtonEvent(f));
}

void Tvq7700pluginAudioProcessor::SetBankSamplerIsLoopFlag()
{
    const int b = JudgeBankSw();
    if (b == 0)
    {
        for (int& s : loopStartNow)
            s = 0;
        return;
    }
    const bool quantize = isOn(QuantizeButton);
    for (int slot = 0; slot < 4; ++slot)
    {
        loopStartNow[slot] = 0;
        if (loopStartRequest[slot] != 0)
        {
            if (! quantize)
                loopStartRequest[slot] = 0;
            else if (beatManager->GetDirectBeatFlag(12) != 0)
            {
                // A quantized loop start waits for the next quarter-beat line.
                parameterManager.rules().SetSamplerLoopPlayState(slot, 1);
                loopStartNow[slot] = 1;
                loopStartRequest[slot] = 0;
            }
        }

        if (GetSamplerInfoIsLoop(b - 1, slot) && GetSamplerPlayState(slot) == 1)
        {
            loopPlayCount[slot] += kDspFrame;
            const double playedMs = (double) loopPlayCount[slot] / 48000.0 * 1000.0;
            if ((double) GetSamplePlayTimeLength(b - 1, slot) < playedMs)
            {
                if (CheckLoopFlagOut() != 0)
                    loopStartNow[slot] = 1;
                loopPlayCount[slot] = 0;
            }
            SetLoopAnimation(loopPlayCount[slot], previousLoopCount[slot], slot);
            previousLoopCount[slot] = loopPlayCount[slot];
        }
        else
        {
            loopPlayCount[slot] = 0;
            previousLoopCount[slot] = 0;
        }
    }
}

uint16_t Tvq7700pluginAudioProcessor::CalcTimeParam(float bpm)
{
    return (uint16_t) parameterManager.CalcTimeParam((double) bpm);
}

void Tvq7700pluginAudioProcessor::DSPEndPhase()
{
    for (int row = 0; row < kNumRows; ++row)
    {
        frameEdgeUp[row] = 0;
        frameEdgeDown[row] = 0;
    }
    parameterManager.SetCustomizeDataLoadedFlag(0);
    overDub->SetDSPEndPhase();
    beatManager->SetPreBeatTimerDSPEndPhase();
    beatManager->ClearStopFromNudgeEvent();
}

void Tvq7700pluginAudioProcessor::postLevelMeters(float inputPeak, float outputPeak)
{
    postQueue(inputPeak, outputPeak, 0, 0, LevelMeterMessage);
    levelPostCount.fetch_add(1, std::memory_order_relaxed);
}
