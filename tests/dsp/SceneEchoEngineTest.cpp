// The four-line echo behind the filter echoes and CrushEcho, and the modulation source.
#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "tests/dsp/SceneTestUtil.h"

using namespace scenetest;

namespace
{
constexpr size_t F = kDspFrame;

// BpfEcho at main knob 9: the echo input is fully open and the band-pass adds only a
// trace. Lines 0..3 at 1/2, 3/4, 2 and 1 beat (12 000, 18 000, 48 000, 24 000 samples),
// no band-limiter low-pass, so an impulse returns at its tap gain (x 0.989 from the
// 60 Hz high-pass pair).
void startLines(SceneRig& rig, uint16_t sub1, uint16_t feedback = 0)
{
    const uint16_t times[4] = { 3, 4, 6, 5 };
    for (int n = 0; n < 4; ++n) rig.custom(85 + n, times[n]);
    rig.custom(89, feedback);
    rig.custom(91, 2);
    rig.knobs(9, sub1, 0);
    rig.select(1);
    rig.silence(20);
}

constexpr float kBandLimiter = 0.98895f;
} // namespace

TEST(SceneFourLineEcho, Sub1MovesTheInputFromLineToLine)
{
    struct Case { uint16_t sub1; uint16_t feedback; std::map<size_t, float> echoAt; };
    const Case cases[] = {
        { 0, 0, { { 12000, 0.0f }, { 18000, 0.0f }, { 24000, 0.0f }, { 48000, 0.0f } } },
        { 3, 0, { { 12000, 0.0f }, { 18000, 0.0f }, { 24000, 0.0f }, { 48000, 0.0f } } },
        { 66, 0, { { 12000, 0.6916f }, { 18000, 0.0084f } } },
        { 100, 0, { { 12000, 0.3092f }, { 18000, 0.3908f } } },
        { 160, 0, { { 12000, 0.0f }, { 18000, 0.3345f }, { 48000, 0.3655f } } },
        // Only line 3 at 0.7; its first repeat comes one beat later at the feedback.
        { 255, 0, { { 12000, 0.0f }, { 18000, 0.0f }, { 24000, 0.7f }, { 48000, 0.7f * 0.75f } } },
        { 255, 1, { { 24000, 0.7f }, { 48000, 0.7f * 0.5f } } },
        { 255, 2, { { 24000, 0.7f }, { 48000, 0.7f * 0.9f } } },
    };
    for (const Case& c : cases)
    {
        SceneRig rig;
        startLines(rig, c.sub1, c.feedback);
        rig.silence(1500);   // every line has been written for longer than its delay
        const size_t t0 = rig.now();
        Signal impulse = frames(1);
        impulse[0] = 1.0f;
        rig.feed(impulse);
        rig.silence(48000 / F + 20);
        for (const auto& [delay, gain] : c.echoAt)
            EXPECT_NEAR(rig.outL[t0 + delay], gain * kBandLimiter, 4e-3f)
                << "sub1 " << c.sub1 << " feedback " << c.feedback << " at " << delay;
    }
}

TEST(SceneFourLineEcho, LinesStaySilentAfterAStartUntilWrittenForTheirDelay)
{
    // Fill every line all the way round (4.1 s) with echoes, cut, and start again on
    // silence: nothing of the old contents may come back.
    SceneRig rig;
    startLines(rig, 128);
    rig.feed(whiteNoise(6300 * F, 0.5f));
    rig.select(0);
    rig.releaseLever();
    rig.silence(10);
    rig.select(1);
    const size_t t0 = rig.now();
    rig.silence(1600);
    EXPECT_EQ(peakAbs(rig.outL, t0, rig.now()), 0.0f);
    EXPECT_EQ(peakAbs(rig.outR, t0, rig.now()), 0.0f);
}

TEST(SceneFourLineEcho, RingOutClosesTheInputAndDecaysByTheFeedback)
{
    SceneRig rig;
    startLines(rig, 255);
    rig.silence(1500);
    const size_t t0 = rig.now();
    Signal impulse = frames(1);
    impulse[0] = 1.0f;
    rig.feed(impulse);
    rig.silence(100);
    rig.select(0);
    rig.silence(10);
    const size_t late = rig.now();
    rig.feed(impulse);
    rig.silence(4 * 24000 / F);
    const float first = rig.outL[t0 + 24000];
    EXPECT_NEAR(first, 0.7f * kBandLimiter, 4e-3f);
    for (int m = 2; m <= 4; ++m)
        EXPECT_NEAR(rig.outL[t0 + 24000 * (size_t) m] / first, std::pow(0.75f, (float) (m - 1)), 1e-3f);
    EXPECT_LT(std::fabs(rig.outL[late + 24000]), 1e-4f);
}

