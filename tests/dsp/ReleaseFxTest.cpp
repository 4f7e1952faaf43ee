// Release FX on rendered audio: the driver (bypass, ring, switching, the lever's return)
// and the three effects Echo, VinylBrake and BackSpin, at 120 BPM (one beat = 24 000
// samples) unless a case says otherwise.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "tests/dsp/EngineHarness.h"

namespace
{
using Signal = std::function<float(long)>;

constexpr uint16_t kEcho = 1, kVinylBrake = 2, kBackSpin = 3;
constexpr uint16_t kZone1 = 85, kZone2 = 170, kZone3 = 255;
constexpr long kBeat = 24000;
constexpr double kPi = 3.14159265358979323846;

float silence(long) { return 0.0f; }
float dc(long) { return 1.0f; }
float tone1k(long n) { return 0.5f * (float) std::sin(2.0 * kPi * 1000.0 * (double) n / 48000.0); }

// A 5 ms Hann-windowed burst of 1 kHz starting 400 samples after `start`.
Signal burstAfter(long start)
{
    return [start](long n) {
        const long k = n - start - 400;
        if (k < 0 || k >= 240) return 0.0f;
        return tone1k(n) * (float) (0.5 - 0.5 * std::cos(2.0 * kPi * (double) k / 240.0));
    };
}

// Renders the engine with the input routed through the FX bus and keeps the whole history.
struct ReleaseRig
{
    EngineHarness h;
    Signal left = silence, right = silence;
    std::vector<float> inL, inR, outL, outR;

    explicit ReleaseRig(uint16_t effect, uint16_t beatMs = 500)
    {
        h.set(cmdw::InputButton, 1);
        h.set(cmdw::ReleaseSelect, effect);
        h.set(cmdw::ReleaseBeatLength, beatMs);
        run(8); // the routing and input fades settle
    }

    long now() const { return (long) outL.size(); }

    void input(Signal l, Signal r) { left = std::move(l); right = std::move(r); }
    void input(Signal both) { left = both; right = both; }

    void run(long frames)
    {
        for (long f = 0; f < frames; ++f)
        {
            float l[kDspFrame], r[kDspFrame], ol[kDspFrame], orr[kDspFrame];
            for (int i = 0; i < kDspFrame; ++i)
            {
                const long n = now() + i;
                l[i] = left(n);
                r[i] = right(n);
            }
            h.frame(l, r, ol, orr);
            inL.insert(inL.end(), l, l + kDspFrame);
            inR.insert(inR.end(), r, r + kDspFrame);
            outL.insert(outL.end(), ol, ol + kDspFrame);
            outR.insert(outR.end(), orr, orr + kDspFrame);
        }
    }

    void customize(uint16_t zone1, uint16_t zone2, uint16_t zone3, uint16_t echoType)
    {
        h.set(cmdw::RelZone1, zone1);
        h.set(cmdw::RelZone2, zone2);
        h.set(cmdw::RelZone3, zone3);
        h.set(cmdw::RelEchoType, echoType);
    }
    void pull(uint16_t lever) { h.set(cmdw::ReleaseLever, lever); }
    // The frame in which the lever springs back carries the one-shot release word.
    void letGo()
    {
        h.set(cmdw::ReleaseLever, 0);
        h.set(cmdw::LeverReleased, 1);
    }
    void select(uint16_t effect) { h.set(cmdw::ReleaseSelect, effect); }

    // First sample from `from` on after which the left output stays exactly 0 up to `to`.
    long silentFrom(long from, long to) const
    {
        long last = from - 1;
        for (long n = from; n < to; ++n)
            if (outL[(size_t) n] != 0.0f) last = n;
        return last + 1;
    }
    float largestStep(long from, long to) const
    {
        float m = 0.0f;
        for (long n = from + 1; n < to; ++n)
            m = std::max(m, std::fabs(outL[(size_t) n] - outL[(size_t) n - 1]));
        return m;
    }
};
// An echo of a half-beat period of level 1 repeating over a quieter input `after`, played
// at `lever` with the rig's customize words; the lever is let go mid-period, and the
// sample at which it springs back is returned.
long letGoOfALoudHalfBeatEcho(ReleaseRig& rig, uint16_t lever, float after)
{
    rig.pull(lever);
    const long pulled = rig.now();
    rig.input([pulled, after](long n) { return n < pulled + 12000 ? 1.0f : after; });
    rig.run(375 + 180);
    const long released = rig.now();
    rig.letGo();
    return released;
}
} // namespace

