// Shared routines of the synthesized X-PAD voices: the one-shot trigger, the pitch-knob
// ratio, 48 kHz filter designers with polynomial sine and cosine, oscillators, noise,
// envelopes, shaping curves and a time gate. All work on sub-blocks of 16 samples.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "dsp/PluginDSP.h"
#include "dsp/xpad/XpadTables.h"

namespace
{
// The coefficients run from the cube down to the constant, so x = 0 returns c[3] alone.
double cubic(const float* c, double x) { return ((double) c[0] * x + c[1]) * x * x + (double) c[2] * x + c[3]; }
} // namespace

// The lower curve takes the knob value itself, the upper one the distance from 135, so knob 136
// enters it as 1. From 121 to 135 the rate is the constant term of the centre row and the knob has
// no effect. Both spans are clamped to 0..11 because they pick the table row.
float XpadSection::calc_oscpitch_rate(const PluginDSP& dsp, short downSpan, short upSpan) const
{
    const int c = dsp.cmd.pitch;
    const int down = std::clamp<int>(downSpan, 0, 11);
    const int up = std::clamp<int>(upSpan, 0, 11);
    if (c <= 120)
        return (float) cubic(g_coef_pitchcurve_left[down], c);
    if (c <= 135)
        return (float) cubic(g_coef_pitchcurve_cent, 0.0);
    return (float) cubic(g_coef_pitchcurve_right[up], c - 135);
}

void XpadSection::init_oscbuffer()
{
    std::memset(work, 0, sizeof(work));
}

void XpadSection::clear_fxcue_slot(PluginDSP& dsp, short slot)
{
    dsp.fxCue[std::clamp<int>(slot, 0, 4)] = {};
}

// The low four bits of the state are 0 idle, 1 sounding, 2 to 6 fading and 7 fade finished; bit
// 0x10 turns the pending restart into a stop. A press on a sounding voice moves 1 to 2 and starts
// the fade in this same call, so five frames fade: 5 x 32 samples x 0.00625 = 1, which takes the
// gate from 1 to 0. The next call finds 7 and restarts or stops. padNo must be 1..4. The result is
// true only for a stop on an idle voice.
bool XpadSection::control_1shot_osc(short padNo, float* fadeStep)
{
    Voice& v = voice[padNo - 1];
    uint16_t& code = padCode[padNo - 1];
    uint16_t s = v.state;
    if (code == 0x01)
    {
        if (s == 0)
        {
            v.gate = 1.0f;
            startFlag = 1;
            s = 1;
        }
        else if (s == 1)
        {
            s = 2;   // fade out, then restart
        }
    }
    else if (code == 0x55)
    {
        if (s == 1)
            s = 0x12;   // fade out, then stop
        else if (s == 0)
        {
            code = 0;
            *fadeStep = 0.0f;
            return true;
        }
        else
            s |= 0x10;
    }
    // The code is consumed here, so a press acts once; one that arrives during a fade changes
    // nothing.
    code = 0;

    const int n = s & 0xF;
    if (n >= 7)
    {
        *fadeStep = 0.0f;
        if ((s & 0x10) != 0)
        {
            // The caller still renders this frame, and the zero gate makes it write silence into
            // the slot.
            v.gate = 0.0f;
            s = 0;
        }
        else
        {
            v.gate = 1.0f;
            startFlag = 1;
            s = 1;
        }
    }
    else if (n >= 2)
    {
        *fadeStep = -0.00625f;
        s = (uint16_t) (s + 1);
    }
    else
    {
        *fadeStep = 0.0f;
    }
    v.state = s;
    return false;
}

void XpadSection::init_rndseed(int channel, int32_t seedA, int32_t seedB)
{
    const int c = std::clamp(channel, 1, 4) - 1;
    seed[c][0] = seedA;
    seed[c][1] = seedB;
}

void XpadSection::osc_whitenoise(int channel, float* out, int n)
{
    const int c = std::clamp(channel, 1, 4) - 1;
    uint32_t a = (uint32_t) seed[c][0];
    uint32_t b = (uint32_t) seed[c][1];
    for (int i = 0; i < n; ++i)
    {
        // The old b is output between the two updates, so the first sample after seeding is seedB
        // / 2^31. Unsigned arithmetic lets a + b wrap. A pair of zeros would stay zero and give
        // silence.
        a ^= b;
        out[i] = (float) ((double) (int32_t) b * (1.0 / 2147483648.0));
        b = a + b;
    }
    seed[c][0] = (int32_t) a;
    seed[c][1] = (int32_t) b;
}

