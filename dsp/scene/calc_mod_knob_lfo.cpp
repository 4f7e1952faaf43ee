// The modulation source behind Sub2Volume: an LFO (triangle, saw, square, random) whose
// rate and depth follow the knob, or a side chain that follows the low band of the FX bus.
#include "dsp/PluginDSP.h"

#include <algorithm>
#include <cmath>

using namespace scene;

namespace
{
// At 48 kHz these periods are 200 ms and 20 ms, so the triangle runs from 5 Hz at knob 0 to 50 Hz
// at knob 252.
constexpr float kPeriodAtZero = 9600.0f;   // samples, knob 0
constexpr float kPeriodAtTop = 960.0f;     // samples, knob 252
constexpr int kFullDepthKnob = 40;
// 0.025 x 40 = 1, so the depth meets full scale without a step at kFullDepthKnob; knob 20 gives
// half depth.
constexpr float kDepthSlope = 0.025f;
constexpr float kPerKnob = 0.003968254f;   // 1/252

// Reflects the LFO value at +-1 and turns its direction.
void reflect(float& l, int& dir)
{
    if (l > 1.0f)
    {
        // The overshoot is folded back, not cut off, so the period does not stretch: 1.25 becomes
        // 0.75. One fold is enough because a step is far smaller than 2.
        l = 2.0f - l;
        dir = -1;
    }
    else if (l < -1.0f)
    {
        l = -2.0f - l;
        dir = 1;
    }
}
} // namespace

void SceneModSource::settings(uint16_t sub2)
{
    value = 0.0f;
    direction = 1;
    counter = 0;
    // The seeds must not both be 0, or the xor and add of the random generator would stay at 0.
    // Being fixed, they give the same random sequence after a restart.
    u = 0x123456u;
    v = 0xFEDCBAu;
    glide = glideTarget = glideStep = 0.0f;
    glideCount = 0;
    peak = 0.0f;
    gate = 1.0f;
    reference = referenceTarget = 0.05f;
    referenceStep = 0.0f;
    referenceCount = 0;
    lastLevel = 0.05f;
    std::fill(mod, mod + kFrame, 0.0f);
    slewed = sub2;
}

