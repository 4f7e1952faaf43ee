// SpiralUp and SpiralDown, rendered through the engine with the input on the FX bus:
// the pitch of the pitch voice, the start behind the level limit, the loop's feedback
// and its delay, the pitch glide of a moving delay, switching and extreme settings.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "tests/dsp/SceneTestUtil.h"

using namespace scenetest;

namespace
{
constexpr size_t F = kDspFrame;
constexpr uint16_t kUp = 4, kDown = 9;

// Local pitch of x: the median over windows of the autocorrelation peak near the
// expected period, refined by a parabola. Only windows inside [from, to) whose frames all
// have `usable` set count.
double localPitchHz(const Signal& x, const std::vector<bool>& usable, size_t from, size_t to, double expectedHz)
{
    const double P = 48000.0 / expectedHz;
    const int lo = (int) (0.75 * P), hi = (int) (1.33 * P);
    const size_t win = (size_t) (1.5 * P);
    std::vector<double> estimates;
    for (size_t s = from; s + win + (size_t) hi + 1 < to; s += win / 4)
    {
        bool ok = true;
        for (size_t f = s / F; f <= (s + win + (size_t) hi) / F; ++f) ok = ok && usable[f];
        if (! ok) continue;
        auto corr = [&](int lag) {
            double c = 0.0, e0 = 0.0, e1 = 0.0;
            for (size_t n = s; n < s + win; ++n)
            {
                c += (double) x[n] * x[n + (size_t) lag];
                e0 += (double) x[n] * x[n];
                e1 += (double) x[n + (size_t) lag] * x[n + (size_t) lag];
            }
            return c / std::sqrt(e0 * e1 + 1e-30);
        };
        int best = lo;
        double bestValue = -2.0;
        for (int lag = lo; lag <= hi; ++lag)
        {
            const double v = corr(lag);
            if (v > bestValue)
            {
                bestValue = v;
                best = lag;
            }
        }
        const double a = corr(best - 1), b = bestValue, c = corr(best + 1);
        const double shift = (a - 2.0 * b + c != 0.0) ? 0.5 * (a - c) / (a - 2.0 * b + c) : 0.0;
        estimates.push_back(48000.0 / ((double) best + shift));
    }
    if (estimates.size() < 10) return 0.0;
    std::nth_element(estimates.begin(), estimates.begin() + (long) estimates.size() / 2, estimates.end());
    return estimates[estimates.size() / 2];
}

// The strongest frequency of x[from .. from + n) between lo and hi, in 1 Hz steps.
double strongestHz(const Signal& x, size_t from, size_t n, double lo, double hi)
{
    double best = 0.0, bestHz = lo;
    for (double f = lo; f <= hi; f += 1.0)
    {
        const double level = toneLevel(x, from, n, f);
        if (level > best)
        {
            best = level;
            bestHz = f;
        }
    }
    return bestHz;
}
} // namespace

TEST(SceneSpiral, SemitoneModeAtSub2Of130PlaysTheLoopAFifthUpOrDown)
{
    // The pitch is read inside the voice's grains, away from its crossfaded jumps.
    // CenterSpiralTypeCb 1 at knob 20: the loop gain is 0.92, the loop stays below its
    // limit and carries a clean tone.
    struct Case { uint16_t effect; uint16_t sub2; double ratio; };
    const Case cases[] = {
        { kUp, 130, 1.4983071 }, { kDown, 130, 1.0 / 1.4983071 },
        { kUp, 25, 1.1224620 }, { kDown, 172, 0.5946036 }, { kUp, 240, 2.0 },
        { kUp, 3, 1.0 }, { kDown, 0, 1.0 },
    };
    for (const Case& c : cases)
    {
        SceneRig rig;
        rig.custom(82, 1);
        rig.custom(95, 1);
        rig.knobs(20, 0, c.sub2);   // Sub1 0: nothing enters the echo
        rig.select(c.effect);
        const Signal tone = sine(48000 * 2, 375.0, 0.5f);
        std::vector<bool> inGrain(rig.now() / F, false);
        uint16_t last = 1;
        for (size_t f = 0; f < tone.size() / F; ++f)
        {
            rig.frame(&tone[f * F], &tone[f * F]);
            const uint16_t now = rig.h.dsp->pv.voice[PitchVoices::kSpiralVoice].xfadeCount;
            inGrain.push_back(last == 0 && now == 0);
            last = now;
        }
        const Signal wet = difference(rig.outL, rig.inL);   // the dry stays at 1
        const double hz = localPitchHz(wet, inGrain, rig.now() - 48000, rig.now(), 375.0 * c.ratio);
        EXPECT_NEAR(hz / 375.0, c.ratio, 0.002 * c.ratio) << "effect " << c.effect << " sub2 " << c.sub2;
    }
}

