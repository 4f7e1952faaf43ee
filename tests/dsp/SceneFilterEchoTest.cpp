// BpfEcho, HpfEcho and LpfEcho (and, where they share a behaviour, CrushEcho),
// rendered through the engine.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/dsp/SceneTestUtil.h"

using namespace scenetest;

namespace
{
constexpr size_t F = kDspFrame;
constexpr size_t kFft = 2048;

const char* name(uint16_t effect)
{
    switch (effect)
    {
        case 1: return "BpfEcho";
        case 6: return "HpfEcho";
        case 7: return "LpfEcho";
        case 8: return "CrushEcho";
        default: return "?";
    }
}

// Renders white noise through an effect with no echo (Sub1 0) and returns the rig.
void renderNoise(SceneRig& rig, uint16_t effect, uint16_t main, size_t count = 1200)
{
    rig.knobs(main, 0, 0);
    rig.select(effect);
    rig.feed(whiteNoise(count * F, 0.25f, 4242u));
}

// The -6 dB edge of a gain curve: the first bin from below (high-pass) or from
// above (low-pass) from which on the gain stays above -6 dB for an octave.
double edgeHz(const std::vector<double>& g, bool highPass)
{
    const size_t n = g.size();
    if (highPass)
    {
        for (size_t k = 2; k < n / 2; ++k)
        {
            bool stays = true;
            for (size_t j = k; j < 2 * k && stays; ++j) stays = g[j] > -6.0;
            if (stays) return binHz(k, kFft);
        }
    }
    else
    {
        for (size_t k = n - 2; k > 2; --k)
        {
            bool stays = true;
            for (size_t j = k / 2; j <= k && stays; ++j) stays = g[j] > -6.0;
            if (stays) return binHz(k, kFft);
        }
    }
    return 0.0;
}
} // namespace

TEST(SceneFilterEcho, MainKnobAtRestAddsNothing)
{
    // The filtered part is scaled by 1 - c^2 = 0 and the echo input is closed, even
    // with the echo taps open and the modulation running.
    for (uint16_t effect : { 1, 6, 7, 8 })
        for (uint16_t main : { 0, 3 })
        {
            SceneRig rig;
            rig.knobs(main, 128, 200);
            rig.select(effect);
            const size_t t0 = rig.now();
            rig.feed(whiteNoise(400 * F, 0.9f));
            EXPECT_EQ(std::memcmp(rig.outL.data() + t0, rig.inL.data() + t0, 400 * F * sizeof(float)), 0)
                << name(effect) << " at " << main;
        }
}

TEST(SceneFilterEcho, HighPassCutOffRisesAndLowPassCutOffFallsWithTheMainKnob)
{
    // Expected cut-offs f0 x v^(k - 4) of sweep set 0; the resonant feedback shapes the
    // edge, so the -6 dB point is allowed within a factor of 1.4.
    struct Case { uint16_t effect; uint16_t main; double cutoff; };
    const Case cases[] = {
        { 6, 80, 282.0 }, { 6, 140, 961.0 }, { 6, 200, 3265.0 },
        { 7, 80, 4441.0 }, { 7, 140, 1195.0 }, { 7, 200, 321.0 },
    };
    double last[8] = {};
    for (const Case& c : cases)
    {
        SceneRig rig;
        renderNoise(rig, c.effect, c.main);
        const size_t from = rig.now() - 1100 * F;
        const auto g = gainCurveDb(rig.inL, rig.outL, from, rig.now(), kFft);
        const double edge = edgeHz(g, c.effect == 6);
        EXPECT_GT(edge, c.cutoff / 1.4) << name(c.effect) << " at " << c.main;
        EXPECT_LT(edge, c.cutoff * 1.4) << name(c.effect) << " at " << c.main;
        if (last[c.effect] > 0.0)
        {
            if (c.effect == 6) EXPECT_GT(edge, last[c.effect]);
            else EXPECT_LT(edge, last[c.effect]);
        }
        last[c.effect] = edge;
        // Far on the stop side the noise is gone.
        const double stop = (c.effect == 6) ? c.cutoff / 8.0 : std::min(c.cutoff * 4.0, 20000.0);
        EXPECT_LT(g[(size_t) (stop / binHz(1, kFft))], -20.0) << name(c.effect) << " at " << c.main;
    }
}

