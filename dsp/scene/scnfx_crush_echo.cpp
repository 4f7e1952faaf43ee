// CrushEcho: the input held in steps whose length the main knob sets and the
// modulation moves, through a resonant high-pass rising with the same knob, sent with
// the input into the four-line echo. Over the first half of the knob the dry signal
// crossfades into the crushed one.
#include "dsp/PluginDSP.h"

#include <algorithm>

#include "dsp/scene/SceneTables.h"

using namespace scene;

namespace
{
float knobX(int k) { return (k >= 4) ? (float) (k - 3) / 252.0f : 0.0f; }
float lowAmount(float x) { return (x < 0.5f) ? 1.0f - 2.0f * x : 0.0f; }
} // namespace

void SceneCrushEcho::decimate(const float* xL, const float* xR, const float* mod, bool sideChain,
                              float holdLength, float* yL, float* yR)
{
    for (int i = 0; i < kFrame; ++i)
    {
        float len = sideChain ? (1.0f - mod[i]) * holdLength : mod[i] * 10.0f + holdLength;
        if (len < 0.0f)
            len = 0.0f;
        const float count = (float) holdCount;
        bool takeNew;
        if (count <= len && holdCount != 1)
            takeNew = false;
        else if (count > len)
        {
            // The fraction carries the part of the hold length that whole runs miss.
            // It is kept at or above 0: while the hold is shorter than one sample every
            // sample is new, and an unbounded debt would swallow later fractions.
            fraction = std::max(0.0f, fraction + len + 1.0f - count);
            holdCount = 1;
            if (fraction >= 1.0f)
            {
                fraction -= 1.0f;
                holdCount = 0;
                takeNew = false;
            }
            else
                takeNew = true;
        }
        else
            takeNew = true;
        if (takeNew)
        {
            heldL = xL[i];
            heldR = xR[i];
        }
        yL[i] = heldL;
        yR[i] = heldR;
        ++holdCount;
    }
}

void SceneSection::crushStart(PluginDSP& dsp)
{
    SceneCrushEcho& ce = crush;
    for (int n = 0; n < 4; ++n)
        echoSet.timeIndex[n] = column(kTime1 + n, 6);
    echoSet.feedbackIndex = column(kFeedback, 2);
    echoSet.modType = column(kModType, 4);
    ce.restartCols[0] = column(kCenter, 2);
    ce.restartCols[1] = echoSet.feedbackIndex;
    ce.restartCols[2] = echoSet.modType;
    ce.fade.start(dsp.fadeUpStep);
    ce.c = ce.cTarget = lowAmount(knobX(dsp.cmd.sceneVolume));
    std::fill(echo4.hpState, echo4.hpState + 8, 0.0f);
    std::fill(echo4.lpState, echo4.lpState + 8, 0.0f);
    std::fill(ce.state, ce.state + 10, 0.0f);
    ce.gate = 0.0f;
    ce.holdCount = 1;
    ce.fraction = 0.0f;
    ce.heldL = ce.heldR = 0.0f;
    lfo.settings(dsp.cmd.sub2);
    startRequest = false;
    echo4.startRequest = true;
    changeNotice = true;
}

void SceneSection::scnfx_crush_echo(PluginDSP& dsp, float* left, float* right)
{
    SceneCrushEcho& ce = crush;
    const SceneTables& t = tables();
    const float up = dsp.fadeUpStep;
    const int k = dsp.cmd.sceneVolume;

    if (startRequest)
        crushStart(dsp);
    if (changeNotice)
    {
        crossfadeNotice(dsp, ce.c);
        changeNotice = false;
    }

    // 1. Restart columns.
    if (column(kCenter, 2) != ce.restartCols[0] || column(kFeedback, 2) != ce.restartCols[1]
        || column(kModType, 4) != ce.restartCols[2])
        ce.fade.step = -up;
    for (int n = 0; n < 4; ++n)
        echoSet.timeIndex[n] = column(kTime1 + n, 6);

    // 2. Input gate (the effect starts silent).
    float gateSeq[kFrame];
    gateSequence(dsp, ce.gate, gateSeq);
    float gatedL[kFrame], gatedR[kFrame];
    for (int i = 0; i < kFrame; ++i)
    {
        gatedL[i] = left[i] * gateSeq[i];
        gatedR[i] = right[i] * gateSeq[i];
    }

    // 3. Hold base; the LFO always runs, the echo input is high-passed at 60 Hz only.
    const float H = gus_cstm_scnfx_crush_tbl[column(kCenter, 2)];
    echoSet.knobMode = 0;
    echoSet.resChoice = 0;
    echoSet.hpChoice = 0;
    echoSet.lpChoice = 2;

    // 4., 5. Modulation and decimation.
    calc_mod_knob_lfo(dsp, true);
    ce.decimate(gatedL, gatedR, lfo.mod, echoSet.modType == 4, H * (float) k * 0.003921569f, ce.decL, ce.decR);

    // 6. High-pass with feedback, in place.
    float q = 0.0f;
    if (k >= 4)
    {
        const float y = 1.0f - (float) (k - 3) / 252.0f;
        const float y2 = y * y, y4 = y2 * y2, y8 = y4 * y4;
        q = 1.299829f * (1.0f - y8 * y8);
    }
    for (int b = 0; b < 2; ++b)
    {
        std::copy(t.scene_crush_hpf_iir2_t[k], t.scene_crush_hpf_iir2_t[k] + 5, ce.rows[b]);
        std::copy(t.scene_crush_hpffb_iir1_t[k], t.scene_crush_hpffb_iir1_t[k] + 3, ce.rows1[b]);
        ce.gains[b] = q;
    }
    scnfx_iir_filter21_fb11(ce.rows, ce.rows1, ce.gains, ce.state, ce.decL, ce.decR, ce.decL, ce.decR);

    // 7. Dry crossfade amount and the echo input.
    ce.cTarget = lowAmount(knobX(k));
    const float cStep = (ce.cTarget - ce.c) * dsp.frameStep;
    float fadeSeq[kFrame];
    ce.fade.sequence(fadeSeq);
    float c = ce.c;
    for (int i = 0; i < kFrame; ++i)
    {
        c += cStep;
        const float c2 = c * c;
        const float gain = (1.0f - c2) * fadeSeq[i];
        ce.decL[i] *= gain;
        ce.decR[i] *= gain;
        ce.inL[i] = gatedL[i] * c2 + ce.decL[i];
        ce.inR[i] = gatedR[i] * c2 + ce.decR[i];
    }
    ce.c = ce.cTarget;

    // 8. Echo.
    scnfx_3_band(ce.inL, ce.inR);
    scnfx_4_order_echo(dsp, echo4.bandL, echo4.bandR, ce.outL, ce.outR);

    // 9. Wet.
    for (int i = 0; i < kFrame; ++i)
    {
        dsp.sceneWetFrame.L[i] = ce.decL[i] * gateSeq[i] + ce.outL[i] * fadeSeq[i];
        dsp.sceneWetFrame.R[i] = ce.decR[i] * gateSeq[i] + ce.outR[i] * fadeSeq[i];
    }
    ce.gate = gateSeq[kFrame - 1];

    // 10., 11. Dry and customize fade.
    crossfadeDry(dsp, ce.cTarget);
    if (ce.fade.endFrame(fadeSeq[kFrame - 1], up))
        startRequest = true;
}
