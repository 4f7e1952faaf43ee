// BpfEcho, HpfEcho and LpfEcho: a resonant filter swept by the main knob and moved by
// the modulation source, sent with the input into the four-line echo. BpfEcho adds the
// band to the full dry signal; HpfEcho and LpfEcho crossfade the dry into the filter
// over the first quarter of the knob.
#include "dsp/PluginDSP.h"

#include <algorithm>
#include <cmath>

#include "dsp/scene/SceneTables.h"

using namespace scene;

namespace
{
constexpr double kPi = 3.14159265358979323846;

// Knob position 0..1 above the rest zone 0..3.
float knobX(int k) { return (k >= 4) ? (float) (k - 3) / 252.0f : 0.0f; }
// Weight of the unfiltered path: 1 at rest and 0 from a quarter of the travel on. Knob 34 gives x
// = 31/252 = 0.123 and a weight of about 0.51; knob 66 is the first position that gives 0.
float lowAmount(float x) { return (x < 0.25f) ? 1.0f - 4.0f * x : 0.0f; }

// Four squarings give the 16th power, which stays near zero until t is close to 1: 0.5 gives
// 0.000015 and 0.9 about 0.19.
double pow16(double t)
{
    const double t2 = t * t, t4 = t2 * t2, t8 = t4 * t4;
    return t8 * t8;
}
} // namespace

// Hands the dry gain over to the crossfade: dryB takes the crossfade position and dryA fades to
// its square. dryRetarget keeps crossfadeDry on dryA until that fade has ended, so the gain does
// not jump.
void SceneSection::crossfadeNotice(PluginDSP& dsp, float c)
{
    dryB.gain = (tailState == 2) ? 1.0f : c;
    dryA.fadeTo(dryB.gain * dryB.gain, dsp.fadeUpStep);
    dryB.counter = 0;
    dryRetarget = true;
}

// Fills dryGain for one frame, either from the handover fade on dryA or from the squared ramp of
// dryB. With tailState 2 the ramp goes to full level whatever cTarget says.
void SceneSection::crossfadeDry(PluginDSP& dsp, float cTarget)
{
    if (dryRetarget)
    {
        for (int i = 0; i < kFrame; ++i)
        {
            dryA.gain += dryA.step;
            dryGain[i] = dryA.gain;
        }
        if (dryA.endFrame())
            dryRetarget = false;
        // dryB stays untouched during the handover, so its first ramp afterwards starts at the
        // gain dryA was fading to.
        return;
    }
    dryB.rampTo((tailState == 2) ? 1.0f : cTarget, dsp.frameStep);
    for (int i = 0; i < kFrame; ++i)
    {
        dryB.gain += dryB.step;
        dryGain[i] = dryB.gain * dryB.gain;
    }
    dryB.endFrame();
    // dryA mirrors the gain just put out, so the next handover starts from the present level.
    dryA.gain = dryB.gain * dryB.gain;
    dryA.target = dryA.gain;
    dryA.step = 0.0f;
}

void SceneSection::filterEchoStart(PluginDSP& dsp, FilterKind kind)
{
    SceneFilterEcho& fe = filt;
    for (int n = 0; n < 4; ++n)
        echoSet.timeIndex[n] = column(kTime1 + n, 6);
    echoSet.feedbackIndex = column(kFeedback, 2);
    echoSet.hpChoice = column(kFreqLower, 2);
    echoSet.lpChoice = column(kFreqUpper, 2);
    echoSet.modType = column(kModType, 4);
    echoSet.resChoice = column(kResType, 2);
    echoSet.knobMode = column(kModResSelect, 1);
    fe.sweep = column(kCenter, 2);
    // The order must match the array built in filterEcho, because the two are compared element by
    // element. The echo times are left out, as they need no restart.
    const uint16_t cols[7] = { fe.sweep, echoSet.feedbackIndex, echoSet.hpChoice, echoSet.lpChoice,
                               echoSet.knobMode, echoSet.modType, echoSet.resChoice };
    std::copy(cols, cols + 7, fe.restartCols);
    fe.fade.start(dsp.fadeUpStep);

    const int k = dsp.cmd.sceneVolume;
    fe.slewedMain = k;
    const float x = knobX(k);
    fe.c = fe.cTarget = lowAmount(x);
    // Only sweep 2 of HpfEcho and LpfEcho fades the filter out at the top: x = 0.875 gives 0.5 and
    // the full knob gives 0.
    fe.h = (kind != FilterKind::Bpf && fe.sweep == 2 && x > 0.75f) ? 1.0f - 4.0f * (x - 0.75f) : 1.0f;
    fe.hTarget = fe.h;

    std::fill(echo4.hpState, echo4.hpState + 8, 0.0f);
    std::fill(echo4.lpState, echo4.lpState + 8, 0.0f);
    std::fill(fe.state, fe.state + 10, 0.0f);
    fe.gate = 1.0f;

    lfo.settings(dsp.cmd.sub2);
    startRequest = false;
    echo4.startRequest = true;
    changeNotice = true;
}

