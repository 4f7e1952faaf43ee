// Scene Echo with its filter colour, rendered through the engine.
#include <gtest/gtest.h>

#include "tests/dsp/SceneTestUtil.h"

using namespace scenetest;

namespace
{
constexpr size_t F = kDspFrame;

Signal impulseFrame(float amp = 1.0f)
{
    Signal s = frames(1);
    s[0] = amp;
    return s;
}

// Echo selected with the four time columns set and the knobs given; returns once
// the fill gate of even the longest time is open.
void startEcho(SceneRig& rig, const uint16_t times[4], uint16_t main, uint16_t sub1, uint16_t sub2,
               size_t settleFrames = 800)
{
    for (int n = 0; n < 4; ++n) rig.custom(85 + n, times[n]);
    rig.knobs(main, sub1, sub2);
    rig.select(2);
    rig.silence(settleFrames);
}
} // namespace

TEST(SceneEcho, ReturnsAfterTheTimeThatSub1AndTheBeatGive)
{
    struct Case { uint16_t sub1; uint16_t times[4]; uint16_t beatMs; size_t delay; };
    const Case cases[] = {
        { 0, { 5, 0, 0, 0 }, 500, 24000 },      // 1 beat at 120 BPM
        { 65, { 5, 0, 0, 0 }, 500, 24000 },     // still time 1
        { 66, { 5, 3, 0, 0 }, 500, 12000 },     // time 2: 1/2 beat
        { 150, { 0, 0, 6, 0 }, 500, 48000 },    // time 3: 2 beats
        { 255, { 0, 0, 0, 2 }, 600, 7200 },     // 1/4 beat at 100 BPM
        { 255, { 0, 0, 0, 8 }, 500, 192000 },   // 8 beats at 120 BPM: exactly 4 s
        { 255, { 0, 0, 0, 8 }, 600, 192000 },   // 8 beats at 100 BPM: held at 4 s
    };
    for (const Case& c : cases)
    {
        SceneRig rig;
        rig.beat(c.beatMs);
        const size_t fill = c.delay / F + 10;
        startEcho(rig, c.times, 200, c.sub1, 0, fill);
        const size_t t0 = rig.now();
        const Signal probe = whiteNoise(16 * F, 0.5f, 3u);
        rig.feed(probe);
        rig.silence(c.delay / F + 40);
        const Signal wet = difference(rig.outL, rig.inL);
        EXPECT_EQ(bestLag(rig.inL, wet, t0, probe.size(), 1000, c.delay + 2000), c.delay)
            << "sub1 " << c.sub1 << " beat " << c.beatMs;
    }
}

TEST(SceneEcho, ImpulseReturnsAtTheKnobLevelAndDecaysByTheFeedback)
{
    struct Case { uint16_t main; uint16_t law; float level; float feedback; };
    const Case cases[] = {
        { 100, 0, 0.5132275f, 0.7f },
        { 192, 0, 1.0f, 0.7f + 64 * 0.0023629032f },
        { 250, 1, 1.0f, 0.7f },        // CenterFeedbackCb 1: 0.7 at every knob
    };
    const uint16_t times[4] = { 5, 5, 5, 5 };
    for (const Case& c : cases)
    {
        SceneRig rig;
        rig.custom(82, c.law);
        startEcho(rig, times, c.main, 0, 0);
        const size_t t0 = rig.now();
        rig.feed(impulseFrame());
        rig.silence(4 * 24000 / F + 10);
        const float first = rig.outL[t0 + 24000];
        // The colour high-pass at 60 Hz passes an impulse at 0.9945.
        EXPECT_NEAR(first, c.level * 0.99446f, 2e-3f) << "knob " << c.main;
        for (int m = 2; m <= 4; ++m)
            EXPECT_NEAR(rig.outL[t0 + 24000 * (size_t) m] / first, std::pow(c.feedback, (float) (m - 1)), 1e-3f)
                << "knob " << c.main << " repeat " << m;
        // Between the repeats only the high-pass tail, gone within 50 ms.
        EXPECT_LT(peakAbs(rig.outL, t0 + 24000 + 2400, t0 + 47900), 1e-5f);
    }
}

TEST(SceneEcho, FillGateKeepsTheFirstBeatSilentAfterAStart)
{
    // The line still holds the echoes of an earlier run that went all round it (4.1 s);
    // a new start must not play them.
    SceneRig rig;
    const uint16_t times[4] = { 5, 5, 5, 5 };
    startEcho(rig, times, 200, 0, 0);
    rig.feed(whiteNoise(5600 * F, 0.5f));
    rig.select(0);
    rig.releaseLever();
    rig.silence(10);
    const size_t t0 = rig.now();
    rig.select(2);
    rig.silence(24000 / F + 100);
    EXPECT_EQ(peakAbs(rig.outL, t0, rig.now()), 0.0f);
}

