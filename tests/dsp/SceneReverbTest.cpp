// ReverbUp and ReverbDown, rendered through the engine with the input on the FX bus:
// tail length, pre-roll, room direction, the comb reads at the fastest glide, the output
// filter fade, the dry gain, switching and extreme settings.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/dsp/SceneTestUtil.h"

using namespace scenetest;

namespace
{
constexpr size_t F = kDspFrame;
constexpr uint16_t kUp = 5, kDown = 10;
constexpr size_t kPrimeFrames = 388;   // 12 416 samples: the first count above 12 384

// Reverb time (RT60, s) from the Schroeder integral of x[from..to), fitted between
// -5 and -25 dB.
double rt60(const Signal& x, size_t from, size_t to)
{
    std::vector<double> e(to - from + 1, 0.0);
    for (size_t i = to; i-- > from;)
        e[i - from] = e[i - from + 1] + (double) x[i] * x[i];
    size_t a = 0, b = 0;
    for (size_t i = 0; i < e.size(); ++i)
    {
        const double db = 10.0 * std::log10(e[i] / e[0] + 1e-300);
        if (a == 0 && db < -5.0) a = i;
        if (db < -25.0)
        {
            b = i;
            break;
        }
    }
    return (b > a) ? 3.0 * (double) (b - a) / 48000.0 : 0.0;
}

Signal impulse()
{
    Signal s = frames(1);
    s[0] = 1.0f;
    return s;
}

// Index of the first sample at or after `from` whose magnitude exceeds `threshold`.
size_t firstAbove(const Signal& x, size_t from, float threshold)
{
    for (size_t i = from; i < x.size(); ++i)
        if (std::fabs(x[i]) > threshold) return i;
    return x.size();
}

bool sameBits(const Signal& a, const Signal& b, size_t from, size_t to)
{
    return std::memcmp(a.data() + from, b.data() + from, (to - from) * sizeof(float)) == 0;
}
} // namespace

TEST(SceneReverb, ImpulseTailDecaysAtTheReverbTimeOfSub1AndItsLaw)
{
    // T = 1 s at Sub1 0..3; else y = (s - 3) / 252 and T = 1 + 49 y^3, 1 + 8 y or
    // 1 + 100 y^3 seconds for Sub1ReverbTimeMaxCb 0, 1 and 2.
    struct Case { uint16_t effect; uint16_t law; uint16_t sub1; double seconds; };
    const Case cases[] = {
        { kUp, 0, 0, 1.0 },     { kUp, 0, 128, 6.98 },   { kUp, 1, 66, 3.0 },   { kUp, 2, 66, 2.5625 },
        { kDown, 0, 3, 1.0 },   { kDown, 0, 128, 6.98 }, { kDown, 1, 128, 4.97 }, { kDown, 2, 66, 2.5625 },
    };
    for (const Case& c : cases)
    {
        SceneRig rig;
        rig.custom(85, c.law);
        rig.knobs(128, c.sub1, 0);
        rig.select(c.effect);
        rig.silence(kPrimeFrames + 20);
        const size_t t0 = rig.now();
        rig.feed(impulse());
        rig.silence((size_t) ((0.6 * c.seconds + 0.5) * 48000.0) / F);
        const Signal wet = difference(rig.outL, rig.inL);   // the dry stays at 1
        EXPECT_NEAR(rt60(wet, t0, rig.now()), c.seconds, 0.08 * c.seconds)
            << "effect " << c.effect << " law " << c.law << " sub1 " << c.sub1;
    }
}