TEST(SceneSpiral, StartsSilentUntilTheInputAverageBuilds)
{
    for (uint16_t effect : { kUp, kDown })
    {
        SceneRig rig;
        rig.knobs(100, 0, 0);
        rig.select(effect);
        const size_t selected = rig.now();
        rig.feed(sine(400 * F, 375.0, 0.5f));
        const Signal wet = difference(rig.outL, rig.inL);
        // After the first rendered frame the limit is the frame's peak over the
        // 187-frame window: about 0.0027.
        EXPECT_LT(peakAbs(wet, selected, selected + 2 * F), 0.006f) << effect;
        // A few windows on, the loop carries the tone at full level.
        EXPECT_GT(peakAbs(wet, rig.now() - 20 * F, rig.now()), 0.1f) << effect;
    }
}

TEST(SceneSpiral, LoopFeedsBackOnItselfRepeatingEveryDelay)
{
    // Delays: SpiralDown with CenterSpiralTypeCb 1 at knob 128, 1/8 + 7/8 x 0.496 beat
    // = 279 ms; with type 0 at knob 255 one beat (500 or 600 ms). A noise burst after the
    // priming must come back pass after pass (loop gain 0.98 or 1.2; the limit holds the
    // louder loop and falls 1 dB for each 4801 quiet samples between the repeats).
    struct Case { uint16_t law; uint16_t knob; uint16_t beat; size_t delay; };
    const Case cases[] = { { 1, 128, 500, 13392 }, { 0, 255, 500, 24000 }, { 0, 255, 600, 28800 } };
    for (const Case& c : cases)
    {
        SceneRig rig;
        rig.beat(c.beat);
        rig.custom(82, c.law);
        rig.knobs(c.knob, 0, 0);
        rig.select(kDown);
        rig.silence((c.delay + 1000) / F);
        const size_t t0 = rig.now();
        rig.feed(whiteNoise(9600, 0.5f));
        rig.silence(7 * c.delay / F);
        const float dry = rig.scn().dryGain[0];   // 1 at knob 128, 0 at 255
        Signal wet = rig.outL;
        for (size_t i = 0; i < wet.size(); ++i) wet[i] -= dry * rig.inL[i];
        // The voice plays the loop 640 samples late.
        const size_t lag = bestLag(wet, wet, t0 + 640, 9600, c.delay - 50, c.delay + 50);
        EXPECT_NEAR((double) lag, (double) c.delay, 2.0) << "delay " << c.delay;
        const double first = rms(wet, t0 + 640 + c.delay, t0 + 640 + c.delay + 9600);
        const double sixth = rms(wet, t0 + 640 + 6 * c.delay, t0 + 640 + 6 * c.delay + 9600);
        EXPECT_GT(first, 0.01) << "delay " << c.delay;
        EXPECT_GT(sixth, 0.1 * first) << "delay " << c.delay;
        EXPECT_EQ(rig.scn().spr.primeMix, 0.0f);   // the loop reads only itself
    }
}

