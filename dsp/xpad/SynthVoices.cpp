// The four synthesized voices of bank 0: kick (pad 1), snare (pad 2), clap (pad 3) and
// hihat (pad 4). Each call renders one frame (two half-frames of 16 samples) into its
// fx-cue slot, the same signal on both channels.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "dsp/PluginDSP.h"
#include "dsp/kernels/Filter2.h"

namespace
{
// Customize gain index 0..6: +3 dB to -3 dB in 1 dB steps; 7 or more gives 1.
constexpr float g_osc_cstm_gain[7] = { 1.41253757f, 1.25892544f, 1.12201846f, 1.0f,
                                       0.891250908f, 0.794328213f, 0.707945764f };
// Release times in seconds, indexed by the latched decay word 0..2; the voices replace larger
// words with a fallback.
constexpr float g_kc_cstm_dec_tbl[3] = { 0.29f, 0.44f, 0.76f };
// Each entry is the kick release divided by the first one, as in 0.44 / 0.29 = 1.517.
constexpr float g_kc_cstm_decrate[3] = { 1.0f, 1.51724136f, 2.62068963f };
constexpr float g_sn_cstm_dec_tbl[3] = { 0.32f, 0.49f, 0.78f };
// Each row pairs the release of the dry noise with that of the reverb noise.
constexpr float g_cl_cstm_dec_tbl[3][2] = { { 0.14f, 0.70f }, { 0.24f, 1.25f }, { 0.44f, 2.0f } };
constexpr float g_hh_cstm_dec_tbl[3] = { 0.18f, 0.30f, 0.56f };
// High-pass 20 Hz at 48 kHz.
constexpr float g_coef_kick_lcf[5] = { 0.998150527f, -1.99630105f, 0.998150527f, -1.9962976f, 0.996304452f };

// One pair per voice, loaded again at each start, so a voice repeats the same noise sequence on
// each hit.
constexpr int32_t kSeeds[4][2] = {
    { 0x1F9F4541, (int32_t) 0x93A6FF6Cu },
    { (int32_t) 0xD0F61B8Fu, 0x34373A95 },
    { (int32_t) 0xB741FE44u, 0x2C342F89 },
    { 0x77332244, (int32_t) 0xEFCDAB89u },
};

constexpr double kSlotScale = 6.91373157;
// Two halves of 16 fill the 32 columns of a work row; envelopes move once per half.
constexpr int kHalf = 16;

float customGain(uint16_t index) { return index < 7 ? g_osc_cstm_gain[index] : 1.0f; }

void zero(float* x, int n) { std::fill(x, x + n, 0.0f); }
} // namespace

bool XpadSection::voice_begin(PluginDSP& dsp, int padNo, float& fadeStep)
{
    if (control_1shot_osc((short) padNo, &fadeStep))
    {
        clear_fxcue_slot(dsp, (short) padNo);   // a stop for an idle voice
        return false;
    }
    // The flag is shared by the four voices. It is raised by the trigger control just above and
    // cleared in voice_start, so it does not leak into the next voice's call.
    if (startFlag != 0)
        voice_start(dsp, padNo);
    return true;
}

// Clears what the last hit left in the filters and parks the envelopes at 0; firstCall then makes
// the render loop arm them and set phases and seeds. The gain, decay and envelope words are
// latched here, so changing them does not alter a sounding voice, whereas the pitch knob is read
// again on each frame.
void XpadSection::voice_start(PluginDSP& dsp, int padNo)
{
    Voice& v = voice[padNo - 1];
    switch (padNo)
    {
        case 1:
            zero(kickBpfState, 4);
            zero(kickLcfState, 4);
            for (int e : { KickTone, KickPitch, KickNoise }) init_adsr(&env[e], 0);
            break;
        case 2:
            zero(snareBpfState, 4);
            zero(snareLpfState, 4);
            zero(snareLpf1State, 2);
            zero(snareHpf1State, 2);
            for (int e : { SnareNoise, SnareTone, SnarePitch }) init_adsr(&env[e], 0);
            break;
        case 3:
            zero(clapBpfState, 4);
            zero(clapHpfState, 4);
            zero(clapLpf1State, 2);
            for (int e : { ClapNoise, ClapReverb }) init_adsr(&env[e], 0);
            break;
        default:
            zero(hihatHpfAState, 4);
            zero(hihatHpfBState, 4);
            for (int e : { HihatPulse, HihatPulseAttack }) init_adsr(&env[e], 0);
            break;
    }
    // The scratch rows are shared by the voices, so nothing may be kept in them from one voice
    // call to the next.
    init_oscbuffer();
    v.gain = dsp.cmd.voiceGain[padNo - 1];
    v.decay = dsp.cmd.voiceDecay[padNo - 1];
    v.envChoice = dsp.cmd.voiceEnv[padNo - 1];
    v.firstCall = true;
    startFlag = 0;
}

