#include "dsp/PluginDSP.h"

#include <algorithm>

namespace
{
uint16_t clampWord(uint16_t v, uint16_t maxValue) { return std::min(v, maxValue); }
} // namespace

void PluginDSP::command_read()
{
    using namespace cmdw;
    uint16_t* m = cmd_block_main;
    if (m != nullptr && m[Valid] == 1)
    {
        // Takes a one-shot word and zeroes it in the block.
        auto once = [m](int w) { const uint16_t v = m[w]; m[w] = 0; return v; };

        cmd.status = m[Status];
        cmd.sixteenthTick = once(SixteenthTick);
        once(Zero4);
        cmd.beatLength = m[BeatLength];
        cmd.inputButton = clampWord(m[InputButton], 1);
        cmd.xpadButton = clampWord(m[XpadButton], 1);
        cmd.isoSelect = clampWord(m[IsoSelect], 4);
        cmd.isoHi = clampWord(m[IsoHi], 255);
        cmd.isoMid = clampWord(m[IsoMid], 255);
        cmd.isoLow = clampWord(m[IsoLow], 255);
        cmd.defaultSwitch = m[DefaultSwitch];
        cmd.xpadLevel = clampWord(m[XpadLevel], 255);
        cmd.pitch = clampWord(m[Pitch], 255);
        cmd.hold = m[Hold];
        cmd.samplerBank = clampWord(m[SamplerBank], 4);
        // Taken as it stands: the Scene FX driver treats any value above 10 as none.
        cmd.sceneSelect = m[SceneSelect];
        cmd.sceneVolume = clampWord(m[SceneVolume], 255);
        cmd.sub1 = clampWord(m[Sub1], 255);
        cmd.sub2 = clampWord(m[Sub2], 255);
        cmd.sceneBeatLength = m[SceneBeatLength];
        cmd.releaseSelect = clampWord(m[ReleaseSelect], 3);
        cmd.releaseLever = clampWord(m[ReleaseLever], 255);
        cmd.releaseBeatLength = m[ReleaseBeatLength];
        cmd.leverReleased = once(LeverReleased);

        // Release hold: for five frames from the one that carries word 37 a released
        // lever reads 1, so the Release FX can finish the frame in which it ends.
        if (cmd.leverReleased != 0 || releaseHold != 0)
            ++releaseHold;
        if (releaseHold >= 6)
            releaseHold = 0;
        else if (releaseHold != 0 && cmd.releaseLever == 0)
            cmd.releaseLever = 1;

        cmd.roll = once(Roll);
        for (int k = 0; k < 4; ++k)
            cmd.pad[k] = once(Pad1 + k);
        once(Zero47);
        cmd.rollMute = clampWord(m[RollMute], 1);
        cmd.pitchOff = m[PitchOff];
        cmd.rollPeriod = once(RollPeriod);
        cmd.quantize = clampWord(m[Quantize], 1);
        cmd.quantizeTime = m[QuantizeTime];
        for (int k = 0; k < 4; ++k)
            cmd.padMute[k] = clampWord(m[Pad1Mute + k], 1);
        cmd.pitchRangeDown = clampWord(m[PitchRangeDown], 11);
        cmd.pitchRangeUp = clampWord(m[PitchRangeUp], 11);
        cmd.isoCrossLow = m[IsoCrossLow];
        cmd.isoCrossHigh = m[IsoCrossHigh];
        for (int k = 0; k < 3; ++k)
            cmd.relZone[k] = m[RelZone1 + k];
        cmd.relEchoType = m[RelEchoType];
        for (int v = 0; v < 4; ++v)
        {
            cmd.voiceGain[v] = m[KickGain + 3 * v];
            cmd.voiceDecay[v] = m[KickDecay + 3 * v];
            cmd.voiceEnv[v] = m[KickEnv + 3 * v];
        }
        for (int k = 0; k < kSceneCustomCount; ++k)
            cmd.sceneCustom[k] = m[SceneCustom + k];
        for (int k = 0; k < kIsoCustomCount; ++k)
            cmd.isoCustom[k] = m[IsoCustom + k];

        m[Valid] = 0;
        // The Isolate FX beat length is word 5 of the block, never word 14.
        cmd.isoBeatLength = cmd.beatLength;
    }
    else
    {
        // One-shot events are seen once: a frame without a valid block carries none.
        cmd.sixteenthTick = 0;
        cmd.leverReleased = 0;
        cmd.roll = 0;
        for (auto& p : cmd.pad) p = 0;
        cmd.rollPeriod = 0;
    }

    uint16_t* s = cmd_block_sampler;
    if (s != nullptr && s[SValid] == 1)
    {
        for (int a = 0; a < 4; ++a)
        {
            cmd.samplerBeatLength[a] = s[SBeatLength + 4 * a];
            cmd.samplerLoop[a] = clampWord(s[SLoopFlag + a], 1);
        }
        s[SValid] = 0;
    }
}
