// The synthesized X-PAD voices and their toolkit, measured on rendered audio: the kick's
// glide and decay, the snare and clap bounds, the clap's burst, the hihat's pulses, the
// one-shot trigger and the pitch-knob ratio.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/dsp/XpadTestKit.h"
#include "dsp/kernels/Filter2.h"
#include "dsp/xpad/XpadTables.h"

using namespace xpadtest;

namespace
{
constexpr int kPressFrame = 10;
constexpr size_t kOnset = kPressFrame * kDspFrame;
constexpr double kSlotScale = 6.91373157;

struct VoiceSettings
{
    int gain = 3, decay = 0, env = 0;   // gain index 3 is 0 dB
    int pitch = 128, down = 0, up = 0;
};

// Presses pad 1..4 of bank 0 once and renders its fx-cue slot.
Audio playVoice(int pad, int frames, const VoiceSettings& s = {}, EngineHarness* harness = nullptr)
{
    EngineHarness local;
    EngineHarness& h = harness ? *harness : local;
    h.set(cmdw::KickGain + 3 * (pad - 1), (uint16_t) s.gain);
    h.set(cmdw::KickDecay + 3 * (pad - 1), (uint16_t) s.decay);
    h.set(cmdw::KickEnv + 3 * (pad - 1), (uint16_t) s.env);
    h.set(cmdw::Pitch, (uint16_t) s.pitch);
    h.set(cmdw::PitchRangeDown, (uint16_t) s.down);
    h.set(cmdw::PitchRangeUp, (uint16_t) s.up);
    return render(h, frames, {}, [&](int f) { if (f == kPressFrame) h.set(cmdw::Pad1 + pad - 1, cmdw::kPadPress); }, pad);
}

// Instantaneous frequencies between upward zero crossings; a crossing counts only after
// the signal has been below -hysteresis, so small ripples do not split a period.
struct Period { double time, hz; };
std::vector<Period> periods(const std::vector<float>& x, size_t from, size_t to, float hysteresis)
{
    std::vector<Period> out;
    double last = -1.0;
    bool armed = false;
    for (size_t i = from + 1; i < std::min(to, x.size()); ++i)
    {
        if (x[i] < -hysteresis) armed = true;
        if (armed && x[i - 1] < 0.0f && x[i] >= 0.0f)
        {
            const double t = (double) (i - 1) + x[i - 1] / (double) (x[i - 1] - x[i]);
            if (last >= 0.0) out.push_back({ 0.5 * (t + last), 48000.0 / (t - last) });
            last = t;
            armed = false;
        }
    }
    return out;
}

double curveKickOld(double x)
{
    if (x < 0.66834) return 0.0;
    return 21.773087 * x - 124.14239 * x * x + 264.47946 * x * x * x - 250.22426 * x * x * x * x
           + 89.1129 * x * x * x * x * x;
}
} // namespace

TEST(XpadPitchSteps, RowsReachTheirSemitoneSpanAtTheKnobEnds)
{
    for (int n = 0; n < 12; ++n)
    {
        // Up rows: 124 knob steps above 131 reach exactly 2^((n+1)/12).
        const double upCode = 124.0 * g_pitch_pos_t[12 + (size_t) n];
        EXPECT_LT(upCode, 32768.0);
        EXPECT_DOUBLE_EQ(std::exp2(upCode / 32736.0), std::exp2((n + 1) / 12.0)) << n;
        // Down rows: 124 steps below 124 reach 2^(-(n+1)/12) to within the rounding of a step.
        const double downRate = 1.0 - 124.0 * g_pitch_pos_t[(size_t) n] / 32736.0;
        EXPECT_NEAR(downRate, std::exp2(-(n + 1) / 12.0), 124.0 * 0.5 / 32736.0) << n;
    }
    EXPECT_EQ(g_pitch_pos_t[11], 132);   // one octave down: exactly half speed
}

