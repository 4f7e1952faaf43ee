// The X-PAD driver: bank changes fade the pads out and the new bank in, mutes and the
// X-PAD level set the slot gains, and out-of-range words stay inside their tables.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/dsp/XpadTestKit.h"
#include "dsp/xpad/XpadTables.h"

using namespace xpadtest;

namespace
{
float frameValue(size_t j) { return (float) ((double) (j + 1) * 1e-4); }

std::vector<float> bankGains(EngineHarness& h, int frames, const std::function<void(int)>& before)
{
    std::vector<float> g;
    render(h, frames, {}, [&](int f) {
        if (f > 0) g.push_back(h.dsp->xpad.bankGain);
        before(f);
    });
    g.push_back(h.dsp->xpad.bankGain);
    return g;
}
} // namespace

TEST(XpadDriver, ChangingFromTheVoicesToABankFadesOutThenFadesTheBankIn)
{
    // The kick sounds in bank 0; bank 2 is asked for at frame 100 and pad 1 pressed at 101.
    const int change = 100;
    EngineHarness reference, h;
    loadSample(h, 2, 1, makeSample(30000, frameValue));
    auto events = [&](EngineHarness& x, bool changeBank) {
        return [&x, changeBank](int f) {
            if (f == 10) x.set(cmdw::Pad1, cmdw::kPadPress);
            if (changeBank && f == change) x.set(cmdw::SamplerBank, 2);
            if (changeBank && f == change + 1) x.set(cmdw::Pad1, cmdw::kPadPress);
        };
    };
    const Audio kick = render(reference, change + 5, {}, events(reference, false));
    const Audio a = render(h, change + 20, {}, events(h, true));
    for (size_t n = 0; n < change * 32; ++n) ASSERT_EQ(a.L[n], kick.L[n]);
    // The voices fade out over exactly 160 samples.
    for (int k = 0; k < 160; ++k)
        ASSERT_NEAR(a.L[(size_t) (change * 32 + k)], kick.L[(size_t) (change * 32 + k)] * (1.0f - 0.00625f * (float) (k + 1)),
                    2e-6f) << k;
    EXPECT_EQ(h.dsp->xpad.voice[0].state, 0);
    // Pad 1 of bank 2 starts in the frame after the switch, under its own fade-in and the
    // bank's, both 160 samples long.
    for (int m = 0; m < 300; ++m)
    {
        const float g = m < 160 ? 0.00625f * (float) (m + 1) : 1.0f;
        ASSERT_NEAR(a.L[(size_t) ((change + 5) * 32 + m)], g * g * frameValue((size_t) m + 1), 2e-6f) << m;
    }
}

TEST(XpadDriver, ChangingToTheVoicesStartsThemAtFullGainAtOnce)
{
    const int change = 40;
    EngineHarness h, reference;
    h.set(cmdw::SamplerBank, 3);
    render(h, 20);
    ASSERT_EQ(h.dsp->xpad.bank, 3);
    h.set(cmdw::SamplerBank, 0);
    const Audio a = render(h, 40, {}, [&](int f) { if (f == 1) h.set(cmdw::Pad2, cmdw::kPadPress); });
    // The press waited for the switch (end of frame 4) and the snare starts in frame 5 at full
    // gain: it matches a snare pressed in bank 0 all along.
    const Audio b = render(reference, change + 35, {}, [&](int f) { if (f == change) reference.set(cmdw::Pad2, cmdw::kPadPress); });
    EXPECT_EQ(peak(a.L, 0, 5 * 32), 0.0f);
    for (size_t m = 0; m < 35 * 32; ++m) ASSERT_EQ(a.L[5 * 32 + m], b.L[(size_t) change * 32 + m]) << m;
}

TEST(XpadDriver, ARequestBackToTheCurrentBankStillCompletesTheFade)
{
    EngineHarness h;
    h.set(cmdw::SamplerBank, 1);
    render(h, 20);
    loadSample(h, 1, 2, makeSample(40000, frameValue));
    h.set(cmdw::Pad2, cmdw::kPadPress);
    render(h, 20);
    ASSERT_EQ(h.dsp->xpad.samplerActive[1], 1);
    const std::vector<float> g = bankGains(h, 12, [&](int f) {
        if (f == 0) h.set(cmdw::SamplerBank, 2);
        if (f == 2) h.set(cmdw::SamplerBank, 1);
    });
    const float expected[] = { 0.8f, 0.6f, 0.4f, 0.2f, 0.0f, 0.2f, 0.4f, 0.6f, 0.8f, 1.0f, 1.0f };
    for (size_t k = 0; k < 11; ++k) EXPECT_NEAR(g[k], expected[k], 1e-5f) << k;
    EXPECT_EQ(h.dsp->xpad.bank, 1);
    EXPECT_EQ(h.dsp->xpad.samplerActive[1], 0);   // the pads stopped with the switch
}

TEST(XpadDriver, ARequestDuringAFadeInWaitsForItToFinish)
{
    EngineHarness h;
    const std::vector<float> g = bankGains(h, 16, [&](int f) {
        if (f == 0) h.set(cmdw::SamplerBank, 1);
        if (f == 6) h.set(cmdw::SamplerBank, 2);
    });
    const float expected[] = { 0.8f, 0.6f, 0.4f, 0.2f, 0.0f, 0.2f, 0.4f, 0.6f, 0.8f, 1.0f, 0.8f, 0.6f, 0.4f, 0.2f, 0.0f, 0.2f };
    for (size_t k = 0; k < 16; ++k) EXPECT_NEAR(g[k], expected[k], 1e-5f) << k;
    EXPECT_EQ(h.dsp->xpad.bank, 2);
}

