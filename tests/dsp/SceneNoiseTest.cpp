// Scene Noise, rendered through the engine on a silent input (the output is the noise).
#include <gtest/gtest.h>

#include <cstring>

#include "tests/dsp/SceneTestUtil.h"

using namespace scenetest;

namespace
{
constexpr size_t F = kDspFrame;

// Sets the volume limits and knobs before selecting effect 3, so the first noisy frame already has
// them. The defaults 5 and 3 run the volume from the reference 1.0 up to +9 dB. On return,
// rig.now() is where the noise begins, which callers use as their origin.
void startNoise(SceneRig& rig, uint16_t main, uint16_t sub1, uint16_t minIdx = 5, uint16_t maxIdx = 3)
{
    rig.custom(90, minIdx);
    rig.custom(91, maxIdx);
    rig.knobs(main, sub1, 0);
    rig.select(3);
    rig.silence(1);   // the selection frame; the noise starts in the next one
}
} // namespace

TEST(SceneNoise, LevelFollowsSub1BetweenTheTwoLimits)
{
    // Volume relative to 0 dB x 0.14125375 (Sub1MinSld 5 at Sub1 0).
    struct Case { uint16_t minIdx, maxIdx, sub1; double volume; };
    // Amplitude ratios for +9, +6 and -18 dB, e.g. 10^(9/20) = 2.818383.
    const double M3 = 2.818383, M2 = 1.995262, m1 = 0.125893;
    // The volume is linear in Sub1 over 242 steps, with flat stretches at both ends and in the
    // middle. Below the middle the fraction is (sub1 - 3) / 242, so 63 gives 60/242; above it
    // (sub1 - 10) / 242, so 200 gives 190/242 and 252 reaches 1. The first row must have volume
    // 1.0, because its level becomes the reference for the others.
    const Case cases[] = {
        { 5, 3, 0, 1.0 },
        { 0, 3, 0, 0.0 },                                      // minimum 0 is silence
        { 5, 3, 255, M3 },                                     // +9 dB
        { 5, 3, 252, M3 },
        { 5, 3, 124, 0.5 * (1.0 + M3) },                       // 124..131: the middle
        { 5, 3, 131, 0.5 * (1.0 + M3) },
        { 5, 3, 200, 1.0 + 190.0 / 242.0 * (M3 - 1.0) },
        { 1, 2, 63, m1 + 60.0 / 242.0 * (M2 - m1) },
        { 4, 6, 255, 0.501187 },                               // maximum -6 dB
    };
    double reference = 0.0;
    for (const Case& c : cases)
    {
        SceneRig rig;
        startNoise(rig, 120, c.sub1, c.minIdx, c.maxIdx);
        const size_t t0 = rig.now();
        rig.silence(11000 / F);   // before the first echo comes round
        // Leaves the first 640 samples out, so the onset does not colour the level.
        const double level = rms(rig.outL, t0 + 640, rig.now());
        if (reference == 0.0)
        {
            reference = level;
            // Zero marks the reference as unset, so a silent first case has to stop the test here.
            ASSERT_GT(reference, 0.01);
            continue;
        }
        EXPECT_NEAR(level / reference, c.volume, 1e-4 * c.volume + 1e-9)
            << "min " << c.minIdx << " max " << c.maxIdx << " sub1 " << c.sub1;
    }
}

TEST(SceneNoise, EchoSitsHalfABeatBehind)
{
    struct Case { uint16_t beatMs; uint16_t laterBeatMs; size_t lag; };
    // Half of a 500 ms beat is 250 ms, or 12000 samples at 48 kHz; 600 ms gives 14400. The last
    // case must end up at the later beat's delay.
    const Case cases[] = { { 500, 500, 12000 }, { 600, 600, 14400 }, { 500, 600, 14400 } };
    for (const Case& c : cases)
    {
        SceneRig rig;
        rig.beat(c.beatMs);
        startNoise(rig, 120, 128);
        rig.silence(200);
        rig.beat(c.laterBeatMs);   // a tempo change fades the echo out and in at the new delay
        rig.silence(40000 / F);
        const size_t from = rig.now() - 24000;
        // Noise resembles only its own delayed copy, so the output's best match with itself gives
        // the echo delay.
        EXPECT_EQ(bestLag(rig.outL, rig.outL, from - 18000, 4096, 6000, 18000), c.lag)
            << c.beatMs << " -> " << c.laterBeatMs;
    }
}

TEST(SceneNoise, MainKnobAtRestMakesNoNoise)
{
    for (uint16_t main : { 0, 3 })
    {
        SceneRig rig;
        // Sub1 at its top makes any leak as loud as possible; the output must still equal the
        // input bit for bit.
        startNoise(rig, main, 255);
        const size_t t0 = rig.now();
        rig.feed(whiteNoise(600 * F, 0.5f));
        EXPECT_EQ(std::memcmp(rig.outL.data() + t0, rig.inL.data() + t0, 600 * F * sizeof(float)), 0);
    }
}