// Output step: x x gain; the gate moves by the fade step; slot = gate x x (x post) x 6.91373157.
void XpadSection::voice_output(PluginDSP& dsp, int padNo, int half, const float* x, float gain, float step)
{
    Voice& v = voice[padNo - 1];
    DspFrame& slot = dsp.fxCue[padNo];
    const float post = padNo == 2 ? 0.12589253f : 1.0f;   // the snare sits 18 dB lower
    for (int i = 0; i < kHalf; ++i)
    {
        float s = x[i] * gain;
        // The gate moves before it is applied and carries over between halves and frames: a full
        // frame at -0.00625 takes it down by 0.2, so the fade has no steps at block edges.
        v.gate += step;
        s = v.gate * s;
        if (padNo == 2)
            s *= post;
        const float y = (float) ((double) s * kSlotScale);
        slot.L[half * kHalf + i] = y;
        slot.R[half * kHalf + i] = y;
    }
}

// The voice goes idle once its main envelope has run out and its output has decayed.
void XpadSection::voice_end_test(PluginDSP& dsp, int padNo, const ADSR& main)
{
    // State 1 is required so that a running fade reaches its own restart or stop. The attacking
    // test is needed because a slow attack also begins at value 0. The last sample of the frame is
    // checked because filters can ring on after the envelope.
    Voice& v = voice[padNo - 1];
    if (v.state == 1 && main.value == 0.0f && main.attacking == 0 && std::fabs(dsp.fxCue[padNo].R[31]) < 1e-9f)
        v.state = 0;
}