//==== driver

TEST(ReleaseDriver, IdleSectionLeavesTheBusBitIdentical)
{
    // No effect selected, or an effect selected whose lever is never pulled.
    for (uint16_t effect : { 0, 1, 2, 3 })
    {
        SCOPED_TRACE(effect);
        ReleaseRig rig(effect);
        rig.customize(8, 5, 5, 1);
        rig.input([](long n) { return 0.8f * (float) std::sin(0.013 * n) + 1e-30f; },
                  [](long n) { return (n % 97 == 0) ? -1.0f : 0.25f * (float) std::cos(0.0021 * n); });
        if (effect == 0)
        {
            // The lever does nothing without an effect.
            rig.run(50);
            rig.pull(kZone3);
            rig.run(50);
            rig.letGo();
        }
        const long from = rig.now();
        rig.run(400);
        for (long n = from; n < rig.now(); ++n)
        {
            ASSERT_EQ(rig.outL[(size_t) n], rig.inL[(size_t) n]) << "sample " << n;
            ASSERT_EQ(rig.outR[(size_t) n], rig.inR[(size_t) n]) << "sample " << n;
        }
    }
}

TEST(ReleaseDriver, RingKeepsTheLast6144FramesInterleavedEvenWithNoEffect)
{
    ReleaseRig rig(0);
    rig.input([](long n) { return (float) n; }, [](long n) { return -(float) n; });
    rig.run(6144 + 3);   // 6155 frames rendered: the first 11 ring frames hold frames 6144..6154
    const float* ring = rig.h.dsp->memf(tvqmem::kReleaseRing);
    const long ringSamples = 6144L * kDspFrame;
    for (long n : { 6144L * kDspFrame, 6144L * kDspFrame + 31, 6154L * kDspFrame + 7, 6143L * kDspFrame + 5 })
    {
        const long slot = n % ringSamples;
        EXPECT_EQ(ring[2 * slot], (float) n) << "sample " << n;
        EXPECT_EQ(ring[2 * slot + 1], -(float) n) << "sample " << n;
    }
}

TEST(ReleaseDriver, SwitchingWithTheLeverAtRestIsImmediate)
{
    ReleaseRig rig(kEcho);
    rig.customize(5, 5, 5, 1);
    rig.input(tone1k);
    rig.run(40);
    const long switchAt = rig.now();
    rig.select(kVinylBrake);
    rig.customize(0, 0, 0, 0);
    rig.run(2);
    for (long n = switchAt; n < rig.now(); ++n)
        ASSERT_EQ(rig.outL[(size_t) n], rig.inL[(size_t) n]) << "no fade at sample " << n;

    // The brake is running already, with the customize words of the new effect.
    rig.pull(kZone1);
    const long pulled = rig.now();
    rig.run(150);
    EXPECT_NEAR(rig.silentFrom(pulled, rig.now()) - pulled, 2970, 3);
}

TEST(ReleaseDriver, SwitchingWithTheLeverPulledFades160OutAnd160In)
{
    ReleaseRig rig(kEcho);
    rig.customize(5, 5, 5, 1);
    rig.input(dc);
    rig.pull(kZone1);
    rig.run(400);
    const long switchAt = rig.now();
    rig.select(kVinylBrake);
    rig.customize(8, 8, 8, 0);   // a 16-beat brake keeps its level near 1 while it fades in
    rig.run(40);
    for (long k = 0; k < 160; ++k)
        ASSERT_NEAR(rig.outL[(size_t) (switchAt + k)], 1.0 - (k + 1) * 0.00625, 1e-4) << "fade-out " << k;
    for (long k = 0; k < 160; ++k)
        ASSERT_NEAR(rig.outL[(size_t) (switchAt + 160 + k)], (k + 1) * 0.00625, 2e-3) << "fade-in " << k;
    for (long n = switchAt + 320; n < rig.now(); ++n)
        ASSERT_NEAR(rig.outL[(size_t) n], 1.0, 5e-3) << "sample " << n;
}

