// Shave/Add (mode 2) and the kick detector. Turning a knob down shaves its band
// (Low removes the detected kick, Mid and Hi crossfade into resonant sweeping
// filters); turning it up adds echo taps of the band at eighths of a beat.
#include "dsp/PluginDSP.h"
#include "dsp/isolate/IsolateTables.h"
#include "dsp/isolate/ShaveRollTables.h"
#include "dsp/isolate/SignalFunctions.h"
#include "dsp/kernels/Filter2.h"
#include "dsp/kernels/SharedInputCascades.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

namespace
{
// The detector runs on one value per frame, so this is a change per frame: a follower needs 7500
// frames to cover a range of 1.
constexpr float kFollowRate = 0.000133333335f;
constexpr float kGainRecovery = 0.00666666683f;   // the kick gain recovers from 0 to 1 in 150 frames
constexpr uint16_t kMaxMin = 2;
// Counted in floats, this is more than the longest beat of 384000, so the fill count can stop here
// and still show that the line holds a beat.
constexpr uint32_t kFillStop = 0x100000;
constexpr int kPairFloats = 2 * kDspFrame;        // one frame as interleaved pairs

float clamp01(float v) { return std::min(1.0f, std::max(0.0f, v)); }

// Low level of the kick component: the Low knob fades the removal in from 123 down to 0.
float lowLevelOf(int s) { return s <= 123 ? std::min(1.0f, (float) s / 123.0f) : 1.0f; }
} // namespace

namespace isofx
{
// One-pole smoother. Each input is read before its output is written, so in and out may be the
// same array, as in the smoothing of gainFrame.
void filter0(const float* in, float* out, int n, const float* coef, float* state)
{
    float s = *state;
    for (int i = 0; i < n; ++i)
    {
        s = coef[0] * s + coef[1] * in[i];
        out[i] = s;
    }
    *state = s;
}

// Follows the rectified input: the part above the envelope is added by coef[1], while coef[3]
// takes away a share of the envelope at each step, also during a rise. coef[4] scales only the
// output. state needs two floats, the envelope and the last excess.
void envelope(const float* in, float* out, int n, const float* coef, float* state)
{
    for (int i = 0; i < n; ++i)
    {
        const float d = std::fabs(in[i]) - state[0];
        state[1] = std::max(d, 0.0f);
        state[0] = state[0] + state[1] * coef[1] - state[0] * coef[3];
        out[i] = state[0] * coef[4];
    }
}

// Peak hold: a rise is taken at once, a fall is limited to rate per value. From 1.0 with rate 0.1,
// an input of 0.5 gives 0.9. in and out may be the same.
void topenv(const float* in, float* out, float rate, int n, float* state)
{
    float prev = *state;
    for (int i = 0; i < n; ++i)
    {
        const float x = in[i];
        prev = prev - x > rate ? prev - rate : x;
        out[i] = prev;
    }
    *state = prev;
}

// The mirror of topenv: a fall is taken at once and a rise is limited to rate, so it holds the
// valleys. Used on the kick gain, it lets a cut start immediately and fade away slowly.
void botenv(const float* in, float* out, float rate, int n, float* state)
{
    float prev = *state;
    for (int i = 0; i < n; ++i)
    {
        const float x = in[i];
        prev = x - prev > rate ? prev + rate : x;
        out[i] = prev;
    }
    *state = prev;
}

void downsample(int factor, float* out, const float* in, int n, uint32_t* integrators, uint32_t* combs)
{
    // Second-order CIC with differential delay 2; the integrators wrap, and the combs'
    // differences undo the wrap exactly.
    const int64_t divisor = 4LL * factor * factor;
    int o = 0;
    for (int g = 0; g < n; g += factor)
    {
        const int end = std::min(n, g + factor);
        for (int i = g; i < end; ++i)
        {
            // Converting a float outside the 32-bit range to an integer is undefined. The upper
            // limit is the largest float below 2 to the power 31.
            const float scaled = std::min(2147483520.0f, std::max(-2147483648.0f, in[i] * 32768.0f));
            integrators[0] += (uint32_t) (int32_t) scaled;
            integrators[1] += integrators[0];
        }
        const uint32_t now = integrators[1];
        const uint32_t d1 = now - combs[1];
        const uint32_t d2 = d1 - combs[3];
        // Each comb keeps its last two values, newest first, so index 1 and 3 hold the value from
        // two outputs ago. The older one must be shifted before the newer one is overwritten.
        combs[1] = combs[0];
        combs[0] = now;
        combs[3] = combs[2];
        combs[2] = d1;
        const int64_t diff = d2 >= 0x80000000u ? (int64_t) d2 - 0x100000000LL : (int64_t) d2;
        const uint16_t low16 = (uint16_t) (uint64_t) (diff / divisor);
        const int32_t value = low16 >= 0x8000u ? (int32_t) low16 - 0x10000 : (int32_t) low16;
        out[o++] = (float) value * (1.0f / 32768.0f);
    }
}
} // namespace isofx

