// The ROLL pad on rendered audio: live input from the press, jumps with 160-sample fades,
// quantized starts, the roll period, the 12-second limit, pitch and the level tables.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/dsp/XpadTestKit.h"
#include "dsp/xpad/XpadTables.h"

using namespace xpadtest;

namespace
{
// A ramp input: every sample shows its own time.
float ramp(long n) { return 1e-5f * (float) n; }
// 300 Hz: its period (160 frames) divides the distance of the pitch voice's jumps, so the
// grains join in phase and a period shows the voice's pitch.
float sine300(long n) { return 0.5f * (float) std::sin(6.283185307179586 * 300.0 * (double) n / 48000.0); }

constexpr int kPress = 40;                 // frame of the ROLL press
constexpr long kPressSample = kPress * 32;

void expectFadeIn(const std::vector<float>& slot, size_t at, const std::function<float(long)>& source, long from,
                  const char* what)
{
    for (int m = 0; m < 160; ++m)
        ASSERT_NEAR(slot[at + (size_t) m], 0.00625f * (float) (m + 1) * source(from + m), 2e-5f) << what << " " << m;
    for (int m = 160; m < 400; ++m)
        ASSERT_FLOAT_EQ(slot[at + (size_t) m], source(from + m)) << what << " " << m;
}

void expectFadeOut(const std::vector<float>& slot, size_t at, const std::function<float(long)>& source, long from)
{
    for (int k = 0; k < 160; ++k)
        ASSERT_NEAR(slot[at + (size_t) k], (1.0f - 0.00625f * (float) (k + 1)) * source(from + k), 2e-5f) << k;
}

// Presses the ROLL at kPress and sends `code` (with `period`) at frame `at`.
Audio rollWith(EngineHarness& h, int frames, uint16_t code, int at, int16_t period = 0,
               const std::function<float(long)>& input = ramp)
{
    return render(h, frames, input, [&](int f) {
        if (f == kPress) h.set(cmdw::Roll, 0x01);
        if (f == at)
        {
            h.set(cmdw::Roll, code);
            h.set(cmdw::RollPeriod, (uint16_t) period);
        }
    }, 0);
}
} // namespace

TEST(RollPad, PlaysTheLiveInputThenRepeatsFromThePressAfterAJumpBack)
{
    for (const uint16_t code : { cmdw::kRollLoop, cmdw::kRollBack })
    {
        EngineHarness h;
        const int jump = kPress + 1500;   // two beats at 120 BPM
        const Audio a = rollWith(h, jump + 30, code, jump);
        // Live from the press, fading in over 160 samples.
        expectFadeIn(a.L, kPressSample, ramp, kPressSample, "live");
        for (long n = kPressSample + 160; n < jump * 32L; ++n) ASSERT_FLOAT_EQ(a.L[(size_t) n], ramp(n));
        // A 160-sample fade-out, then the audio from the press on (its first frame is the
        // interpolation's previous frame), fading in over 160 samples.
        expectFadeOut(a.L, (size_t) jump * 32, ramp, jump * 32L);
        expectFadeIn(a.L, (size_t) (jump + 5) * 32, ramp, kPressSample + 1, "repeat");
        expectFadeIn(a.R, (size_t) (jump + 5) * 32, [](long n) { return -ramp(n); }, kPressSample + 1, "right");
        EXPECT_EQ(h.dsp->xpad.rollActive, 1);
    }
}

TEST(RollPad, QuantizedStartRepeatsFromTheQuantizeTimeBeforeThePressAcrossTheRingStart)
{
    // 250 ms = 12 000 samples before the press; a press early in the record ring reaches
    // back across its start.
    for (const int press : { 2100, 3000 })
    {
        EngineHarness h;
        h.set(cmdw::Quantize, 1);
        h.set(cmdw::QuantizeTime, 250);
        const int jump = press + 400;
        const Audio a = render(h, jump + 30, ramp, [&](int f) {
            if (f == press) h.set(cmdw::Roll, 0x01);
            if (f == jump) h.set(cmdw::Roll, cmdw::kRollBack);
        }, 0);
        expectFadeIn(a.L, (size_t) (jump + 5) * 32, ramp, press * 32L - 12000 + 1, "quantized");
    }
}

TEST(RollPad, RollPeriodJumpsIntoTheRecordingOrBackToTheLiveInput)
{
    {
        // 20 ms into a 200 ms recording: the repeat starts 960 samples after the press.
        EngineHarness h;
        const int at = kPress + 300;
        const Audio a = rollWith(h, at + 30, cmdw::kRollLength, at, 20);
        expectFadeIn(a.L, (size_t) (at + 5) * 32, ramp, kPressSample + 1 + 960, "period");
    }
    {
        // 500 ms after a 66 ms recording: beyond the material, back to the live input.
        EngineHarness h;
        const int at = kPress + 100;
        const Audio a = rollWith(h, at + 30, cmdw::kRollLength, at, 500);
        expectFadeIn(a.L, (size_t) (at + 5) * 32, ramp, (at + 5) * 32L, "live again");
    }
}

