// Sampler pads on rendered audio: samples loaded through the bank contract play their
// frames, end with their fade, retrigger, stay silent when empty, and the pad-1 loop
// follows the tempo.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/dsp/XpadTestKit.h"

using namespace xpadtest;

namespace
{
// A ramp sample: frame j holds (j + 1) x 1e-4, so the output shows which frame it plays.
float frameValue(double j) { return (float) ((j + 1.0) * 1e-4); }

constexpr int kBankReady = 20;   // frames after which a bank change from bank 0 has settled

// A harness in sampler bank `bank` with the fades of the change done.
void enterBank(EngineHarness& h, int bank)
{
    h.set(cmdw::SamplerBank, (uint16_t) bank);
    render(h, kBankReady);
    ASSERT_EQ(h.dsp->xpad.bank, bank);
    ASSERT_EQ(h.dsp->xpad.bankGain, 1.0f);
}

// Renders with a press of `pad` in the first frame (and optional extra events).
Audio pressAndRender(EngineHarness& h, int pad, int frames, const std::function<void(int)>& more = {})
{
    return render(h, frames, {}, [&](int f) {
        if (f == 0) h.set(cmdw::Pad1 + pad - 1, cmdw::kPadPress);
        if (more) more(f);
    });
}
} // namespace

TEST(SamplerPad, OneShotPlaysItsFramesAndEndsWithItsFade)
{
    // 9600 frames: the stop fade runs over the last 160; 10 000: the stop comes at the first
    // frame boundary past 9840 and the end of the sample cuts the rest.
    for (const int frames : { 9600, 10000 })
    {
        for (const int pad : { 1, 3 })
        {
            EngineHarness h;
            enterBank(h, 2);
            loadSample(h, 2, pad, makeSample((size_t) frames, [](size_t j) { return frameValue((double) j); }));
            const Audio a = pressAndRender(h, pad, frames / 32 + 20);
            const int stopAt = (frames - 160 + 31) / 32 * 32;
            for (int m = 0; m < (int) a.size(); ++m)
            {
                float g = m < 160 ? 0.00625f * (float) (m + 1) : 1.0f;
                if (m >= stopAt) g = std::max(0.0f, 1.0f - 0.00625f * (float) (m - stopAt + 1));
                const float expected = m + 1 < frames ? g * frameValue(m + 1) : 0.0f;
                ASSERT_NEAR(a.L[(size_t) m], expected, 2e-6f) << frames << " pad " << pad << " at " << m;
                ASSERT_NEAR(a.R[(size_t) m], -expected, 2e-6f);
            }
            EXPECT_EQ(h.dsp->xpad.samplerActive[pad - 1], 0);
        }
    }
}

TEST(SamplerPad, APressOnAPlayingPadFadesOutAndRestartsFromTheStart)
{
    EngineHarness h;
    enterBank(h, 1);
    loadSample(h, 1, 2, makeSample(20000, [](size_t j) { return frameValue((double) j); }));
    const int again = 100;
    const Audio a = pressAndRender(h, 2, again + 40, [&](int f) { if (f == again) h.set(cmdw::Pad2, cmdw::kPadPress); });
    for (int k = 0; k < 160; ++k)
        ASSERT_NEAR(a.L[(size_t) (again * 32 + k)], (1.0f - 0.00625f * (float) (k + 1)) * frameValue(again * 32 + k + 1), 2e-6f) << k;
    for (int m = 0; m < 400; ++m)
    {
        const float g = m < 160 ? 0.00625f * (float) (m + 1) : 1.0f;
        ASSERT_NEAR(a.L[(size_t) ((again + 5) * 32 + m)], g * frameValue(m + 1), 2e-6f) << m;
    }
}