// Loads the filters and cut depth of a kick type into kick, which the detector and the split in
// isofx_shave_multitap share. Types above 2 use 2. Filter memories are left alone, so a caller
// that switches types has to clear its own.
void IsolateSection::loadKickoffSet(uint16_t type)
{
    const isotab::ShaveAddTables& t = isotab::shaveAddTables();
    kick.type = std::min<uint16_t>(type, kMaxMin);
    const int k = kick.type;
    std::memcpy(kick.lpf[0], t.gf_iso_kickoff_lpf1_coef[k], sizeof(kick.lpf[0]));
    std::memcpy(kick.lpf[1], t.gf_iso_kickoff_lpf2_coef[k], sizeof(kick.lpf[1]));
    std::memcpy(kick.lpf[2], t.gf_iso_kickoff_lpf3_coef[k], sizeof(kick.lpf[2]));
    std::memcpy(kick.hpf[0], t.gf_iso_kickoff_hpf1_coef[k], sizeof(kick.hpf[0]));
    std::memcpy(kick.hpf[1], t.gf_iso_kickoff_hpf2_coef[k], sizeof(kick.hpf[1]));
    std::memcpy(kick.hpf[2], t.gf_iso_kickoff_hpf3_coef[k], sizeof(kick.hpf[2]));
    kick.depth = isotab::gf_iso_kickoff_depth[k];
}

// Turns the low end of the bus into kick.gainFrame, a per-sample gain that is 1 without a kick and
// falls while one sounds. isofx_shave_multitap reads that array, so this has to run before it in
// each frame.
void IsolateSection::isofx_cut_thresh(const float* left, const float* right)
{
    using namespace isofx;
    KickDetect& k = kick;
    if (k.type > 2)
        k.type = 0;

    // The low end of the bus, as one mono value per frame.
    float l[kDspFrame], r[kDspFrame], mono[kDspFrame];
    std::memcpy(l, left, sizeof(l));
    std::memcpy(r, right, sizeof(r));
    biquad2a_sa_chain_in_place(l, r, k.lpf, k.lowpassState, 3, kDspFrame);
    for (int i = 0; i < kDspFrame; ++i)
        mono[i] = (l[i] + r[i]) * 0.5f;
    float v = 0.0f;
    downsample(kDspFrame, &v, mono, kDspFrame, k.integrator, k.comb);

    const float* set = isotab::kick_env_sets[k.type];
    k.gf_coef_env1[0] = 0.0f;
    k.gf_coef_env1[1] = set[0];
    k.gf_coef_env1[2] = 0.0f;
    k.gf_coef_env1[3] = set[1];
    k.gf_coef_env1[4] = set[2];
    float e, t, s, p, b;
    // From the envelope e come its fast peak t and a smoothed copy s; from s come the slow peak p
    // and the valley b. The later calls use the outputs of the earlier ones, so the order matters.
    envelope(&v, &e, 1, k.gf_coef_env1, k.envState);
    topenv(&e, &t, kFollowRate, 1, &k.top);
    filter0(&e, &s, 1, isotab::gf_coef_envlong, &k.smooth);
    topenv(&s, &p, kFollowRate, 1, &k.peak);
    botenv(&s, &b, k.type == 2 ? 0.0004f : 0.00026666667f, 1, &k.valley);

    // A kick is an envelope above its slow peak by a part of its fast peak; it is cut
    // towards the envelope's valley for at most the type's mask length.
    const float lower = p;
    const float upper = p + (k.type == 2 ? 0.02f : 0.1f) * t;
    float gain = 1.0f;
    if (e > lower)
    {
        // hits counts frames above the upper threshold. Between the thresholds it stays as it is,
        // so a wavering envelope does not start a new kick. Only a fall to the lower one clears
        // it, and after the mask length the gain target stays at 1 until then.
        if (e > upper)
            ++k.hits;
        const uint16_t mask = (uint16_t) isotab::gf_kick_off_masktime[k.type];
        // With depth 1, an envelope of 0.5 over a valley of 0.05 gives 0.05 / 5, a gain of about
        // 0.01. The small constant keeps the division defined for a zero envelope.
        if (k.hits >= 1 && k.hits < mask)
            gain = clamp01(b / (10.0f * k.depth * e + 0.00001f));
    }
    else
    {
        k.hits = 0;
    }
    botenv(&gain, &gain, kGainRecovery, 1, &k.gain);

    std::fill(std::begin(k.gainFrame), std::end(k.gainFrame), gain);
    // The gain is found once per frame. Smoothing it sample by sample, with a state kept between
    // frames, avoids a step at the frame border.
    filter0(k.gainFrame, k.gainFrame, kDspFrame, isotab::gf_coef_envext, &k.gainSmooth);
}