TEST(SceneNoise, BandRisesWithTheMainKnob)
{
    // With no modulation the band's lower edge sits 50 steps above the knob:
    // 80 x 1.0157079^(k + 46), its upper edge 3.55 times higher.
    double last = 0.0;
    for (uint16_t main : { 20, 80, 140 })
    {
        SceneRig rig;
        startNoise(rig, main, 128);
        rig.silence(300);
        // Knob 20 gives 80 x 1.0157079^66, about 224 Hz, so the centroid must lie between 224 and
        // 794 Hz.
        const double lower = 80.0 * std::pow(1.0157079, main + 46);
        const double centre = centroidHz(rig.outL, rig.now() - 280 * F, rig.now(), 2048);
        EXPECT_GT(centre, lower) << "knob " << main;
        EXPECT_LT(centre, lower * 3.55) << "knob " << main;
        EXPECT_GT(centre, last);
        last = centre;
    }
}

TEST(SceneNoise, SwitchedOffTheNoiseStopsAndItsEchoHalvesEveryHalfBeat)
{
    SceneRig rig;
    startNoise(rig, 120, 128);
    rig.silence(1000);
    rig.select(0);
    const size_t off = rig.now();
    rig.silence(4 * 12000 / F + 10);
    // With the generator stopped, this first half beat already holds echo alone. Each window skips
    // 500 samples to stay clear of the boundary between repeats.
    double last = rms(rig.outL, off + 500, off + 12000);
    for (size_t k = 1; k < 4; ++k)
    {
        const double now = rms(rig.outL, off + 12000 * k + 500, off + 12000 * (k + 1));
        EXPECT_NEAR(now / last, 0.5, 0.03) << "repeat " << k;
        last = now;
    }
}

TEST(SceneNoise, EveryStartPlaysTheSameNoise)
{
    SceneRig rig;
    startNoise(rig, 90, 128);
    const size_t first = rig.now();
    rig.silence(300);
    rig.select(0);
    // Cuts the ringing echo, which would otherwise mix into the second run and break the bitwise
    // comparison.
    rig.releaseLever();
    rig.silence(20);
    rig.select(3);
    rig.silence(1);
    const size_t second = rig.now();
    rig.silence(300);
    // 9000 samples end before the first echo at 12000, so only the generated noise is compared.
    EXPECT_EQ(std::memcmp(rig.outL.data() + first, rig.outL.data() + second, 9000 * sizeof(float)), 0);
    // Two silent runs would also compare equal, so the noise must be audible.
    EXPECT_GT(rms(rig.outL, first + 640, first + 9000), 0.01);
}

TEST(SceneNoise, GeneratorIsCentredOnZeroAndSpansPlusMinusSix)
{
    SceneNoise nz;
    nz.u = 0x67452301u;
    nz.v = 0xEFCDAB89u;
    double sum = 0.0, sq = 0.0;
    float lo = 0.0f, hi = 0.0f;
    const int frameCount = 4000;
    for (int f = 0; f < frameCount; ++f)
    {
        nz.generate();
        for (const float* ch : { nz.noiseL, nz.noiseR })
            for (int i = 0; i < 32; ++i)
            {
                sum += ch[i];
                sq += (double) ch[i] * ch[i];
                lo = std::min(lo, ch[i]);
                hi = std::max(hi, ch[i]);
            }
    }
    // Two channels of 32 samples per frame.
    const double n = frameCount * 64.0;
    EXPECT_NEAR(sum / n, 0.0, 0.05);
    EXPECT_NEAR(std::sqrt(sq / n), 6.0 / std::sqrt(3.0), 0.05);   // uniform over -6..6
    // The extremes must come close to 6 without passing it, which catches a range that is too
    // narrow as well as one too wide.
    EXPECT_LT(lo, -5.9f);
    EXPECT_GT(hi, 5.9f);
    EXPECT_GE(lo, -6.0f);
    EXPECT_LE(hi, 6.0f);
}

TEST(SceneNoise, BeatLengthBeyondTheRingIsHeldToTheRing)
{
    // A beat word of 20 000 ms would put half a beat (480 000 samples) past the ring's
    // 393 216 frames; the echo is held at the ring's length.
    SceneRig rig;
    rig.beat(20000);
    startNoise(rig, 120, 128);
    rig.silence(393216 / F + 400);
    // Starts early enough that the 4096-sample window, shifted by the largest lag tested, still
    // ends inside the rendered output.
    const size_t from = rig.now() - 393216 - 6000;
    auto corr = [&](size_t lag) {
        double c = 0.0;
        for (size_t n = from; n < from + 4096; ++n) c += (double) rig.outL[n] * rig.outL[n + lag];
        return c;
    };
    const double at = corr(393216);
    // Band-limited noise also correlates at nearby lags, with either sign, so the peak must stand
    // three times above the magnitudes on both sides.
    for (size_t lag : { 393216u - 300u, 393216u - 40u, 393216u + 40u, 393216u + 300u })
        EXPECT_GT(at, 3.0 * std::fabs(corr(lag))) << lag;
}
