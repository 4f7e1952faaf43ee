// Shave/Add: the designed tables, the kick detector's decimator, and rendered audio:
// echo taps at eighths of a beat, the tap fade on a tempo change, the kick removal
// of the Low knob and the sweeping shave filters of the Mid and Hi knobs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "tests/dsp/IsoProbe.h"
#include "dsp/isolate/IsolateTables.h"
#include "dsp/isolate/ShaveRollTables.h"
#include "dsp/isolate/SignalFunctions.h"

using namespace isoprobe;

namespace
{
std::complex<double> rowAt(const float* row, double f)
{
    const std::complex<double> z = std::polar(1.0, -2.0 * kPi * f / kRate);
    return ((double) row[0] + (double) row[1] * z + (double) row[2] * z * z)
           / (1.0 + (double) row[3] * z + (double) row[4] * z * z);
}

// A Shave/Add harness with the mode already running and its start behind it.
EngineHarness shaveHarness(uint16_t hi, uint16_t mid, uint16_t low)
{
    EngineHarness h = harnessWithMode(2);
    h.set(cmdw::IsoHi, hi);
    h.set(cmdw::IsoMid, mid);
    h.set(cmdw::IsoLow, low);
    return h;
}

// Level of what comes back `lag` samples after a 1500 Hz burst at `at`, relative to the
// burst as it passes (both measured on the output, so the filters' phase drops out).
double echoRatio(const std::vector<float>& out, size_t at, size_t length, size_t lag)
{
    return amplitudeAt(out, 1500.0, at + lag, length) / amplitudeAt(out, 1500.0, at, length);
}

// Lag, searched within +-range around `guess`, at which the output's power envelope
// best matches the input's (cross-correlation of the envelopes).
long envelopeLag(const std::vector<float>& in, const std::vector<float>& out, size_t at, size_t length,
                 long guess, long range)
{
    auto power = [](const std::vector<float>& x, size_t i)
    {
        double p = 0.0;
        for (size_t k = i; k < i + 32; ++k) p += (double) x[k] * x[k];
        return p;
    };
    long best = guess;
    double bestValue = -1.0;
    for (long lag = guess - range; lag <= guess + range; ++lag)
    {
        double c = 0.0;
        for (size_t i = at; i < at + length; i += 4) c += power(in, i) * power(out, i + (size_t) lag);
        if (c > bestValue)
        {
            bestValue = c;
            best = lag;
        }
    }
    return best;
}

// A 1500 Hz burst (a whole number of 32-sample periods) under a Hann window.
std::vector<float> midBurst(size_t total, size_t at, size_t length, double amp)
{
    std::vector<float> x(total, 0.0f);
    for (size_t i = 0; i < length; ++i)
    {
        const double w = 0.5 - 0.5 * std::cos(2.0 * kPi * (double) i / (double) length);
        x[at + i] = (float) (amp * w * std::sin(2.0 * kPi * 1500.0 * (double) i / kRate));
    }
    return x;
}
} // namespace

TEST(ShaveAddTables, SectionDesignerReproducesThePrintedButterworthRows)
{
    // The crossover rows and the Gate/Comp post-filters are printed Butterworth rows.
    struct Case { double hz; bool highPass; const float* printed; };
    const Case cases[] = {
        { 284, false, isotab::iso_lpf_t[0] },    { 100, false, isotab::iso_lpf_t[1] },
        { 500, false, isotab::iso_lpf_t[2] },    { 284, true, isotab::iso_midhi_t[0] },
        { 100, true, isotab::iso_midhi_t[1] },   { 500, true, isotab::iso_midhi_t[2] },
        { 4649, false, isotab::iso_midlow_t[0] }, { 2500, false, isotab::iso_midlow_t[1] },
        { 6000, false, isotab::iso_midlow_t[2] }, { 4649, true, isotab::iso_hpf_t[0] },
        { 2500, true, isotab::iso_hpf_t[1] },    { 6000, true, isotab::iso_hpf_t[2] },
        { 13000, false, isotab::gatecomp_post_lpf[0] }, { 8000, false, isotab::gatecomp_post_lpf[1] },
        { 1300, false, isotab::gatecomp_post_lpf[2] },
    };
    for (const Case& c : cases)
    {
        float row[5];
        isotab::designSection(c.hz, 0.70710678118654752, c.highPass, row);
        for (int k = 0; k < 5; ++k)
            EXPECT_NEAR(row[k], c.printed[k], 2e-6 * std::max(1.0f, std::fabs(c.printed[k])))
                << c.hz << " Hz " << (c.highPass ? "high" : "low") << "-pass, coefficient " << k;
    }
}

