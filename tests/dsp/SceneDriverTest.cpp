// Scene FX driver: selection, fades, switch, ring-out and cut, rendered through the
// engine with the input routed over the FX bus.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/dsp/SceneTestUtil.h"

using namespace scenetest;

namespace
{
constexpr size_t F = kDspFrame;

bool sameBits(const Signal& a, const Signal& b, size_t from, size_t to)
{
    return std::memcmp(a.data() + from, b.data() + from, (to - from) * sizeof(float)) == 0;
}

// An Echo of one beat (24 000 samples at 120 BPM) at main knob 100: level 0.513,
// feedback 0.7.
void setUpBeatEcho(SceneRig& rig)
{
    for (int w = 85; w <= 88; ++w) rig.custom(w, 5);
    rig.knobs(100, 0, 0);
    rig.select(2);
}
} // namespace

TEST(SceneDriver, BusIsBitIdenticalWithNoEffectOrAnUnknownSelection)
{
    for (uint16_t word : { 0, 11, 200, 65535 })
    {
        SceneRig rig;
        rig.select(word);
        rig.knobs(200, 200, 200);
        const size_t t0 = rig.now();
        rig.feed(whiteNoise(300 * F, 0.9f, 7u), whiteNoise(300 * F, 0.9f, 8u));
        EXPECT_TRUE(sameBits(rig.outL, rig.inL, t0, rig.now())) << "selection " << word;
        EXPECT_TRUE(sameBits(rig.outR, rig.inR, t0, rig.now())) << "selection " << word;

        // The scene input ring still takes every frame: the last one sits just behind
        // the write position, interleaved.
        SceneSection& s = rig.scn();
        const float* last = rig.h.dsp->memf(s.ringWrite - 256);
        for (size_t i = 0; i < F; ++i)
        {
            EXPECT_EQ(last[2 * i], rig.inL[rig.now() - F + i]);
            EXPECT_EQ(last[2 * i + 1], rig.inR[rig.now() - F + i]);
        }
    }
}

TEST(SceneDriver, SpiralAndReverbSelectionsRunTheirEffectsAndACutRestoresTheBus)
{
    // 4 and 9 run the Spiral, 5 and 10 the Reverb: each adds its wet sound to the bus;
    // a cut with the lever gives back the bus bit for bit.
    struct Case { uint16_t effect; bool spiral; };
    for (const Case& c : { Case { 4, true }, Case { 5, false }, Case { 9, true }, Case { 10, false } })
    {
        SceneRig rig;
        rig.knobs(100, 0, 0);
        rig.select(c.effect);
        rig.feed(whiteNoise(500 * F, 0.5f));
        EXPECT_EQ(rig.scn().running, c.effect);
        EXPECT_EQ(rig.scn().spr.D != 0, c.spiral) << "effect " << c.effect;
        EXPECT_EQ(rig.scn().rvb.primed, ! c.spiral) << "effect " << c.effect;
        const Signal wet = difference(rig.outL, rig.inL);
        EXPECT_GT(rms(wet, rig.now() - 50 * F, rig.now()), 1e-3) << "effect " << c.effect;
        rig.select(0);
        rig.releaseLever();
        const size_t cut = rig.now();
        rig.feed(whiteNoise(50 * F, 0.5f, 3u));
        EXPECT_TRUE(sameBits(rig.outL, rig.inL, cut + 5 * F, rig.now())) << "effect " << c.effect;
        EXPECT_TRUE(sameBits(rig.outR, rig.inR, cut + 5 * F, rig.now())) << "effect " << c.effect;
    }
}