void IsolateSection::isofx_fb_filter(const float coef5[2][5], const float coef3[2][3], const float gain[2],
                                     float* state, const float* inL, const float* inR, float* outL, float* outR)
{
    // The same biquad-with-first-order-feedback structure as the Scene's colour filter.
    SceneSection::scnfx_iir_filter21_fb11(coef5, coef3, gain, state, inL, inR, outL, outR);
}

void IsolateSection::isofx_3_band(const float* left, const float* right)
{
    using namespace isotab;
    auto split = [](const float* xL, const float* xR, const float* row, IsoFrame& y, float* st)
    { PluginDSP::DSPF_sp_biquad4_sa(xL, row, row + 3, y.L, xR, row, row + 3, y.R, st, kDspFrame); };
    split(left, right, g_isofx_gate_hpf4649_coef, sa.band3[Hi], sa.bandState[0]);
    // The mid band is filtered twice: this high-pass writes it and the low-pass below works on
    // that result in place, so the two must stay in this order.
    split(left, right, g_isofx_gate_hpf284_coef, sa.band3[Mid], sa.bandState[1]);
    split(sa.band3[Mid].L, sa.band3[Mid].R, g_isofx_gate_lpf4649_coef, sa.band3[Mid], sa.bandState[2]);
    split(left, right, g_isofx_gate_lpf284_coef, sa.band3[Low], sa.bandState[3]);
}