TEST(ShaveAddTables, ShaveRowsSweepLogarithmicallyBetweenTheirEndFrequencies)
{
    const auto& t = isotab::shaveAddTables();
    // Row, kind, corner: the ends and a middle row of each sweep.
    struct Case { int row; bool highPass; double hz; };
    const Case cases[] = {
        { 0, true, 5000 }, { 123, true, 30 }, { 61, true, 5000 * std::pow(30.0 / 5000, 61 / 123.0) },
        { 128, false, 225 }, { 251, false, 10000 }, { 190, false, 225 * std::pow(10000 / 225.0, 62 / 123.0) },
    };
    for (const Case& c : cases)
    {
        const float* row = t.gf_isofx_kickoff_fil_table[c.row];
        const std::string what = "row " + std::to_string(c.row);
        EXPECT_NEAR(db(std::abs(rowAt(row, c.hz))), -3.0103, 0.01) << what;
        // 12 dB per octave on the stop side, unity on the pass side.
        const double stop = c.highPass ? c.hz / 8 : c.hz / 8 < 20 ? c.hz : c.hz * 2;
        if (c.highPass)
        {
            EXPECT_NEAR(db(std::abs(rowAt(row, stop))), -36.1, 1.0) << what;
        }
        EXPECT_NEAR(std::abs(rowAt(row, c.highPass ? std::min(23000.0, c.hz * 4) : c.hz / 8)), 1.0, 0.03) << what;
        // The feedback section: the opposite first-order filter at the same corner.
        const float* fb = t.gf_iso_shave_fil_fb_table[c.row];
        const double K = 2 * kPi * c.hz / kRate;
        EXPECT_NEAR(fb[2], (K - 1) / (K + 1), 1e-6) << what;
        const double dc = ((double) fb[0] + fb[1]) / (1.0 + fb[2]);
        EXPECT_NEAR(dc, c.highPass ? 1.0 : 0.0, 1e-5) << what << ": feedback gain at DC";
    }
    for (int row : { 124, 125, 126, 127, 252, 253, 254, 255 })
    {
        const float* r = t.gf_isofx_kickoff_fil_table[row];
        EXPECT_EQ(r[0], 1.0f);
        EXPECT_EQ(r[1] + r[2] + r[3] + r[4], 0.0f);
        const float* fb = t.gf_iso_shave_fil_fb_table[row];
        EXPECT_EQ(fb[0] * fb[0] + fb[1] * fb[1] + fb[2] * fb[2], 0.0f) << row;
    }
}

TEST(ShaveAddTables, KickOffSplitIsASixthOrderButterworthPairAtTheTypeFrequency)
{
    const auto& t = isotab::shaveAddTables();
    const float (*lp[3])[5] = { t.gf_iso_kickoff_lpf1_coef, t.gf_iso_kickoff_lpf2_coef, t.gf_iso_kickoff_lpf3_coef };
    const float (*hp[3])[5] = { t.gf_iso_kickoff_hpf1_coef, t.gf_iso_kickoff_hpf2_coef, t.gf_iso_kickoff_hpf3_coef };
    EXPECT_NEAR(isotab::kButterworth6Q[0], 0.5176, 5e-5);
    EXPECT_NEAR(isotab::kButterworth6Q[1], 0.7071, 5e-5);
    EXPECT_NEAR(isotab::kButterworth6Q[2], 1.9319, 5e-5);
    const double hz[3] = { 300, 215, 300 };
    for (int type = 0; type < 3; ++type)
    {
        auto chain = [&](const float (*const* rows)[5], double f)
        { return rowAt(rows[0][type], f) * rowAt(rows[1][type], f) * rowAt(rows[2][type], f); };
        const std::string what = "type " + std::to_string(type);
        EXPECT_NEAR(db(std::abs(chain(lp, hz[type]))), -3.0103, 0.02) << what;
        EXPECT_NEAR(db(std::abs(chain(hp, hz[type]))), -3.0103, 0.02) << what;
        EXPECT_NEAR(db(std::abs(chain(lp, 2 * hz[type]))), -36.1, 0.3) << what;   // 36 dB per octave
        EXPECT_NEAR(db(std::abs(chain(hp, hz[type] / 2))), -36.1, 0.3) << what;
        // Maximally flat: no bump below the corner.
        EXPECT_LE(std::abs(chain(lp, hz[type] / 2)), 1.0) << what;
    }
}