TEST(SceneDriver, FirstWetRampStartsAtZeroWhenTheEffectFirstRendersAndLasts160Samples)
{
    // The wet gain stays 0 in the frame of the selection and rises by 0.2 a frame
    // from the first rendered frame on.
    SceneRig a;
    a.knobs(60, 128, 0);
    a.select(3);
    std::vector<float> wetAtFrameEnd;
    const size_t start = a.now();
    for (int f = 0; f < 8; ++f)
    {
        a.silence(1);
        wetAtFrameEnd.push_back(a.scn().wetCurrent);
    }
    const float expected[8] = { 0.0f, 0.2f, 0.4f, 0.6f, 0.8f, 1.0f, 1.0f, 1.0f };
    for (int f = 0; f < 8; ++f)
        EXPECT_NEAR(wetAtFrameEnd[(size_t) f], expected[f], 2e-6f) << "frame " << f;
    EXPECT_EQ(peakAbs(a.outL, start, start + F), 0.0f);   // nothing rendered yet

    // On the sound: the same Noise restarted by a change of its resonance choice runs
    // at a wet gain of 1, so the ratio of the two renders is the driver's ramp alone.
    SceneRig b;
    b.knobs(60, 128, 0);
    b.select(3);
    b.silence(20);
    b.custom(93, 1);
    b.silence(5);   // fades out; it restarts in the next frame
    const size_t restart = b.now();
    b.silence(8);
    ASSERT_EQ(b.scn().wetCurrent, 1.0f);

    int compared = 0;
    for (size_t n = 0; n < 224; ++n)
    {
        const float ref = b.outL[restart + n];
        const float got = a.outL[start + F + n];
        const float ramp = std::min(1.0f, (float) (n + 1) * 0.00625f);
        EXPECT_NEAR(got, ref * ramp, 1e-5f * std::fabs(ref) + 1e-9f) << "sample " << n;
        compared += std::fabs(ref) > 1e-4f;
    }
    EXPECT_GT(compared, 150);   // the comparison ran on real signal
}

TEST(SceneDriver, SwitchFadesTheOldEffectOutIn160SamplesBeforeTheNewOneStarts)
{
    auto run = [](bool doSwitch, SceneRig& rig, size_t& at) {
        rig.knobs(120, 128, 0);
        rig.select(3);
        rig.silence(40);
        at = rig.now();
        if (doSwitch) rig.select(1);
        rig.silence(20);
    };
    SceneRig ref, sw;
    size_t at = 0;
    run(false, ref, at);
    run(true, sw, at);
    for (size_t n = 0; n < 160; ++n)
    {
        const float gain = 1.0f - (float) (n + 1) * 0.00625f;
        EXPECT_NEAR(sw.outL[at + n], ref.outL[at + n] * gain, 1e-5f * std::fabs(ref.outL[at + n]) + 1e-7f);
    }
    // BpfEcho then starts on a silent input: nothing is heard.
    EXPECT_LT(peakAbs(sw.outL, at + 160, sw.now()), 1e-6f);
    EXPECT_GT(rms(ref.outL, at + 160, ref.now()), 1e-3);
    EXPECT_EQ(sw.scn().running, 1);
    EXPECT_EQ(sw.scn().wetCurrent, 1.0f);
}

TEST(SceneDriver, SwitchedOffEchoRingsOutWithItsInputClosed)
{
    SceneRig rig;
    setUpBeatEcho(rig);
    rig.silence(800);   // past the fill gate of the first beat
    const size_t t0 = rig.now();
    Signal burst = frames(1);
    burst[0] = 1.0f;
    rig.feed(burst);
    rig.silence(30000 / F);
    rig.select(0);      // ring-out
    rig.silence(30);
    const size_t late = rig.now();
    rig.feed(burst);    // arrives after the input has closed
    rig.silence(48000 / F);

    const float first = rig.outL[t0 + 24000];
    EXPECT_NEAR(first, 0.513f, 0.01f);
    EXPECT_NEAR(rig.outL[t0 + 48000] / first, 0.7f, 1e-3f);
    EXPECT_NEAR(rig.outL[t0 + 72000] / first, 0.49f, 1e-3f);
    EXPECT_LT(std::fabs(rig.outL[late + 24000]), 1e-4f);   // the late impulse never entered
    EXPECT_EQ(rig.scn().tailState, 2);
    EXPECT_EQ(rig.scn().wetCurrent, 1.0f);
}