TEST(SceneFilterEcho, BandPassRisesWithTheKnobOnTopOfTheFullDry)
{
    // Band of sweep set 0 at knob k: lower edge 80 x 1.0157079^(k - 4), upper edge
    // 3.55 times higher.
    struct Case { uint16_t main; double lower; };
    const Case cases[] = { { 60, 191.0 }, { 120, 488.0 }, { 180, 1240.0 } };
    double lastCentre = 0.0;
    for (const Case& c : cases)
    {
        SceneRig rig;
        renderNoise(rig, 1, c.main);
        const size_t from = rig.now() - 1100 * F;
        for (float d : rig.scn().dryGain) EXPECT_EQ(d, 1.0f);
        const Signal wet = difference(rig.outL, rig.inL);
        const double centre = centroidHz(wet, from, rig.now(), kFft);
        EXPECT_GT(centre, c.lower) << "knob " << c.main;
        EXPECT_LT(centre, c.lower * 3.55) << "knob " << c.main;
        EXPECT_GT(centre, lastCentre);
        lastCentre = centre;
        // What the effect adds is the band: nothing of the dry is taken away below it.
        const auto p = powerSpectrum(wet, from, rig.now(), kFft);
        const size_t lowBin = (size_t) (c.lower / 4.0 / binHz(1, kFft));
        const size_t midBin = (size_t) (c.lower * 1.9 / binHz(1, kFft));
        EXPECT_LT(10.0 * std::log10(p[lowBin] / p[midBin]), -20.0) << "knob " << c.main;
    }
}

TEST(SceneFilterEcho, DryIsGoneFromTheCrossfadeKnobOn)
{
    // HpfEcho and LpfEcho lose the dry from knob 66 (x = 0.25), CrushEcho from 129 (x = 0.5).
    struct Case { uint16_t effect; uint16_t goneAt; };
    for (const Case& c : { Case { 6, 66 }, Case { 7, 66 }, Case { 8, 129 } })
    {
        for (uint16_t main : { (uint16_t) (c.goneAt - 1), c.goneAt, (uint16_t) 255 })
        {
            SceneRig rig;
            renderNoise(rig, c.effect, main, 20);
            const float* dry = rig.scn().dryGain;
            if (main < c.goneAt)
                EXPECT_GT(dry[31], 0.0f) << name(c.effect) << " at " << main;
            else
                for (int i = 0; i < 32; ++i) EXPECT_EQ(dry[i], 0.0f) << name(c.effect) << " at " << main;
        }
    }
    // On the sound: a tone far on the stop side of the filter vanishes from the output.
    struct Tone { uint16_t effect; double freq; };
    for (const Tone& t : { Tone { 6, 100.0 }, Tone { 7, 5000.0 } })
    {
        SceneRig rig;
        rig.knobs(255, 0, 0);
        rig.select(t.effect);
        rig.feed(sine(200 * F, t.freq, 0.5f));
        const size_t from = rig.now() - 100 * F;
        EXPECT_LT(rms(rig.outL, from, rig.now()), 0.01 * rms(rig.inL, from, rig.now())) << name(t.effect);
    }
}

TEST(SceneFilterEcho, HpfEchoWidestSweepFadesItsFilterOutAtTheTopOfTheKnob)
{
    // Sweep set 2 at knob 255: the top fade takes the filtered part to 0 and the dry
    // is gone, so with no echo nothing is heard; at 200 the filter still sounds.
    for (uint16_t main : { 200, 255 })
    {
        SceneRig rig;
        rig.custom(82, 2);
        renderNoise(rig, 6, main, 100);
        const double level = rms(rig.outL, rig.now() - 50 * F, rig.now());
        if (main == 255) EXPECT_EQ(level, 0.0) << main;
        else EXPECT_GT(level, 0.01) << main;
    }
}