void XpadSection::rbnfx_kick(PluginDSP& dsp)
{
    constexpr int padNo = 1;
    float step = 0.0f;
    if (! voice_begin(dsp, padNo, step))
        return;
    Voice& v = voice[padNo - 1];
    ADSR& tone = env[KickTone];
    ADSR& pitch = env[KickPitch];
    ADSR& noise = env[KickNoise];

    const int decay = v.decay;
    tone.release = decay < 3 ? g_kc_cstm_dec_tbl[decay] : 0.44f;
    if (v.envChoice == 1)
        tone.release *= 0.75f;
    // Decay 0, 1 and 2 give 0.2744, 0.343 and 0.4116 s; larger words use the middle one.
    pitch.release = decay < 3 ? ((float) decay * 0.2f + 0.8f) * 0.343f : 0.343f;
    const float decayRate = g_kc_cstm_decrate[std::min(decay, 2)];

    const float r = calc_oscpitch_rate(dsp, (short) dsp.cmd.pitchRangeDown, (short) dsp.cmd.pitchRangeUp);
    const int c = dsp.cmd.pitch;
    float low, high, limit, noiseMix;
    if (c <= 120)
    {
        // The weights add up to 1, so rate 1 gives 49.91 Hz and a sweep top of 299.46 Hz. Turning
        // down lowers the top less than the base: at rate 0.5 they are about 29.7 and 231 Hz.
        low = (0.8108f * r + 0.1892f) * 49.91f;
        high = (0.4578f * r + 0.5422f) * 49.91f * 6.0f;
        // t is 0 at knob 120, so both values meet those of the other branch. At knob 60 with a
        // range word of 11, t is 5 x 12 = 60, which gives limit 0.324 and noise mix 0.03.
        const float t = (float) (120 - c) * 0.083333336f * (float) (dsp.cmd.pitchRangeDown + 1);
        limit = 0.3f + 0.0004f * t;
        noiseMix = 0.04f - 0.00016666666f * t;
    }
    else
    {
        low = 49.91f * r;
        high = 6.0f * low;
        limit = 0.3f;
        noiseMix = 0.04f;
    }
    const float gain = customGain(v.gain);

    for (int h = 0; h < 2; ++h)
    {
        if (v.firstCall)
        {
            for (int e : { KickTone, KickPitch, KickNoise }) init_adsr(&env[e], 1);
            // A triangle at phase 0.25 starts from 0, which avoids a step at the onset.
            kickPhase[0] = kickPhase[1] = 0.25f;
            init_rndseed(1, kSeeds[0][0], kSeeds[0][1]);
            v.firstCall = false;
        }
        float* b0 = work[0] + h * kHalf;
        float* b1 = work[1] + h * kHalf;
        float* b2 = work[2] + h * kHalf;

        make_adsrenv_light(&pitch, kHalf);
        // The curve is 0 once the envelope is below 0.66834, so the sweep reaches the low pitch
        // after about a third of the release, 114 ms of 343 ms.
        const float f = low + make_curve_kick_old(pitch.value) * (high - low);
        osc_triwave(f, &kickPhase[0], b0, kHalf);
        osc_triwave(0.6f * f, &kickPhase[1], b1, kHalf);

        make_adsrenv_light(&tone, kHalf);
        // In the linear case the amplitude sits at the limit until the envelope is nearly spent.
        // The rate cancels the release length: for decay 0..2 and limit 0.3 the last slide to zero
        // takes about 33 ms, whichever decay is chosen.
        const float amp = v.envChoice == 1 ? tone.value * decayRate * 2.0f : make_curve_kick(tone.value);
        const float a = std::min(limit, amp) * 0.07227f;
        for (int i = 0; i < kHalf; ++i)
            b0[i] = a * (23.0f * b0[i] + 3.0f * b1[i]);

        // The band follows the sweep, so the row is rebuilt in each half while the filter state
        // carries on.
        make_bpf2_rbn(f, 1.0f, kickBpfRow);
        filter2(b0, b0, b2, b2, kHalf, kickBpfRow, kickBpfState);

        // The noise goes into b2 only after the band-pass has run, so it joins the tone unfiltered
        // and meets just the final low cut.
        osc_whitenoise(1, b2, kHalf);
        make_adsrenv_light(&noise, kHalf);
        const float nc = make_curve_kick_old(noise.value);
        for (int i = 0; i < kHalf; ++i)
        {
            b2[i] *= nc;
            // The factor is -13 dB.
            b0[i] = (b2[i] * noiseMix + b0[i]) * 0.22387211f;
        }
        filter2(b0, b0, b2, b2, kHalf, g_coef_kick_lcf, kickLcfState);
        voice_output(dsp, padNo, h, b0, gain, step);
    }
    voice_end_test(dsp, padNo, tone);
}