TEST(ReleaseDriver, LettingGoDuringASwitchFadesOnceAndRestartsOnce)
{
    // An echo of a loud period plays over a quieter input; the lever springs back and,
    // still within the release hold, another effect is chosen. The hold ends in the
    // middle of the section's fade-out.
    ReleaseRig rig(kEcho);
    rig.customize(3, 3, 3, 0);
    const long released = letGoOfALoudHalfBeatEcho(rig, kZone1, 0.25f);
    rig.run(3);
    rig.select(kVinylBrake);
    rig.run(30);

    // One smooth dip to silence: no jump where the hold ends.
    EXPECT_LT(rig.largestStep(released - 64, rig.now()), 0.03f);
    // The fade started with the switch reaches 0 after 160 samples, once.
    const long bottom = released + 3 * kDspFrame + 159;
    EXPECT_NEAR(rig.outL[(size_t) bottom], 0.0f, 1e-4);
    for (long n = released; n < bottom - 32; ++n)
        ASSERT_GT(rig.outL[(size_t) n], 0.02f) << "sample " << n;
    // Faded in over 160 samples, then the plain bus.
    for (long k = 0; k < 160; ++k)
        ASSERT_NEAR(rig.outL[(size_t) (bottom + 1 + k)], 0.25 * (k + 1) * 0.00625, 1e-4) << "fade-in " << k;
    for (long n = bottom + 161; n < rig.now(); ++n)
        ASSERT_EQ(rig.outL[(size_t) n], rig.inL[(size_t) n]) << "sample " << n;
}

TEST(ReleaseDriver, LeverReturnHoldsFiveFramesThenFades160SamplesToDry)
{
    struct Case { uint16_t effect; long engagedFrames; };
    // Each effect is silent when the lever returns: an echo of a silent period, a brake
    // at speed 0, a spin that has stopped.
    for (const Case c : { Case { kEcho, 100 }, Case { kVinylBrake, 200 }, Case { kBackSpin, 800 } })
    {
        SCOPED_TRACE(c.effect);
        ReleaseRig rig(c.effect);
        rig.customize(0, 0, 0, 1);
        rig.pull(kZone1);
        const long pulled = rig.now();
        rig.input([pulled](long n) { return n < pulled + 2000 ? 0.0f : tone1k(n); });
        rig.run(c.engagedFrames);
        const long released = rig.now();
        rig.letGo();
        rig.run(60);
        for (long n = released - kDspFrame; n < released + 5 * kDspFrame; ++n)
            ASSERT_EQ(rig.outL[(size_t) n], 0.0f) << "still engaged at " << n - released;
        const long fade = released + 5 * kDspFrame;
        for (long k = 0; k < 160; ++k)
            ASSERT_NEAR(rig.outL[(size_t) (fade + k)], rig.inL[(size_t) (fade + k)] * (k + 1) * 0.00625, 1e-5)
                << "fade sample " << k;
        for (long n = fade + 160; n < rig.now(); ++n)
        {
            ASSERT_EQ(rig.outL[(size_t) n], rig.inL[(size_t) n]) << "sample " << n;
            ASSERT_EQ(rig.outR[(size_t) n], rig.inR[(size_t) n]) << "sample " << n;
        }
    }
}

//==== Echo