TEST(SceneEcho, MainKnobAtRestSilencesTheEchoButTheLineStillTakesTheInput)
{
    SceneRig rig;
    const uint16_t times[4] = { 5, 5, 5, 5 };
    startEcho(rig, times, 3, 0, 0);
    const size_t t0 = rig.now();
    rig.feed(impulseFrame());
    rig.silence(24000 / F - 200);
    rig.knobs(100, 0, 0);         // the level opens before the repeat comes round
    rig.silence(400);
    EXPECT_EQ(peakAbs(difference(rig.outL, rig.inL), t0, t0 + 24000 - 6400), 0.0f);
    EXPECT_NEAR(rig.outL[t0 + 24000], 0.5132f * 0.99446f, 2e-3f);
}

TEST(SceneEcho, TimeChangeFadesTheEchoOutAndBringsItBackAtTheNewTime)
{
    SceneRig rig;
    const uint16_t times[4] = { 5, 3, 0, 0 };
    startEcho(rig, times, 200, 65, 0);
    rig.feed(whiteNoise(800 * F, 0.5f));
    const size_t at = rig.now();
    rig.knobs(200, 66, 0);
    rig.silence(20);
    const Signal wet = difference(rig.outL, rig.inL);
    // The echo gain falls linearly to 0 over 160 samples, then the 1/2-beat read fades in.
    const double before = rms(wet, at - 320, at);
    EXPECT_GT(before, 0.05);
    EXPECT_LT(rms(wet, at + 150, at + 170), 0.1 * before);
    EXPECT_GT(rms(wet, at + 320, at + 640), 0.5 * before);
}

TEST(SceneEcho, SwitchedOffAtTheTopOfTheKnobTheRepeatsDoNotDecay)
{
    SceneRig rig;
    const uint16_t times[4] = { 5, 5, 5, 5 };
    startEcho(rig, times, 255, 0, 0);
    const size_t t0 = rig.now();
    rig.feed(impulseFrame(0.5f));
    rig.silence(100);
    rig.select(0);
    rig.silence(6 * 24000 / F);
    // The feedback has reached 1 within five frames of the switch-off.
    const float second = rig.outL[t0 + 48000];
    for (int m = 3; m <= 6; ++m)
        EXPECT_NEAR(rig.outL[t0 + 24000 * (size_t) m] / second, 1.0f, 1e-4f) << "repeat " << m;
}

TEST(SceneEcho, ColourHighPassRisesWithSub2)
{
    // A low and a high tone through the echo: at Sub2 0..3 the colour sits at 60 Hz and
    // both pass; at 255 (60 -> 4129 Hz) the low tone is gone from the echo.
    struct Case { uint16_t sub2; double lowDb; };
    const Case cases[] = { { 0, -1.0 }, { 3, -1.0 }, { 255, -40.0 } };
    const uint16_t times[4] = { 3, 3, 3, 3 };
    for (const Case& c : cases)
    {
        SceneRig rig;
        startEcho(rig, times, 200, 0, c.sub2, 400);
        const size_t t0 = rig.now();
        const size_t n = 8192;
        Signal tones = sine(n, 187.5, 0.3f), high = sine(n, 9375.0, 0.3f);
        for (size_t i = 0; i < n; ++i) tones[i] += high[i];
        rig.feed(tones);
        rig.silence(12000 / F + 10);
        const Signal wet = difference(rig.outL, rig.inL);
        const size_t e = t0 + 12000 + 1024;
        const double low = 20.0 * std::log10(toneLevel(wet, e, 4096, 187.5) / 0.3);
        const double top = 20.0 * std::log10(toneLevel(wet, e, 4096, 9375.0) / 0.3);
        EXPECT_NEAR(top, 0.0, 0.5) << "sub2 " << c.sub2;
        if (c.lowDb < -10.0)
            EXPECT_LT(low, c.lowDb) << "sub2 " << c.sub2;
        else
            EXPECT_GT(low, c.lowDb) << "sub2 " << c.sub2;
    }
}

TEST(SceneEcho, ColourChangeDipsTheEchoAndKeepsTheRepeats)
{
    SceneRig rig;
    const uint16_t times[4] = { 5, 5, 5, 5 };
    startEcho(rig, times, 100, 0, 0);
    const size_t t0 = rig.now();
    rig.feed(impulseFrame());
    rig.silence(24000 / F + 100);
    rig.custom(94, 1);              // the new colour fades in over the next repeat gap
    rig.silence(24000 / F);
    const float first = rig.outL[t0 + 24000];
    // Colour set 1 starts at 150 Hz: the repeat is still there, 0.7 down, a little
    // shaped by the steeper high-pass.
    EXPECT_NEAR(rig.outL[t0 + 48000] / first, 0.7f * 0.98621f / 0.99446f, 5e-3f);
}