// Fills lfo.mod for one frame and keeps the oscillator or follower state in lfo for the next.
// crushSideChain affects only the side chain: it selects its constants and inverts its result.
void SceneSection::calc_mod_knob_lfo(PluginDSP& dsp, bool crushSideChain)
{
    SceneModSource& m = lfo;
    const int sub2 = dsp.cmd.sub2;
    const int target = (sub2 <= 3) ? 0 : sub2 - 3;

    // During a switch, a cut or a ring-out the modulation holds still.
    if (running != requested)
        return;

    float period[kFrame], depth[kFrame], knob[kFrame];
    for (int i = 0; i < kFrame; ++i)
    {
        // The knob moves by at most one step per sample, so a jump from 0 to 252 takes 252
        // samples, about eight frames. Rate and depth follow this slewed value, which keeps them
        // free of jumps.
        if (m.slewed < target) ++m.slewed;
        else if (m.slewed > target) --m.slewed;
        m.slewed = std::clamp(m.slewed, 0, 252);
        knob[i] = (float) m.slewed;
        // Linear in the period, not in the frequency: knob 126 gives 9600 - 8640 / 2 = 5280
        // samples.
        period[i] = kPeriodAtZero + (kPeriodAtTop - kPeriodAtZero) * (float) m.slewed * kPerKnob;
        depth[i] = (m.slewed >= kFullDepthKnob) ? 1.0f : (float) m.slewed * kDepthSlope;
    }

    // This exit comes after the slew, so slewed still follows the knob while mod and the
    // oscillator state stay as they were.
    if (echoSet.knobMode == 1)
        return;

    switch (echoSet.modType)
    {
        case 0: // triangle, period d
            for (int i = 0; i < kFrame; ++i)
            {
                // A cycle covers a distance of 4 (-1 to 1 and back), hence 4 / period per sample.
                m.value += (float) m.direction * 4.0f / period[i];
                reflect(m.value, m.direction);
                m.mod[i] = m.value * depth[i];
            }
            break;
        case 1: // saw: up in 128 samples, down in d
            for (int i = 0; i < kFrame; ++i)
            {
                m.value += (m.direction > 0) ? (1.0f / 64.0f) : -2.0f / period[i];
                reflect(m.value, m.direction);
                m.mod[i] = m.value * depth[i];
            }
            break;
        case 2: // square with 128-sample edges
            for (int i = 0; i < kFrame; ++i)
            {
                // The counter runs from 0 to whole. If the knob shortens the period below the
                // current count, the next sample restarts the cycle. Even the shortest half, 480
                // samples, leaves room for the 128-sample edge to reach the clamp.
                const uint32_t whole = (uint32_t) std::floor(period[i]);
                const uint32_t halfPeriod = (uint32_t) std::floor(period[i] * 0.5f);
                const float slope = (m.counter <= halfPeriod) ? (1.0f / 64.0f) : -(1.0f / 64.0f);
                m.counter = (m.counter + 1 > whole) ? 0 : m.counter + 1;
                m.value = std::clamp(m.value + slope, -1.0f, 1.0f);
                m.mod[i] = m.value * depth[i];
            }
            break;
        case 3: // random level every d samples, glided over 128 samples
            for (int b = 0; b < 2; ++b)
            {
                const int i0 = b * kHalf;
                // The test runs once per 16-sample half, so the interval rounds up to a multiple
                // of 16: 9565 becomes 9568.
                if (m.counter >= (uint32_t) std::floor(period[i0]))
                {
                    // The level is taken before the generator advances, so the first one after a
                    // start comes straight from the seed, about 0.008.
                    const float r = (float) (int32_t) m.v * 4.656612873e-10f;   // 2^-31
                    m.u ^= m.v;
                    m.v += m.u;
                    m.glideTarget = r;
                    m.glideStep = (r - m.glide) / 128.0f;
                    // Eight halves of 16 samples match the division by 128. The snap to the target
                    // below then removes the rounding error.
                    m.glideCount = 8;
                    m.counter = 0;
                }
                for (int i = i0; i < i0 + kHalf; ++i)
                {
                    m.glide += m.glideStep;
                    m.mod[i] = m.glide * depth[i];
                }
                if (m.glideCount != 0 && --m.glideCount == 0)
                {
                    m.glide = m.glideTarget;
                    m.glideStep = 0.0f;
                }
                m.counter += kHalf;
            }
            break;
        default: // 4: side chain on the low band
        {
            const float threshold = crushSideChain ? 0.5444f : 0.41356975f;
            const float attack = crushSideChain ? 0.01f : 0.0024430808f;
            const float gateRelease = crushSideChain ? 0.9998722f : 0.99962056f;
            const float peakRelease = crushSideChain ? 0.99983f : 0.9996678f;
            // A new level is approached over five frames instead of at once, so the threshold does
            // not jump under the follower.
            if (lowBandLevel != m.lastLevel)
            {
                m.lastLevel = lowBandLevel;
                m.referenceTarget = lowBandLevel;
                m.referenceStep = (lowBandLevel - m.reference) * dsp.fadeUpStep;
                m.referenceCount = 5;
            }
            for (int i = 0; i < kFrame; ++i)
            {
                m.reference += m.referenceStep;
                const float x = lowBandPeak[i];
                // The peak rises at once and decays exponentially.
                m.peak = (x > m.peak) ? x : m.peak * peakRelease;
                // Above the threshold the gate closes in on 1 by a fixed share of the remaining
                // distance, with a time constant near 100 samples for the crush and 409 otherwise.
                // Below it, the gate decays towards 0.
                if (m.peak > m.reference * threshold)
                    m.gate = m.gate + attack - m.gate * attack;
                else
                    m.gate = m.gate * gateRelease;
                // The crush uses the inverse, so a loud low band pulls mod down to 0, which gives
                // decimate its full hold length. The scale is knob / 252, not the depth curve, so
                // full effect needs the top of the knob.
                m.mod[i] = (crushSideChain ? 1.0f - m.gate : m.gate) * knob[i] * kPerKnob;
            }
            if (m.referenceCount != 0 && --m.referenceCount == 0)
            {
                m.reference = m.referenceTarget;
                m.referenceStep = 0.0f;
            }
            // The decays only approach 0; cutting them off here keeps them out of the denormal
            // range.
            if (m.peak < 1e-10f) m.peak = 0.0f;
            if (m.gate < 1e-10f) m.gate = 0.0f;
            break;
        }
    }
}