TEST(ReleaseEcho, RepeatsOnePeriodAtTheFeedbackFactor)
{
    struct Case { uint16_t beatMs, lever, index, type; long period; float factor; };
    const Case cases[] = {
        { 500, kZone1, 5, 1, 24000, 0.7f },     // one beat, fading
        { 500, kZone1, 5, 0, 24000, 0.999f },   // one beat, holding
        { 30, kZone1, 5, 1, 64 * 48, 0.7f },    // a 30 ms beat counts as 64 ms
        { 500, kZone2, 3, 1, 12000, 0.7f },     // zone 2 at 1/2 beat
        { 500, kZone3, 1, 0, 62 * 48, 0.999f }, // zone 3 at 1/8 beat: 62.5 ms taken as 62 ms
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "beat " << c.beatMs << " lever " << c.lever << " index " << c.index);
        ReleaseRig rig(kEcho, c.beatMs);
        const int zone = c.lever == kZone1 ? 0 : (c.lever == kZone2 ? 1 : 2);
        uint16_t idx[3] = { 0, 0, 0 };
        idx[zone] = c.index;
        rig.customize(idx[0], idx[1], idx[2], c.type);
        rig.pull(c.lever);
        const long pulled = rig.now();
        // A 5 ms burst of 1 kHz, well inside the first period.
        const Signal burst = burstAfter(pulled);
        rig.input(burst);
        rig.run((3 * c.period + 2000) / kDspFrame);
        for (long n = pulled + 200; n < pulled + 3 * c.period + 1000; ++n)
        {
            double expected = 0.0, gain = 1.0;
            for (int k = 0; k < 4; ++k, gain *= c.factor)
                expected += gain * burst(n - k * c.period);
            ASSERT_NEAR(rig.outL[(size_t) n], expected, 2e-5) << "sample " << n - pulled << " after the pull";
        }
    }
}

TEST(ReleaseEcho, FadesOutSmoothlyAfterTheHold)
{
    ReleaseRig rig(kEcho);
    rig.customize(3, 3, 3, 0);
    const long released = letGoOfALoudHalfBeatEcho(rig, kZone1, 0.25f);
    rig.run(20);
    // Repeats of the loud period play through the hold, then fade to the quiet input.
    EXPECT_NEAR(rig.outL[(size_t) (released + 5 * kDspFrame - 1)], 0.999f, 1e-3);
    EXPECT_LT(rig.largestStep(released, rig.now()), 0.03f);
    EXPECT_EQ(rig.outL.back(), 0.25f);
}

TEST(ReleaseEcho, HoldValueTakesZoneOnePeriodWithAFade)
{
    // Played in zone 2; during the hold the lever reads 1 (zone 1, another period), so the
    // echo fades out over 160 samples while the hold is still wet.
    ReleaseRig rig(kEcho);
    rig.customize(5, 3, 3, 0);
    const long released = letGoOfALoudHalfBeatEcho(rig, kZone2, 0.0f);
    rig.run(15);
    EXPECT_NEAR(rig.outL[(size_t) released], 0.999f * (1.0f - 0.00625f), 1e-4);
    EXPECT_NEAR(rig.outL[(size_t) (released + 79)], 0.5f * 0.999f, 1e-4);
    for (long n = released + 5 * kDspFrame - 1; n < rig.now(); ++n)
        ASSERT_NEAR(rig.outL[(size_t) n], 0.0f, 1e-5) << "sample " << n - released;
}

TEST(ReleaseEcho, MovingTheLeverToAnotherZoneChangesThePeriodAfterAFade)
{
    // Zone 1 repeats every beat, zone 2 every half beat. A burst at 400 samples repeats at
    // 24 400; the lever moves to zone 2 at 36 000, and after the 160-sample fade the
    // half-beat taps bring that repeat back at 36 400 instead of waiting for 48 400.
    ReleaseRig rig(kEcho);
    rig.customize(5, 3, 3, 0);
    rig.pull(kZone1);
    const long pulled = rig.now();
    const Signal burst = burstAfter(pulled);
    rig.input(burst);
    rig.run(36000 / kDspFrame);
    rig.pull(kZone2);
    rig.run(13000 / kDspFrame);
    for (long k = 0; k < 240; ++k)
    {
        const double b = burst(pulled + 400 + k);
        ASSERT_NEAR(rig.outL[(size_t) (pulled + 24400 + k)], 0.999 * b, 2e-5) << k;
        ASSERT_NEAR(rig.outL[(size_t) (pulled + 36400 + k)], 0.999 * 0.999 * b, 2e-5) << k;
        ASSERT_NEAR(rig.outL[(size_t) (pulled + 48400 + k)], 0.999 * 0.999 * 0.999 * b, 2e-5) << k;
    }
}