TEST(ShaveAddTables, FineEqualiserIsAThreeDecibelCutAt215Hz)
{
    EXPECT_NEAR(db(std::abs(rowAt(isotab::gf_coef_fineq, 215))), -3.0, 0.05);
    double deepest = 0.0, at = 0.0;
    for (double f = 150; f < 300; f += 0.5)
        if (db(std::abs(rowAt(isotab::gf_coef_fineq, f))) < deepest)
        {
            deepest = db(std::abs(rowAt(isotab::gf_coef_fineq, f)));
            at = f;
        }
    EXPECT_NEAR(at, 215, 1.0);
    EXPECT_NEAR(db(std::abs(rowAt(isotab::gf_coef_fineq, 20))), 0.0, 0.1);
    EXPECT_NEAR(db(std::abs(rowAt(isotab::gf_coef_fineq, 5000))), 0.0, 0.05);
}

TEST(KickDetector, DecimatorHasUnityGainAtDcThroughIntegratorWrapAndKeepsTheSixteenBitWrap)
{
    // DC of 0.9 makes the second integrator wrap within a few frames; the combs undo it.
    // A value past full scale wraps in the 16-bit output as the converter's word does.
    struct Case { float in; float out; };
    const Case cases[] = { { 0.5f, 0.5f }, { -0.25f, -0.25f }, { 0.9f, (float) (int) (0.9f * 32768) / 32768 },
                           { 1.5f, -0.5f }, { -1.25f, 0.75f } };
    for (const Case& c : cases)
    {
        uint32_t integ[2] = {}, combs[4] = {};
        float in[32];
        std::fill(std::begin(in), std::end(in), c.in);
        float out = 0.0f;
        for (int f = 0; f < 2000; ++f)
        {
            isofx::downsample(32, &out, in, 32, integ, combs);
            if (f >= 4)
            {
                ASSERT_NEAR(out, c.out, 1.0f / 32768) << c.in << " frame " << f;
            }
        }
    }
}

TEST(ShaveAdd, MidAtFullAddsSevenTapsAtEighthBeatsAtTheirLevelAfterTheFirstBeat)
{
    // 120 BPM: one beat is 24 000 samples, an eighth 3000. Mid 255 with the first pattern
    // puts all seven taps at weight 1 x the volume fix 0.634, mixed in at 0.77. The late
    // burst comes long after the start: the taps' fades must have stopped at 1.
    EngineHarness h = shaveHarness(128, 255, 128);
    const size_t early = 1000, late = 96000, length = 1536, total = 140000;
    auto in = midBurst(total, early, length, 0.3);
    const auto lateBurst = midBurst(total, late, length, 0.3);
    for (size_t i = 0; i < total; ++i) in[i] += lateBurst[i];
    const auto out = renderMono(h, std::vector<float>(in.begin(), in.begin() + (long) (total / 32 * 32)));

    const double tapLevel = 0.77 * (1.378 - 0.006 * 124);
    for (int t = 1; t <= 7; ++t)
    {
        const size_t lag = 3000 * (size_t) t;
        EXPECT_NEAR(echoRatio(out, late, length, lag), tapLevel, 0.015) << "tap " << t;
        // Echo times: the band's filter delays the first by a few samples, then exactly 3000 apart.
        const long at = envelopeLag(in, out, late, length, (long) lag, 300);
        EXPECT_NEAR(at, (long) lag + 10, 10) << "tap " << t;
        if (t > 1)
        {
            EXPECT_NEAR(at - envelopeLag(in, out, late, length, (long) lag - 3000, 300), 3000, 1) << "tap " << t;
        }
        // Between the taps nothing comes back.
        EXPECT_LT(echoRatio(out, late, length, lag + 1500), 0.01) << "tap " << t;
        // The burst in the first beat after the start makes no echo.
        EXPECT_LT(echoRatio(out, early, length, lag), 0.01) << "early tap " << t;
    }
    EXPECT_LT(echoRatio(out, late, length, 24000), 0.01) << "no tap at one beat";
}

