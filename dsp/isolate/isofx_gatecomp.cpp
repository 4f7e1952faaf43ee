// The band-level detector (every frame) and Gate/Comp (mode 4): per band, the knob
// gates the band below its neutral zone and drives it into a clipper above it.
#include "dsp/PluginDSP.h"
#include "dsp/isolate/IsolateTables.h"
#include "dsp/kernels/SharedInputCascades.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace
{
constexpr uint16_t kMaxSel = 2;            // gate and drive variants 0..2
constexpr uint16_t kBlockFrames = 50;      // one history block: 1600 samples
constexpr uint16_t kLowLevelFrames = 1800;
constexpr uint16_t kReleaseFrames = 1500;
constexpr float kKnobUnit = 0.009345794f;  // 1/107: one knob step inside a 107-step zone

void lr4(const float* xL, const float* xR, const float* row, float* yL, float* yR, float* state)
{
    PluginDSP::DSPF_sp_biquad4a_sa(xL, row, row + 3, yL, xR, row, row + 3, yR, state, kDspFrame);
}

void biquad(const float* xL, const float* xR, const float* row, float* yL, float* yR, float* state)
{
    PluginDSP::DSPF_sp_biquad2a_sa(xL, row, row + 3, yL, xR, row, row + 3, yR, state, kDspFrame);
}

struct GateParams
{
    float T, R, A, trimTarget;
};

// Gate threshold factor, release and attack of a band for its gate variant m.
GateParams gateParams(int band, uint16_t m, int s)
{
    const float u = (float) (107 - s) * kKnobUnit;
    const float g = 1.0f - (1.0f - u) * (1.0f - u);
    const float r = 1.0f - u * u;
    const float attack = band == IsolateSection::Low ? 0.00244308077f : 1.0f;
    if (m == 2 && s <= 10)
    {
        // The knob's last steps also fade the band down to silence.
        const float w = (float) (10 - s) * 0.1f;
        switch (band)
        {
            case IsolateSection::Hi: return { 0.434f * w + 0.766f, 0.99f, attack, 1.0f - w };
            case IsolateSection::Mid: return { 0.555f * w + 0.645f, 0.994613111f, attack, 1.0f - w };
            default: return { 0.5f * w + 0.7f, 0.99712038f, attack, 1.0f - w };
        }
    }
    struct Row { float tg, t0, rg, r0; };
    static const Row rows[3][3] = {
        { { 0.2325f, 0.33f, 0.00065616792f, 0.999177635f },
          { 0.179680318f, 0.33f, 0.00017973120f, 0.999654055f },
          { 0.436f, 0.33f, 0.00983381085f, 0.99f } },
        { { 0.14f, 0.24f, 0.00065616792f, 0.999177635f },
          { 0.19349201f, 0.33f, 0.000166949016f, 0.99966687f },
          { 0.315f, 0.33f, 0.0063525876f, 0.993481219f } },
        { { 0.36f, 0.24f, 0.00271292147f, 0.997120857f },
          { 0.28450346f, 0.24f, 0.000315461395f, 0.999518335f },
          { 0.46f, 0.24f, 0.00330169732f, 0.996532083f } },
    };
    const Row& row = rows[band][m];
    return { row.tg * g + row.t0, row.rg * r + row.r0, attack, 1.0f };
}

struct DriveParams
{
    float G, O, K;
};

// Drive gain, output gain and ceiling factor of a band for its drive variant n at
// smoothed knob s (148..255).
DriveParams driveParams(int band, uint16_t n, int s)
{
    const float x = (float) (s - 148) * kKnobUnit;
    const float fs = (float) s;
    const float x2 = x * x;
    const float soft = 0.548506916f + 0.0139931021f * (1.0f - x2);
    switch (band)
    {
        case IsolateSection::Hi:
        {
            const float o = s < 201 ? 2.2548f - 0.0087f * fs : 0.6015f - 0.0005f * fs;
            if (n == 0) return { 1.58489323f + 9.3778305f * x, o, 0.48f };
            if (n == 1) return { 1.0f + 4.01187229f * x, 1.0f - 0.498812765f * x, soft };
            return { 1.58489323f + 38.2258224f * x2, o, 0.48f };
        }
        case IsolateSection::Mid:
        {
            const float o = s < 211 ? 1.6275f - 0.0059f * fs : 0.6701f - 0.0013f * fs;
            if (n == 0) return { 1.58489323f + 9.3778305f * x, o, 0.48f };
            if (n == 1) return { 1.58489323f + 2.97987151f * x, 0.7f - 0.195193276f * x, soft };
            return { 1.58489323f + 38.2258224f * x2, o, 0.48f };
        }
        default:
        {
            const float k = 0.48f + 0.12f * (1.0f - x2);
            if (n == 0)
                return { 1.0f + 4.01187229f * x, s < 184 ? 1.5438f - 0.0033f * fs : 1.1487f - 0.0011f * fs, k };
            if (n == 1)
                return { 1.0f + 1.18336213f * x,
                         0.936609745f + 0.0633902252f * (float) (255 - s) * kKnobUnit,
                         0.583040237f + 0.0169597790f * (1.0f - x2) };
            return { 1.0f + 38.8107185f * x2, s < 184 ? 1.964f - 0.0066f * fs : 0.9124f - 0.0009f * fs, k };
        }
    }
}
} // namespace