void IsolateSection::isofx_multitap_delay(PluginDSP& dsp)
{
    ShaveAddState& m = sa;
    const uint32_t lineBytes = tvqmem::kIsolateLineBytes;

    // One beat is D floats of the line (interleaved pairs).
    const uint32_t D = std::min<uint32_t>(384000u, std::max<uint32_t>(960u, 96u * m.tapBeat));
    for (int t = 0; t < ShaveAddState::kTaps; ++t)
        m.tapDelay[t] = (uint32_t) (isotab::gf_mutitap_time[t] * (float) D);
    for (int b = 0; b < kBands; ++b)
        for (int t = 0; t < ShaveAddState::kTaps; ++t)
        {
            const uint32_t back = 4u * m.tapDelay[t];
            const uint32_t into = m.lineWrite[b] - m.lineStart[b];
            // lineWrite still points to where this frame will go, because the line is written at
            // the end of this method. A position before the line's start wraps by one line length.
            m.tapRead[b][t] = into >= back ? m.lineWrite[b] - back : m.lineWrite[b] + lineBytes - back;
        }

    // The taps stay muted until the line holds a beat, then ramp in.
    const bool holdsBeat = m.fill >= D;
    // For a beat length of 500, D is 48000 floats, which takes 750 frames of 64 to fill. Until
    // then G is 0, so old memory contents are not heard.
    if (m.fill < kFillStop)
    {
        if (! holdsBeat)
            m.startRamp = 0.0f;
        m.fill += kPairFloats;
    }
    const uint16_t beatNow = dsp.cmd.isoBeatLength;
    float G[kDspFrame];
    for (int i = 0; i < kDspFrame; ++i)
    {
        if (holdsBeat)
            m.startRamp = std::min(1.0f, m.startRamp + kFadeStep);
        // A new beat length fades the taps out, moves them, and fades them back in.
        if (m.tapBeat == beatNow)
        {
            m.beatFade = std::min(1.0f, m.beatFade + kFadeStep);
        }
        else
        {
            m.beatFade -= kFadeStep;
            if (m.beatFade < 0.0f)
            {
                m.beatFade = 0.0f;
                m.tapBeat = beatNow;
            }
        }
        G[i] = holdsBeat ? m.startRamp * m.beatFade : 0.0f;
    }

    // Tap weights per band from its smoothed knob above the neutral zone and its pattern.
    for (int b = 0; b < kBands; ++b)
    {
        // x runs from 0 to 124, and a thus reaches 3, 2 and 3.1 in the three patterns. Subtracting
        // 1 or 2 delays a tap's entry, and clamp01 cuts off both ends. In pattern 0 the middle tap
        // comes first, then taps 1 and 5, then the rest: at x = 62, a is 1.5 and they stand at 1,
        // 0.5 and 0.
        const float x = (float) std::max(0, band[b].smoothKnob - 131);
        float w[ShaveAddState::kTaps];
        switch (std::min<uint16_t>(maxSel(b), 2))
        {
            case 0:
            {
                const float a = 0.0241935477f * x;
                const float v[] = { a - 2, a - 1, a - 2, a, a - 2, a - 1, a - 2 };
                std::copy(std::begin(v), std::end(v), w);
                break;
            }
            case 1:
            {
                const float a = 0.0161290318f * x;
                const float v[] = { a - 1, a, a - 1, a, a - 1, a, a - 1 };
                std::copy(std::begin(v), std::end(v), w);
                break;
            }
            default:
            {
                const float a = 0.025f * x;
                const float v[] = { 0, a, 0, a - 1, 0, a - 2, 0 };
                std::copy(std::begin(v), std::end(v), w);
                break;
            }
        }
        // As more taps come in the sum is turned down, from about 1 just above x = 62 to 0.634 at
        // 124.
        m.gf_multitap_3band_vol_fix[b] = x > 62.0f ? 1.378f - 0.006f * x : 1.0f;
        for (int t = 0; t < ShaveAddState::kTaps; ++t)
        {
            m.weightPrev[b][t] = m.weightNew[b][t];
            m.weightNew[b][t] = clamp01(w[t]) * m.gf_multitap_3band_vol_fix[b];
        }
    }

    // Gather each tap's frame, in two parts where it crosses the line's end.
    uint8_t* mem = dsp.memory();
    for (int b = 0; b < kBands; ++b)
        for (int t = 0; t < ShaveAddState::kTaps; ++t)
        {
            const uint32_t pos = m.tapRead[b][t];
            const uint32_t bytes = sizeof(m.tapData[b][t]);
            const uint32_t first = std::min(bytes, m.lineEnd[b] - pos);
            uint8_t* dst = reinterpret_cast<uint8_t*>(m.tapData[b][t]);
            dsp.qdma_copy(mem + pos, dst, first);
            if (first < bytes)
                dsp.qdma_copy(mem + m.lineStart[b], dst + first, bytes - first);
        }

    for (int b = 0; b < kBands; ++b)
    {
        IsoFrame& o = m.tapOut[b];
        for (int i = 0; i < kDspFrame; ++i)
        {
            // f reaches exactly 1 at the last sample, so the next frame, which starts from these
            // weights as weightPrev, continues without a jump.
            const float f = (float) (i + 1) * (1.0f / (float) kDspFrame);
            float l = 0.0f, r = 0.0f;
            for (int t = 0; t < ShaveAddState::kTaps; ++t)
            {
                const float wt = m.weightPrev[b][t] + (m.weightNew[b][t] - m.weightPrev[b][t]) * f;
                l += wt * m.tapData[b][t][2 * i];
                r += wt * m.tapData[b][t][2 * i + 1];
            }
            o.L[i] = G[i] * l;
            o.R[i] = G[i] * r;
        }
    }

    // Write this frame: the high band, the mid band and the kick component.
    const IsoFrame* src[kBands] = { &m.band3[Hi], &m.band3[Mid], &m.kickPart };
    for (int b = 0; b < kBands; ++b)
    {
        PluginDSP::interleave(src[b]->L, src[b]->R, mem + m.lineWrite[b], kDspFrame);
        m.lineWrite[b] += 8 * kDspFrame;
        if (m.lineWrite[b] >= m.lineEnd[b])
            m.lineWrite[b] = m.lineStart[b];
    }
}