TEST(SceneFourLineEcho, TimeChangeFadesTheLineOutJumpsAndFadesIn)
{
    SceneRig rig;
    startLines(rig, 255);
    rig.feed(whiteNoise(1600 * F, 0.5f));
    const size_t at = rig.now();
    rig.custom(88, 3);   // line 3: 1 beat -> 1/2 beat
    rig.feed(whiteNoise(300 * F, 0.5f, 77u));
    const Signal wet = difference(rig.outL, rig.inL);
    const double before = rms(wet, at - 320, at);
    EXPECT_GT(before, 0.05);
    EXPECT_LT(rms(wet, at + 140, at + 180), 0.1 * before);
    EXPECT_GT(rms(wet, at + 320, at + 640), 0.5 * before);
    // After the jump the line plays what went in half a beat earlier.
    const size_t from = at + 320;
    EXPECT_EQ(bestLag(rig.inL, wet, from - 12000, 512, 6000, 18000), 12000u);
}

namespace
{
// Records the modulation array over `frameCount` frames of HpfEcho with the given
// modulation type and Sub2Volume.
std::vector<float> recordModulation(uint16_t type, uint16_t sub2, size_t frameCount)
{
    SceneRig rig;
    rig.custom(92, type);
    rig.knobs(128, 0, sub2);
    rig.select(6);
    rig.silence(2);
    std::vector<float> mod;
    for (size_t f = 0; f < frameCount; ++f)
    {
        rig.silence(1);
        const float* m = rig.scn().lfo.mod;
        mod.insert(mod.end(), m, m + F);
    }
    return mod;
}

std::vector<size_t> localMaxima(const std::vector<float>& x, float above)
{
    std::vector<size_t> at;
    for (size_t i = 1; i + 1 < x.size(); ++i)
        if (x[i] > above && x[i] >= x[i - 1] && x[i] > x[i + 1])
            at.push_back(i);
    return at;
}
} // namespace

TEST(SceneModulation, LfoShapesPeriodsAndDepthFollowSub2)
{
    // Sub2 255 slews to 252: d = 960 samples. Sub2 23 (n = 20): d = 8914, depth 0.5.
    struct Case { uint16_t type; uint16_t sub2; size_t period; float depth; };
    const Case cases[] = {
        { 0, 255, 960, 1.0f },     // triangle
        { 1, 255, 1088, 1.0f },    // saw: up in 128 samples, down in 960
        { 2, 255, 961, 1.0f },     // square: floor(d) + 1
        { 0, 23, 8914, 0.5f },
    };
    for (const Case& c : cases)
    {
        const auto mod = recordModulation(c.type, c.sub2, 40 * c.period / F);
        const auto peaks = localMaxima(mod, 0.9f * c.depth);
        ASSERT_GE(peaks.size(), 3u) << "type " << c.type;
        // Square peaks are flat tops: take the spacing of their first samples.
        for (size_t p = 2; p < peaks.size(); ++p)
            EXPECT_NEAR((double) (peaks[p] - peaks[p - 1]), (double) c.period, 2.0) << "type " << c.type;
        const float top = *std::max_element(mod.begin() + (long) peaks[1], mod.end());
        const float bottom = *std::min_element(mod.begin() + (long) peaks[1], mod.end());
        EXPECT_NEAR(top, c.depth, 0.01f) << "type " << c.type;
        EXPECT_NEAR(bottom, -c.depth, 0.01f) << "type " << c.type;
    }
}

TEST(SceneModulation, SawRisesIn128SamplesAndFallsInThePeriod)
{
    const auto mod = recordModulation(1, 255, 200);
    const auto peaks = localMaxima(mod, 0.9f);
    ASSERT_GE(peaks.size(), 3u);
    const size_t p = peaks[1];
    size_t low = p;
    while (low > 0 && mod[low - 1] < mod[low]) --low;   // back to the trough
    EXPECT_NEAR((double) (p - low), 128.0, 2.0);
    EXPECT_NEAR((double) (peaks[2] - p - 128), 960.0, 2.0);
}

TEST(SceneModulation, RandomLevelsChangeEveryPeriodAndGlideIn128Samples)
{
    const auto mod = recordModulation(3, 255, 400);
    // Samples at which a glide begins: the value moves after standing still.
    std::vector<size_t> starts;
    for (size_t i = 2; i < mod.size(); ++i)
        if (mod[i] != mod[i - 1] && mod[i - 1] == mod[i - 2])
            starts.push_back(i);
    ASSERT_GE(starts.size(), 5u);
    std::vector<float> levels;
    for (size_t k = 1; k < starts.size(); ++k)
    {
        EXPECT_EQ(starts[k] - starts[k - 1], 960u);
        EXPECT_NEAR(mod[starts[k - 1] + 127], mod[starts[k - 1] + 300], 1e-5f);   // arrived after 128 samples
        levels.push_back(mod[starts[k] - 1]);
    }
    // The levels are spread over both signs.
    EXPECT_GT(*std::max_element(levels.begin(), levels.end()), 0.1f);
    EXPECT_LT(*std::min_element(levels.begin(), levels.end()), -0.1f);
}

