// Noise: white noise through a resonant band-pass that the main knob sweeps upwards,
// with a level curve over the same knob, a volume between two customizable limits on
// Sub1Volume, modulation from Sub2Volume and an echo of the noise half a beat behind.
// It is added to the unchanged dry signal.
#include "dsp/PluginDSP.h"

#include <algorithm>
#include <cmath>

#include "dsp/scene/SceneTables.h"

using namespace scene;

namespace
{
constexpr uint32_t kRingBytes = tvqmem::kNoiseRingEnd - tvqmem::kNoiseRing;
// Half a beat is 24 x B samples; the ring holds 393 216 frames.
constexpr uint32_t kNoiseBeatLimit = kRingBytes / 4 / 48;

float knobX(int k) { return (k >= 4) ? (float) (k - 3) / 252.0f : 0.0f; }
float lowAmount(float x) { return (x < 0.25f) ? 1.0f - 4.0f * x : 0.0f; }

// Level over the slewed main knob: rises to 0.8 at 51, then falls away.
float levelCurve(int k)
{
    if (k <= 3) return 0.0f;
    if (k <= 50)
    {
        const float t = (float) (51 - k) * 0.0021276595f;
        return 0.8f - 80.0f * t * t;
    }
    if (k <= 101) return 0.53812295f + (float) (102 - k) * 0.005134844f;
    const float b = 1.0f - (float) (k - 101) * 0.001948052f;
    const float b2 = b * b, b4 = b2 * b2;
    return (float) (k - 3) * 0.005521043f * (b4 * b4);
}

double pow16(double t)
{
    const double t2 = t * t, t4 = t2 * t2, t8 = t4 * t4;
    return t8 * t8;
}

// Volume between the minimum and maximum limit; 124..131 gives exactly the middle.
float noiseVolume(const SceneSection& s, int sub1)
{
    const SceneTables& t = tables();
    const float m = t.g_cstm_scnfx_n_vol_min_tbl[s.column(kFreqLower, 7)];
    const float M = t.g_cstm_scnfx_n_vol_max_tbl[s.column(kFreqUpper, 7)];
    if (sub1 <= 3) return m;
    if (sub1 <= 123) return m + (float) (sub1 - 3) * 0.004132231f * (M - m);
    if (sub1 <= 131) return m + 0.5f * (M - m);
    if (sub1 <= 251) return m + (float) (sub1 - 10) * 0.004132231f * (M - m);
    return M;
}
} // namespace

void SceneNoise::generate()
{
    for (float* out : { noiseL, noiseR })
        for (int i = 0; i < kFrame; ++i)
        {
            // The word is read signed: values in -6..6 around 0.
            out[i] = (float) (int32_t) v * 2.7939677e-9f;
            u ^= v;
            v += u;
        }
}

void SceneSection::noiseStart(PluginDSP& dsp)
{
    SceneNoise& nz = noise;
    const int k = dsp.cmd.sceneVolume;
    echoSet.knobMode = column(kModResSelect, 1);
    echoSet.modType = column(kModType, 4);
    echoSet.resChoice = column(kResType, 2);
    nz.sweep = column(kCenter, 2);
    const uint16_t cols[6] = { nz.sweep, column(kFreqLower, 7), column(kFreqUpper, 7),
                               echoSet.knobMode, echoSet.modType, echoSet.resChoice };
    std::copy(cols, cols + 6, nz.restartCols);
    nz.fade.start(dsp.fadeUpStep);
    nz.slewedMain = k;
    nz.c = nz.cTarget = lowAmount(knobX(k));
    nz.u = 0x67452301u;
    nz.v = 0xEFCDAB89u;
    const float vol = noiseVolume(*this, dsp.cmd.sub1);
    nz.volume = FadeRamp { vol, vol, 0.0f, 0 };
    nz.lastSub1 = dsp.cmd.sub1;
    nz.latchedBeat = beat;
    nz.writePos = 0;
    nz.gate = 1.0f;
    nz.beatGain = 0.0f;
    nz.fillCount = 0;
    nz.fillGain = 0.0f;
    std::fill(nz.state, nz.state + 8, 0.0f);
    lfo.settings(dsp.cmd.sub2);
    nz.resonance = (echoSet.knobMode == 1)
                       ? (float) lfo.slewed / 252.0f * g_cstm_scnfx_filter_reso_tbl[3][echoSet.resChoice]
                       : 0.7f;
    startRequest = false;
    changeNotice = true;
}

