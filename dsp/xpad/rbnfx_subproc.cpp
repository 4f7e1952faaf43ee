// The X-PAD engine driver: latches the pad codes, records and plays the ROLL, runs the
// synthesized voices (bank 0) or the sampler pads (banks 1..4), fades the pads across a
// bank change and mixes the five fx-cue slots into the X-PAD output frame.
#include "dsp/PluginDSP.h"
#include "dsp/xpad/XpadTables.h"

namespace
{

struct EnvelopeTimes { float attack, release; };
// Initial attack/release times (s) in the order of XpadSection::Envelope.
constexpr EnvelopeTimes kEnvelopeTimes[XpadSection::EnvelopeCount] = {
    { 0.001f, 0.44f }, { 0.001f, 0.21514f }, { 0.001f, 0.15859f },   // kick tone, pitch, noise
    { 0.001f, 0.49f }, { 0.001f, 0.15f }, { 0.001f, 0.035f },        // snare noise, tone, pitch
    { 0.016f, 0.24f }, { 0.016f, 1.25f },                            // clap noise, reverb
    { 0.002f, 0.30f }, { 0.002f, 0.23625f },                         // hihat pulse, pulse attack
};
} // namespace

void XpadSection::init(PluginDSP&)
{
    *this = XpadSection {};
    for (int e = 0; e < EnvelopeCount; ++e)
    {
        env[e].attack = kEnvelopeTimes[e].attack;
        env[e].release = kEnvelopeTimes[e].release;
    }
    roll.ringWrite = roll.framePos = tvqmem::kRollRecordRing;
    roll.copyRead = tvqmem::kRollRecordRing;
    roll.copyWrite = tvqmem::kRollCopyBuffer;
    roll.loopStart = tvqmem::kRollCopyBuffer + 8;
    stretch.write = tvqmem::kStretchRing;
}