TEST(SceneReverb, SilentFor258msAfterAStartThenTheCombsAlreadyHoldTheInput)
{
    for (uint16_t effect : { kUp, kDown })
    {
        SceneRig rig;
        rig.knobs(128, 0, 0);   // a 1 s reverb
        rig.select(effect);
        const size_t selected = rig.now();
        rig.feed(whiteNoise(1400 * F, 0.5f));
        // The effect renders from the frame after the selection; for 388 frames the
        // bus passes untouched.
        const size_t firstSound = selected + (1 + kPrimeFrames) * F;
        EXPECT_TRUE(sameBits(rig.outL, rig.inL, selected, firstSound)) << effect;
        EXPECT_TRUE(sameBits(rig.outR, rig.inR, selected, firstSound)) << effect;
        // The first primed frame already sounds like a filled reverb: every comb reads
        // at least 309 samples back, so empty combs would still be silent.
        const Signal wet = difference(rig.outL, rig.inL);
        const double first = rms(wet, firstSound, firstSound + F);
        const double later = rms(wet, rig.now() - 400 * F, rig.now());
        EXPECT_GT(first, 0.1 * later) << effect;
        EXPECT_GT(later, 1e-3) << effect;
    }
}

TEST(SceneReverb, ReverbUpShortensAndReverbDownLengthensTheRoomAsTheKnobRises)
{
    // The first reflection arrives one shortest comb length after an impulse; ReverbUp
    // with CenterRoomSizeCb 0 scales the combs by 0.3 at knob 255 (1032 x 0.3 = 309.6).
    auto firstReflection = [](uint16_t effect, uint16_t knob) {
        SceneRig rig;
        rig.knobs(knob, 0, 0);
        rig.select(effect);
        rig.silence(kPrimeFrames + 20);
        const size_t t0 = rig.now();
        rig.feed(impulse());
        rig.silence(300);
        const Signal wet = difference(rig.outL, rig.inL);
        return firstAbove(wet, t0 + 1, 1e-7f * peakAbs(wet, t0 + 1, rig.now())) - t0;
    };
    EXPECT_EQ(firstReflection(kUp, 255), 309u);
    const uint16_t knobs[] = { 20, 100, 180, 250 };
    for (int i = 1; i < 4; ++i)
    {
        EXPECT_LT(firstReflection(kUp, knobs[i]), firstReflection(kUp, knobs[i - 1])) << knobs[i];
        EXPECT_GT(firstReflection(kDown, knobs[i]), firstReflection(kDown, knobs[i - 1])) << knobs[i];
    }
}

TEST(SceneReverb, FastestRoomGlideReadsEveryCombSampleFromTheLine)
{
    // ReverbUp with CenterRoomSizeCb 0 changes its combs most between knob 3 and 4
    // (scale 3.3 -> 3.25), and the glide is fastest once the glide counter has come down
    // to 10 frames. Turning the knob from 60 to 0 brings it there; turning it up again
    // then glides the room 3 -> 4 at that rate.
    SceneRig rig;
    rig.knobs(60, 0, 0);
    rig.select(kUp);
    rig.silence(2);
    SceneReverb& r = rig.scn().rvb;
    rig.knobs(0, 0, 0);
    // The first step after a start glides over 59 frames.
    rig.silence(58);
    EXPECT_EQ(r.roomKnob, 60);
    rig.silence(1);
    EXPECT_EQ(r.roomKnob, 59);
    while (r.roomKnob != 0) rig.silence(1);
    rig.knobs(255, 0, 0);
    while (r.roomKnob < 3) rig.silence(1);
    ASSERT_TRUE(r.primed);

    // Every float of the comb lines holds its own index, so a read from anywhere else
    // shows.
    PluginDSP& d = *rig.h.dsp;
    float* lines = d.memf(tvqmem::kReverbLines);
    for (uint32_t n = 0; n < 16 * tvqmem::kReverbLineBytes / 4; ++n) lines[n] = (float) n;
    float fastest = 0.0f;
    int checked = 0;
    while (r.roomKnob == 3)
    {
        SceneGlide before[2][5];
        for (int j = 0; j < 5; ++j)
        {
            before[0][j] = r.lenL[j];
            before[1][j] = r.lenR[j];
        }
        rig.silence(1);
        if (r.roomKnob != 3)
            break;   // the last frame of the glide ends it and clears the steps
        for (int side = 0; side < 2; ++side)
            for (int j = 0; j < 5; ++j)
            {
                const float step = (side == 0 ? r.lenL[j] : r.lenR[j]).step;
                fastest = std::max(fastest, std::fabs(step));
                const float* line = d.memf(tvqmem::kReverbLines + (uint32_t) ((side == 0 ? 1 : 9) + j) * tvqmem::kReverbLineBytes);
                const float* got = (side == 0) ? r.readL[j] : r.readR[j];
                // Sample i reads trunc(length after i steps) behind its own slot.
                for (int i = 0; i < 32; ++i)
                {
                    const float a = before[side][j].current + (float) i * step;
                    const int64_t at = ((int64_t) (r.writeOffset / 4) + i - (int64_t) a) & 0xFFFF;
                    ASSERT_EQ(got[i], line[at]) << "side " << side << " pair " << j << " sample " << i;
                }
                ++checked;
            }
    }
    EXPECT_EQ(checked, 9 * 10);   // ten frames of glide, the last one ends it
    // One frame's reads of the longest comb span more than 40 floats.
    EXPECT_GT(fastest, 0.29f);
    EXPECT_GT(32.0f + 31.0f * fastest, 40.0f);
}

