// The beat-synced four-line echo behind BpfEcho, HpfEcho, LpfEcho, CrushEcho and the
// Spiral, its band limiter and the two resonant filter kernels those effects share.
#include "dsp/PluginDSP.h"

#include <algorithm>
#include <cmath>

#include "dsp/scene/SceneTables.h"
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

using namespace scene;

namespace
{
// Saved filter state below this is set to 0, so that a silent input never leaves the
// recursion in the denormal range.
float flushTiny(float v) { return std::fabs(v) < 1e-37f ? 0.0f : v; }

// Lines hold interleaved stereo, so two of these floats make one frame.
constexpr uint32_t kLineFloats = tvqmem::kEchoLineBytes / 4;
// The longest delay is 2 beats = 96 x B samples; a line holds 196 608 frames, so a
// beat length above 2048 ms (slower than 29.3 BPM) would read past the line.
constexpr uint32_t kEchoBeatLimit = (kLineFloats / 2) / 96;

// Input gain from the main knob: closed at 0..3, open from 9.
float mainKnobGain(int k)
{
    if (k <= 3) return 0.0f;
    // 4 still gives 0, 5 gives 0.2 and 8 gives 0.8, so 9 continues the same slope to 1.
    if (k <= 8) return 0.2f * (float) k - 0.8f;
    return 1.0f;
}

// Tap gains from Sub1Volume: the input rises into line 0 and then crossfades
// line 0 -> 1 -> 2 -> 3, the gains always summing to 0.7.
void tapTargets(int s, float g[4])
{
    // 0.004016064 is 1/249, so 251 gives 0.996 and 252 completes the range.
    float x;
    if (s <= 3) x = 0.0f;
    else if (s >= 252) x = 1.0f;
    else x = (float) (s - 3) * 0.004016064f;
    g[0] = g[1] = g[2] = g[3] = 0.0f;
    if (x <= 0.25f)
        g[0] = 2.8f * x;
    else if (x <= 0.5f)
    {
        g[0] = 1.4f - 2.8f * x;
        g[1] = 2.8f * x - 0.7f;
    }
    else if (x <= 0.75f)
    {
        g[1] = 2.1f - 2.8f * x;
        g[2] = 2.8f * x - 1.4f;
    }
    else
    {
        g[2] = 2.8f - 2.8f * x;
        g[3] = 2.8f * x - 2.1f;
    }
}
} // namespace