TEST(SceneDriver, LeverReleaseCutsTheRingOutIn160Samples)
{
    // Two renders that differ only in the lever: released during a repeat of a noise
    // burst in the ring-out, and not at all.
    auto render = [](SceneRig& rig, bool cut, size_t& t0, size_t& at) {
        setUpBeatEcho(rig);
        rig.silence(800);
        t0 = rig.now();
        rig.feed(whiteNoise(64 * F, 0.5f));
        rig.silence(20);
        rig.select(0);
        rig.silence((48000 + 512) / F - 84);
        at = rig.now();
        if (cut) rig.releaseLever();
        rig.silence(30000 / F);
    };
    SceneRig ring, cut;
    size_t t0 = 0, at = 0;
    render(ring, false, t0, at);
    render(cut, true, t0, at);
    ASSERT_EQ(at, t0 + 48000 + 512);
    ASSERT_GT(rms(ring.outL, at, at + 160), 0.05);
    for (size_t n = 0; n < 160; ++n)
    {
        const float gain = 1.0f - (float) (n + 1) * 0.00625f;
        EXPECT_NEAR(cut.outL[at + n], ring.outL[at + n] * gain, 1e-5f);
    }
    EXPECT_EQ(peakAbs(cut.outL, at + 160, cut.now()), 0.0f);
    EXPECT_GT(rms(ring.outL, t0 + 72000, t0 + 72000 + 2048), 0.02);   // the repeat the cut removed
    EXPECT_EQ(cut.scn().running, 0);
}

TEST(SceneDriver, LeverReleaseInTheFrameOfTheSwitchOffCutsWithoutRingOut)
{
    SceneRig rig;
    setUpBeatEcho(rig);
    rig.silence(800);
    const size_t t0 = rig.now();
    rig.feed(whiteNoise(64 * F, 0.5f));
    rig.silence(40);
    rig.select(0);
    rig.releaseLever();
    const size_t at = rig.now();
    rig.silence(48000 / F);
    EXPECT_EQ(peakAbs(rig.outL, at + 160, rig.now()), 0.0f);   // no first repeat at t0 + 24000
    EXPECT_LT(at + 160, t0 + 24000);
    EXPECT_EQ(rig.scn().running, 0);
}

TEST(SceneDriver, LeverReleaseWhileAnEffectRunsChangesNothing)
{
    SceneRig a, b;
    for (SceneRig* r : { &a, &b })
    {
        r->knobs(120, 128, 0);
        r->select(3);
        r->silence(40);
    }
    b.releaseLever();
    const size_t t0 = a.now();
    a.silence(40);
    b.silence(40);
    EXPECT_TRUE(sameBits(a.outL, b.outL, t0, a.now()));
}

TEST(SceneDriver, ChoosingTheSameEffectDuringItsRingOutReopensItsInputWithoutRestart)
{
    SceneRig rig;
    setUpBeatEcho(rig);
    rig.silence(800);
    const size_t t0 = rig.now();
    Signal burst = frames(1);
    burst[0] = 1.0f;
    rig.feed(burst);
    rig.silence(30000 / F);
    rig.select(0);
    rig.silence(100);
    rig.select(2);       // back again: no restart, the repeats go on
    rig.silence(100);
    const size_t t1 = rig.now();
    rig.feed(burst);     // and the input is open again
    rig.silence(40000 / F);

    const float first = rig.outL[t0 + 24000];
    EXPECT_NEAR(rig.outL[t0 + 48000] / first, 0.7f, 1e-3f);
    EXPECT_NEAR(rig.outL[t0 + 72000] / first, 0.49f, 1e-3f);
    EXPECT_NEAR(rig.outL[t1 + 24000], first, 1e-4f);
}