TEST(SceneReverb, KnobAtZeroToThreeStopsTheInputAndLetsALongTailDieWithinEightSeconds)
{
    // A 101-second reverb (Sub1ReverbTimeMaxCb 2, Sub1 255).
    auto tailAfter = [](uint16_t knobAfter) {
        SceneRig rig;
        rig.custom(85, 2);
        rig.knobs(10, 255, 0);
        rig.select(kUp);
        rig.feed(whiteNoise((kPrimeFrames + 150) * F, 0.5f));
        rig.knobs(knobAfter, 255, 0);
        rig.silence(600);   // the room glides from 10 to its new place
        const size_t t0 = rig.now();
        rig.feed(sine(48000 * 3, 1000.0, 0.3f));
        const Signal wet = difference(rig.outL, rig.inL);
        struct Result { double early, late, tone; };
        return Result { rms(wet, t0, t0 + 9600), rms(wet, rig.now() - 9600, rig.now()),
                        toneLevel(wet, rig.now() - 16384, 16384, 1000.0) };
    };
    const auto closed = tailAfter(0);
    const auto open = tailAfter(10);
    // 2.8 s (between the two windows) of an 8 s tail fall by 21 dB; of a 101 s tail by 1.7 dB.
    EXPECT_NEAR(20.0 * std::log10(closed.late / closed.early), -21.0, 3.0);
    EXPECT_GT(20.0 * std::log10(open.late / open.early), -6.0);
    // The tone reaches the reverb only while the knob is above 3.
    EXPECT_GT(open.tone, 1e-3);
    EXPECT_LT(closed.tone, 1e-3 * open.tone);
}

TEST(SceneReverb, FilterTypeChangeFadesOnlyTheOutputFilterAndTheTailGoesOn)
{
    SceneRig rig;
    rig.knobs(128, 128, 60);
    rig.select(kUp);
    rig.feed(whiteNoise((kPrimeFrames + 200) * F, 0.5f));
    rig.silence(100);
    const size_t change = rig.now();
    rig.custom(94, 1);
    rig.silence(100);
    const Signal wet = difference(rig.outL, rig.inL);
    const double before = rms(wet, change - 10 * F, change);
    // Out in 160 samples, then the new filter fades in over the next 160.
    EXPECT_LT(rms(wet, change + 5 * F - 8, change + 5 * F + 8), 0.05 * before);
    const double after = rms(wet, change + 12 * F, change + 22 * F);
    EXPECT_GT(after, 0.2 * before);
    // No restart: a restarted reverb would be silent for its 258 ms pre-roll.
    EXPECT_GT(rms(wet, change + 60 * F, change + 100 * F), 0.1 * before);
    EXPECT_EQ(rig.scn().rvb.filterType, 1);
}