// Runs the four lines for one frame: read the delayed blocks, derive the taps, mix input and
// feedback into the same buffers, then write these back. The tap gains weight what enters a line,
// not what leaves it, so echoes already stored ring on when Sub1Volume moves. The output holds
// only the echoes, without the direct input.
void SceneSection::scnfx_4_order_echo(PluginDSP& dsp, const float* inL, const float* inR,
                                      float* outL, float* outR)
{
    SceneFourLineEcho& e = echo4;
    const float up = dsp.fadeUpStep;
    const int k = dsp.cmd.sceneVolume;
    const int s = dsp.cmd.sub1;
    const uint32_t B = std::min<uint32_t>(beat, kEchoBeatLimit);
    uint8_t* lineBase[4];
    for (int n = 0; n < 4; ++n)
        lineBase[n] = dsp.memory() + tvqmem::kEchoLines + (uint32_t) n * tvqmem::kEchoLineBytes;

    float targets[4];
    tapTargets(s, targets);
    const float G = mainKnobGain(k);

    // A start does not clear the line memory; it zeroes the fill gains instead, which mute old
    // contents. The delays can be latched directly because the lines are silent at this point.
    if (e.startRequest)
    {
        e.startRequest = false;
        for (int n = 0; n < 4; ++n)
        {
            e.writePos[n] = 0;
            e.delayGain[n] = 0.0f;
            e.fillGain[n] = 0.0f;
            e.fillCount[n] = 0;
            e.latched[n] = gus_cstm_scnfx_4thecho_bt_tbl[std::min<uint16_t>(echoSet.timeIndex[n], 6)] * B;
        }
        e.gate = 1.0f;
        e.inTarget = G;
        e.inGain = 0.0f;
        e.inStep = G * up;
        e.inCount = 5;
        for (int n = 0; n < 4; ++n)
        {
            e.tapTarget[n] = targets[n];
            e.tapGain[n] = 0.0f;
            e.tapStep[n] = targets[n] * up;
        }
        e.tapCount = 5;
        // Recording the current knobs keeps the change tests below from treating the start as a
        // knob move.
        e.lastMain = (uint16_t) k;
        e.lastSub1 = (uint16_t) s;
    }

    // The gate acts on the input only. When it closes, the stored echoes keep circulating and fade
    // by their feedback.
    const float gateStep = (tailState == 2) ? -up : up;

    // Delays: a line whose delay changes fades out, takes the new delay while
    // silent and fades in again.
    for (int n = 0; n < 4; ++n)
    {
        // Delays are counted in floats, two per frame. With a beat of 500 ms, index 2 gives 24 x
        // 500 = 12 000 floats = 6000 frames = 125 ms, a quarter beat. A tempo change alters this
        // value too and so triggers the same fade.
        e.desired[n] = gus_cstm_scnfx_4thecho_bt_tbl[std::min<uint16_t>(echoSet.timeIndex[n], 6)] * B;
        e.delayStep[n] = (e.latched[n] == e.desired[n]) ? up : -up;
    }

    // Read 32 stereo frames at each line's delay, wrapping at the line end.
    for (int n = 0; n < 4; ++n)
        readBehind(dsp, lineBase[n], tvqmem::kEchoLineBytes, e.writePos[n], 4u * e.latched[n], e.line[n]);

    e.inTarget = G;
    if (k != e.lastMain)
    {
        // The ramp starts from the present gain, so a knob move during an earlier ramp causes no
        // jump.
        e.inStep = (G - e.inGain) * up;
        e.inCount = 5;
        e.lastMain = (uint16_t) k;
    }
    for (int n = 0; n < 4; ++n)
        e.tapTarget[n] = targets[n];
    if (s != e.lastSub1)
    {
        for (int n = 0; n < 4; ++n)
            e.tapStep[n] = (targets[n] - e.tapGain[n]) * up;
        e.tapCount = 5;
        e.lastSub1 = (uint16_t) s;
    }

    // Fill: a line stays silent after a start until it has been written for as long
    // as its delay, which keeps old memory contents out.
    for (int n = 0; n < 4; ++n)
    {
        // The count is in floats, 64 per frame, the same unit as desired. A delay of 12 000 floats
        // is held silent for 188 frames, until 12 032 have been written. The cap equals four line
        // lengths, well past the longest delay, so counting can stop there without changing the
        // comparison and cannot overflow.
        if (e.fillCount[n] <= 0x17FFFFu)
        {
            e.fillStep[n] = (e.fillCount[n] < e.desired[n]) ? -up : up;
            e.fillCount[n] += 64;
        }
        else
            e.fillStep[n] = up;
    }

    // These factors are below 1, so the loop loses level on each pass.
    const float f = g_cstm_scnfx_4thecho_fb_tbl[std::min<uint16_t>(echoSet.feedbackIndex, 2)];

    float gate = e.gate;
    for (int i = 0; i < kFrame; ++i)
    {
        for (int n = 0; n < 4; ++n)
        {
            float dg = e.delayGain[n] + e.delayStep[n];
            if (dg < 0.0f)
            {
                // The new delay is latched only at gain 0. This frame's samples were already read
                // at the old delay, so the gain stays at 0 for the rest of the frame; the next
                // frame reads at the new delay and fades in.
                dg = 0.0f;
                e.latched[n] = e.desired[n];
            }
            else if (dg > 1.0f)
                dg = 1.0f;
            e.delayGain[n] = dg;
            const float fg = std::clamp(e.fillGain[n] + e.fillStep[n], 0.0f, 1.0f);
            e.fillGain[n] = fg;
            // The tap feeds both the output and the feedback, so a line muted by either gain also
            // stops recirculating.
            e.tapL[n][i] = e.line[n][2 * i] * dg * fg;
            e.tapR[n][i] = e.line[n][2 * i + 1] * dg * fg;
        }
        e.inGain += e.inStep;
        for (int n = 0; n < 4; ++n)
            e.tapGain[n] += e.tapStep[n];
        gate = std::clamp(gate + gateStep, 0.0f, 1.0f);
        for (int n = 0; n < 4; ++n)
        {
            // This overwrites the delayed samples with the new line input, so both taps must have
            // been taken from the buffer first.
            e.line[n][2 * i] = inL[i] * e.tapGain[n] * e.inGain * gate + f * e.tapL[n][i];
            e.line[n][2 * i + 1] = inR[i] * e.tapGain[n] * e.inGain * gate + f * e.tapR[n][i];
        }
    }
    e.gate = gate;

    if (e.inCount != 0 && --e.inCount == 0)
    {
        // After five frames the gain is set to its target exactly, so rounding from the ramp does
        // not accumulate.
        e.inGain = e.inTarget;
        e.inStep = 0.0f;
    }
    if (e.tapCount != 0 && --e.tapCount == 0)
    {
        for (int n = 0; n < 4; ++n)
        {
            e.tapGain[n] = e.tapTarget[n];
            e.tapStep[n] = 0.0f;
        }
    }

    for (int i = 0; i < kFrame; ++i)
    {
        outL[i] = e.tapL[0][i] + e.tapL[1][i] + e.tapL[2][i] + e.tapL[3][i];
        outR[i] = e.tapR[0][i] + e.tapR[1][i] + e.tapR[2][i] + e.tapR[3][i];
    }

    for (int n = 0; n < 4; ++n)
    {
        // Writing comes after reading because a delay of a full line reads the very block replaced
        // here. 256 bytes are 32 stereo frames of two floats, and the line length is a multiple of
        // that, so the copy does not cross the end and the position wraps exactly.
        dsp.qdma_copy(e.line[n], lineBase[n] + e.writePos[n], 256);
        e.writePos[n] += 256;
        if (e.writePos[n] >= tvqmem::kEchoLineBytes)
            e.writePos[n] = 0;
    }
}

