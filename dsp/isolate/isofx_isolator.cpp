// The Isolate crossover, the knob-weighted dry frame, the isolator (mode 1) and the
// 3-band copy that keeps band-split copies of the FX bus in the delay memory.
#include "dsp/PluginDSP.h"
#include "dsp/RampLoop.h"
#include "dsp/isolate/IsolateTables.h"

#include <algorithm>
#include <cstring>

namespace
{
constexpr uint16_t kMaxCross = isotab::kCrossChoices - 1;
constexpr uint16_t kMaxGainSel = isotab::kGainLevels - 1;

// Crossover choices come from the command block; anything past the table reads its last row.
uint16_t crossChoice(uint16_t word) { return std::min(word, kMaxCross); }

// One fourth-order section: the same row twice in series, one row for both channels.
void lr4(const float* xL, const float* xR, const float* row, float* yL, float* yR, float* state)
{
    PluginDSP::DSPF_sp_biquad4a_sa(xL, row, row + 3, yL, xR, row, row + 3, yR, state, kDspFrame);
}

// Isolator gain of a band from its knob, cut selection and boost selection.
float isolatorGain(uint16_t k, uint16_t cut, uint16_t boost)
{
    using namespace isotab;
    if (k <= 1)
        return iso_gaindown_t[cut];
    if (k <= 123)
        return 1.0f - (float) (124 - k) * iso_gaindown_t[kGainLevels + cut];
    if (k <= 131)
        return 1.0f;
    if (k <= 253)
        return 1.0f + (float) (k - 131) * iso_gainup_t[kGainLevels + boost];
    return iso_gainup_t[boost];
}

// Weighted sum of the three bands of divBand with gains that step once per sample.
void mixBands(const IsoFrame* bands, FadeRamp* g, float* outL, float* outR)
{
    float gain[3] = { g[0].gain, g[1].gain, g[2].gain };
    const float step[3] = { g[0].step, g[1].step, g[2].step };
    rampFrames(gain, [&step](size_t k, float v) { return v + step[k]; }, [&](int i, const float (&v)[3]) {
        outL[i] = v[0] * bands[0].L[i] + v[1] * bands[1].L[i] + v[2] * bands[2].L[i];
        outR[i] = v[0] * bands[0].R[i] + v[1] * bands[1].R[i] + v[2] * bands[2].R[i];
    });
    for (int k = 0; k < 3; ++k)
        g[k].gain = gain[k];
    for (int b = 0; b < IsolateSection::kBands; ++b)
        g[b].endFrame();
}
} // namespace

bool IsolateSection::takeDetectorSplit(const float* left, const float* right, IsoFrame* bands, float (*state)[8])
{
    if (left != det.inputL || right != det.inputR || std::memcmp(state, det.stateBefore, sizeof(det.stateBefore)) != 0)
        return false;
    std::memcpy(bands, det.band, sizeof(det.band));
    std::memcpy(state, det.filterState, sizeof(det.filterState));
    return true;
}

void IsolateSection::isofx_banddiv(const float* left, const float* right, uint16_t highChoice,
                                   uint16_t lowChoice)
{
    using namespace isotab;
    const uint16_t hi = crossChoice(highChoice);
    const uint16_t lo = crossChoice(lowChoice);
    if (hi == 0 && lo == 0 && takeDetectorSplit(left, right, divBand, divState))
        return;
    float (*st)[8] = divState;
    lr4(left, right, iso_hpf_t[hi], divBand[Hi].L, divBand[Hi].R, st[0]);
    lr4(left, right, iso_midhi_t[lo], divBand[Mid].L, divBand[Mid].R, st[1]);
    lr4(divBand[Mid].L, divBand[Mid].R, iso_midlow_t[hi], divBand[Mid].L, divBand[Mid].R, st[2]);
    lr4(left, right, iso_lpf_t[lo], divBand[Low].L, divBand[Low].R, st[3]);
}

void IsolateSection::isofx_genon_fade_isolator(PluginDSP& dsp, const float* left, const float* right)
{
    // Cut only, linear from 0 at knob 1 to 1 at knob 124; no boost, no range selections.
    const uint16_t knobs[kBands] = { dsp.cmd.isoHi, dsp.cmd.isoMid, dsp.cmd.isoLow };
    for (int b = 0; b < kBands; ++b)
    {
        const uint16_t k = knobs[b];
        const float target = k <= 1 ? 0.0f : k <= 123 ? 1.0f - (float) (124 - k) * 0.008130081f : 1.0f;
        dryGain[b].retarget(target);
    }
    // The fixed 284 Hz / 4649 Hz split of this frame's bus is the detector's, which ran first.
    (void) left;
    (void) right;
    mixBands(det.band, dryGain, dryFrame.L, dryFrame.R);
}

void IsolateSection::isofx_isolator(PluginDSP& dsp, const float* left, const float* right)
{
    const uint16_t knobs[kBands] = { dsp.cmd.isoHi, dsp.cmd.isoMid, dsp.cmd.isoLow };
    isolatorFrame(dsp, left, right, knobs);
}