// sin and cos of 2 pi f / 48000 as polynomials in f (Hz).
float XpadSection::sinf_kinji(float f)
{
    const double x = f;
    const double x2 = x * x, x3 = x2 * x, x4 = x2 * x2, x5 = x4 * x, x6 = x3 * x3;
    return (float) (1.3092834e-4 * x - 2.7656447e-11 * x2 - 3.6437837e-13 * x3 - 1.5541413e-18 * x4
                    + 4.5646244e-22 * x5 - 6.3200990e-27 * x6);
}

float XpadSection::cosf_kinji(float f)
{
    const double x = f;
    const double x2 = x * x, x3 = x2 * x, x4 = x2 * x2, x5 = x4 * x, x6 = x3 * x3;
    return (float) (1.0 - 7.0119611e-8 * x - 8.5055696e-9 * x2 - 1.8732750e-14 * x3 + 1.4848693e-17 * x4
                    - 1.7840120e-22 * x5 - 1.8356341e-27 * x6);
}

// The row holds b0, b1, b2, a1, a2 divided by 1 + alpha, with a1 and a2 signed as in the
// denominator; the one-pole rows instead hold a feedback term that is added. q must not be 0.
void XpadSection::make_bpf2_rbn(float f, float q, float* row)
{
    const float s = sinf_kinji(f), c = cosf_kinji(f);
    const float alpha = s / (2.0f * q);
    const float h = 1.0f / (1.0f + alpha);
    row[0] = alpha * h;
    row[1] = 0.0f;
    row[2] = -alpha * h;
    row[3] = -2.0f * c * h;
    row[4] = (1.0f - alpha) * h;
}

void XpadSection::make_hpf2_rbn(float f, float q, float* row)
{
    const float s = sinf_kinji(f), c = cosf_kinji(f);
    const float alpha = s / (2.0f * q);
    const float h = 1.0f / (1.0f + alpha);
    row[0] = (1.0f + c) * h / 2.0f;
    row[1] = -(1.0f + c) * h;
    row[2] = row[0];
    row[3] = -2.0f * c * h;
    row[4] = (1.0f - alpha) * h;
}

void XpadSection::make_lpf2_rbn(float f, float q, float* row)
{
    const float s = sinf_kinji(f), c = cosf_kinji(f);
    const float alpha = s / (2.0f * q);
    const float h = 1.0f / (1.0f + alpha);
    row[0] = (1.0f - c) * h / 2.0f;
    row[1] = (1.0f - c) * h;
    row[2] = row[0];
    row[3] = -2.0f * c * h;
    row[4] = (1.0f - alpha) * h;
}

void XpadSection::make_lpf1_rbn(float f, float* row)
{
    // The pole (2 - w) / (2 + w) stays inside -1..1 for a positive f, even where w passes 2 and it
    // turns negative. Entries 2 and 4 only keep the five-value layout; filter1 does not read them.
    const float w = f * 6.2831855f * 2.0833333e-5f;
    const float k = 1.0f / (2.0f + w);
    row[0] = w * k;
    row[1] = w * k;
    row[2] = 0.0f;
    row[3] = (2.0f - w) * k;
    row[4] = 0.0f;
}

void XpadSection::make_hpf1_rbn(float f, float* row)
{
    const float w = f * 6.2831855f * 2.0833333e-5f;
    const float k = 1.0f / (2.0f + w);
    row[0] = 2.0f * k;
    row[1] = -2.0f * k;
    row[2] = 0.0f;
    row[3] = (2.0f - w) * k;
    row[4] = 0.0f;
}

// state = {last y, s}; the feedback coefficient row[3] is added.
void XpadSection::filter1(const float* in, float* out, long n, const float* row, float* state)
{
    float y = state[0], s = state[1];
    for (long i = 0; i < n; ++i)
    {
        // x is read before out is written, so in and out may be the same buffer, as in the snare's
        // noise path.
        const float x = in[i];
        y = row[0] * x + s;
        s = row[3] * y + row[1] * x;
        out[i] = y;
    }
    state[0] = y;
    state[1] = s;
}

void XpadSection::osc_triwave(float f, float* phase, float* out, int n)
{
    const float inc = f * 2.0833333e-5f;
    float p = *phase;
    for (int i = 0; i < n; ++i)
    {
        // Phase 0.25 gives 0 on the rising side, 0.5 the peak 1. The single subtraction below
        // keeps the phase in range only while f stays under 48000.
        out[i] = p <= 0.5f ? 4.0f * p - 1.0f : 3.0f - 4.0f * p;
        p += inc;
        if (p > 1.0f)
            p -= 1.0f;
    }
    *phase = p;
}