// Fills one of the two coefficient rows per frame for both shave filters, from the smoothed knobs.
// The filter table is shared: rows 0 to 127 belong to Mid and 128 to 255 to Hi. The enable factors
// are 1 only for variant 1, so the other variants run with a gain of 0.
void IsolateSection::shaveRows(int half)
{
    const isotab::ShaveAddTables& tab = isotab::shaveAddTables();
    const int hi = band[Hi].smoothKnob;
    const int mid = band[Mid].smoothKnob;

    // Mid: a resonant high-pass sweeping up from 30 Hz to 5 kHz as the knob goes down.
    ShaveFilter& fm = sa.shave[1];
    const int mRow = std::min(mid, 127);
    std::memcpy(fm.row5[half], tab.gf_isofx_kickoff_fil_table[mRow], sizeof(fm.row5[half]));
    std::memcpy(fm.row3[half], tab.gf_iso_shave_fil_fb_table[mRow], sizeof(fm.row3[half]));
    // This rises from 0.8 at knob 0 to 1.06 at 26, then stays near 1 and drops late: about 0.96 at
    // 100 and 0 at 123.
    const float gMid = mid >= 124 ? 0.0f
                       : mid < 27 ? 0.8f + 0.01f * (float) mid
                                  : 1.0f - std::pow((float) mid / 123.0f, 16.0f);
    fm.gain[half] = 0.9f * sa.midEnable * gMid;

    // Hi: a resonant low-pass sweeping down from 10 kHz to 225 Hz.
    ShaveFilter& fh = sa.shave[0];
    const int hRow = hi <= 127 ? 128 + hi : 255;
    std::memcpy(fh.row5[half], tab.gf_isofx_kickoff_fil_table[hRow], sizeof(fh.row5[half]));
    std::memcpy(fh.row3[half], tab.gf_iso_shave_fil_fb_table[hRow], sizeof(fh.row3[half]));
    // Near 2 for most of the range, it falls towards 0 at the bottom: about 1.49 at knob 10 and 0
    // at knob 0.
    const float gHi = hi >= 124 ? 0.0f : 2.0f * (1.0f - std::pow((float) (123 - hi) / 123.0f, 16.0f));
    fh.gain[half] = sa.highEnable * gHi;
}