TEST(SceneReverb, ReverbDownFadesTheDryOutOverTheUpperHalfOfTheKnob)
{
    // An impulse after silence: the output at its sample is the dry gain alone.
    struct Case { uint16_t effect; uint16_t knob; float dry; };
    const Case cases[] = { { kDown, 128, 1.0f }, { kDown, 192, 0.5f }, { kDown, 255, 0.0f }, { kUp, 255, 1.0f } };
    for (const Case& c : cases)
    {
        SceneRig rig;
        rig.knobs(c.knob, 0, 0);
        rig.select(c.effect);
        rig.silence(kPrimeFrames + 20);
        const size_t t0 = rig.now();
        rig.feed(impulse());
        rig.silence(200);
        EXPECT_NEAR(rig.outL[t0], c.dry, 2e-3f) << c.effect << " knob " << c.knob;
        EXPECT_GT(peakAbs(rig.outL, t0 + 300, rig.now()), 1e-4f) << "the reverb sounds";
    }
}

TEST(SceneReverb, SwitchedOffItRingsOutWithItsInputClosedAndTheLeverCutsTheTail)
{
    for (uint16_t effect : { kUp, kDown })
    {
        const RingOut r = switchOffThenCut(
            [effect](SceneRig& rig) {
                rig.knobs(100, 0, 0);   // a 1 s reverb
                rig.select(effect);
                rig.feed(whiteNoise((kPrimeFrames + 100) * F, 0.5f));
            },
            2048, 6144);
        EXPECT_EQ(r.wetGain, 1.0f);
        EXPECT_EQ(r.tailState, 2);
        // The tail goes on, the tone played after the switch-off stays out of it.
        EXPECT_GT(r.after, 0.3 * r.before) << effect;
        EXPECT_LT(r.toneOff, 0.01 * r.toneOn) << effect;
        // Letting the lever go removes the tail within 160 samples.
        EXPECT_TRUE(r.cutRestoresBus) << effect;
    }
}

TEST(SceneReverb, FullScaleNoiseAtTheLongestSettingsStaysBoundedAndDecays)
{
    struct Case { uint16_t effect; uint16_t room; uint16_t filter; };
    const Case cases[] = { { kUp, 0, 0 }, { kUp, 1, 2 }, { kDown, 0, 1 }, { kDown, 1, 0 } };
    for (const Case& c : cases)
    {
        SceneRig rig;
        rig.custom(82, c.room);
        rig.custom(85, 2);
        rig.custom(94, c.filter);
        rig.knobs(255, 255, 255);
        rig.select(c.effect);
        rig.feed(whiteNoise(48000 * 5, 1.0f), whiteNoise(48000 * 5, 1.0f, 77u));
        const size_t end = rig.now();
        rig.silence(48000 * 3 / F);
        for (const Signal* s : { &rig.outL, &rig.outR })
            for (float v : *s) ASSERT_TRUE(std::isfinite(v));
        EXPECT_LT(peakAbs(rig.outL, 0, rig.now()), 6.0f) << c.effect << " room " << c.room;
        EXPECT_LT(peakAbs(rig.outR, 0, rig.now()), 6.0f) << c.effect << " room " << c.room;
        EXPECT_LT(rms(rig.outL, rig.now() - 4800, rig.now()), rms(rig.outL, end, end + 4800));
    }
}

TEST(SceneReverb, TurningSub1DownWhileTheTailSoundsShortensItOneStepPerFiveFrames)
{
    // From a 25 s reverb (Sub1 200) to 1 s (Sub1 0): 200 steps of 5 frames.
    SceneRig rig;
    rig.knobs(128, 200, 0);
    rig.select(kUp);
    rig.feed(whiteNoise((kPrimeFrames + 200) * F, 0.5f));
    rig.knobs(128, 0, 0);
    rig.silence(500);
    EXPECT_EQ(rig.scn().rvb.timeKnob, 100);
    rig.silence(500);
    EXPECT_EQ(rig.scn().rvb.timeKnob, 0);
    const size_t t0 = rig.now();
    rig.silence(48000 / F);
    EXPECT_NEAR(rt60(difference(rig.outL, rig.inL), t0, rig.now()), 1.0, 0.1);
}