void XpadSection::osc_sawdown(float f, float* phase, float* out, int n)
{
    const float inc = f * 2.0833333e-5f;
    float p = *phase;
    for (int i = 0; i < n; ++i)
    {
        out[i] = p;
        p -= inc;
        // The jump drops the remainder, so the period is a whole number of samples: at 91 Hz the
        // step is 0.001896 and a cycle takes 528 samples, not 527.5.
        if (p < 0.0f)
            p = 1.0f;   // jumps back to the top instead of wrapping
    }
    *phase = p;
}

void XpadSection::osc_pulse(float f, float* phase, float* out, int n)
{
    const float inc = f * 2.0833333e-5f;
    float p = *phase;
    for (int i = 0; i < n; ++i)
    {
        // High for a quarter of the cycle at 0.75 and low for the rest at -0.25, so the mean is 0.
        out[i] = p < 0.25f ? 0.75f : -0.25f;
        p += inc;
        if (p > 1.0f)
            p -= 1.0f;
    }
    *phase = p;
}

void XpadSection::make_triwave_1oct_up(const float* in, float* out, int n)
{
    // Folding a -1..1 triangle at zero doubles its frequency and halves its swing to -0.5..0.5.
    for (int i = 0; i < n; ++i)
        out[i] = std::fabs(in[i]) - 0.5f;
}

// Leaves the attack and release times alone. With attacking 0 the envelope rests at 0 until it is
// armed with 1.
void XpadSection::init_adsr(ADSR* e, short attacking)
{
    e->attacking = attacking;
    e->releasing = 0;
    e->value = 0.0f;
    e->accumulator = 0.0f;
}

// One call moves the envelope by n samples and yields one value for the whole block. With n = 16
// and a release of 0.44 s the step is 16 / 21120 = 0.00076.
void XpadSection::make_adsrenv_light(ADSR* e, int n)
{
    if (e->attacking != 0)
    {
        e->value = e->accumulator;
        e->accumulator += (float) n / (e->attack * 48000.0f);
        if (e->accumulator > 1.0f)
        {
            e->value = 1.0f;
            e->accumulator = 0.0f;
            e->attacking = 0;
            e->releasing = 1;
        }
    }
    // Not an else branch: the call that ends the attack also takes the first release step, so the
    // value it leaves is already just below 1.
    if (e->releasing != 0)
    {
        e->value -= (float) n / (e->release * 48000.0f);
        if (e->value < 0.0f)
        {
            e->attacking = 0;
            e->releasing = 0;
            e->value = 0.0f;
        }
    }
}

float XpadSection::make_curve_kick(float x)
{
    const float x2 = x * x;
    return 0.04121411f * x + 0.74984056f * x2 - 1.8232481f * x2 * x + 2.0260177f * x2 * x2;
}

float XpadSection::make_curve_kick_old(float x)
{
    // With a linear release the result is nonzero only for about the first third of the fall.
    if (x < 0.66834f)
        return 0.0f;
    const float x2 = x * x, x3 = x2 * x;
    return 21.773087f * x - 124.14239f * x2 + 264.47946f * x3 - 250.22426f * x2 * x2 + 89.1129f * x2 * x3;
}

float XpadSection::make_curve_60db(float x)
{
    // Half the envelope gives about 0.0315, or -30 dB.
    if (x <= 0.05f)
        return 0.0f;
    const float x2 = x * x, x3 = x2 * x;
    return -0.024448263f * x + 0.74739414f * x2 - 4.3664837f * x3 + 11.694312f * x2 * x2
           - 13.952015f * x2 * x3 + 6.9004927f * x3 * x3;
}

float XpadSection::make_curve_60db_hh(float x)
{
    const float x2 = x * x, x3 = x2 * x;
    const float v = -0.02741946f * x + 1.6584932f * x2 - 7.762783f * x3 + 15.959221f * x2 * x2
                    - 15.844939f * x2 * x3 + 7.015723f * x3 * x3;
    // Near zero the negative linear term wins, for example at x = 0.01, so the result is held at
    // 0.
    return std::max(0.0f, v);
}

bool XpadSection::time_gate(float t, int* counter, int n)
{
    const int before = *counter;
    // Counting stops near the top of the int range, so a long-running voice cannot overflow the
    // counter.
    if (before <= 0x7FFEFFFF)
        *counter = before + n;
    // The count before the addition is tested: 0.031 s is 1488 samples, so steps of 16 give 93
    // true results.
    return before < (int) (t * 48000.0f);
}
