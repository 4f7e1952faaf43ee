// The engine's frame: routing and input fades, master mix, meters, memory and QDMA.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/dsp/EngineHarness.h"

namespace
{
void fill(float* x, float v)
{
    for (int i = 0; i < kDspFrame; ++i) x[i] = v;
}
} // namespace

TEST(EngineFrame, FirstFramesFadeTheInputInOverFiveFramesThenPassItExactly)
{
    EngineHarness h;
    float in[kDspFrame], outL[kDspFrame], outR[kDspFrame];
    fill(in, 0.5f);
    std::vector<float> gains;
    for (int f = 0; f < 6; ++f)
    {
        h.frame(in, in, outL, outR);
        for (int i = 0; i < kDspFrame; ++i) gains.push_back(outL[i] / 0.5f);
    }
    // The input level and the thru route both rise from 0 to 1 over 160 samples.
    EXPECT_NEAR(gains[0], 0.00625f * 0.00625f, 1e-7);
    for (size_t i = 1; i < 160; ++i)
        EXPECT_GE(gains[i], gains[i - 1]) << i;
    EXPECT_NEAR(gains[79], 0.25f, 1e-3);
    for (size_t i = 160; i < gains.size(); ++i)
        EXPECT_EQ(gains[i], 1.0f) << i;
}

TEST(EngineFrame, InputButtonMovesTheInputToTheFxBusOverExactly160Samples)
{
    EngineHarness h;
    float in[kDspFrame];
    fill(in, 1.0f);
    for (int f = 0; f < 6; ++f) h.frame(in, in);
    h.set(cmdw::InputButton, 1);
    for (int f = 0; f < 5; ++f)
    {
        h.frame(in, in);
        const PluginDSP& d = *h.dsp;
        for (int i = 0; i < kDspFrame; ++i)
        {
            const int s = f * kDspFrame + i + 1;
            EXPECT_NEAR(d.fxBus.L[i], 0.00625f * (float) s, 2e-5);
            EXPECT_NEAR(d.thruInputFrame.L[i] + d.fxBus.L[i], 1.0f, 1e-5);
        }
    }
    h.frame(in, in);
    EXPECT_EQ(h.dsp->fxBus.L[0], 1.0f);
    EXPECT_EQ(h.dsp->thruInputFrame.L[0], 0.0f);
}

TEST(EngineFrame, OutputIsTheSumOfTheThreePathsWithNoGainStage)
{
    EngineHarness h;
    float in[kDspFrame];
    fill(in, 0.3f);
    h.frame(in, in);
    PluginDSP& d = *h.dsp;
    for (int i = 0; i < kDspFrame; ++i)
    {
        d.fxBus.L[i] = 0.1f * (float) i;
        d.thruInputFrame.L[i] = 0.01f;
        d.thruXpadFrame.L[i] = -0.002f * (float) i;
    }
    d.mix_master_data();
    d.calc_master_level();
    for (int i = 0; i < kDspFrame; ++i)
        EXPECT_EQ(d.outputFrame.L[i], d.fxBus.L[i] + d.thruInputFrame.L[i] + d.thruXpadFrame.L[i]);
}

TEST(EngineFrame, MetersPublishTheClampedPeakEvery16Frames)
{
    EngineHarness h;
    float in[kDspFrame], silence[kDspFrame];
    fill(in, 0.0f);
    fill(silence, 0.0f);
    in[3] = -4.0f;   // most negative sample wins when it is the larger magnitude
    for (int f = 0; f < 15; ++f)
    {
        h.frame(in, silence);
        EXPECT_EQ(h.dsp->input_level_meter, 0.0f) << f;
    }
    h.frame(in, silence);
    EXPECT_FLOAT_EQ(h.dsp->input_level_meter, 2.818383f);
    for (int f = 0; f < 16; ++f) h.frame(silence, silence);
    EXPECT_EQ(h.dsp->input_level_meter, 0.0f);
}