namespace
{
// rect = max(|L|, |R|) sample by sample; returns the running std::max of `peak` and the
// rectified samples. Every value is +0, positive or NaN, so with the running maximum
// started from `peak` in every lane (a NaN never enters it, and a NaN `peak` stays) the
// lanes give the sequential result in any order.
float rectifyPeak(const float* l, const float* r, float* rect, float peak)
{
#if defined(__SSE2__)
    const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    __m128 p4 = _mm_set1_ps(peak);
    for (int i = 0; i < kDspFrame; i += 4)
    {
        const __m128 al = _mm_and_ps(_mm_loadu_ps(l + i), absMask);
        const __m128 ar = _mm_and_ps(_mm_loadu_ps(r + i), absMask);
        const __m128 v = _mm_max_ps(ar, al);   // |R| > |L| ? |R| : |L|, as std::max(|L|, |R|)
        _mm_storeu_ps(rect + i, v);
        p4 = _mm_max_ps(v, p4);                // v > p ? v : p, as std::max(p, v)
    }
    float lane[4];
    _mm_storeu_ps(lane, p4);
    return std::max(std::max(lane[0], lane[1]), std::max(lane[2], lane[3]));
#else
    for (int i = 0; i < kDspFrame; ++i)
    {
        rect[i] = std::max(std::fabs(l[i]), std::fabs(r[i]));
        peak = std::max(peak, rect[i]);
    }
    return peak;
#endif
}

// The value *std::max_element gives for block peaks (+0, positive or NaN): the first
// element when it is a NaN, else the largest of the others.
float largestOf(const float (&h)[IsolateSection::LevelDetect::kHistory])
{
    static_assert(IsolateSection::LevelDetect::kHistory % 4 == 0, "whole lanes");
#if defined(__SSE2__)
    __m128 m4 = _mm_set1_ps(h[0]);
    for (int i = 0; i < IsolateSection::LevelDetect::kHistory; i += 4)
        m4 = _mm_max_ps(_mm_loadu_ps(h + i), m4);
    float lane[4];
    _mm_storeu_ps(lane, m4);
    return std::max(std::max(lane[0], lane[1]), std::max(lane[2], lane[3]));
#else
    return *std::max_element(std::begin(h), std::end(h));
#endif
}
} // namespace