TEST(XpadToolkit, PitchRatioFollowsTheKnobAndItsSpans)
{
    struct Case { int pitch, down, up; double ratio, tolerance; };
    const Case cases[] = {
        { 0, 11, 0, 0.5, 1e-6 },   { 255, 0, 11, 1.9999, 2e-4 }, { 128, 11, 11, 1.0, 0.0 },
        { 0, 0, 0, 0.9438743, 1e-6 }, { 120, 5, 5, 1.0, 2e-3 },  { 135, 5, 5, 1.0, 0.0 },
        { 255, 0, 0, 1.0594631, 2e-4 }, { 60, 11, 0, 0.7071, 0.01 },
    };
    for (const Case& c : cases)
    {
        EngineHarness h;
        h.set(cmdw::Pitch, (uint16_t) c.pitch);
        h.frame(std::vector<float>(32).data(), std::vector<float>(32).data());
        EXPECT_NEAR(h.dsp->xpad.calc_oscpitch_rate(*h.dsp, (short) c.down, (short) c.up), c.ratio, c.tolerance)
            << c.pitch << " " << c.down << " " << c.up;
    }
}

TEST(XpadToolkit, DesignersUseThePolynomialSineAndCosine)
{
    // sin(2 pi 1000 / 48000) = 0.1305262; the polynomial gives 0.1305352.
    EXPECT_NEAR(XpadSection::sinf_kinji(1000.0f), 0.1305352f, 2e-7f);
    EXPECT_NEAR(XpadSection::cosf_kinji(1000.0f), 0.9914202f, 2e-7f);
    float row[5];
    XpadSection::make_bpf2_rbn(1000.0f, 1.0f, row);
    EXPECT_NEAR(row[0], 0.0612687f, 2e-7f);
    EXPECT_EQ(row[1], 0.0f);
    EXPECT_NEAR(row[2], -0.0612687f, 2e-7f);
    EXPECT_NEAR(row[3], -1.8613544f, 4e-7f);
    EXPECT_NEAR(row[4], 0.8774625f, 2e-7f);
}

TEST(XpadToolkit, OscillatorsKeepTheirRangesAndFrequency)
{
    std::vector<float> x(48000);
    float phase = 0.0f;
    XpadSection::osc_sawdown(91.0f, &phase, x.data(), (int) x.size());
    float lowest = 1.0f;
    int resets = 0;
    for (size_t i = 1; i < x.size(); ++i)
    {
        lowest = std::min(lowest, x[i]);
        if (x[i] == 1.0f && x[i - 1] < 0.5f) ++resets;   // jumps to the top instead of wrapping
    }
    EXPECT_GE(lowest, 0.0f);
    EXPECT_NEAR(resets, 91, 1);

    phase = 0.0f;
    XpadSection::osc_pulse(800.0f, &phase, x.data(), (int) x.size());
    int high = 0, rises = 0;
    for (size_t i = 1; i < x.size(); ++i)
    {
        high += x[i] == 0.75f;
        rises += x[i - 1] == -0.25f && x[i] == 0.75f;
    }
    EXPECT_NEAR(rises, 800, 1);
    EXPECT_NEAR(high / 48000.0, 0.25, 0.005);   // a quarter of each period high
}

TEST(XpadToolkit, Filter2OnOneBufferFiltersItOnce)
{
    std::vector<float> x(32), once(32), y(32), dummy(32), silent(32, 0.0f);
    for (int i = 0; i < 32; ++i) x[(size_t) i] = (float) std::sin(0.3 * i) + (i == 3 ? 1.0f : 0.0f);
    float row[5];
    XpadSection::make_lpf2_rbn(2000.0f, 0.7f, row);
    float s1[4] = {}, s2[4] = {};
    PluginDSP::DSPF_sp_biquad2_sa(x.data(), row, row + 3, once.data(), silent.data(), row, row + 3, dummy.data(), s1, 32);
    y = x;
    filter2(y.data(), y.data(), nullptr, nullptr, 32, row, s2);
    for (int i = 0; i < 32; ++i) EXPECT_EQ(y[(size_t) i], once[(size_t) i]) << i;
    y = x;
    float s3[4] = {};
    filter2(y.data(), y.data(), y.data(), y.data(), 32, row, s3);
    for (int i = 0; i < 32; ++i) EXPECT_EQ(y[(size_t) i], once[(size_t) i]) << i;
}