// Leaves the band-limited input in bandL and bandR, which the caller then hands to
// scnfx_4_order_echo. hpChoice selects the high-pass row, with larger values taken as 2.
void SceneSection::scnfx_3_band(const float* inL, const float* inR)
{
    SceneFourLineEcho& e = echo4;
    const SceneTables& t = tables();
    const float* hp = t.g_scnfx_3band_echo_mh_coef[std::min<uint16_t>(echoSet.hpChoice, 2)];
    PluginDSP::DSPF_sp_biquad4_sa(inL, hp, hp + 3, e.bandL, inR, hp, hp + 3, e.bandR, e.hpState, kFrame);
    // Only choices 0 and 1 run a low-pass, in place on the high-pass output; with 2, as CrushEcho
    // sets it, the upper band stays open.
    if (echoSet.lpChoice < 2)
    {
        const float* lp = t.g_scnfx_3band_echo_ml_coef[echoSet.lpChoice];
        PluginDSP::DSPF_sp_biquad4_sa(e.bandL, lp, lp + 3, e.bandL, e.bandR, lp, lp + 3, e.bandR, e.lpState, kFrame);
    }
}

// Biquad whose previous output, scaled by gain, is added to its input to sharpen the resonance.
// Rows and gains come in pairs, one per 16-sample half, so a sweep can move twice per frame. State
// is four floats per channel: two inputs, then two outputs.
void SceneSection::scnfx_fb_bpf(const float rows[2][5], const float* gain, float* state,
                                const float* inL, const float* inR, float* outL, float* outR)
{
    const float* in[2] = { inL, inR };
    float* out[2] = { outL, outR };
    for (int ch = 0; ch < 2; ++ch)
    {
        float* st = state + 4 * ch;
        float u1 = st[0], u2 = st[1], y1 = st[2], y2 = st[3];
        for (int i = 0; i < kFrame; ++i)
        {
            const float* r = rows[i / kHalf];
            // The stored input history is u, with the feedback included, so u1 and u2 are not
            // plain past input samples.
            const float u = in[ch][i] + gain[i / kHalf] * y1;
            const float y = r[0] * u + r[1] * u1 + r[2] * u2 - r[3] * y1 - r[4] * y2;
            u2 = u1;
            u1 = u;
            y2 = y1;
            y1 = y;
            out[ch][i] = y;
        }
        st[0] = flushTiny(u1);
        st[1] = flushTiny(u2);
        st[2] = flushTiny(y1);
        st[3] = flushTiny(y2);
    }
}