TEST(SceneFilterEcho, SwitchedOffTheDryReturnsAndTheEchoesRingOn)
{
    for (uint16_t effect : { 6, 7, 8 })
    {
        SceneRig rig;
        rig.knobs(200, 255, 0);
        rig.select(effect);
        rig.feed(whiteNoise(200 * F, 0.3f));
        ASSERT_EQ(rig.scn().dryGain[31], 0.0f);
        rig.select(0);
        const size_t t0 = rig.now();
        rig.feed(whiteNoise(40 * F, 0.3f, 5u));
        for (float d : rig.scn().dryGain) EXPECT_EQ(d, 1.0f) << name(effect);
        // The echo goes on: what is heard is more than the dry.
        const Signal wet = difference(rig.outL, rig.inL);
        EXPECT_GT(rms(wet, t0 + 10 * F, rig.now()), 0.005) << name(effect);
        EXPECT_EQ(rig.scn().tailState, 2);
    }
}

TEST(SceneFilterEcho, FiltersStayBoundedOverTheWholeKnobAtFullResonance)
{
    // Every sweep set, the knob swept up and down in one frame per step, with the
    // resonance knob at its top (knob mode 1) and with the LFO at full depth and rate.
    for (uint16_t effect : { 1, 6, 7, 8 })
        for (uint16_t sweep = 0; sweep < 3; ++sweep)
            for (uint16_t knobMode : { 0, 1 })
            {
                SceneRig rig;
                rig.custom(82, sweep);
                rig.custom(96, knobMode);
                rig.knobs(0, 128, 255);
                rig.select(effect);
                float peak = 0.0f;
                bool finite = true;
                const Signal noise = whiteNoise(F, 1.0f, 31u);
                for (int step = 0; step < 2 * 256; ++step)
                {
                    rig.knobs((uint16_t) (step < 256 ? step : 511 - step), 128, 255);
                    rig.feed(noise);
                    for (size_t i = rig.now() - F; i < rig.now(); ++i)
                    {
                        finite = finite && std::isfinite(rig.outL[i]) && std::isfinite(rig.outR[i]);
                        peak = std::max(peak, std::fabs(rig.outL[i]));
                    }
                }
                EXPECT_TRUE(finite) << name(effect) << " sweep " << sweep << " mode " << knobMode;
                EXPECT_LT(peak, 40.0f) << name(effect) << " sweep " << sweep << " mode " << knobMode;
            }
}

TEST(SceneFilterEcho, ResonanceChoiceChangeFadesTheEffectOutAndRestartsIt)
{
    auto render = [](SceneRig& rig, bool change, size_t& at) {
        rig.knobs(150, 128, 0);
        rig.select(1);
        rig.feed(whiteNoise(100 * F, 0.3f));
        at = rig.now();
        if (change) rig.custom(93, 1);
        rig.feed(whiteNoise(10 * F, 0.3f, 6u));
    };
    SceneRig ref, changed;
    size_t at = 0;
    render(ref, false, at);
    render(changed, true, at);
    const Signal wetRef = difference(ref.outL, ref.inL);
    const Signal wet = difference(changed.outL, changed.inL);
    ASSERT_GT(rms(wetRef, at, at + 160), 0.01);
    for (size_t n = 0; n < 160; ++n)
    {
        const float fade = 1.0f - (float) (n + 1) * 0.00625f;
        EXPECT_NEAR(wet[at + n], wetRef[at + n] * fade, 2e-6f) << "sample " << n;
    }
    // Started afresh: the new fade rises from 0 in the next frame.
    EXPECT_LT(std::fabs(wet[at + 160]), 0.05f * peakAbs(wetRef, at, at + 320));
    EXPECT_FLOAT_EQ(changed.scn().filt.fade.value, 1.0f);
}