TEST(XpadKick, GlidesFromAbout300HzTo49HzAlongThePitchEnvelope)
{
    const Audio a = playVoice(1, 400);
    const std::vector<Period> p = periods(a.L, kOnset, kOnset + 24000, 0.05f);
    ASSERT_GT(p.size(), 10u);
    // Pitch envelope: 1 ms attack, then a 0.2744 s release (decay 0) through the kick curve.
    for (const Period& q : p)
    {
        const double t = (q.time - (double) kOnset) / 48000.0;
        if (t < 0.004) continue;
        const double x = 1.0 - (t - 0.001) / 0.2744;
        const double expected = 49.91 + curveKickOld(x) * (6 * 49.91 - 49.91);
        EXPECT_NEAR(q.hz, expected, expected * 0.07) << "at " << t << " s";
    }
    EXPECT_GT(p.front().hz, 240.0);
    EXPECT_NEAR(p.back().hz, 49.91, 1.0);
}

TEST(XpadKick, FullDownPitchEndsAtTheLowerGlideFloor)
{
    // PitchVolume 0 with a 12-semitone span: ratio 0.5, floor 49.91 x (0.8108 x 0.5 + 0.1892) Hz.
    const Audio a = playVoice(1, 500, { 3, 0, 0, 0, 11, 0 });
    const std::vector<Period> p = periods(a.L, kOnset + 48000 * 14 / 100, kOnset + 48000 * 30 / 100, 0.01f);
    ASSERT_GE(p.size(), 4u);
    double mean = 0.0;
    for (const Period& q : p)
    {
        EXPECT_NEAR(q.hz, 29.67, 29.67 * 0.05);   // the 0.6 F partial moves single crossings
        mean += q.hz / (double) p.size();
    }
    EXPECT_NEAR(mean, 29.67, 0.6);
}

TEST(XpadKick, DecayIndexBeyondTheTableFallsBackToItsLastRate)
{
    // Indexes 3 and 9 both fall back the same way; neither reads past the tables.
    const Audio a = playVoice(1, 600, { 3, 3, 1 });
    const Audio b = playVoice(1, 600, { 3, 9, 1 });
    ASSERT_EQ(a.L, b.L);
    for (float v : a.L) ASSERT_TRUE(std::isfinite(v));
    EXPECT_GT(peak(a.L), 0.3f);
}

TEST(XpadSnareClap, PeaksStayWithinTheirBoundsForEverySetting)
{
    for (int pad : { 2, 3 })
    {
        for (int gain : { 0, 3, 6, 7 })
        {
            for (int env : { 0, 1 })
            {
                for (int pitch : { 0, 128, 255 })
                {
                    const VoiceSettings s { gain, 2, env, pitch, 11, 11 };
                    const Audio a = playVoice(pad, 200, s);
                    const double g = gain < 7 ? std::pow(10.0, (3 - gain) / 20.0) : 1.0;
                    const double bound = pad == 2 ? 0.7943282 * g * 0.12589253 * kSlotScale
                                                  : 0.218871608376503 * g * 0.3981071710586548 * kSlotScale;
                    const float p = peak(a.L);
                    EXPECT_LE(p, bound * (1.0 + 1e-5)) << pad << " gain " << gain << " env " << env << " pitch " << pitch;
                    EXPECT_GT(p, 0.5 * bound) << pad << " gain " << gain;
                }
            }
        }
    }
}

TEST(XpadSnare, DecaySetsTheNoiseAndToneLengths)
{
    struct Case { int decay; double noise, tone; };
    const Case cases[] = { { 0, 0.32, 0.15 }, { 1, 0.49, 0.1875 }, { 2, 0.78, 0.225 } };
    for (const Case& c : cases)
    {
        EngineHarness h;
        int idleFrame = -1;
        h.set(cmdw::SnareGain, 3);
        h.set(cmdw::SnareDecay, (uint16_t) c.decay);
        const Audio a = render(h, 1500, {}, [&](int f) {
            if (f == kPressFrame) h.set(cmdw::Pad2, cmdw::kPadPress);
            if (f > kPressFrame + 1 && idleFrame < 0 && h.dsp->xpad.voice[1].state == 0) idleFrame = f;
        }, 2);
        // The voice goes idle when the noise envelope has run out.
        EXPECT_NEAR((idleFrame - kPressFrame) * 32 / 48000.0, c.noise + 0.001, 0.003) << c.decay;
        // The tone (168 Hz) is gone once its envelope falls under the curve's floor (5 %).
        const double toneEnd = 0.95 * c.tone + 0.001;
        const double early = goertzel(a.L, kOnset + 2400, 960, 168.2);
        auto at = [&](double t) { return goertzel(a.L, kOnset + (size_t) (t * 48000.0), 960, 168.2) / early; };
        EXPECT_GT(at(toneEnd - 0.04), 0.01) << c.decay;
        EXPECT_LT(at(toneEnd), 0.005) << c.decay;
    }
}

