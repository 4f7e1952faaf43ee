// Release FX driver: the Release ring, the choice and switch of the effect, and the
// section's output gain.
#include "dsp/PluginDSP.h"
#include "dsp/RampLoop.h"

#include <algorithm>

using namespace relfx;

void ReleaseSection::init(PluginDSP&)
{
    running = kNone;
    restart = 1;
    leverActive = 0;
    fadeState = 0;
    gain = 1.0f;
    gainStep = 0.0f;
    for (auto& z : zoneIndex) z = 0;
    echoType = 0;
    ringWrite = tvqmem::kReleaseRing;
    echo = ReleaseEcho {};
    vinyl = ReleaseVinylBrake {};
    spin = ReleaseBackSpin {};
}

void ReleaseSection::latchCustomize(const PluginDSP& dsp)
{
    for (int z = 0; z < 3; ++z)
        zoneIndex[z] = dsp.cmd.relZone[z];
    echoType = dsp.cmd.relEchoType;
}

int ReleaseSection::multiplierIndex(int zone) const
{
    // The customize file allows Echo up to 1/1 in zones 2 and 3; everything else up to 8.
    const int maxIndex = (running == kEcho && zone > 0) ? 5 : 8;
    return std::min<int>(zoneIndex[std::clamp(zone, 0, 2)], maxIndex);
}

void ReleaseSection::smoth_relfx_rev_cpy(PluginDSP& dsp, const float* left, const float* right)
{
    PluginDSP::interleave(left, right, dsp.memory() + ringWrite, kFrame);
    ringWrite += 2 * kFrame * 4;
    if (ringWrite >= tvqmem::kReleaseRing + tvqmem::kReleaseRingBytes)
        ringWrite = tvqmem::kReleaseRing;
}

void PluginDSP::relfx_subproc()
{
    ReleaseSection& r = rel;
    const uint16_t selected = cmd.releaseSelect;
    const bool leverIdle = cmd.releaseLever == 0;
    r.leverActive = leverIdle ? 0 : kLeverActive;

    if (selected == r.running)
    {
        r.latchCustomize(*this);
    }
    else if (selected >= kEcho && selected <= kBackSpin)
    {
        // With the lever at rest the new effect takes over at once. With it pulled, or
        // when a fade-out is already under way (the lever came back during it), the
        // section fades out and switches at the bottom of that one fade.
        if (leverIdle && r.fadeState != 1)
        {
            r.running = selected;
            r.restart = 1;
        }
        else
        {
            r.gainStep = fadeDownStep;
            r.fadeState = 1;
        }
    }

    r.smoth_relfx_rev_cpy(*this, fxBus.L, fxBus.R);

    bool effectRuns = true;
    switch (r.running)
    {
    case kEcho: r.relfx_echo(*this, fxBus.L, fxBus.R); break;
    case kVinylBrake: r.rfx_turntable(*this, fxBus.L, fxBus.R); break;
    case kBackSpin: r.rfx_backspin(*this, fxBus.L, fxBus.R); break;
    default:
        r.running = kNone;
        r.restart = 1;
        effectRuns = false;
        break;
    }

    if (r.fadeState == 2)
        r.gainStep = fadeUpStep;

    const DspFrame& src = effectRuns ? releaseWetFrame : fxBus;
    const float gainStep = r.gainStep;
    rampFrame(
        r.gain, [gainStep](float g) { return std::clamp(g + gainStep, 0.0f, 1.0f); },
        [&](int i, float gain) {
            fxBus.L[i] = src.L[i] * gain;
            fxBus.R[i] = src.R[i] * gain;
        });

    if (r.gain > 1.0f - fadeUpStep)
    {
        r.gain = 1.0f;
        r.gainStep = 0.0f;
        r.fadeState = 0;
    }
    if (r.gain < fadeUpStep)
    {
        r.gain = 0.0f;
        r.gainStep = 0.0f;
        r.running = selected;
        r.latchCustomize(*this);
        r.fadeState = 2;
        r.restart = 1;
    }

    recover_section(EngineSection::Release, fxBus);
}