void XpadSection::rbnfx_snare(PluginDSP& dsp)
{
    constexpr int padNo = 2;
    float step = 0.0f;
    if (! voice_begin(dsp, padNo, step))
        return;
    Voice& v = voice[padNo - 1];
    ADSR& noise = env[SnareNoise];
    ADSR& tone = env[SnareTone];
    ADSR& pitch = env[SnarePitch];

    const int decay = v.decay;
    noise.release = decay < 3 ? g_sn_cstm_dec_tbl[decay] : 0.49f;
    if (v.envChoice == 1)
        noise.release *= 0.44f;
    // The fallback 0.1875 s equals the value for decay 1; decay 0 and 2 give 0.15 and 0.225 s.
    tone.release = decay < 3 ? ((float) decay * 0.25f + 1.0f) * 0.15f : 0.1875f;
    pitch.release = 0.035f;

    const float r = calc_oscpitch_rate(dsp, (short) dsp.cmd.pitchRangeDown, (short) dsp.cmd.pitchRangeUp);
    const float f0 = 168.2f * r;
    // The second tone lies a fixed 84.8 Hz above the first, so their ratio changes with the knob:
    // 168.2 and 253 Hz at rate 1, 84.1 and 168.9 Hz at rate 0.5.
    const float f1 = 84.8f + f0;
    // These three cutoffs depend on the knob alone, so once per frame is enough; the tone's
    // band-pass follows the pitch envelope and is built in each half.
    make_lpf2_rbn(9000.0f * r, 1.0f, snareLpfRow);
    make_lpf1_rbn(9000.0f * r, snareLpf1Row);
    make_hpf1_rbn(10000.0f * r, snareHpf1Row);
    const float gain = customGain(v.gain);

    for (int h = 0; h < 2; ++h)
    {
        if (v.firstCall)
        {
            for (int e : { SnareNoise, SnareTone, SnarePitch }) init_adsr(&env[e], 1);
            snarePhase[0] = snarePhase[1] = 0.25f;
            init_rndseed(2, kSeeds[1][0], kSeeds[1][1]);
            v.firstCall = false;
        }
        float* b0 = work[0] + h * kHalf;
        float* b1 = work[1] + h * kHalf;
        float* b2 = work[2] + h * kHalf;
        float* b3 = work[3] + h * kHalf;
        float* b4 = work[4] + h * kHalf;

        make_adsrenv_light(&pitch, kHalf);
        const float p2 = pitch.value * pitch.value;
        // The fourth power drops quickly: the factor is near 2, an octave up, at the start, 1.0625
        // at half the envelope and 1 at its end.
        const float p = p2 * p2 + 1.0f;
        osc_triwave(f0 * p, &snarePhase[0], b0, kHalf);
        osc_triwave(f1 * p, &snarePhase[1], b1, kHalf);
        make_triwave_1oct_up(b0, b2, kHalf);
        make_triwave_1oct_up(b1, b3, kHalf);

        make_adsrenv_light(&tone, kHalf);
        const float e = make_curve_60db(tone.value);
        // This equals 1.3 x min(1, 1.3 e): the tone stays at full level until e falls below about
        // 0.77, and the two cases meet there.
        const float amp = 1.3f * e > 1.0f ? 1.3f : 1.69f * e;
        for (int i = 0; i < kHalf; ++i)
            b0[i] = ((b0[i] + b1[i]) * 0.8f + (b2[i] + b3[i]) * 0.6f) * amp;
        make_bpf2_rbn(f0 * p, 2.0618556f, snareBpfRow);
        filter2(b0, b0, nullptr, nullptr, kHalf, snareBpfRow, snareBpfState);

        osc_whitenoise(2, b4, kHalf);
        filter1(b4, b4, kHalf, snareLpf1Row, snareLpf1State);
        filter1(b4, b4, kHalf, snareHpf1Row, snareHpf1State);
        filter2(b4, b4, nullptr, nullptr, kHalf, snareLpfRow, snareLpfState);

        make_adsrenv_light(&noise, kHalf);
        const float nn = v.envChoice == 1 ? noise.value : make_curve_60db(noise.value);
        // The noise holds 0.66 until nn falls below about 0.396, then follows it down.
        const float level = std::min(0.66f, 1.6667f * nn);
        float s[kHalf];
        // The limit is -2 dB and is applied before the customize gain, so that gain still changes
        // the level of a clipped hit.
        for (int i = 0; i < kHalf; ++i)
            s[i] = std::clamp(b4[i] * level + b0[i], -0.7943282f, 0.7943282f);
        voice_output(dsp, padNo, h, s, gain, step);
    }
    // With decay 0 and envelope choice 1 the noise release is 0.1408 s but the tone release 0.15
    // s, so the output check in the end test is what keeps the voice alive for the rest of the
    // tone.
    voice_end_test(dsp, padNo, noise);
}