// Resets the mode's state, including filter memories and the fill count, so the taps begin muted.
// Latched variants, Low level and beat length start at their current values, so no fade or ramp is
// pending in the first frame.
void IsolateSection::shaveStart(PluginDSP& dsp)
{
    const uint16_t knobs[kBands] = { dsp.cmd.isoHi, dsp.cmd.isoMid, dsp.cmd.isoLow };
    sa = ShaveAddState {};
    for (int b = 0; b < kBands; ++b)
    {
        band[b].smoothKnob = (int16_t) std::min<uint16_t>(knobs[b], 255);
        sa.minRead[b] = sa.minLatched[b] = std::min(minSel(b), kMaxMin);
        // Band lines: high at 0x300000, mid at 0x180000, kick at 0x000000.
        sa.lineStart[b] = tvqmem::kIsolateBandLine0 + (uint32_t) (2 - b) * tvqmem::kIsolateLineBytes;
        sa.lineEnd[b] = sa.lineStart[b] + tvqmem::kIsolateLineBytes;
        sa.lineWrite[b] = sa.lineStart[b];
    }
    sa.lowTarget = sa.lowLevel = lowLevelOf(band[Low].smoothKnob);
    sa.minFadeGain = 1.0f;
    sa.highEnable = sa.minLatched[Hi] == 1 ? 1.0f : 0.0f;
    sa.midEnable = sa.minLatched[Mid] == 1 ? 1.0f : 0.0f;
    loadKickoffSet(sa.minLatched[Low]);
    sa.tapBeat = dsp.cmd.isoBeatLength;
    restart = 0;
}