// The FX bus only passes through: the effect's own sound is the noise.
void SceneSection::scnfx_noise(PluginDSP& dsp, float*, float*)
{
    SceneNoise& nz = noise;
    const float up = dsp.fadeUpStep;
    uint8_t* ring = dsp.memory() + tvqmem::kNoiseRing;

    if (startRequest)
        noiseStart(dsp);
    if (changeNotice)
    {
        dryA.counter = 0;
        dryRetarget = false;
        changeNotice = false;
    }

    // 1. Restart columns.
    const uint16_t cols[6] = { column(kCenter, 2), column(kFreqLower, 7), column(kFreqUpper, 7),
                               column(kModResSelect, 1), column(kModType, 4), column(kResType, 2) };
    if (! std::equal(cols, cols + 6, nz.restartCols))
        nz.fade.step = -up;

    // 3. White noise.
    nz.generate();

    // 4., 5. Modulation and resonance.
    calc_mod_knob_lfo(dsp, false);
    nz.resonance = (echoSet.knobMode == 1)
                       ? (float) lfo.slewed / 252.0f * g_cstm_scnfx_filter_reso_tbl[3][echoSet.resChoice]
                       : 0.7f;

    // 6. Band-pass rows: the band sits 50 steps above the knob, a positive
    // modulation lowers it.
    const int k = dsp.cmd.sceneVolume;
    const BandSweep& sw = kNoiseSweep[nz.sweep];
    for (int b = 0; b < 2; ++b)
    {
        if (nz.slewedMain < k) ++nz.slewedMain;
        else if (nz.slewedMain > k) --nz.slewedMain;
        const int j = std::clamp(nz.slewedMain + (int) ((1.0f - lfo.mod[b * kHalf]) * 50.0f), 0, 255);
        const double f = (j <= 3) ? sw.f0 : sw.f0 * std::pow((double) sw.v, j - 4);
        const double K = (j <= 233) ? sw.K0 : sw.K0 * std::pow((double) sw.w, j - 234);
        double rowIn[5];
        edgeBandPass(f, f * (K + 0.5) / (K - 0.5), rowIn);
        for (int c = 0; c < 5; ++c)
            nz.rows[b][c] = (float) rowIn[c];
        const double R = nz.resonance;
        nz.gains[b] = (float) ((j <= 3) ? R : R + 0.1 * pow16((j - 3) / 252.0));
    }

    // 7. Filter the noise.
    scnfx_fb_bpf(nz.rows, nz.gains, nz.state, nz.noiseL, nz.noiseR, nz.filtL, nz.filtR);

    // 8., 9. Level, knob-low amount and volume.
    const float L = levelCurve(nz.slewedMain);
    nz.cTarget = lowAmount(knobX(nz.slewedMain));
    const int sub1 = dsp.cmd.sub1;
    if (sub1 != nz.lastSub1)
    {
        nz.lastSub1 = (uint16_t) sub1;
        nz.volume.fadeTo(noiseVolume(*this, sub1), up);
    }
    const float cStep = (nz.cTarget - nz.c) * dsp.frameStep;
    float fadeSeq[kFrame], gateSeq[kFrame];
    nz.fade.sequence(fadeSeq);
    gateSequence(dsp, nz.gate, gateSeq);   // 2. the input gate
    float c = nz.c;
    for (int i = 0; i < kFrame; ++i)
    {
        c += cStep;
        nz.volume.gain += nz.volume.step;
        const float gain = gateSeq[i] * L * nz.volume.gain * (1.0f - c * c) * fadeSeq[i];
        nz.noiseL[i] = nz.filtL[i] * gain;
        nz.noiseR[i] = nz.filtR[i] * gain;
    }
    nz.c = nz.cTarget;
    nz.volume.endFrame();

    // 10. Noise echo half a beat behind, read from the ring.
    const uint32_t D = 48u * std::min<uint32_t>(nz.latchedBeat, kNoiseBeatLimit);   // floats
    readBehind(dsp, ring, kRingBytes, nz.writePos, 4u * D, nz.ring);
    const float beatStep = (nz.latchedBeat == beat) ? up : -up;
    float fillStep;
    if (nz.fillCount >= D || nz.fillCount >= 0x180000u)
        fillStep = up;
    else
        fillStep = -up;
    if (nz.fillCount < 0x180000u)
        nz.fillCount += 64;

    // 11. Taps.
    for (int i = 0; i < kFrame; ++i)
    {
        float bg = nz.beatGain + beatStep;
        if (bg < 0.0f)
        {
            bg = 0.0f;
            nz.latchedBeat = beat;
        }
        else if (bg > 1.0f)
            bg = 1.0f;
        nz.beatGain = bg;
        nz.fillGain = std::clamp(nz.fillGain + fillStep, 0.0f, 1.0f);
        nz.tapL[i] = nz.ring[2 * i] * bg * nz.fillGain;
        nz.tapR[i] = nz.ring[2 * i + 1] * bg * nz.fillGain;
    }

    // 12. The ring takes the noise and half of the taps.
    for (int i = 0; i < kFrame; ++i)
    {
        nz.ring[2 * i] = nz.noiseL[i] * gateSeq[i] + 0.5f * nz.tapL[i];
        nz.ring[2 * i + 1] = nz.noiseR[i] * gateSeq[i] + 0.5f * nz.tapR[i];
    }
    dsp.qdma_copy(nz.ring, ring + nz.writePos, 256);
    nz.writePos += 256;
    if (nz.writePos >= kRingBytes)
        nz.writePos = 0;

    // 13. Wet and dry.
    for (int i = 0; i < kFrame; ++i)
    {
        dsp.sceneWetFrame.L[i] = nz.noiseL[i] * gateSeq[i] + 0.35f * fadeSeq[i] * nz.tapL[i];
        dsp.sceneWetFrame.R[i] = nz.noiseR[i] * gateSeq[i] + 0.35f * fadeSeq[i] * nz.tapR[i];
    }
    dryAtFullLevel(dsp);
    nz.gate = gateSeq[kFrame - 1];

    // 14. Customize fade.
    if (nz.fade.endFrame(fadeSeq[kFrame - 1], up))
        startRequest = true;
}