TEST(SamplerPad, AnEmptyOrForeignSlotPlaysSilence)
{
    struct Case { const char* what; bool load; int bankOfData; };
    const Case cases[] = { { "empty slot", false, 1 }, { "pointers into another bank", true, 3 } };
    for (const Case& c : cases)
    {
        EngineHarness h;
        enterBank(h, 1);
        if (c.load)
        {
            // Data of bank 3 written under bank 1's slot 4 pointers.
            loadSample(h, c.bankOfData, 4, makeSample(5000, [](size_t) { return 0.5f; }));
            h.dsp->samplerSlot[1][4][0] = h.dsp->samplerSlot[3][4][0];
            h.dsp->samplerSlot[1][4][1] = h.dsp->samplerSlot[3][4][1];
        }
        const Audio a = pressAndRender(h, 4, 60);
        EXPECT_EQ(peak(a.L), 0.0f) << c.what;
        EXPECT_EQ(h.dsp->xpad.samplerActive[3], 0) << c.what;
    }
}

TEST(SamplerPad, OnlyAPadOneSampleWithABeatLongerThan9msLoops)
{
    // The loop plays the sample stretched to the tempo (here twice as fast); a sample
    // that does not loop plays at its own speed.
    struct Case { uint16_t beat, loop; bool loops; };
    const Case cases[] = { { 9, 1, false }, { 1000, 0, false }, { 1000, 1, true }, { 10, 1, true } };
    for (const Case& c : cases)
    {
        EngineHarness h;
        h.sampler[(size_t) cmdw::SBeatLength + 4 * 2] = c.beat;   // bank 3, slot 1
        h.sampler[(size_t) cmdw::SLoopFlag + 2] = c.loop;
        h.set(cmdw::BeatLength, c.beat == 10 ? 10 : 500);
        enterBank(h, 3);
        loadSample(h, 3, 1, makeSample(48000, [](size_t j) { return frameValue((double) j); }));
        const Audio a = pressAndRender(h, 1, 40);
        EXPECT_EQ(h.dsp->xpad.pad[0].loop, c.loops) << c.beat << " " << c.loop;
        const double ratio = c.loops ? (c.beat == 10 ? 1.0 : 2.0) : 1.0;
        for (int m = 200; m < 1200; ++m)
        {
            const float expected = c.loops ? frameValue(ratio * (m + 1)) : frameValue(m + 1);
            ASSERT_NEAR(a.L[(size_t) m], expected, 3e-6f) << c.beat << " " << c.loop << " at " << m;
        }
    }
}

TEST(SamplerPad, LoopIsStretchedToTheTempoByInterpolationOrDecimation)
{
    // Ratio = the sample's beat / the current beat. Up to 4 the loop is interpolated (a
    // ramp stays exact); above 4 every trunc(ratio)-th frame is taken.
    struct Case { uint16_t sampleBeat, beat; double step; };
    const Case cases[] = {
        { 750, 500, 1.5 }, { 1000, 500, 2.0 }, { 500, 1000, 0.5 }, { 2000, 500, 4.0 },
        { 2500, 500, 5.0 }, { 2750, 500, 5.0 }, { 500, 0, 1.0 },   // beat 0: its own tempo
    };
    for (const Case& c : cases)
    {
        EngineHarness h;
        h.sampler[cmdw::SBeatLength] = c.sampleBeat;   // bank 1, slot 1
        h.sampler[cmdw::SLoopFlag] = 1;
        h.set(cmdw::BeatLength, c.beat);
        enterBank(h, 1);
        loadSample(h, 1, 1, makeSample(200000, [](size_t j) { return frameValue((double) j); }));
        const Audio a = pressAndRender(h, 1, 300);
        for (int m = 200; m < 9000; ++m)
        {
            // Interpolated loops start one step into the sample; decimated ones at its start.
            const double pos = c.step > 4.0 ? c.step * m : c.step * (m + 1);
            ASSERT_NEAR(a.L[(size_t) m], frameValue(pos), 2e-5f) << c.sampleBeat << "/" << c.beat << " at " << m;
        }
    }
}