void XpadSection::rbnfx_clap(PluginDSP& dsp)
{
    constexpr int padNo = 3;
    float step = 0.0f;
    if (! voice_begin(dsp, padNo, step))
        return;
    Voice& v = voice[padNo - 1];
    ADSR& noise = env[ClapNoise];
    ADSR& reverb = env[ClapReverb];

    // The extra factor is -8 dB.
    const float gain = (v.gain < 7 ? g_osc_cstm_gain[v.gain] : 1.0f) * 0.3981071710586548f;
    const int row = v.decay < 3 ? v.decay : 1;
    noise.release = g_cl_cstm_dec_tbl[row][0];
    reverb.release = g_cl_cstm_dec_tbl[row][1];
    if (v.envChoice == 1)
    {
        reverb.release *= 0.3f;
        noise.release *= 0.65f;
    }
    const float r = calc_oscpitch_rate(dsp, (short) dsp.cmd.pitchRangeDown, (short) dsp.cmd.pitchRangeUp);
    make_bpf2_rbn(870.0f * r, 0.7f, clapBpfRow);
    make_hpf2_rbn(800.0f * r, 0.7f, clapHpfRow);
    make_lpf1_rbn(800.0f * r, clapLpf1Row);

    for (int h = 0; h < 2; ++h)
    {
        if (v.firstCall)
        {
            init_adsr(&noise, 1);
            init_adsr(&reverb, 1);
            init_rndseed(3, kSeeds[2][0], kSeeds[2][1]);
            // Starting the saw at its top puts the first clap at full level; the zeroed counter
            // opens the burst window again.
            clapSaw = 1.0f;
            clapBurst = 0;
            v.firstCall = false;
        }
        float* b0 = work[0] + h * kHalf;
        float* b1 = work[1] + h * kHalf;
        float* b2 = work[2] + h * kHalf;

        osc_sawdown(91.0f, &clapSaw, b2, kHalf);
        osc_whitenoise(3, b0, kHalf);
        filter2(b0, b0, nullptr, nullptr, kHalf, clapBpfRow, clapBpfState);
        // Must stay between the two filters: it takes the band-passed noise before the high-pass
        // overwrites b0.
        filter1(b0, b1, kHalf, clapLpf1Row, clapLpf1State);   // the reverb noise
        filter2(b0, b0, nullptr, nullptr, kHalf, clapHpfRow, clapHpfState);

        // Both envelopes also run during the burst, so the noise does not restart at full level
        // after it: with a 0.24 s release, 31 ms already take off 1488 / 11520 = 0.13.
        make_adsrenv_light(&noise, kHalf);
        const float nv = noise.value;
        // The window lasts 93 halves, 1488 samples, against a saw cycle of 528, which makes nearly
        // three claps.
        const bool burst = time_gate(0.031f, &clapBurst, kHalf);
        make_adsrenv_light(&reverb, kHalf);
        const float rv = reverb.value;
        float reverbLevel, noiseLevel, reverbMix;
        if (v.envChoice == 1)
        {
            reverbLevel = rv * rv;
            reverbMix = 0.2f;
            noiseLevel = nv;
        }
        else
        {
            reverbLevel = rv * rv * rv * rv;
            noiseLevel = nv * nv * nv * nv;
            reverbMix = 0.075f;
        }
        float s[kHalf];
        for (int i = 0; i < kHalf; ++i)
        {
            // The first 31 ms are noise chopped by the 91 Hz saw: the hand claps.
            const float x = burst ? b0[i] * b2[i] : b0[i] * noiseLevel * 0.8f + b1[i] * reverbLevel * reverbMix;
            // Clipping comes before the customize gain, as in the snare.
            s[i] = std::clamp(x, -0.218871608376503f, 0.218871608376503f);
        }
        voice_output(dsp, padNo, h, s, gain, step);
    }
    // The reverb release is the longer one in each table row, also after the two shortening
    // factors, so it decides the end.
    voice_end_test(dsp, padNo, reverb);
}