//==== VinylBrake

TEST(ReleaseVinylBrake, StopsAtTheZoneMultipleOfTheBeat)
{
    struct Case { uint16_t beatMs, index; long stop; long silent; long tolerance; };
    const Case cases[] = {
        // 1/8 beat: speed 0 at 3000 samples, level 0 from speed 0.01.
        { 500, 0, 3000, 2970, 3 },
        // The beat is taken as at most 1500 ms: 1/8 of it is 9000 samples.
        { 2000, 0, 9000, 8910, 3 },
        // 1 beat: linear to speed 0.125, then the slow last part (4.287424e-06 a sample)
        // from the first frame below 0.125 (sample 21 024, speed 0.124) down to 0.01.
        { 500, 3, 24000, 21024 + 26589, 48 },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "beat " << c.beatMs << " index " << c.index);
        ReleaseRig rig(kVinylBrake, c.beatMs);
        rig.customize(c.index, 0, 0, 0);
        rig.input(dc);
        rig.pull(kZone1);
        const long pulled = rig.now();
        rig.run((c.silent + 3000) / kDspFrame);
        // Level 0.571428597 v + 0.428571433 above speed 0.125 gives the speed back.
        for (long k = c.stop / 10; k < c.stop * 6 / 10; ++k)
        {
            const double v = (rig.outL[(size_t) (pulled + k)] - 0.428571433) / 0.571428597;
            ASSERT_NEAR(v, 1.0 - (double) k / (double) c.stop, 4e-3) << "sample " << k;
        }
        EXPECT_NEAR(rig.silentFrom(pulled, rig.now()) - pulled, c.silent, c.tolerance);
        EXPECT_EQ(rig.outL.back(), 0.0f) << "silent until the lever returns";
    }
}

TEST(ReleaseVinylBrake, PlaysTheRecordingAtTheFallingSpeed)
{
    // A 1 kHz tone recorded from the lever moment reads 500 Hz halfway down a one-beat brake.
    ReleaseRig rig(kVinylBrake);
    rig.customize(3, 0, 0, 0);
    rig.input(tone1k);
    rig.pull(kZone1);
    const long pulled = rig.now();
    rig.run(13000 / kDspFrame + 2);
    int crossings = 0;
    for (long n = pulled + 11000; n < pulled + 13000; ++n)
        if ((rig.outL[(size_t) n - 1] < 0.0f) != (rig.outL[(size_t) n] < 0.0f)) ++crossings;
    // 2000 samples at 500 Hz: about 41.7 half-waves.
    EXPECT_NEAR(crossings, 42, 2);
}

//==== BackSpin