// The peak of a frame wherever its extremes sit: the largest sample, or the most negative
// one's magnitude when larger; NaNs are passed over and a silent frame reads +0.
TEST(EngineFrame, InputPeakTakesTheLargerMagnitudeWhereverItSits)
{
    struct Case { const char* name; int at; float value; int at2; float value2; float peak; };
    const float nan = std::nanf("");
    const Case cases[] = {
        { "silent", 0, 0.0f, 0, 0.0f, 0.0f },
        { "negative zero only", 5, -0.0f, 6, -0.0f, 0.0f },
        { "positive in the last lane", 31, 0.5f, 0, 0.0f, 0.5f },
        { "negative in the first lane", 0, -0.75f, 0, 0.0f, 0.75f },
        { "negative larger than positive", 9, 0.25f, 22, -0.5f, 0.5f },
        { "positive larger than negative", 9, 0.625f, 22, -0.5f, 0.625f },
        { "a NaN beside a peak", 3, nan, 17, -0.375f, 0.375f },
        { "a NaN alone", 12, nan, 0, 0.0f, 0.0f },
    };
    for (const Case& c : cases)
    {
        auto dsp = std::make_unique<PluginDSP>();
        PluginDSP& d = *dsp;
        d.init_buffer();
        fill(d.inputFrame.L, 0.0f);
        fill(d.inputFrame.R, 0.0f);
        d.inputFrame.L[c.at] = c.value;
        d.inputFrame.R[c.at2] = c.value2;
        d.check_input_level_meter();
        d.set_level_meter();
        EXPECT_EQ(d.input_level_meter, c.peak) << c.name;
        EXPECT_FALSE(std::signbit(d.input_level_meter)) << c.name;
    }
}

TEST(EngineFrame, SecondResetKeepsSamplerBanksButClearsTheRest)
{
    EngineHarness h;
    PluginDSP& d = *h.dsp;
    float* base = nullptr;
    unsigned size = 0;
    float **s1, **s2, **s3, **s4, **e1, **e2, **e3, **e4;
    d.GetSamplerBankAddressInfo(2, &base, &size, &s1, &s2, &s3, &s4, &e1, &e2, &e3, &e4);
    ASSERT_EQ(base, d.memf(tvqmem::kSamplerBanks + 2 * tvqmem::kSamplerBankBytes));
    EXPECT_EQ(size, tvqmem::kSamplerBankBytes);
    base[0] = 0.75f;
    *s1 = base;
    *e1 = base + 2;
    d.memf(tvqmem::kRollCopyBuffer)[5] = 0.5f;
    d.memf(tvqmem::kSceneInputRing)[7] = 0.25f;
    // The edges of the cleared areas: the first and last float below the ROLL copy
    // buffer and the reserved tail after the sampler banks.
    d.memf(0)[0] = 1.0f;
    d.memf(tvqmem::kRollCopyBuffer)[-1] = 1.0f;
    d.memf(tvqmem::kReservedTail)[3] = 1.0f;
    d.memf(tvqmem::kSamplerBanks + 4 * tvqmem::kSamplerBankBytes)[-1] = 0.125f;
    // Copy buffer pages: one written with zeros only, one whose last float is set.
    d.memf(tvqmem::kRollCopyBuffer + 8192)[0] = 0.0f;
    d.memf(tvqmem::kRollCopyBufferEnd)[-1] = 0.375f;
    d.init_buffer();
    EXPECT_EQ(d.memf(tvqmem::kRollCopyBuffer + 8192)[0], 0.0f);
    EXPECT_EQ(d.memf(tvqmem::kRollCopyBufferEnd)[-1], 0.375f);
    EXPECT_EQ(d.memf(0)[0], 0.0f);
    EXPECT_EQ(d.memf(tvqmem::kRollCopyBuffer)[-1], 0.0f);
    EXPECT_EQ(d.memf(tvqmem::kReservedTail)[3], 0.0f);
    EXPECT_EQ(d.memf(tvqmem::kSamplerBanks + 4 * tvqmem::kSamplerBankBytes)[-1], 0.125f);
    EXPECT_EQ(base[0], 0.75f);
    EXPECT_EQ(d.samplerSlot[3][1][0], base);
    EXPECT_EQ(d.samplerSlot[3][1][1], base + 2);
    EXPECT_EQ(d.memf(tvqmem::kRollCopyBuffer)[5], 0.5f);
    EXPECT_EQ(d.memf(tvqmem::kSceneInputRing)[7], 0.0f);
}