void PluginDSP::rbnfx_subproc()
{
    XpadSection& x = xpad;
    const uint16_t requested = cmd.samplerBank;

    // 1. Latch the pads, unless a bank change is under way.
    if (requested == x.bank)
    {
        for (int k = 0; k < 4; ++k)
        {
            x.padCode[k] = cmd.pad[k];
            cmd.pad[k] = 0;
        }
        if (x.merge)
        {
            for (int k = 0; k < 4; ++k)
            {
                x.padCode[k] |= x.heldCode[k];
                x.heldCode[k] = 0;
            }
            x.merge = false;
        }
    }

    // A bank the loader rewrites is not played from.
    const SamplerBankGate::Frame gate = samplerGate.enterFrame();
    if (x.bank >= 1 && x.bank <= 4)
    {
        const uint32_t bit = 1u << (x.bank - 1);
        if (((gate.requested | gate.stale) & bit) != 0)
            x.hold_sampler_bank((gate.requested & bit) != 0, ((gate.granted | gate.stale) & bit) != 0);
    }

    // 2. ROLL, in every bank.
    x.rbnfx_roll_rec(*this, inputFrame.L, inputFrame.R);
    x.rbnfx_roll(*this, inputFrame.L, inputFrame.R);

    // 3. Pads.
    if (x.bank == 0)
    {
        for (auto& a : x.samplerActive) a = 0;
        if (x.padCode[0] != 0 || x.voice[0].state != 0) x.rbnfx_kick(*this);
        if (x.padCode[1] != 0 || x.voice[1].state != 0) x.rbnfx_snare(*this);
        if (x.padCode[2] != 0 || x.voice[2].state != 0) x.rbnfx_clap(*this);
        if (x.padCode[3] != 0 || x.voice[3].state != 0) x.rbnfx_hihat(*this);
    }
    else
    {
        for (short k = 1; k <= 4; ++k)
        {
            if (x.padCode[k - 1] != 0)
            {
                x.samplerCode = x.padCode[k - 1];
                x.padCode[k - 1] = 0;
                x.rbnfx_sampler(*this, k);
            }
            else if (x.samplerActive[k - 1] == 1)
            {
                x.rbnfx_sampler(*this, k);
            }
        }
    }

    // 4. Bank change requested: hold the presses, start the fade-out. The fade-in step
    // applies in every frame of a fade-in, not only while a change is pending.
    if (requested != x.bank)
    {
        for (int k = 0; k < 4; ++k)
        {
            x.heldCode[k] |= cmd.pad[k];
            cmd.pad[k] = 0;
        }
        if (x.bankFade == 0)
        {
            x.bankStep = -kFadeStep;
            x.bankFade = 1;
        }
    }
    if (x.bankFade == 2)
        x.bankStep = kFadeStep;

    // 5. Bank-change fade of the pad slots (the ROLL slot is never faded). At rest the
    // gain stays exactly 1 and the slots are left as they are.
    if (x.bankStep != 0.0f || x.bankGain != 1.0f)
    {
        for (int i = 0; i < kDspFrame; ++i)
        {
            x.bankGain += x.bankStep;
            for (int k = 1; k <= 4; ++k)
            {
                fxCue[k].L[i] *= x.bankGain;
                fxCue[k].R[i] *= x.bankGain;
            }
        }
    }
    if (x.bankGain > 1.0f - kFadeStep)
    {
        x.bankGain = 1.0f;
        x.bankStep = 0.0f;
        x.bankFade = 0;
    }
    else if (x.bankGain < kFadeStep)
    {
        x.bank = requested;
        x.bankStep = 0.0f;
        for (auto& v : x.voice) v.state = 0;
        for (auto& a : x.samplerActive) a = 0;
        x.merge = true;
        if (x.bank == 0)
        {
            x.bankGain = 1.0f;
            x.bankFade = 0;
        }
        else
        {
            x.bankGain = 0.0f;
            x.bankFade = 2;
        }
    }

    samplerGate.exitFrame(x.sounding_banks(), gate);

    // 6. Slot targets from the X-PAD level and the mutes.
    const size_t level = cmd.xpadLevel;
    const float rollLevel = x.liveRoll == 1 ? gf_rbnfx_level_table[level] : gf_rbnfx_roll_lvl_table[level];
    const float padLevel = gf_rbnfx_level_table[level];
    x.mute[0] = cmd.rollMute;
    for (int k = 0; k < 4; ++k)
        x.mute[k + 1] = cmd.padMute[k];
    for (int k = 0; k < 5; ++k)
    {
        const float target = x.mute[k] == 1 ? (k == 0 ? rollLevel : padLevel) : 0.0f;
        x.slotGain[k].retarget(target);
    }

    // 7. Mix (the gains and steps are held in locals across the frame).
    float gain[5], step[5];
    for (int k = 0; k < 5; ++k)
    {
        gain[k] = x.slotGain[k].gain;
        step[k] = x.slotGain[k].step;
    }
    const bool settled = step[0] == 0.0f && step[1] == 0.0f && step[2] == 0.0f && step[3] == 0.0f && step[4] == 0.0f;
    if (settled)
    {
        // Settled gains: the same sums without the per-sample steps (one step of zero is
        // still added, as the ramp would, so a zero gain is a positive zero).
        for (int k = 0; k < 5; ++k)
            gain[k] += step[k];
        for (int i = 0; i < kDspFrame; ++i)
        {
            float l = 0.0f, r = 0.0f;
            for (int k = 0; k < 5; ++k)
            {
                l += gain[k] * fxCue[k].L[i];
                r += gain[k] * fxCue[k].R[i];
            }
            xpadOutFrame.L[i] = l;
            xpadOutFrame.R[i] = r;
        }
    }
    for (int i = 0; i < kDspFrame && ! settled; ++i)
    {
        float l = 0.0f, r = 0.0f;
        for (int k = 0; k < 5; ++k)
        {
            gain[k] += step[k];
            l += gain[k] * fxCue[k].L[i];
            r += gain[k] * fxCue[k].R[i];
        }
        xpadOutFrame.L[i] = l;
        xpadOutFrame.R[i] = r;
    }
    for (int k = 0; k < 5; ++k)
        x.slotGain[k].gain = gain[k];
    recover_section(EngineSection::Xpad, xpadOutFrame);

    // 8. End of the 5-frame fades.
    for (auto& s : x.slotGain)
        s.endFrame();
}