TEST(RollPad, NegativeRollPeriodStepsBackFromTheTimeline)
{
    // 0x89 with -100 ms: the timeline position (samples played since the rewind) less 4800.
    EngineHarness h;
    const int rewind = kPress + 200, at = rewind + 600;
    const Audio a = render(h, at + 30, ramp, [&](int f) {
        if (f == kPress) h.set(cmdw::Roll, 0x01);
        if (f == rewind) h.set(cmdw::Roll, cmdw::kRollBack);
        if (f == at)
        {
            h.set(cmdw::Roll, cmdw::kRollShift);
            h.set(cmdw::RollPeriod, (uint16_t) (int16_t) -100);
        }
    }, 0);
    const long played = 32L * (at - rewind);
    expectFadeIn(a.L, (size_t) (at + 5) * 32, ramp, kPressSample + played - 4800, "timeline - 100 ms");
}

TEST(RollPad, RewindsByItselfAfter12SecondsButAPendingStopWins)
{
    const int rewind = kPress + 100;
    // The rewind resets the played count in the last sample of frame rewind + 4.
    const int limit = rewind + 5 + 575840 / 32;
    {
        EngineHarness h;
        const Audio a = rollWith(h, limit + 30, cmdw::kRollBack, rewind);
        expectFadeOut(a.L, (size_t) limit * 32, ramp, kPressSample + 1 + 575840);
        expectFadeIn(a.L, (size_t) (limit + 5) * 32, ramp, kPressSample + 1, "rewound");
    }
    // A stop sent shortly before, at or after the limit is not replaced by the rewind.
    for (const int stopAt : { limit - 2, limit, limit + 1 })
    {
        EngineHarness h;
        const Audio a = render(h, limit + 60, ramp, [&](int f) {
            if (f == kPress) h.set(cmdw::Roll, 0x01);
            if (f == rewind) h.set(cmdw::Roll, cmdw::kRollBack);
            if (f == stopAt) h.set(cmdw::Roll, cmdw::kStop);
        }, 0);
        EXPECT_EQ(h.dsp->xpad.rollActive, 0) << stopAt;
        EXPECT_EQ(peak(a.L, (size_t) (stopAt + 6) * 32), 0.0f) << stopAt;
    }
}

TEST(RollPad, StopFadesOutOver160SamplesThenFallsSilent)
{
    EngineHarness h;
    const int rewind = kPress + 100, stop = rewind + 100;
    const Audio a = render(h, stop + 40, ramp, [&](int f) {
        if (f == kPress) h.set(cmdw::Roll, 0x01);
        if (f == rewind) h.set(cmdw::Roll, cmdw::kRollBack);
        if (f == stop) h.set(cmdw::Roll, cmdw::kStop);
    }, 0);
    EXPECT_EQ(h.dsp->xpad.rollActive, 0);
    expectFadeOut(a.L, (size_t) stop * 32, ramp, kPressSample + 1 + 32L * (stop - rewind - 5));
    EXPECT_EQ(peak(a.L, (size_t) (stop + 5) * 32), 0.0f);
    EXPECT_EQ(peak(a.R, (size_t) (stop + 5) * 32), 0.0f);
}

TEST(RollPad, PitchKnobEndsPlayTheRepeatAnOctaveUpOrDown)
{
    struct Case { int pitch, down, up, pitchOff; double ratio; };
    const Case cases[] = {
        { 255, 0, 11, 0, 2.0 }, { 0, 11, 0, 0, 0.5 }, { 128, 11, 11, 0, 1.0 },
        { 255, 0, 11, 1, 1.0 }, { 255, 0, 0, 0, 1.0594631 }, { 0, 0, 0, 0, 0.9438743 },
    };
    for (const Case& c : cases)
    {
        EngineHarness h;
        h.set(cmdw::Pitch, (uint16_t) c.pitch);
        h.set(cmdw::PitchRangeDown, (uint16_t) c.down);
        h.set(cmdw::PitchRangeUp, (uint16_t) c.up);
        h.set(cmdw::PitchOff, (uint16_t) c.pitchOff);
        const int jump = kPress + 400;
        const Audio a = rollWith(h, jump + 500, cmdw::kRollBack, jump, 0, sine300);
        const double hz = medianPeriodHz(a.L, (size_t) (jump + 20) * 32, (size_t) (jump + 500) * 32);
        EXPECT_NEAR(hz / 300.0, c.ratio, c.ratio * 0.005) << c.pitch << " down " << c.down << " up " << c.up;
    }
}