void IsolateSection::isofx_gate_comp_level_detect(const float* left, const float* right)
{
    using namespace isotab;
    LevelDetect& d = det;
    std::memcpy(d.stateBefore, d.filterState, sizeof(d.stateBefore));
    d.inputL = left;
    d.inputR = right;
    // The three sections on the input run in one loop; the Mid band's second section
    // follows on its output.
    const SharedInputCascade onInput[3] = {
        { g_isofx_gate_hpf4649_coef, d.band[Hi].L, d.band[Hi].R, d.filterState[0] },
        { g_isofx_gate_hpf284_coef, d.band[Mid].L, d.band[Mid].R, d.filterState[1] },
        { g_isofx_gate_lpf284_coef, d.band[Low].L, d.band[Low].R, d.filterState[3] },
    };
    biquad4a_sa_shared_input(left, right, onInput, 3, kDspFrame);
    lr4(d.band[Mid].L, d.band[Mid].R, g_isofx_gate_lpf4649_coef, d.band[Mid].L, d.band[Mid].R, d.filterState[2]);

    for (int b = 0; b < kBands; ++b)
    {
        d.blockPeak[b] = rectifyPeak(d.band[b].L, d.band[b].R, d.rect[b], d.blockPeak[b]);

        if (++d.frameCounter[b] >= kBlockFrames)
        {
            d.history[b][d.writeIndex[b]] = d.blockPeak[b];
            d.blockPeak[b] = 0.0f;
            d.frameCounter[b] = 0;
            d.writeIndex[b] = (uint16_t) ((d.writeIndex[b] + 1) % LevelDetect::kHistory);
            d.firstBlock[b] = 0;
        }

        float h = largestOf(d.history[b]);
        float& p = d.held[b];
        if (d.firstBlock[b])
        {
            p = h;
            h = d.blockPeak[b];
        }

        // The loudest recent block is held while the band stays above 3/4 of it; a
        // larger drop is followed at once, and the held level itself falls later.
        if (h >= p)
        {
            p = h;
            d.reference[b] = h;
            d.lowTimer[b] = 0;
        }
        else if (h < 0.75f * p)
        {
            if (d.lowTimer[b] < kLowLevelFrames)
            {
                ++d.lowTimer[b];
            }
            else
            {
                d.lowTimer[b] = 0;
                d.releaseTimer[b] = kReleaseFrames;
            }
            d.reference[b] = h;
        }
        else
        {
            d.lowTimer[b] = 0;
            d.reference[b] = p;
        }

        if (d.releaseTimer[b] != 0 && --d.releaseTimer[b] == 0)
        {
            p = h;
            d.lowTimer[b] = 0;
        }
    }
}

void IsolateSection::gatecompStart(PluginDSP& dsp)
{
    const uint16_t knobs[kBands] = { dsp.cmd.isoHi, dsp.cmd.isoMid, dsp.cmd.isoLow };
    for (int b = 0; b < kBands; ++b)
    {
        GateCompBand& g = gc[b];
        g = GateCompBand {};
        g.minLatched = std::min(minSel(b), kMaxSel);
        g.maxLatched = std::min(maxSel(b), kMaxSel);
        g.fade = 0.0f;
        g.fadeStep = kFadeStep;   // the processed path fades in over 5 frames
        const uint16_t k = knobs[b];
        if (k < 108)
        {
            g.side = -1;
            g.bypass = 0.0f;
            g.onFlag = 1;
        }
        else if (k > 148)
        {
            g.side = 1;
            g.bypass = 0.0f;
            g.onFlag = 1;
        }
        else
        {
            g.side = -1;
            g.bypass = 1.0f;
            g.onFlag = 0;
        }
        g.bypassTarget = g.bypass;
        band[b].smoothKnob = (int16_t) std::min<uint16_t>(k, 255);
        band[b].reference = FadeRamp {};
        band[b].reference.target = band[b].reference.gain = 0.05f;
        std::memcpy(g.postRow, isotab::gatecomp_post_lpf[b], sizeof(g.postRow));
    }
    restart = 0;
}

void IsolateSection::isofx_gatecomp(PluginDSP& dsp, const float* /*left*/, const float* /*right*/)
{
    // Works on the detector's band frames of this frame, not on the bus directly.
    if (restart)
        gatecompStart(dsp);
    dsp.isoWetFrame = {};
    const uint16_t knobs[kBands] = { dsp.cmd.isoHi, dsp.cmd.isoMid, dsp.cmd.isoLow };
    for (int b = 0; b < kBands; ++b)
        gatecompBand(dsp, b, knobs[b], std::min(minSel(b), kMaxSel), std::min(maxSel(b), kMaxSel));
}