TEST(EngineFrame, QdmaCopiesRowsWithTheirStepsAndNothingForZeroRows)
{
    auto d = std::make_unique<PluginDSP>();
    d->init_buffer();
    float src[8] = { 1, 2, 3, 4, 5, 6, 7, 8 };
    float dst[8] = {};
    d->qdma_program(src, dst, 0, 8);
    d->qdma_chk();
    for (float v : dst) EXPECT_EQ(v, 0.0f);
    // Two rows of one float: source step 8 bytes, destination step 4 bytes.
    d->qdma_program(src, dst, 2, 4, 4, 8);
    d->qdma_chk();
    EXPECT_EQ(dst[0], 1.0f);
    EXPECT_EQ(dst[1], 3.0f);
    EXPECT_EQ(dst[2], 0.0f);
}

TEST(EngineFrame, CommandBlockIsTakenOnlyWhenValidAndOneShotWordsOnce)
{
    EngineHarness h;
    float in[kDspFrame] = {};
    h.set(cmdw::Pad1, cmdw::kPadPress);
    h.set(cmdw::IsoLow, 300);   // out of range: clamped as it is taken
    h.frame(in, in);
    // The press reached the engine: the X-PAD driver latched it and the kick started
    // (a second sight of the press would turn the voice's state to 2, a retrigger).
    EXPECT_EQ(h.dsp->xpad.voice[0].state, 1);
    EXPECT_EQ(h.dsp->cmd.isoLow, 255);
    EXPECT_EQ(h.dsp->cmd_block_main[cmdw::Pad1], 0);
    EXPECT_EQ(h.dsp->cmd_block_main[cmdw::Valid], 0);
    h.frame(in, in);
    EXPECT_EQ(h.dsp->cmd.pad[0], 0);
    EXPECT_EQ(h.dsp->xpad.voice[0].state, 1);

    // A frame without a valid block keeps the values but carries no event.
    h.set(cmdw::Pad2, cmdw::kPadPress);
    h.frame(in, in);
    EXPECT_EQ(h.dsp->xpad.voice[1].state, 1);
    h.writeBlocks = false;
    h.set(cmdw::XpadLevel, 7);
    h.frame(in, in);
    EXPECT_EQ(h.dsp->cmd.pad[1], 0);
    EXPECT_EQ(h.dsp->xpad.voice[1].state, 1);
    EXPECT_EQ(h.dsp->cmd.xpadLevel, 128);
}

TEST(EngineFrame, ReleaseHoldMakesAReleasedLeverReadOneForFiveFrames)
{
    EngineHarness h;
    float in[kDspFrame] = {};
    h.set(cmdw::ReleaseLever, 0);
    h.set(cmdw::LeverReleased, 1);
    std::vector<int> lever;
    for (int f = 0; f < 7; ++f)
    {
        if (f == 2) h.set(cmdw::LeverReleased, 1);   // a second release does not restart the count
        h.frame(in, in);
        lever.push_back(h.dsp->cmd.releaseLever);
    }
    EXPECT_EQ(lever, (std::vector<int> { 1, 1, 1, 1, 1, 0, 0 }));
}

TEST(EngineFrame, IsolateBeatLengthIsWordFiveNeverWordFourteen)
{
    EngineHarness h;
    float in[kDspFrame] = {};
    h.set(cmdw::BeatLength, 468);
    h.set(cmdw::IsoBeatLength, 999);
    h.frame(in, in);
    EXPECT_EQ(h.dsp->cmd.isoBeatLength, 468);
}