void IsolateSection::isolatorFrame(PluginDSP& dsp, const float* left, const float* right,
                                   const uint16_t* knobWords)
{
    const uint16_t wordHigh = crossChoice(dsp.cmd.isoCrossHigh);
    const uint16_t wordLow = crossChoice(dsp.cmd.isoCrossLow);
    if (restart)
    {
        isoCrossHigh = wordHigh;
        isoCrossLow = wordLow;
        std::memset(divState, 0, sizeof(divState));
        isoCrossPending = 0;
    }

    for (int b = 0; b < kBands; ++b)
    {
        isoBandSel[b][0] = std::min(minSel(b), kMaxGainSel);
        isoBandSel[b][1] = std::min(maxSel(b), kMaxGainSel);
    }

    // A crossover change first takes every band to silence.
    const bool crossChanged = isoCrossHigh != wordHigh || isoCrossLow != wordLow;
    if (crossChanged)
        isoCrossPending = 1;

    for (int b = 0; b < kBands; ++b)
    {
        const float g = crossChanged ? isolatorGain(0, kMaxGainSel, isoBandSel[b][1])
                                     : isolatorGain(knobWords[b], isoBandSel[b][0], isoBandSel[b][1]);
        FadeRamp& gain = isoGain[b];
        if (restart)
        {
            // No ramp at the start of the mode: the driver fades it in.
            gain.target = gain.gain = g;
            gain.step = 0.0f;
            gain.counter = 0;
        }
        else
        {
            gain.retarget(g);
        }
    }
    restart = 0;

    isofx_banddiv(left, right, isoCrossHigh, isoCrossLow);
    mixBands(divBand, isoGain, dsp.isoWetFrame.L, dsp.isoWetFrame.R);

    // Switch the crossover once every band is exactly silent; the knobs bring them back.
    if (isoCrossPending && isoGain[Hi].gain == 0.0f && isoGain[Mid].gain == 0.0f
        && isoGain[Low].gain == 0.0f)
    {
        isoCrossHigh = wordHigh;
        isoCrossLow = wordLow;
        std::memset(divState, 0, sizeof(divState));
        isoCrossPending = 0;
    }
}

void IsolateSection::smoth_isofx_3band_cpy(PluginDSP& dsp, const float* left, const float* right)
{
    using namespace isotab;
    ThreeBandCopy& c = cpy;
    const uint16_t wordHigh = crossChoice(dsp.cmd.isoCrossHigh);
    const uint16_t wordLow = crossChoice(dsp.cmd.isoCrossLow);
    if (c.firstRun)
    {
        c.crossHigh = wordHigh;
        c.crossLow = wordLow;
        c.fadeState = 0;
        c.counter = 0;
        c.fadeGain = 1.0f;
        c.firstRun = 0;
    }
    if (c.fadeState == 0 && (wordHigh != c.crossHigh || wordLow != c.crossLow))
    {
        c.fadeState = 1;
        c.counter = 5;
    }
    const float step = c.fadeState == 1 ? -kFadeStep : c.fadeState == 2 ? kFadeStep : 0.0f;
    for (int i = 0; i < kDspFrame; ++i)
    {
        c.fadeGain += step;
        c.scaled.L[i] = left[i] * c.fadeGain;
        c.scaled.R[i] = right[i] * c.fadeGain;
    }

    // Unfaded, the scaled input is the bus itself.
    const bool unfaded = c.fadeState == 0 && c.fadeGain == 1.0f;
    if (! (c.crossHigh == 0 && c.crossLow == 0 && unfaded && takeDetectorSplit(left, right, c.band, c.state)))
    {
        const float* sL = c.scaled.L;
        const float* sR = c.scaled.R;
        auto split = [](const float* xL, const float* xR, const float* row, IsoFrame& y, float* state)
        {
            PluginDSP::DSPF_sp_biquad4_sa(xL, row, row + 3, y.L, xR, row, row + 3, y.R, state, kDspFrame);
        };
        split(sL, sR, iso_midhi_t[c.crossLow], c.band[Mid], c.state[1]);
        split(c.band[Mid].L, c.band[Mid].R, iso_midlow_t[c.crossHigh], c.band[Mid], c.state[2]);
        split(sL, sR, iso_hpf_t[c.crossHigh], c.band[Hi], c.state[0]);
        split(sL, sR, iso_lpf_t[c.crossLow], c.band[Low], c.state[3]);
    }

    // Each line holds frames as 32 interleaved (left, right) pairs.
    for (int b = 0; b < kBands; ++b)
    {
        PluginDSP::interleave(c.band[b].L, c.band[b].R, dsp.memory() + c.writePos[b], kDspFrame);
        c.writePos[b] += 8 * kDspFrame;
        if (c.writePos[b] >= c.end[b])
            c.writePos[b] = c.start[b];
    }

    if (c.counter != 0 && --c.counter == 0)
    {
        if (c.fadeState == 1)
        {
            // Faded out: take the new crossover with clean filters and fade back in.
            c.crossHigh = wordHigh;
            c.crossLow = wordLow;
            std::memset(c.state, 0, sizeof(c.state));
            c.fadeGain = 0.0f;
            c.fadeState = 2;
            c.counter = 5;
        }
        else if (c.fadeState == 2)
        {
            c.fadeState = 0;
            c.fadeGain = 1.0f;
        }
    }
}