// Like scnfx_fb_bpf, but the feedback first runs through a first-order section, whose last output
// is a fifth state value per channel. Input and output of the same channel may share a buffer, as
// CrushEcho does.
void SceneSection::scnfx_iir_filter21_fb11(const float rows[2][5], const float rows1[2][3], const float* gain,
                                           float* state, const float* inL, const float* inR,
                                           float* outL, float* outR)
{
#if defined(__SSE2__)
    // The scalar path finishes the left channel before it starts the right. If outL is inR, the
    // right channel then reads left output, which this interleaved loop would not reproduce, so
    // that case is left to the scalar code.
    if (outL != inR)
    {
        // Left in lane 0, right in lane 1: each lane does the float operations of its
        // channel below, in the same order.
        auto both = [](float l, float r) { return _mm_set_ps(0.0f, 0.0f, r, l); };
        __m128 u1 = both(state[0], state[5]), u2 = both(state[1], state[6]);
        __m128 y1 = both(state[2], state[7]), y2 = both(state[3], state[8]), fb = both(state[4], state[9]);
        for (int half = 0; half < 2; ++half)
        {
            const float* r = rows[half];
            const float* r1 = rows1[half];
            const __m128 c0 = _mm_set1_ps(r[0]), c1 = _mm_set1_ps(r[1]), c2 = _mm_set1_ps(r[2]);
            const __m128 c3 = _mm_set1_ps(r[3]), c4 = _mm_set1_ps(r[4]);
            const __m128 d0 = _mm_set1_ps(r1[0]), d1 = _mm_set1_ps(r1[1]), d2 = _mm_set1_ps(r1[2]);
            const __m128 g = _mm_set1_ps(gain[half]);
            for (int i = half * kHalf; i < (half + 1) * kHalf; ++i)
            {
                const __m128 u = _mm_add_ps(both(inL[i], inR[i]), _mm_mul_ps(g, fb));
                const __m128 y = _mm_sub_ps(_mm_sub_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(c0, u), _mm_mul_ps(c1, u1)),
                                                                  _mm_mul_ps(c2, u2)),
                                                       _mm_mul_ps(c3, y1)),
                                            _mm_mul_ps(c4, y2));
                // y1 must still be the previous output here, so this step comes before the shift
                // below.
                fb = _mm_sub_ps(_mm_add_ps(_mm_mul_ps(d0, y), _mm_mul_ps(d1, y1)), _mm_mul_ps(d2, fb));
                u2 = u1;
                u1 = u;
                y2 = y1;
                y1 = y;
                _mm_store_ss(outL + i, y);
                _mm_store_ss(outR + i, _mm_shuffle_ps(y, y, 1));
            }
        }
        float v[5][4];
        _mm_storeu_ps(v[0], u1);
        _mm_storeu_ps(v[1], u2);
        _mm_storeu_ps(v[2], y1);
        _mm_storeu_ps(v[3], y2);
        _mm_storeu_ps(v[4], fb);
        // The lanes go back into the layout the scalar path uses, left in 0..4 and right in 5..9,
        // so successive calls may take either path.
        for (int k = 0; k < 5; ++k)
        {
            state[k] = flushTiny(v[k][0]);
            state[5 + k] = flushTiny(v[k][1]);
        }
        return;
    }
#endif
    const float* in[2] = { inL, inR };
    float* out[2] = { outL, outR };
    for (int ch = 0; ch < 2; ++ch)
    {
        float* st = state + 5 * ch;
        float u1 = st[0], u2 = st[1], y1 = st[2], y2 = st[3], fb = st[4];
        for (int i = 0; i < kFrame; ++i)
        {
            const int half = i / kHalf;
            const float* r = rows[half];
            const float* r1 = rows1[half];
            // fb here is the value from the previous sample, so the loop contains one sample of
            // delay and can be computed directly.
            const float u = in[ch][i] + gain[half] * fb;
            const float y = r[0] * u + r[1] * u1 + r[2] * u2 - r[3] * y1 - r[4] * y2;
            // The feedback passes the output through the first-order section.
            fb = r1[0] * y + r1[1] * y1 - r1[2] * fb;
            // The history shifts only after fb has used the old y1.
            u2 = u1;
            u1 = u;
            y2 = y1;
            y1 = y;
            out[ch][i] = y;
        }
        st[0] = flushTiny(u1);
        st[1] = flushTiny(u2);
        st[2] = flushTiny(y1);
        st[3] = flushTiny(y2);
        st[4] = flushTiny(fb);
    }
}