TEST(XpadDriver, MutingAPadFadesItsSlotOutAndUnmutingFadesItBack)
{
    EngineHarness h;
    std::vector<float> gain, ratio;
    render(h, 40, {}, [&](int f) {
        if (f == 2) h.set(cmdw::Pad2, cmdw::kPadPress);
        if (f == 10) h.set(cmdw::Pad2Mute, 0);
        if (f == 20) h.set(cmdw::Pad2Mute, 1);
        if (f > 0)
        {
            gain.push_back(h.dsp->xpad.slotGain[2].gain);
            const PluginDSP& d = *h.dsp;
            ratio.push_back(d.fxCue[2].L[31] != 0.0f ? d.xpadOutFrame.L[31] / d.fxCue[2].L[31] : -1.0f);
        }
    });
    // gain[k] is the slot gain after frame k.
    const float down[] = { 0.8f, 0.6f, 0.4f, 0.2f, 0.0f, 0.0f };
    for (size_t k = 0; k < 6; ++k) EXPECT_NEAR(gain[10 + k], down[k], 1e-5f) << k;
    for (size_t k = 0; k < 5; ++k) EXPECT_NEAR(gain[20 + k], 0.2f * (float) (k + 1), 1e-5f) << k;
    EXPECT_EQ(gain[24], gf_rbnfx_level_table[128]);
    EXPECT_NEAR(ratio[12], 0.4f, 1e-5f);   // the output carries the slot at its gain
    EXPECT_EQ(h.dsp->xpad.voice[1].state, 1);   // muting does not stop the voice
}

TEST(XpadDriver, LevelKnobSetsPadAndRollSlotGains)
{
    EngineHarness h;
    h.set(cmdw::XpadLevel, 255);
    render(h, 10);
    for (int k = 1; k <= 4; ++k) EXPECT_FLOAT_EQ(h.dsp->xpad.slotGain[k].gain, 1.9952623f) << k;
    EXPECT_FLOAT_EQ(h.dsp->xpad.slotGain[0].gain, 1.0f);   // no live ROLL: the roll curve
    h.set(cmdw::Roll, 0x01);
    render(h, 10);
    EXPECT_FLOAT_EQ(h.dsp->xpad.slotGain[0].gain, 1.9952623f);   // live ROLL: the level curve
}

TEST(XpadDriver, APressInAMutedFrameStartsTheVoiceButItStaysUnheard)
{
    EngineHarness h;
    h.set(cmdw::Pad1Mute, 0);
    h.set(cmdw::Pad1, cmdw::kPadPress);
    const Audio a = render(h, 20);
    EXPECT_EQ(h.dsp->xpad.voice[0].state, 1);
    EXPECT_GT(std::fabs(h.dsp->fxCue[1].L[0]), 0.0f);
    EXPECT_EQ(peak(a.L, 5 * 32), 0.0f);
}

TEST(XpadDriver, OutOfRangeBankAndPitchRangeWordsActAsTheLastRow)
{
    EngineHarness h;
    h.set(cmdw::SamplerBank, 9);
    render(h, 20);
    EXPECT_EQ(h.dsp->xpad.bank, 4);

    // A pitch-range word of 40 spans an octave like 11: the ROLL plays an octave up.
    EngineHarness r;
    r.set(cmdw::Pitch, 255);
    r.set(cmdw::PitchRangeUp, 40);
    const Audio a = render(r, 900, [](long n) { return 0.5f * (float) std::sin(6.283185307179586 * 300.0 * (double) n / 48000.0); },
                           [&](int f) {
                               if (f == 40) r.set(cmdw::Roll, 0x01);
                               if (f == 400) r.set(cmdw::Roll, cmdw::kRollBack);
                           }, 0);
    EXPECT_NEAR(medianPeriodHz(a.L, 420 * 32, 900 * 32), 600.0, 3.0);
}

TEST(XpadDriver, LevelTablesFollowTheKnobLaw)
{
    // x = (k - 2) / 122 clamped: level x, roll 1 - (1 - x)^2, thru 1 - x^2 up to 123; flat
    // 1, 1, 0 at the rest; above it the level rises to +6 dB at 253 and stays there.
    struct Case { int k; double level, roll, thru; };
    const double x62 = 60.0 / 122.0, x123 = 121.0 / 122.0;
    const Case cases[] = {
        { 0, 0, 0, 1 }, { 2, 0, 0, 1 }, { 62, x62, 1 - (1 - x62) * (1 - x62), 1 - x62 * x62 },
        { 123, x123, 1 - (1 - x123) * (1 - x123), 1 - x123 * x123 }, { 124, 1, 1, 0 }, { 131, 1, 1, 0 },
        { 192, 1 + 61 * 0.9952623 / 122, 1, 0 }, { 253, 1.9952623, 1, 0 }, { 255, 1.9952623, 1, 0 },
    };
    for (const Case& c : cases)
    {
        EXPECT_NEAR(gf_rbnfx_level_table[(size_t) c.k], c.level, 1e-6) << c.k;
        EXPECT_NEAR(gf_rbnfx_roll_lvl_table[(size_t) c.k], c.roll, 1e-6) << c.k;
        EXPECT_NEAR(gf_rbnfx_thru_lvl_table[(size_t) c.k], c.thru, 1e-6) << c.k;
    }
}