TEST(SceneSpiral, GlidingDelayPitchesTheLoopUpForSpiralUpAndDownForSpiralDown)
{
    // CenterSpiralTypeCb 1: SpiralUp shortens the delay as the knob rises, SpiralDown
    // lengthens it. From knob 128 to 255 SpiralDown's delay grows by less than a beat,
    // so it glides at 0.18 samples per sample: the loop plays at 0.82 of its speed.
    for (uint16_t effect : { kUp, kDown })
    {
        SceneRig rig;
        rig.custom(82, 1);
        rig.knobs(128, 0, 0);
        rig.select(effect);
        rig.silence(800);
        rig.feed(sine(13000, 400.0, 0.5f));
        rig.silence(100);
        rig.knobs(255, 0, 0);
        const size_t t0 = rig.now();
        rig.silence(3 * 4096 / F);
        const Signal wet = difference(rig.outL, rig.inL);
        for (size_t b = 0; b < 3; ++b)
        {
            const double hz = strongestHz(wet, t0 + b * 4096, 4096, 100.0, 3000.0);
            if (effect == kUp)
                EXPECT_GT(hz, 1.35 * 400.0) << "block " << b;
            else
                EXPECT_NEAR(hz, 0.82 * 400.0, 8.0) << "block " << b;
        }
    }
}

TEST(SceneSpiral, DelaySettlesExactlyOnItsTarget)
{
    // Longer and shorter targets for both Spirals: the delay position ends exactly on
    // 48 x D samples with the glide stopped, after a small overshoot at most.
    struct Case { uint16_t effect; uint16_t from, to; };
    const Case cases[] = { { kUp, 200, 60 }, { kUp, 60, 200 }, { kDown, 60, 200 }, { kDown, 200, 60 } };
    for (const Case& c : cases)
    {
        SceneRig rig;
        rig.custom(82, 1);
        rig.knobs(c.from, 0, 0);
        rig.select(c.effect);
        rig.feed(whiteNoise(200 * F, 0.3f));
        const SceneSpiral& p = rig.scn().spr;
        const double start = p.C;
        rig.knobs(c.to, 0, 0);
        double lo = start, hi = start;
        for (int f = 0; f < 6000; ++f)
        {
            rig.silence(1);
            lo = std::min(lo, p.C);
            hi = std::max(hi, p.C);
        }
        const double target = 48.0 * p.D;
        EXPECT_NE(target, start);
        EXPECT_EQ(p.C, target) << c.effect << " " << c.from << " -> " << c.to;
        EXPECT_EQ(p.rate, 0.0f);
        EXPECT_GT(lo, std::min(start, target) - 60.0);
        EXPECT_LT(hi, std::max(start, target) + 60.0);
    }
}

TEST(SceneSpiral, SwitchedOffTheLoopRingsOutWithItsInputClosedAndTheLeverCutsIt)
{
    for (uint16_t effect : { kUp, kDown })
    {
        const RingOut r = switchOffThenCut(
            [effect](SceneRig& rig) {
                rig.custom(82, 1);   // loop gain 0.98
                rig.knobs(100, 0, 0);
                rig.select(effect);
                rig.feed(whiteNoise(600 * F, 0.5f));
            },
            4096, 8192);
        EXPECT_EQ(r.wetGain, 1.0f);
        EXPECT_EQ(r.tailState, 2);
        EXPECT_GT(r.after, 0.3 * r.before) << effect;
        EXPECT_LT(r.toneOff, 0.02 * r.toneOn) << effect;
        EXPECT_TRUE(r.cutRestoresBus) << effect;
    }
}

TEST(SceneSpiral, ChoosingTheSpiralAgainDuringItsRingOutReopensItsInputWithoutARestart)
{
    SceneRig rig;
    rig.custom(82, 1);
    rig.knobs(100, 0, 0);
    rig.select(kUp);
    rig.feed(whiteNoise(600 * F, 0.5f));
    rig.select(0);
    rig.silence(50);
    const double delay = rig.scn().spr.C;
    const size_t reselect = rig.now();
    rig.select(kUp);
    rig.silence(1);
    // The loop keeps its delay and what it holds.
    EXPECT_EQ(rig.scn().spr.C, delay);
    EXPECT_EQ(rig.scn().tailState, 1);
    EXPECT_TRUE(rig.scn().spr.primed);
    const size_t t0 = rig.now();
    rig.feed(sine(24000, 1000.0, 0.3f));
    const Signal wet = difference(rig.outL, rig.inL);
    EXPECT_GT(rms(wet, reselect, reselect + 2 * F), 0.5 * rms(wet, reselect - 2 * F, reselect));
    EXPECT_GT(toneLevel(wet, t0 + 8000, 16000, 1000.0), 0.01);
}