TEST(SamplerPad, StretchingNeverReadsPastTheEndOfTheSampleOrTheBank)
{
    // A loud neighbour sits right after the sample; a sample at the very end of bank 4 has
    // the rest of the memory after it. Fast ratios read their last blocks up to the end only.
    struct Case { int bank; size_t offset; uint16_t sampleBeat; };
    const size_t bankFrames = tvqmem::kSamplerBankBytes / 8;
    const Case cases[] = {
        { 2, 0, 3500 },                    // ratio 7: decimated
        { 2, 0, 1850 },                    // ratio 3.7: interpolated
        { 4, bankFrames - 3000, 3500 },    // the last 3000 frames of the memory's last bank
        { 4, bankFrames - 3000, 1999 },
    };
    for (const Case& c : cases)
    {
        EngineHarness h;
        h.sampler[(size_t) (cmdw::SBeatLength + 4 * (c.bank - 1))] = c.sampleBeat;
        h.sampler[(size_t) (cmdw::SLoopFlag + c.bank - 1)] = 1;
        enterBank(h, c.bank);
        // Whatever lies after the last bank must not be read either.
        float* tail = h.dsp->memf(tvqmem::kReservedTail);
        for (size_t i = 0; i < (tvqmem::kDelayMemoryBytes - tvqmem::kReservedTail) / 4; ++i) tail[i] = 9.0f;
        if (c.offset == 0)
            loadSample(h, c.bank, 2, makeSample(20000, [](size_t) { return 7.0f; }), 3000);
        loadSample(h, c.bank, 1, makeSample(3000, [](size_t) { return 0.25f; }), c.offset);
        const Audio a = pressAndRender(h, 1, 200);
        EXPECT_LE(peak(a.L), 0.2501f) << c.bank << " " << c.sampleBeat;
        EXPECT_GT(peak(a.L), 0.2f);
        for (float v : a.L) ASSERT_TRUE(std::isfinite(v));
    }
}

TEST(SamplerPad, PlayingPastTheEndReadsSilenceEvenWhenPitchedUp)
{
    // Pitched an octave up the voice reaches the sample's end in half the time; the
    // neighbouring slot's audio must stay unheard.
    EngineHarness h;
    h.set(cmdw::Pitch, 255);
    h.set(cmdw::PitchRangeUp, 11);
    enterBank(h, 1);
    loadSample(h, 1, 3, makeSample(9000, [](size_t j) { return 0.3f * (float) std::sin(0.02 * (double) j); }));
    loadSample(h, 1, 4, makeSample(20000, [](size_t) { return 3.0f; }), 9000);
    const uint32_t end = (uint32_t) ((const uint8_t*) h.dsp->samplerSlot[1][3][1] - (const uint8_t*) h.dsp->memf(0));
    std::vector<uint32_t> readAt;
    const Audio a = pressAndRender(h, 3, 320, [&](int f) { if (f >= 268 && f < 276) readAt.push_back(h.dsp->pv.voice[8].read); });
    // (A crossfade of two correlated grains peaks at 1.5 times the sample's level.)
    EXPECT_LT(peak(a.L), 1.5f * 0.3f + 0.01f);
    // Before the pad's own end fade the voice has passed the sample's end and stays there.
    for (uint32_t r : readAt) EXPECT_EQ(r, end + 32);
    EXPECT_EQ(h.dsp->xpad.samplerActive[2], 0);
}

TEST(SamplerPad, PadStartSetsThePitchZoneForTheRoll)
{
    EngineHarness h;
    enterBank(h, 1);
    loadSample(h, 1, 1, makeSample(5000, [](size_t j) { return frameValue((double) j); }));
    struct Case { int knob, zone; };
    for (const Case c : { Case { 60, 0 }, Case { 128, 1 }, Case { 200, 2 } })
    {
        h.set(cmdw::Pitch, (uint16_t) c.knob);
        pressAndRender(h, 1, 1);
        EXPECT_EQ(h.dsp->xpad.pitchZone, c.zone) << c.knob;
        h.set(cmdw::Pad1, cmdw::kStop);
        render(h, 16);   // the fade-in completes, then the stop fades the pad out
        ASSERT_EQ(h.dsp->xpad.samplerActive[0], 0);
    }
}