TEST(ShaveAdd, TapPatternsAndKnobLevelsFollowTheMaxSelection)
{
    // Weights at 1/8 .. 7/8 beat for a knob and pattern, times 0.77 and the volume fix.
    struct Case { uint16_t knob, pattern; double w[7]; };
    const double fix200 = 1.378 - 0.006 * 69;
    const Case cases[] = {
        { 131, 0, { 0, 0, 0, 0, 0, 0, 0 } },
        { 150, 0, { 0, 0, 0, 19 * 3 / 124.0, 0, 0, 0 } },
        { 200, 1, { 69 / 62.0 - 1, 1, 69 / 62.0 - 1, 1, 69 / 62.0 - 1, 1, 69 / 62.0 - 1 } },
        { 200, 2, { 0, 1, 0, 69 / 40.0 - 1, 0, 0, 0 } },
    };
    for (const Case& c : cases)
    {
        EngineHarness h = shaveHarness(128, c.knob, 128);
        h.set(maxWord(IsolateSection::Mid), c.pattern);
        const size_t late = 40000, length = 1536, total = 70016;
        const auto in = midBurst(total, late, length, 0.3);
        const auto out = renderMono(h, in);
        const double fix = c.knob - 131 > 62 ? fix200 : 1.0;
        for (int t = 0; t < 7; ++t)
            EXPECT_NEAR(echoRatio(out, late, length, 3000 * (size_t) (t + 1)), 0.77 * std::min(1.0, c.w[t]) * fix, 0.015)
                << "knob " << c.knob << " pattern " << c.pattern << " tap " << t + 1;
    }
}

TEST(ShaveAdd, TempoChangeFadesTheTapsOutOverOneHundredSixtySamplesAndBackAtTheNewBeat)
{
    // A 1500 Hz tone (32 samples a period) that stops; then only its echoes sound. The
    // beat changes to 400 ms while they do.
    EngineHarness h = shaveHarness(128, 255, 128);
    const size_t stop = 60000, change = 61024, total = 66048;
    std::vector<float> in(total, 0.0f);
    for (size_t i = 0; i < stop; ++i) in[i] = (float) (0.2 * std::sin(2 * kPi * 1500.0 * (double) i / kRate));
    std::vector<float> out(total), outR(total);
    for (size_t f = 0; f < total / 32; ++f)
    {
        if (f * 32 == change) h.set(cmdw::BeatLength, 400);
        h.frame(&in[f * 32], &in[f * 32], &out[f * 32], &outR[f * 32]);
    }
    auto level = [&](size_t at) { return amplitudeAt(out, 1500.0, at, 32); };
    const double before = level(change - 64);
    ASSERT_GT(before, 0.05);
    EXPECT_NEAR(level(change - 32), before, 0.01 * before);
    // Linear fade: the mean gain over each frame of the fade.
    for (int k = 0; k < 5; ++k)
        EXPECT_NEAR(level(change + 32 * (size_t) k) / before, 1.0 - 0.00625 * (32.0 * k + 16.5), 0.03) << "frame " << k;
    // Silent at the switch, then a linear fade-in at the new tap times.
    const double after = level(change + 1024);
    ASSERT_GT(after, 0.05);
    EXPECT_NEAR(level(change + 960), after, 0.01 * after);
    double around = 0.0;
    for (size_t i = change + 152; i < change + 168; ++i) around = std::max(around, (double) std::fabs(out[i]));
    EXPECT_LT(around, 0.06 * std::max(before, after));
    for (int k = 0; k < 5; ++k)
        EXPECT_NEAR(level(change + 160 + 32 * (size_t) k) / after, 0.00625 * (32.0 * k + 16.5), 0.03) << "frame " << k;
    EXPECT_NEAR(level(change + 320), after, 0.01 * after);
}

TEST(ShaveAdd, LowKnobDownRemovesTheKickButNotASustainedBass)
{
    // A kick every beat (a 55 Hz thump falling in pitch and level) over a hat at 6 kHz.
    const size_t beat = 24000, total = 16 * beat;
    std::vector<float> kickLoop(total, 0.0f);
    for (size_t i = 0; i < total; ++i)
    {
        const double t = (double) (i % beat) / kRate;
        const double kick = t < 0.25 ? 0.8 * std::exp(-t / 0.06) * std::sin(2 * kPi * (55.0 * t + 40.0 * (1 - std::exp(-t / 0.02)) * 0.02)) : 0.0;
        kickLoop[i] = (float) (kick + 0.05 * std::sin(2 * kPi * 6000.0 * (double) i / kRate));
    }
    auto lowEnergy = [&](const std::vector<float>& y, size_t from)
    {
        double e = 0.0;
        for (size_t i = from; i < from + 4800; ++i) e += (double) y[i] * y[i];
        return e;
    };
    for (uint16_t type : { 0, 1, 2 })
    {
        EngineHarness rest = shaveHarness(128, 128, 128), down = shaveHarness(128, 128, 0);
        rest.set(minWord(IsolateSection::Low), type);
        down.set(minWord(IsolateSection::Low), type);
        const auto a = renderMono(rest, kickLoop), b = renderMono(down, kickLoop);
        // The last kicks, in their first 100 ms.
        for (size_t k = 12; k < 16; ++k)
        {
            const double cut = 10 * std::log10(lowEnergy(b, k * beat) / lowEnergy(a, k * beat));
            EXPECT_LT(cut, -6.0) << "type " << type << " kick " << k;
        }
        EXPECT_NEAR(db(amplitudeAt(b, 6000, 15 * beat + 14400, 9600) / amplitudeAt(a, 6000, 15 * beat + 14400, 9600)), 0.0, 0.1)
            << "the hat stays, type " << type;
    }

    // A bass line with no kick onsets keeps its level with the Low knob at 0.
    const auto bass = tones({ 50.0 }, 0.4, 4 * 48000);
    EngineHarness rest = shaveHarness(128, 128, 128), down = shaveHarness(128, 128, 0);
    const auto a = renderMono(rest, bass), b = renderMono(down, bass);
    EXPECT_NEAR(db(amplitudeAt(b, 50, bass.size() - kWindow, kWindow) / amplitudeAt(a, 50, bass.size() - kWindow, kWindow)),
                0.0, 0.1);
}