TEST(SceneModulation, SideChainOpensOnLowBandHitsAndDecaysInQuiet)
{
    for (bool crush : { false, true })
    {
        auto dsp = std::make_unique<PluginDSP>();
        dsp->init_buffer();
        SceneSection& s = dsp->scn;
        s.requested = s.running = crush ? 8 : 6;
        s.echoSet.modType = 4;
        s.echoSet.knobMode = 0;
        dsp->cmd.sub2 = 255;
        s.lfo.settings(255);
        s.lowBandLevel = 0.5f;
        std::fill(std::begin(s.lowBandPeak), std::end(s.lowBandPeak), 0.0f);
        for (int f = 0; f < 1500; ++f)   // one second of a quiet low band
            s.calc_mod_knob_lfo(*dsp, crush);
        const float quiet = s.lfo.mod[31];
        std::fill(std::begin(s.lowBandPeak), std::end(s.lowBandPeak), 0.5f);
        for (int f = 0; f < 40; ++f)     // 1280 samples of a loud hit
            s.calc_mod_knob_lfo(*dsp, crush);
        const float hit = s.lfo.mod[31];
        if (crush)
        {
            EXPECT_GT(quiet, 0.99f);
            EXPECT_LT(hit, 0.1f);
        }
        else
        {
            EXPECT_LT(quiet, 0.01f);
            EXPECT_GT(hit, 0.9f);
        }
    }
}

TEST(SceneFourLineEcho, BeatLengthBeyondTheLinesIsHeldToTheLineLength)
{
    // Two beats of a 3000 ms beat (a Spiral may pass one) would be 6 s; a line holds
    // 196 608 frames, so the delay is held at 4.096 s.
    SceneRig rig;
    rig.beat(3000);
    startLines(rig, 255);
    rig.custom(88, 6);
    rig.silence(196608 / F + 20);
    const size_t t0 = rig.now();
    Signal impulse = frames(1);
    impulse[0] = 1.0f;
    rig.feed(impulse);
    rig.silence(196608 / F + 20);
    EXPECT_NEAR(rig.outL[t0 + 196608], 0.7f * kBandLimiter, 4e-3f);
    EXPECT_LT(peakAbs(rig.outL, t0 + 5000, t0 + 196608 - 10), 1e-5f);
}

TEST(SceneFourLineEcho, RawCustomizeWordsAboveTheirRangeActAsTheirLargestValue)
{
    // The writer passes the customize words raw: every word at 65535 must sound like
    // every word an effect uses at its largest value (and the others ignored).
    struct Case { uint16_t effect; uint16_t top[15]; };
    //                        82 83 84 85 86 87 88 89 90 91 92 93 94 95 96
    const Case cases[] = {
        { 1, { 2, 0, 0, 6, 6, 6, 6, 2, 2, 2, 4, 2, 0, 0, 1 } },
        { 6, { 2, 0, 0, 6, 6, 6, 6, 2, 2, 2, 4, 2, 0, 0, 1 } },
        { 7, { 2, 0, 0, 6, 6, 6, 6, 2, 2, 2, 4, 2, 0, 0, 1 } },
        { 8, { 2, 0, 0, 6, 6, 6, 6, 2, 0, 0, 4, 0, 0, 0, 0 } },
        { 2, { 1, 0, 0, 8, 8, 8, 8, 0, 0, 0, 0, 0, 2, 0, 0 } },
        { 3, { 2, 0, 0, 0, 0, 0, 0, 0, 7, 7, 4, 2, 0, 0, 1 } },
        { 4, { 2, 0, 0, 6, 6, 6, 6, 0, 0, 0, 0, 0, 0, 1, 0 } },
        { 9, { 2, 0, 0, 6, 6, 6, 6, 0, 0, 0, 0, 0, 0, 1, 0 } },
        { 5, { 1, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0 } },
        { 10, { 1, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0 } },
    };
    for (const Case& c : cases)
    {
        SceneRig raw, top;
        for (int w = 0; w < 15; ++w)
        {
            raw.custom(82 + w, 65535);
            top.custom(82 + w, c.top[w]);
        }
        for (SceneRig* r : { &raw, &top })
        {
            r->knobs(150, 128, 150);
            r->select(c.effect);
            r->feed(whiteNoise(900 * F, 0.5f));
        }
        EXPECT_EQ(std::memcmp(raw.outL.data(), top.outL.data(), raw.outL.size() * sizeof(float)), 0)
            << "effect " << c.effect;
        EXPECT_GT(rms(top.outL, top.now() - 100 * F, top.now()), 0.01);
    }
}