namespace
{
// A gain that adding a zero step leaves as it is (all but a negative zero).
bool heldBy(float gain, float step) { return step == 0.0f && ! (gain == 0.0f && std::signbit(gain)); }
// A fade that the per-sample clamp min(1, max(0, f + step)) leaves exactly where it is.
bool settledFade(float f, float step) { return heldBy(f, step) && f >= 0.0f && f <= 1.0f; }
} // namespace

void IsolateSection::gatecompBand(PluginDSP& dsp, int b, uint16_t knob, uint16_t minNow, uint16_t maxNow)
{
    GateCompBand& g = gc[b];
    BandCommon& c = band[b];
    const IsoFrame& in = det.band[b];
    const float* rect = det.rect[b];

    // The smoothed knob moves one step per frame; crossing the neutral zone
    // requests the other side.
    const int16_t k = (int16_t) std::min<uint16_t>(knob, 255);
    if (c.smoothKnob < k)
        ++c.smoothKnob;
    else if (c.smoothKnob > k)
        --c.smoothKnob;
    if (g.side < 0 && c.smoothKnob > 147)
    {
        c.smoothKnob = 147;
        g.switchRequest = 1;
    }
    else if (g.side > 0 && c.smoothKnob < 108)
    {
        c.smoothKnob = 108;
        g.switchRequest = 1;
    }
    const int s = c.smoothKnob;

    // A new variant fades the processed path out first.
    if ((g.side < 0 && minNow != g.minLatched) || (g.side > 0 && maxNow != g.maxLatched))
        g.fadeStep = -kFadeStep;

    const bool active = g.side < 0 ? s < 108 : s >= 148;
    if (active)
    {
        g.bypassTarget = 0.0f;
        if (g.onFlag)
        {
            g.bypassStep = -g.bypass * kFadeStep;
            g.bypassCounter = 5;
            g.onFlag = 0;
        }
    }
    else
    {
        g.bypassTarget = 1.0f;
        if (! g.onFlag)
        {
            g.bypassStep = (1.0f - g.bypass) * kFadeStep;
            g.bypassCounter = 5;
            g.onFlag = 1;
        }
    }

    c.reference.retarget(det.reference[b]);

    if (g.side < 0)
    {
        // Gate: opens while the band's peak exceeds T times its reference level.
        GateParams p;
        float decay;
        if (active)
        {
            p = gateParams(b, g.minLatched, s);
            decay = 0.999667823f;
        }
        else
        {
            p = { b == Low ? 0.24f : 0.33f, 0.999916911f, b == Low ? 0.00122154038f : 1.0f, 1.0f };
            decay = 0.999833882f;
        }
        g.trimTarget = p.trimTarget;

        float ref = c.reference.gain;
        float v = g.peak;
        float e = g.env;
        for (int i = 0; i < kDspFrame; ++i)
        {
            ref += c.reference.step;
            v = rect[i] > v ? rect[i] : v * decay;
            if (v > ref * p.T)
                e = e + p.A * (1.0f - e);
            else
                e = e * p.R;
            g.gateGain[i] = e;
        }
        c.reference.gain = ref;
        c.reference.endFrame();
        g.peak = v < 1e-10f ? 0.0f : v;
        g.env = e < 1e-10f ? 0.0f : e;

        const float trimStep = (g.trimTarget - g.trim) * kFrameRampStep;
        float y = g.trim;
        float f = g.fade;
        const bool held = heldBy(y, trimStep) && settledFade(f, g.fadeStep);
        if (held)
        {
            // Trim and fade at rest: the same products with the gains held.
            for (int i = 0; i < kDspFrame; ++i)
            {
                const float gain = g.gateGain[i] * f * y;
                g.processed.L[i] = in.L[i] * gain;
                g.processed.R[i] = in.R[i] * gain;
            }
        }
        for (int i = 0; i < kDspFrame && ! held; ++i)
        {
            y += trimStep;
            f = std::min(1.0f, std::max(0.0f, f + g.fadeStep));
            const float gain = g.gateGain[i] * f * y;
            g.processed.L[i] = in.L[i] * gain;
            g.processed.R[i] = in.R[i] * gain;
        }
        g.fade = f;
        g.trim = g.trimTarget;
    }
    else
    {
        // Drive: gain into a clipper whose ceiling follows the band's level.
        const DriveParams p = driveParams(b, g.maxLatched, active ? s : 148);
        const float* xL = in.L;
        const float* xR = in.R;
        IsoFrame extra;
        if (b == Low)
        {
            biquad(in.L, in.R, isotab::g_isofx_gate_lpf284_coef, extra.L, extra.R, g.lowExtraState);
            xL = extra.L;
            xR = extra.R;
        }
        const float driveStep = (p.G - g.driveGain) * kFrameRampStep;
        const float outStep = (p.O - g.outputGain) * kFrameRampStep;
        float ref = c.reference.gain;
        float drive = g.driveGain;
        for (int i = 0; i < kDspFrame; ++i)
        {
            ref += c.reference.step;
            drive += driveStep;
            const float ceiling = ref * p.K;
            g.processed.L[i] = std::min(ceiling, std::max(-ceiling, xL[i] * drive));
            g.processed.R[i] = std::min(ceiling, std::max(-ceiling, xR[i] * drive));
        }
        c.reference.gain = ref;
        biquad(g.processed.L, g.processed.R, g.postRow, g.processed.L, g.processed.R, g.postState);
        float out = g.outputGain;
        float f = g.fade;
        const bool held = heldBy(out, outStep) && settledFade(f, g.fadeStep);
        if (held)
        {
            // Output gain and fade at rest: the same products with the gains held.
            for (int i = 0; i < kDspFrame; ++i)
            {
                g.processed.L[i] *= out * f;
                g.processed.R[i] *= out * f;
            }
        }
        for (int i = 0; i < kDspFrame && ! held; ++i)
        {
            out += outStep;
            f = std::min(1.0f, std::max(0.0f, f + g.fadeStep));
            g.processed.L[i] *= out * f;
            g.processed.R[i] *= out * f;
        }
        g.fade = f;
        g.driveGain = p.G;
        g.outputGain = p.O;
        c.reference.endFrame();
    }

    // End of a variant fade: take the new variant with a clean gate and filters.
    if (g.fade < kFadeStep)
    {
        if (g.side < 0)
            g.minLatched = minNow;
        else
            g.maxLatched = maxNow;
        g.fade = 0.0f;
        g.fadeStep = kFadeStep;
        g.env = 1.0f;
        g.peak = 0.0f;
        std::memset(g.postState, 0, sizeof(g.postState));
        std::memset(g.lowExtraState, 0, sizeof(g.lowExtraState));
        g.trim = g.trimTarget = 1.0f;
        g.driveGain = g.outputGain = 1.0f;
    }
    else if (g.fade > 1.0f - kFadeStep)
    {
        g.fade = 1.0f;
        g.fadeStep = 0.0f;
    }

    // Mix the processed path against the unprocessed band.
    float* wetL = dsp.isoWetFrame.L;
    float* wetR = dsp.isoWetFrame.R;
    float by = g.bypass;
    const bool bypassHeld = heldBy(by, g.bypassStep);
    if (bypassHeld)
    {
        // Bypass at rest: the same mix with the gain held.
        for (int i = 0; i < kDspFrame; ++i)
        {
            wetL[i] += by * in.L[i] + (1.0f - by) * g.processed.L[i];
            wetR[i] += by * in.R[i] + (1.0f - by) * g.processed.R[i];
        }
    }
    for (int i = 0; i < kDspFrame && ! bypassHeld; ++i)
    {
        by += g.bypassStep;
        wetL[i] += by * in.L[i] + (1.0f - by) * g.processed.L[i];
        wetR[i] += by * in.R[i] + (1.0f - by) * g.processed.R[i];
    }
    g.bypass = by;
    if (g.bypassCounter != 0 && --g.bypassCounter == 0)
    {
        g.bypass = g.bypassTarget;
        g.bypassStep = 0.0f;
    }

    // Side switch after crossing the neutral zone.
    if (g.switchRequest)
    {
        g.side = (int16_t) -g.side;
        g.env = 1.0f;
        g.peak = 0.0f;
        g.switchRequest = 0;
    }
}