// Runs one frame: take the kick out of the low end, shave Hi and then Mid, split the result into
// bands, feed and read the echo lines, and mix. The taps are fed from the shaved signal, so the
// delay must come after the shave, and the output needs tapOut from it.
void IsolateSection::isofx_shave_multitap(PluginDSP& dsp, const float* left, const float* right)
{
    if (restart)
        shaveStart(dsp);
    ShaveAddState& m = sa;
    std::memcpy(m.x.L, left, sizeof(m.x.L));
    std::memcpy(m.x.R, right, sizeof(m.x.R));

    // A new shave variant fades the mode out, switches, and fades it back in.
    bool minChanged = false;
    for (int b = 0; b < kBands; ++b)
    {
        m.minRead[b] = std::min(minSel(b), kMaxMin);
        minChanged = minChanged || m.minRead[b] != m.minLatched[b];
    }
    // A change during the fade-out is included, since the newest minRead is latched at its end.
    // One during the fade-in waits until the state is back at 0.
    if (minChanged && m.minFadeState == 0)
    {
        m.minFadeState = 1;
        m.minFadeCounter = 5;
    }
    const float fadeStep = m.minFadeState == 1 ? -kFadeStep : m.minFadeState == 2 ? kFadeStep : 0.0f;

    const uint16_t knobs[kBands] = { dsp.cmd.isoHi, dsp.cmd.isoMid, dsp.cmd.isoLow };
    // The knobs move two steps per frame, and each step gives its own coefficient row, which makes
    // the sweep finer than the frame rate.
    for (int h = 0; h < 2; ++h)
    {
        for (int b = 0; b < kBands; ++b)
            band[b].stepKnob(knobs[b]);
        m.lowTarget = lowLevelOf(band[Low].smoothKnob);
        shaveRows(h);
    }

    // Kick-off split: the low part goes as far as the kick gain lets it.
    float hL[kDspFrame], hR[kDspFrame], lL[kDspFrame], lR[kDspFrame];
    std::memcpy(hL, m.x.L, sizeof(hL));
    std::memcpy(hR, m.x.R, sizeof(hR));
    std::memcpy(lL, m.x.L, sizeof(lL));
    std::memcpy(lR, m.x.R, sizeof(lR));
    for (int s = 0; s < 3; ++s)
    {
        filter2(hL, hL, hR, hR, kDspFrame, kick.hpf[s], m.splitHighState[s]);
        filter2(lL, lL, lR, lR, kDspFrame, kick.lpf[s], m.splitLowState[s]);
    }
    const float* g = kick.gainFrame;
    for (int i = 0; i < kDspFrame; ++i)
    {
        // At gain 1 this is zero. Added in full to x it gives hL - lL whatever the gain, so the
        // cut is undone; left out, x keeps hL - g x lL with the kick reduced. The Low level
        // chooses between the two.
        m.kickPart.L[i] = (g[i] - 1.0f) * lL[i];
        m.kickPart.R[i] = (g[i] - 1.0f) * lR[i];
        m.x.L[i] = hL[i] - g[i] * lL[i];
        m.x.R[i] = hR[i] - g[i] * lR[i];
    }
    filter2(m.x.L, m.x.L, m.x.R, m.x.R, kDspFrame, isotab::gf_coef_fineq, m.fineqState);

    // Hi, then Mid shave: crossfade from the signal into its shave filter.
    const int shaveKnob[2] = { band[Hi].smoothKnob, band[Mid].smoothKnob };
    for (int f = 0; f < 2; ++f)
    {
        ShaveFilter& sf = m.shave[f];
        float sL[kDspFrame], sR[kDspFrame];
        isofx_fb_filter(sf.row5, sf.row3, sf.gain, sf.state, m.x.L, m.x.R, sL, sR);
        const int k = shaveKnob[f];
        float c = 1.0f;
        if (k <= 123)
        {
            const float u = 1.0f - (float) k / 123.0f;
            // The filter takes over within the first quarter of the travel. At knob 123 c is 1, at
            // 108 about 0.51, and from 92 down it is 0 and only the filter is heard.
            c = u < 0.25f ? 1.0f - 4.0f * u : 0.0f;
        }
        sf.xfadeTarget = c;
        const float step = (c - sf.xfade) * (1.0f / (float) kDspFrame);
        float v = sf.xfade;
        for (int i = 0; i < kDspFrame; ++i)
        {
            v += step;
            const float w = v * v;
            m.x.L[i] = sL[i] * (1.0f - w) + m.x.L[i] * w;
            m.x.R[i] = sR[i] * (1.0f - w) + m.x.R[i] * w;
        }
        const float size = std::fabs(step);
        // Rounding in the ramp can leave v a little off its end. Within one step of 0 or 1 it is
        // set exactly there.
        if (v < size)
            v = 0.0f;
        else if (v > 1.0f - size)
            v = 1.0f;
        sf.xfade = v;
    }

    isofx_3_band(m.x.L, m.x.R);
    isofx_multitap_delay(dsp);

    // Output: the shaved signal, the kick component by the Low level, and the taps.
    const float lowStep = (m.lowTarget - m.lowLevel) * (1.0f / (float) kDspFrame);
    float low = m.lowLevel;
    float fade = m.minFadeGain;
    const IsoFrame* T = m.tapOut;
    for (int i = 0; i < kDspFrame; ++i)
    {
        low += lowStep;
        const float lv = clamp01(low);
        fade += fadeStep;
        dsp.isoWetFrame.L[i] = (m.x.L[i] + lv * m.kickPart.L[i]
                                + 0.77f * (T[Hi].L[i] + T[Mid].L[i] + 1.5f * T[Low].L[i])) * fade;
        dsp.isoWetFrame.R[i] = (m.x.R[i] + lv * m.kickPart.R[i]
                                + 0.77f * (T[Hi].R[i] + T[Mid].R[i] + 1.5f * T[Low].R[i])) * fade;
    }
    m.lowLevel = m.lowTarget;
    m.minFadeGain = fade;

    if (m.minFadeCounter != 0 && --m.minFadeCounter == 0)
    {
        if (m.minFadeState == 1)
        {
            // Faded out: take the new variants with clean filters; the taps start again.
            m.minFadeGain = 0.0f;
            m.minFadeState = 2;
            m.minFadeCounter = 5;
            // The output is silent here, so switching filters and clearing their memories is not
            // heard. The Low variant picks the kick set, which the detector uses as well; Hi and
            // Mid only switch their filter gain. Clearing fill mutes the taps until a beat has
            // been written again.
            std::memcpy(m.minLatched, m.minRead, sizeof(m.minLatched));
            loadKickoffSet(m.minLatched[Low]);
            m.highEnable = m.minLatched[Hi] == 1 ? 1.0f : 0.0f;
            m.midEnable = m.minLatched[Mid] == 1 ? 1.0f : 0.0f;
            std::memset(m.splitHighState, 0, sizeof(m.splitHighState));
            std::memset(m.splitLowState, 0, sizeof(m.splitLowState));
            std::memset(m.fineqState, 0, sizeof(m.fineqState));
            m.fill = 0;
        }
        else if (m.minFadeState == 2)
        {
            m.minFadeGain = 1.0f;
            m.minFadeState = 0;
        }
    }
}