TEST(ReleaseBackSpin, PlaysThePastBackwardsFromTheNewestSample)
{
    // Left carries each sample's own index, right a constant: their ratio names the
    // input sample that BackSpin plays.
    ReleaseRig rig(0);
    rig.input([](long n) { return (float) (n + 1) / 131072.0f; }, [](long) { return 1.0f; });
    rig.customize(8, 8, 8, 0);       // 32 beats: the speed stays near 8 after rising
    rig.run(3000);                   // no effect yet: the ring fills all the same
    rig.select(kBackSpin);
    rig.run(1);
    rig.pull(kZone1);
    const long pulled = rig.now();
    const long newest = pulled + kDspFrame - 1;
    rig.run(20000 / kDspFrame);

    auto played = [&](long n) -> double {
        const float r = rig.outR[(size_t) n];
        return std::fabs(r) < 1e-3f ? -1.0 : (double) rig.outL[(size_t) n] / r * 131072.0 - 1.0;
    };
    long restarts = 0;
    double prev = played(pulled + 1100);
    std::vector<double> step(20000, -1.0);
    for (long k = 1101; k < 20000; ++k)
    {
        const double p = played(pulled + k);
        if (p < 0.0) continue;
        ASSERT_LE(p, newest + 0.01) << "sample " << k << " plays the future";
        // Two beats less 160 samples, plus the frame in which the output fades out.
        ASSERT_GT(p, newest - (2 * kBeat - 160) - 2 * 9 * kDspFrame) << "sample " << k << " plays past two beats";
        if (p > prev + 0.5)
        {
            // The spin starts again from the newest sample, not the pair after it.
            ASSERT_NEAR(p, newest, 0.01) << "restart at sample " << k;
            EXPECT_NEAR(prev, newest - (2 * kBeat - 160) - 256, 300.0);
            ++restarts;
        }
        else
        {
            step[(size_t) k] = prev - p;
            ASSERT_GE(step[(size_t) k], -0.01);
            ASSERT_LE(step[(size_t) k], 9.01);
        }
        prev = p;
    }
    EXPECT_GE(restarts, 1);
    auto meanStep = [&](long from, long to) {
        double sum = 0.0;
        long count = 0;
        for (long k = from; k < to; ++k)
            if (step[(size_t) k] >= 0.0) { sum += step[(size_t) k]; ++count; }
        return sum / (double) count;
    };
    // The speed rises linearly to 8 in 0.32 beat (7680 samples).
    EXPECT_NEAR(meanStep(3840 - 64, 3840 + 64), 4.0, 0.1);
    EXPECT_NEAR(meanStep(7680 + 64, 7680 + 320), 8.0, 0.05);
}

TEST(ReleaseBackSpin, LastsAboutTheZoneMultipleThenFallsSilent)
{
    // Up to 8 in 0.32 beat, down again over the rest of the multiple until speed
    // 0.282352954, then a fixed 8933 samples to 0.
    for (uint16_t index : { 0, 2, 4 })
    {
        SCOPED_TRACE(index);
        const double beats[] = { 0.5, 0.75, 1.0, 2.0, 4.0 };
        const double expected = 0.32 * kBeat + (8.0 - 0.282352954) / 8.0 * (beats[index] - 0.32) * kBeat + 8933.0;
        ReleaseRig rig(kBackSpin);
        rig.customize(index, 0, 0, 0);
        rig.input(dc);
        rig.run(200);
        rig.pull(kZone1);
        const long pulled = rig.now();
        rig.run((long) (expected + 4000) / kDspFrame);
        EXPECT_NEAR((double) (rig.silentFrom(pulled, rig.now()) - pulled), expected, 64.0);
    }
}

//==== both speed effects

TEST(ReleaseSpeedEffects, FullyDryAgainTheyStopWorking)
{
    // Let go mid-effect: once the output is dry again the brake stops recording and the
    // spin stops turning, instead of running on unheard.
    for (uint16_t effect : { kVinylBrake, kBackSpin })
    {
        SCOPED_TRACE(effect);
        ReleaseRig rig(effect);
        rig.customize(8, 8, 8, 0);
        rig.input(tone1k);
        rig.pull(kZone1);
        rig.run(300);
        rig.letGo();
        rig.run(5 + 5 + 1);
        const ReleaseSection& rel = rig.h.dsp->rel;
        if (effect == kVinylBrake)
        {
            EXPECT_FALSE(rel.vinyl.recording);
            EXPECT_EQ(rel.vinyl.speed, 0.0f);
            // Nothing more reaches the work buffer.
            const uint32_t next = rel.vinyl.writePos;
            const float before = *rig.h.dsp->memf(next);
            rig.run(10);
            EXPECT_EQ(*rig.h.dsp->memf(next), before);
        }
        else
        {
            EXPECT_FALSE(rel.spin.copying);
            EXPECT_EQ(rel.spin.speed, 0.0f);
        }
    }
}