TEST(XpadClap, First1488SamplesAreSawGatedNoiseThenTheDecay)
{
    const Audio a = playVoice(3, 200);
    auto w = [&](size_t from, size_t to) { return rms(a.L, kOnset + from, kOnset + to); };
    // Noise chopped by the 91 Hz falling saw: loud after each reset, nearly silent before it.
    for (size_t reset : { (size_t) 528, (size_t) 1055 })
        EXPECT_GT(w(reset, reset + 40), 4.0 * w(reset - 40, reset)) << reset;
    // At sample 1488 the sound switches at once to the decaying noise and its reverb.
    EXPECT_GT(w(1488, 1520), 1.8 * w(1456, 1488));
    EXPECT_GT(w(1488, 2000), w(2000, 2512));
    EXPECT_GT(w(2000, 2512), w(2512, 3024));
}

TEST(XpadHihat, PulsesRunAt800525370And205HzTimesThePitchRatio)
{
    for (const int pitch : { 128, 255 })
    {
        EngineHarness h;
        h.set(cmdw::Pitch, (uint16_t) pitch);
        h.set(cmdw::PitchRangeUp, 11);
        const double r = pitch == 255 ? 1.99987 : 1.0;
        std::vector<float> pulse[4];
        render(h, 200, {}, [&](int f) {
            if (f == kPressFrame) h.set(cmdw::Pad4, cmdw::kPadPress);
            if (f > kPressFrame && h.dsp->xpad.voice[3].state != 0)   // the pulse buffers of the frame just rendered
                for (int k = 0; k < 4; ++k)
                    pulse[k].insert(pulse[k].end(), h.dsp->xpad.work[1 + k], h.dsp->xpad.work[1 + k] + 32);
        });
        const double expected[4] = { 800.0 * r, 525.0 * r, 370.0 * r, 205.0 * r };
        for (int k = 0; k < 4; ++k)
        {
            std::vector<double> rises;
            for (size_t i = 1; i < pulse[k].size(); ++i)
                if (pulse[k][i - 1] < 0.0f && pulse[k][i] > 0.0f) rises.push_back((double) i);
            ASSERT_GE(rises.size(), 10u);
            const double hz = 48000.0 * (double) (rises.size() - 1) / (rises.back() - rises.front());
            EXPECT_NEAR(hz, expected[k], expected[k] * 0.01) << pitch << " pulse " << k;
        }
    }
}

TEST(XpadHihat, EnvelopeChoiceAndDecaySetLengthAndGain)
{
    auto idleAfter = [](VoiceSettings s) {
        EngineHarness h;
        int idle = -1;
        s.gain = 3;
        h.set(cmdw::HihatGain, 3);
        h.set(cmdw::HihatDecay, (uint16_t) s.decay);
        h.set(cmdw::HihatEnv, (uint16_t) s.env);
        render(h, 1200, {}, [&](int f) {
            if (f == kPressFrame) h.set(cmdw::Pad4, cmdw::kPadPress);
            if (f > kPressFrame + 1 && idle < 0 && h.dsp->xpad.voice[3].state == 0) idle = f;
        });
        return (idle - kPressFrame) * 32 / 48000.0;
    };
    // Envelope choice 1 with decay 2: D = 0.56 x 0.45 = 0.252 s after the 2 ms attack.
    EXPECT_NEAR(idleAfter({ 3, 2, 1 }), 0.254, 0.002);
    EXPECT_NEAR(idleAfter({ 3, 0, 0 }), 0.182, 0.004);

    // During the attack the envelopes match, so the samples show the gain alone.
    const Audio envOneDecayTwo = playVoice(4, 14, { 3, 2, 1 });
    const Audio envOneDecayZero = playVoice(4, 14, { 3, 0, 1 });
    const Audio envZeroDecayZero = playVoice(4, 14, { 3, 0, 0 });
    const Audio envZeroDecayOne = playVoice(4, 14, { 3, 1, 0 });
    for (size_t i = kOnset + 20; i < kOnset + 90; ++i)
    {
        EXPECT_NEAR(envOneDecayTwo.L[i] / envOneDecayZero.L[i], 0.8912509, 1e-4) << i;   // -1 dB
        EXPECT_NEAR(envZeroDecayZero.L[i] / envZeroDecayOne.L[i], 1.1220185, 1e-4) << i; // +1 dB
    }
}