TEST(ShaveAdd, MidAndHiKnobsDownSweepTheirShaveFilters)
{
    // Without resonance (Min selection 0) the shave filter is the row's Butterworth
    // section: -3 dB at its corner, 24 dB down two octaves past it, flat inside.
    struct Case { int band; uint16_t knob; double corner, pass, stop, stopDb; };
    const double midCorner20 = 5000 * std::pow(30.0 / 5000, 20 / 123.0);
    const double hiCorner80 = 225 * std::pow(10000 / 225.0, 80 / 123.0);
    const Case cases[] = {
        { IsolateSection::Mid, 0, 5000, 16000, 1250, -24.0 },
        { IsolateSection::Mid, 20, midCorner20, 12000, midCorner20 / 4, -24.0 },
        { IsolateSection::Hi, 80, hiCorner80, hiCorner80 / 4, hiCorner80 * 4, -26.0 },
    };
    for (const Case& c : cases)
    {
        EngineHarness ref = shaveHarness(128, 128, 128);
        EngineHarness h = shaveHarness(c.band == IsolateSection::Hi ? c.knob : 128,
                                       c.band == IsolateSection::Mid ? c.knob : 128, 128);
        const auto in = tones({ c.corner, c.pass, c.stop }, 0.1, 48000);
        const auto a = renderMono(ref, in), b = renderMono(h, in);
        auto gain = [&](double f)
        {
            const size_t n = 24000;
            return db(amplitudeAt(b, f, in.size() - n, n) / amplitudeAt(a, f, in.size() - n, n));
        };
        const std::string what = "band " + std::to_string(c.band) + " knob " + std::to_string(c.knob);
        EXPECT_NEAR(gain(c.corner), -3.0, 0.3) << what;
        EXPECT_NEAR(gain(c.pass), 0.0, 0.5) << what;
        EXPECT_NEAR(gain(c.stop), c.stopDb, 1.5) << what;
    }
}

TEST(ShaveAdd, ResonantShaveStaysBoundedAcrossTheWholeKnobSweep)
{
    // With the resonance on the feedback reaches 2 (Hi) and 0.95 (Mid); sweeping both
    // knobs over their whole range on loud noise never runs away.
    EngineHarness h = harnessWithMode(2);
    h.set(minWord(IsolateSection::Hi), 1);
    h.set(minWord(IsolateSection::Mid), 1);
    uint32_t seed = 12345;
    std::vector<float> in(48000 * 8);
    for (float& v : in)
    {
        seed = seed * 1664525u + 1013904223u;
        v = (float) ((double) (seed >> 8) / 16777216.0 - 0.5);
    }
    double peak = 0.0, resonantPeak = 0.0;
    std::vector<float> out(32), outR(32);
    for (size_t f = 0; f < in.size() / 32; ++f)
    {
        // Down and back up twice: the smoothed knobs follow at two steps a frame.
        const int phase = (int) (f % 3000);
        const uint16_t k = (uint16_t) (phase < 1500 ? 255 - std::min(255, phase / 5) : std::min(255, (phase - 1500) / 5));
        h.set(cmdw::IsoHi, k);
        h.set(cmdw::IsoMid, k);
        h.frame(&in[f * 32], &in[f * 32], out.data(), outR.data());
        for (float v : out)
        {
            ASSERT_TRUE(std::isfinite(v)) << "frame " << f;
            peak = std::max(peak, (double) std::fabs(v));
        }
        if (k < 93) resonantPeak = std::max(resonantPeak, (double) std::fabs(out[0]));
    }
    EXPECT_LT(peak, 8.0);
    EXPECT_GT(resonantPeak, 0.1);
}