TEST(RollPad, AKnobOnTheOtherSideOfTheStartFirstReturnsToTheStraightCopy)
{
    // Started at 60 (zone 0): the knob at 200 is read as the centre until the mix has
    // settled on the straight copy; then the zone is taken again and the pitch rises.
    EngineHarness h;
    h.set(cmdw::Pitch, 60);
    h.set(cmdw::PitchRangeUp, 11);
    const int jump = kPress + 100, move = jump + 100;
    std::vector<int> codes, zones;
    const Audio a = render(h, move + 400, sine300, [&](int f) {
        if (f == kPress) h.set(cmdw::Roll, 0x01);
        if (f == jump) h.set(cmdw::Roll, cmdw::kRollBack);
        if (f == move) h.set(cmdw::Pitch, 200);
        if (f > move)
        {
            codes.push_back(h.dsp->pv.voice[5].code);
            zones.push_back(h.dsp->xpad.pitchZone);
        }
    }, 0);
    for (int k = 0; k < 5; ++k)
    {
        EXPECT_EQ(codes[(size_t) k], 0) << k;   // no pitch-up while zone 0 holds
        EXPECT_EQ(zones[(size_t) k], k < 4 ? 0 : 1) << k;
    }
    EXPECT_EQ(codes[5], 264 * 69);
    EXPECT_EQ(codes[6], 264 * 69);
    const double hz = medianPeriodHz(a.L, (size_t) (move + 20) * 32, (size_t) (move + 400) * 32);
    EXPECT_NEAR(hz / 300.0, std::exp2(264.0 * 69.0 / 32736.0), 0.007);
}

TEST(RollPad, LevelTablesKeepTheSumWhileLiveAndSetTheMixWhileRepeating)
{
    for (const int level : { 2, 60, 128, 200, 255 })
    {
        EngineHarness h;
        h.set(cmdw::XpadLevel, (uint16_t) level);
        const int jump = kPress + 100;
        std::vector<float> out;
        render(h, jump + 40, ramp, [&](int f) {
            if (f == kPress) h.set(cmdw::Roll, 0x01);
            if (f == jump) h.set(cmdw::Roll, cmdw::kRollBack);
            if (f > 0) out.insert(out.end(), h.dsp->outputFrame.L, h.dsp->outputFrame.L + 32);
        });
        // out[n] is the output of sample n (frames shifted by the capture before each frame).
        // While live, input and ROLL slot sum to the input, at every knob position.
        for (long n = (kPress + 10) * 32L; n < jump * 32L; ++n)
            ASSERT_NEAR(out[(size_t) n], ramp(n), 2e-5f) << level << " at " << n;
        // While repeating: input x thru curve + repeat x roll curve.
        const float thru = gf_rbnfx_thru_lvl_table[(size_t) level];
        const float rolled = gf_rbnfx_roll_lvl_table[(size_t) level];
        for (long m = 0; m < 200; ++m)
        {
            const long n = (jump + 20) * 32L + m;
            const float repeat = ramp(kPressSample + 1 + (n - (jump + 5) * 32L));
            ASSERT_NEAR(out[(size_t) n], thru * ramp(n) + rolled * repeat, 2e-5f) << level << " at " << m;
        }
    }
}

TEST(RollPad, MutedRollSlotFadesOutAndLeavesTheInputAtFullLevel)
{
    EngineHarness h;
    const int jump = kPress + 100, mute = jump + 40;
    std::vector<float> out, slotGain;
    render(h, mute + 20, ramp, [&](int f) {
        if (f == kPress) h.set(cmdw::Roll, 0x01);
        if (f == jump) h.set(cmdw::Roll, cmdw::kRollBack);
        if (f == mute) h.set(cmdw::RollMute, 0);
        if (f > 0) out.insert(out.end(), h.dsp->outputFrame.L, h.dsp->outputFrame.L + 32);
        slotGain.push_back(h.dsp->xpad.slotGain[0].gain);
    });
    EXPECT_EQ(slotGain.back(), 0.0f);
    for (long n = (mute + 6) * 32L; n < (mute + 19) * 32L; ++n)
        ASSERT_FLOAT_EQ(out[(size_t) n], ramp(n));
}

TEST(RollPad, ReadingPastTheCopyBufferEndWrapsInsteadOfPlayingTheSamplerBank)
{
    // A bank-1 sample sits right after the copy buffer in memory; a ROLL that plays past
    // the end of its 13.65 s copy (a late jump then 12 s of play) must never reach it.
    EngineHarness h;
    loadSample(h, 1, 1, makeSample(40000, [](size_t) { return 5.0f; }));
    const int copyFrames = 0x500000 / 256;   // the copy buffer fills after 20 480 frames
    const int at = kPress + copyFrames + 10;
    const Audio a = render(h, at + 4000, [](long n) { return 0.25f * sine300(n); }, [&](int f) {
        if (f == kPress) h.set(cmdw::Roll, 0x01);
        if (f == at)
        {
            h.set(cmdw::Roll, cmdw::kRollLength);
            h.set(cmdw::RollPeriod, 13500);
        }
    }, 0);
    EXPECT_EQ(h.dsp->xpad.rollActive, 1);
    EXPECT_LE(peak(a.L, (size_t) at * 32), 0.126f);
    // The repeat crossed the end and carries on from the beginning of the copy.
    EXPECT_GT(peak(a.L, (size_t) (at + 3500) * 32), 0.12f);
}