TEST(XpadVoices, EachVoiceGoesIdleByItselfAndFallsSilent)
{
    for (int pad = 1; pad <= 4; ++pad)
    {
        EngineHarness h;
        int idle = -1;
        const Audio a = render(h, 3000, {}, [&](int f) {
            if (f == kPressFrame) h.set(cmdw::Pad1 + pad - 1, cmdw::kPadPress);
            if (f > kPressFrame + 1 && idle < 0 && h.dsp->xpad.voice[pad - 1].state == 0) idle = f;
        }, pad);
        ASSERT_GT(idle, kPressFrame) << pad;
        EXPECT_LT(idle - kPressFrame, 48000 * 2 / 32) << pad;
        EXPECT_GT(peak(a.L, kOnset, kOnset + 4800), 0.3f) << pad;
        // Once idle the voice is no longer called: its slot stays silent.
        EXPECT_EQ(peak(a.L, (size_t) idle * 32 + 32), 0.0f) << pad;
    }
}

TEST(XpadVoices, ARetriggerFadesOutOver160SamplesAndAPressDuringTheFadeIsIgnored)
{
    EngineHarness h;
    float in[kDspFrame] = {};
    std::vector<int> states;
    std::vector<float> out;
    for (int f = 0; f < 80; ++f)
    {
        if (f == 10 || f == 30 || f == 32) h.set(cmdw::Pad1, cmdw::kPadPress);
        h.frame(in, in);
        states.push_back(h.dsp->xpad.voice[0].state);
        out.insert(out.end(), h.dsp->fxCue[1].L, h.dsp->fxCue[1].L + 32);
    }
    // The press of frame 30 fades the kick over frames 30..34; the press of frame 32 is
    // ignored; frame 35 restarts it, once.
    const std::vector<int> expected { 1, 3, 4, 5, 6, 7, 1, 1, 1 };
    EXPECT_EQ(std::vector<int>(states.begin() + 29, states.begin() + 38), expected);
    EXPECT_EQ(states.back(), 1);
    // The gate falls linearly from 1 to 0 over those 160 samples.
    EXPECT_GT(std::fabs(out[30 * 32 - 1]), 0.01f);
    EXPECT_LT(std::fabs(out[35 * 32 - 1]), 1e-5f);
    // The restart begins the glide again at the top.
    const std::vector<Period> p = periods(out, 35 * 32, 80 * 32, 0.05f);
    ASSERT_FALSE(p.empty());
    EXPECT_GT(p.front().hz, 200.0);
}

TEST(XpadVoices, AStopForAnIdleVoiceClearsItsSlotAtOnce)
{
    EngineHarness h;
    float in[kDspFrame] = {};
    h.frame(in, in);
    h.set(cmdw::Pad3, cmdw::kStop);
    h.frame(in, in);
    EXPECT_EQ(h.dsp->xpad.voice[2].state, 0);
    EXPECT_EQ(peak(std::vector<float>(h.dsp->fxCue[3].L, h.dsp->fxCue[3].L + 32)), 0.0f);
    // A stop on a sounding voice fades it for 160 samples and leaves it idle.
    const Audio a = render(h, 40, {}, [&](int f) {
        if (f == 2) h.set(cmdw::Pad3, cmdw::kPadPress);
        if (f == 10) h.set(cmdw::Pad3, cmdw::kStop);
    }, 3);
    EXPECT_EQ(h.dsp->xpad.voice[2].state, 0);
    EXPECT_GT(peak(a.L, 9 * 32, 10 * 32), 0.05f);
    EXPECT_EQ(peak(a.L, 16 * 32), 0.0f);
}