TEST(SceneSpiral, RestartColumnFadesTheSpiralOutAndStartsItAfresh)
{
    for (int word : { 82, 95 })
    {
        SceneRig rig;
        rig.knobs(100, 0, 0);
        rig.select(kUp);
        rig.feed(sine(600 * F, 375.0, 0.5f));
        const size_t change = rig.now();
        rig.custom(word, 1);
        rig.feed(sine(6 * F, 375.0, 0.5f));
        const Signal wet = difference(rig.outL, rig.inL);
        const double before = rms(wet, change - 8 * F, change);
        // Out within 160 samples, then the fresh start sits behind a zero limit.
        EXPECT_LT(peakAbs(wet, change + 5 * F, change + 6 * F), 0.02 * before) << word;
        EXPECT_LT(rig.scn().spr.limit, 0.01f) << word;
        EXPECT_EQ(rig.scn().spr.law + rig.scn().spr.pitchType, 1) << word;
    }
}

TEST(SceneSpiral, BeatLengthsOutsideTenTo3990msSoundAsTheirLimits)
{
    // CenterSpiralTypeCb 1 follows the beat: the delay is one beat at knob 0..3 and
    // 1/8 beat up to one at 4..255.
    struct Case { uint16_t raw, limit; };
    for (const Case& c : { Case { 0, 10 }, Case { 3, 10 }, Case { 4000, 3990 }, Case { 65535, 3990 } })
    {
        Signal out[2];
        for (int k = 0; k < 2; ++k)
        {
            SceneRig rig;
            rig.beat(k == 0 ? c.raw : c.limit);
            rig.custom(82, 1);
            rig.knobs(200, 200, 100);
            for (int w = 85; w <= 88; ++w) rig.custom(w, 6);
            rig.select(kDown);
            rig.feed(whiteNoise(2000 * F, 0.5f));
            out[k] = rig.outL;
        }
        EXPECT_EQ(std::memcmp(out[0].data(), out[1].data(), out[0].size() * sizeof(float)), 0) << c.raw;
    }
}

TEST(SceneSpiral, FullScaleNoiseAtExtremeSettingsStaysBounded)
{
    // Every loop law and pitch type with all knobs at the top, the longest echoes, and
    // tempo words that are missing or beyond the lines.
    struct Case { uint16_t effect; uint16_t law; uint16_t type; uint16_t beat; uint16_t glideBeat; };
    std::vector<Case> cases;
    for (uint16_t effect : { kUp, kDown })
        for (uint16_t law = 0; law < 3; ++law)
            for (uint16_t type = 0; type < 2; ++type)
                cases.push_back({ effect, law, type, 500, 500 });
    cases.push_back({ kUp, 1, 0, 3990, 0 });
    cases.push_back({ kDown, 2, 1, 65535, 65535 });
    for (const Case& c : cases)
    {
        SceneRig rig;
        rig.beat(c.beat);
        rig.h.set(cmdw::BeatLength, c.glideBeat);
        rig.custom(82, c.law);
        rig.custom(95, c.type);
        for (int w = 85; w <= 88; ++w) rig.custom(w, 6);
        rig.knobs(255, 255, 255);
        rig.select(c.effect);
        rig.feed(whiteNoise(48000 * 3, 1.0f), whiteNoise(48000 * 3, 1.0f, 31u));
        rig.knobs(4, 255, 0);   // the delay glides the whole range back
        rig.feed(whiteNoise(48000 * 2, 1.0f), whiteNoise(48000 * 2, 1.0f, 32u));
        for (const Signal* s : { &rig.outL, &rig.outR })
            for (float v : *s) ASSERT_TRUE(std::isfinite(v));
        const float peak = std::max(peakAbs(rig.outL, 0, rig.now()), peakAbs(rig.outR, 0, rig.now()));
        EXPECT_LT(peak, 4.0f) << c.effect << " law " << c.law << " type " << c.type << " beat " << c.beat;
        EXPECT_LE(rig.scn().spr.limit, 1.0f);
    }
}