void SceneSection::filterEcho(PluginDSP& dsp, FilterKind kind, float* left, float* right)
{
    SceneFilterEcho& fe = filt;
    const float up = dsp.fadeUpStep;
    const int rowIn = (kind == FilterKind::Bpf) ? 0 : (kind == FilterKind::Hpf) ? 1 : 2;

    if (startRequest)
        filterEchoStart(dsp, kind);
    // This has to follow the start, which sets both changeNotice and the fe.c used here.
    if (changeNotice)
    {
        if (kind == FilterKind::Bpf)
        {
            dryA.counter = 0;
            dryRetarget = false;
        }
        else
            crossfadeNotice(dsp, fe.c);
        changeNotice = false;
    }

    // 1. Restart columns; the echo times are followed every frame.
    const uint16_t cols[7] = { column(kCenter, 2), column(kFeedback, 2), column(kFreqLower, 2),
                               column(kFreqUpper, 2), column(kModResSelect, 1), column(kModType, 4),
                               column(kResType, 2) };
    // The old settings stay in use while the fade falls; its end requests the start that reads the
    // new columns.
    if (! std::equal(cols, cols + 7, fe.restartCols))
        fe.fade.step = -up;
    for (int n = 0; n < 4; ++n)
        echoSet.timeIndex[n] = column(kTime1 + n, 6);

    // 2. Input gate.
    float gateSeq[kFrame];
    gateSequence(dsp, fe.gate, gateSeq);
    float gatedL[kFrame], gatedR[kFrame];
    for (int i = 0; i < kFrame; ++i)
    {
        gatedL[i] = left[i] * gateSeq[i];
        gatedR[i] = right[i] * gateSeq[i];
    }

    // 3., 4. Modulation and resonance.
    calc_mod_knob_lfo(dsp, false);
    const float* reso = g_cstm_scnfx_filter_reso_tbl[rowIn];
    if (echoSet.knobMode == 1)
    {
        const float n = (float) lfo.slewed;
        if (kind == FilterKind::Bpf)
            fe.resonance = n / 252.0f * reso[echoSet.resChoice];
        else
        {
            // The cube makes the resonance rise quickly and then flatten: n = 129 gives t = 0.5
            // and 0.875 of the table value, where BpfEcho's straight line gives about half.
            const float t = (255.0f - n) / 252.0f;
            fe.resonance = (1.0f - t * t * t) * reso[echoSet.resChoice];
        }
    }
    else
        fe.resonance = reso[0];

    // 5. Filter rows of the two half frames.
    const int k = dsp.cmd.sceneVolume;
    const int sweepDepth = (kind == FilterKind::Lpf) ? 40 : 50;
    for (int b = 0; b < 2; ++b)
    {
        // The knob is followed by at most one step per half frame, so a full sweep from 0 to 255
        // takes 128 frames.
        if (fe.slewedMain < k) ++fe.slewedMain;
        else if (fe.slewedMain > k) --fe.slewedMain;
        // The clamp keeps the exponents below within the knob's range: position 240 with a
        // modulation of 0.5 and depth 50 would be 265 and becomes 255.
        const int j = std::clamp(fe.slewedMain + (int) (lfo.mod[b * kHalf] * (float) sweepDepth), 0, 255);
        const double R = fe.resonance;
        double rowD[5];
        double q;
        if (kind == FilterKind::Bpf)
        {
            const BandSweep& sw = kBpfEchoSweep[fe.sweep];
            // Position 4 has exponent 0, so the sweep leaves the rest zone at f0 without a jump
            // and then multiplies by v at each step.
            const double f = (j <= 3) ? sw.f0 : sw.f0 * std::pow((double) sw.v, j - 4);
            const double K = (j <= 233) ? sw.K0 : sw.K0 * std::pow((double) sw.w, j - 234);
            // K is the band's centre divided by its width and must stay above 0.5. K = 1.5 puts
            // the upper edge at 2f: centre 1.5f, width f.
            edgeBandPass(f, f * (K + 0.5) / (K - 0.5), rowD);
            q = (j <= 3) ? R : R + 0.1 * pow16((j - 3) / 252.0);
        }
        else
        {
            const EdgeSweep& sw = (kind == FilterKind::Hpf) ? kHpfEchoSweep[fe.sweep] : kLpfEchoSweep[fe.sweep];
            const double f = (j <= 3) ? sw.f0 : sw.f0 * std::pow((double) sw.v, j - 4);
            const double W = std::tan(kPi * f / 48000.0);
            double t;
            if (kind == FilterKind::Hpf)
            {
                butterworthHighPass(f, rowD);
                // The first-order row is the complement of the main one: a low-pass at the same
                // cutoff here, a high-pass for LpfEcho below.
                fe.rows1[b][0] = (float) (W / (1.0 + W));
                fe.rows1[b][1] = (float) (W / (1.0 + W));
                if (j <= 3) t = 1.0;
                else if (fe.sweep == 2) t = (j <= 43) ? 1.0 : (255 - j) * 0.004716981;
                else t = (255 - j) / 252.0;
            }
            else
            {
                butterworthLowPass(f, rowD);
                fe.rows1[b][0] = (float) (1.0 / (1.0 + W));
                fe.rows1[b][1] = (float) (-1.0 / (1.0 + W));
                if (j <= 3) t = 0.0;
                else if (fe.sweep == 0) t = (j - 3) / 252.0;
                else if (fe.sweep == 1) t = (j - 3) * 0.0031746032;
                else t = (j >= 181) ? 1.0 : (j - 3) * 0.0056179776;
            }
            fe.rows1[b][2] = (float) ((W - 1.0) / (W + 1.0));
            // Resonance vanishes where t reaches 1, which is the bottom of the HpfEcho sweep and
            // the top of the LpfEcho sweep. LpfEcho's sweep 1 ends at t = 0.8 and so keeps about
            // 97 % of R.
            q = R * (1.0 - pow16(t));
        }
        for (int c = 0; c < 5; ++c)
            fe.rows[b][c] = (float) rowD[c];
        fe.gains[b] = (float) q;
    }

    // 6. Filter the gated input.
    if (kind == FilterKind::Bpf)
        scnfx_fb_bpf(fe.rows, fe.gains, fe.state, gatedL, gatedR, fe.filtL, fe.filtR);
    else
        scnfx_iir_filter21_fb11(fe.rows, fe.rows1, fe.gains, fe.state, gatedL, gatedR, fe.filtL, fe.filtR);

    // 7. Knob-low amount and top fade, then the echo input.
    const float x = knobX(fe.slewedMain);
    fe.cTarget = lowAmount(x);
    fe.hTarget = (kind != FilterKind::Bpf && fe.sweep == 2 && x > 0.75f) ? 1.0f - 4.0f * (x - 0.75f) : 1.0f;
    const float cStep = (fe.cTarget - fe.c) * dsp.frameStep;
    const float hStep = (fe.hTarget - fe.h) * dsp.frameStep;
    float fadeSeq[kFrame];
    fe.fade.sequence(fadeSeq);
    float c = fe.c, h = fe.h;
    for (int i = 0; i < kFrame; ++i)
    {
        c += cStep;
        h += hStep;
        const float c2 = c * c;
        if (kind == FilterKind::Bpf)
        {
            const float gain = (1.0f - c2) * fadeSeq[i];
            fe.filtL[i] *= gain;
            fe.filtR[i] *= gain;
            fe.inL[i] = gatedL[i] + 0.85f * fe.filtL[i];
            fe.inR[i] = gatedR[i] + 0.85f * fe.filtR[i];
        }
        else
        {
            const float gain = (1.0f - c2) * fadeSeq[i] * h;
            fe.filtL[i] *= gain;
            fe.filtR[i] *= gain;
            // The input and the filter share the weights c2 and 1 - c2, as in the dry crossfade: c
            // = 0.5 mixes 0.25 of the input with 0.75 of the filter, before the fades.
            fe.inL[i] = gatedL[i] * c2 + fe.filtL[i];
            fe.inR[i] = gatedR[i] * c2 + fe.filtR[i];
        }
    }
    fe.c = fe.cTarget;
    fe.h = fe.hTarget;

    // 8. Echo.
    scnfx_3_band(fe.inL, fe.inR);
    scnfx_4_order_echo(dsp, echo4.bandL, echo4.bandR, fe.outL, fe.outR);

    // 9. Wet.
    float* wetL = dsp.sceneWetFrame.L;
    float* wetR = dsp.sceneWetFrame.R;
    for (int i = 0; i < kFrame; ++i)
    {
        // The filter already carries fadeSeq from step 7. The echo is not gated here, so repeats
        // can ring on after the input gate has closed.
        wetL[i] = fe.filtL[i] * gateSeq[i] + fe.outL[i] * fadeSeq[i];
        wetR[i] = fe.filtR[i] * gateSeq[i] + fe.outR[i] * fadeSeq[i];
    }
    fe.gate = gateSeq[kFrame - 1];

    // 10. Dry.
    if (kind == FilterKind::Bpf)
        dryAtFullLevel(dsp);
    else
        crossfadeDry(dsp, fe.cTarget);

    // 11. Customize fade.
    if (fe.fade.endFrame(fadeSeq[kFrame - 1], up))
        startRequest = true;
}

void SceneSection::scnfx_bpf_echo(PluginDSP& dsp, float* left, float* right)
{
    filterEcho(dsp, FilterKind::Bpf, left, right);
}

void SceneSection::scnfx_hpf_echo(PluginDSP& dsp, float* left, float* right)
{
    filterEcho(dsp, FilterKind::Hpf, left, right);
}

void SceneSection::scnfx_lpf_echo(PluginDSP& dsp, float* left, float* right)
{
    filterEcho(dsp, FilterKind::Lpf, left, right);
}