void XpadSection::rbnfx_hihat(PluginDSP& dsp)
{
    constexpr int padNo = 4;
    float step = 0.0f;
    if (! voice_begin(dsp, padNo, step))
        return;
    Voice& v = voice[padNo - 1];
    ADSR& pulse = env[HihatPulse];
    ADSR& attack = env[HihatPulseAttack];

    float gain = customGain(v.gain);
    float d = v.decay < 3 ? g_hh_cstm_dec_tbl[v.decay] : 0.30f;
    if (v.envChoice == 1)
    {
        // The shorter tail comes with a level trim: -1 dB here unless decay is 0, while the other
        // envelope choice adds 1 dB at decay 0.
        d *= 0.45f;
        if (v.decay != 0)
            gain *= 0.8912509f;
    }
    else if (v.decay == 0)
    {
        gain *= 1.1220185f;
    }
    const float r = calc_oscpitch_rate(dsp, (short) dsp.cmd.pitchRangeDown, (short) dsp.cmd.pitchRangeUp);
    make_hpf2_rbn(3360.0f * r, 1.2f, hihatHpfARow);
    make_hpf2_rbn(6400.0f * r, 0.851f, hihatHpfBRow);
    const float freq[4] = { 800.0f * r, 525.0f * r, 370.0f * r, 205.0f * r };

    for (int h = 0; h < 2; ++h)
    {
        if (v.firstCall)
        {
            init_adsr(&pulse, 1);
            init_adsr(&attack, 1);
            init_rndseed(4, kSeeds[3][0], kSeeds[3][1]);
            // The four pulses start together on their high part, so the first sum is 4 x 0.75 = 3.
            for (float& ph : hihatPhase) ph = 0.0f;
            v.firstCall = false;
        }
        float* b0 = work[0] + h * kHalf;
        float* b5 = work[5] + h * kHalf;
        for (int k = 0; k < 4; ++k)
            osc_pulse(freq[k], &hihatPhase[k], work[1 + k] + h * kHalf, kHalf);
        osc_whitenoise(4, b0, kHalf);

        pulse.release = d;
        // The shorter release makes the pulses die away before the noise.
        attack.release = 0.7875f * d;
        make_adsrenv_light(&pulse, kHalf);
        make_adsrenv_light(&attack, kHalf);
        float a, n;
        // While the attack runs the raw values are used; the curve shapes only the release.
        if (v.envChoice == 1 || pulse.attacking != 0)
        {
            a = attack.value;
            n = pulse.value;
        }
        else
        {
            a = make_curve_60db_hh(attack.value);
            n = make_curve_60db_hh(pulse.value);
        }
        // Despite the names, the attack envelope drives the pulses and the pulse envelope drives
        // the noise. The 1.3 factor holds full level until the curve falls below about 0.77.
        const float pulseLevel = v.envChoice == 1 ? a : std::min(1.0f, 1.3f * a);
        const float noiseLevel = v.envChoice == 1 ? n : std::min(1.0f, 1.3f * n);

        for (int i = 0; i < kHalf; ++i)
            b5[i] = work[1][h * kHalf + i] + work[2][h * kHalf + i] + work[3][h * kHalf + i] + work[4][h * kHalf + i];
        // This high-pass acts on the pulse sum alone; the second one, after the mix, also shapes
        // the noise.
        filter2(b5, b5, nullptr, nullptr, kHalf, hihatHpfARow, hihatHpfAState);
        for (int i = 0; i < kHalf; ++i)
            b5[i] = b5[i] * (pulseLevel * 0.162f) + b0[i] * (noiseLevel * 0.15f);
        filter2(b5, b5, nullptr, nullptr, kHalf, hihatHpfBRow, hihatHpfBState);
        float s[kHalf];
        for (int i = 0; i < kHalf; ++i)
            s[i] = b5[i] * 0.4466836f;
        voice_output(dsp, padNo, h, s, gain, step);
    }
    // The envelope with the longer release is tested, since it is the last to reach 0.
    voice_end_test(dsp, padNo, pulse);
}
