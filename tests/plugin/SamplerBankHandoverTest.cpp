// A sampler bank rewritten by a load while one of its pads plays: the pad fades out
// before the copy and never plays the new samples until it is pressed again, the engine
// keeps running frames meanwhile, and a load while no frame runs does not wait for ever.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "customize/CustomizeSource.h"
#include "core/PluginProcessor.h"
#include "tests/plugin/CustomizeTestSupport.h"

using namespace fixtures;

namespace
{
constexpr int kFrames48k = 48000;

// The customize source of a plug-in instance wired to an engine, as the processor does.
struct HandoverRig
{
    EngineHarness engine;
    PluginDSP& dsp = *engine.dsp;
    std::unique_ptr<CustomizeSource> source = createCustomizeSource();
    TempFolder temp;
    std::vector<float> padOut, masterOut;   // X-PAD and master output, left channel
    long clock = 0;

    HandoverRig()
    {
        for (unsigned b = 0; b < 4; ++b)
        {
            float* base = nullptr;
            unsigned size = 0;
            float** st[4] {};
            float** en[4] {};
            dsp.GetSamplerBankAddressInfo(b, &base, &size, &st[0], &st[1], &st[2], &st[3], &en[0], &en[1], &en[2], &en[3]);
            source->SetSamplerBankAddressInfo(b, base, size, st, en);
        }
        source->setSamplerBankGate(&dsp.samplerGate);
    }

    // Sampler11.wav: one second of a constant level, mono 16-bit.
    void writeLevel(int16_t level)
    {
        temp.write("Set/Sampler11.wav", pcmWav(16, 1, 48000, kFrames48k, [&](uint32_t, uint16_t) { return (int32_t) level; }));
    }
    int load()
    {
        const std::string text = qcfFile("", "", true);
        return source->ReadCutomizeFile(juce::String::fromUTF8(text.data(), (int) text.size()),
                                        temp.dir.getChildFile("Set.QCF").getFullPathName(), temp.samplerFolder("Set"));
    }

    // One frame with a sine at the input; records both outputs.
    void frame()
    {
        float inL[kDspFrame], inR[kDspFrame], outL[kDspFrame], outR[kDspFrame];
        for (int i = 0; i < kDspFrame; ++i)
            inL[i] = inR[i] = 0.25f * (float) std::sin(0.01 * (double) (clock + i));
        clock += kDspFrame;
        engine.frame(inL, inR, outL, outR);
        padOut.insert(padOut.end(), dsp.xpadOutFrame.L, dsp.xpadOutFrame.L + kDspFrame);
        masterOut.insert(masterOut.end(), outL, outL + kDspFrame);
    }
    void frames(int n)
    {
        for (int f = 0; f < n; ++f) frame();
    }
    void press()
    {
        engine.set(cmdw::Pad1, cmdw::kPadPress);
        frame();
    }

    // Bank 1 holds the old level and its first pad plays it.
    void playOldSample()
    {
        writeLevel(16384);
        ASSERT_EQ(load(), 1000);
        engine.set(cmdw::SamplerBank, 1);
        frames(20);
        press();
        frames(20);
        ASSERT_EQ(dsp.xpad.samplerActive[0], 1);
        ASSERT_GT(padOut.back(), 0.1f);
        writeLevel(-16384);
    }

    // Lowest X-PAD sample and largest step between neighbours from `from` on.
    float lowest(size_t from) const { return *std::min_element(padOut.begin() + (long) from, padOut.end()); }
    float largestStep(size_t from) const
    {
        float m = 0.0f;
        for (size_t i = from + 1; i < padOut.size(); ++i)
            m = std::max(m, std::abs(padOut[i] - padOut[i - 1]));
        return m;
    }
};
} // namespace

TEST(SamplerHandover, APadPlayingThroughACommitFadesOutAndPlaysTheNewSampleOnlyFromItsNextPress)
{
    HandoverRig rig;
    rig.playOldSample();
    const size_t before = rig.padOut.size();

    std::atomic<bool> done { false };
    std::atomic<int> result { 0 };
    std::thread loader([&] {
        result = rig.load();
        done = true;
    });
    int framesDuringLoad = 0;
    while (! done.load())
    {
        rig.frame();
        ++framesDuringLoad;
    }
    loader.join();
    ASSERT_EQ(result.load(), 1000);
    rig.frames(40);

    EXPECT_GE(framesDuringLoad, 5) << "the copy waited for the pad's fade";
    EXPECT_GT(rig.lowest(before), -0.01f) << "the playing pad read the new samples";
    EXPECT_LT(rig.largestStep(before), 0.01f) << "the pad was cut, not faded";
    EXPECT_EQ(rig.padOut.back(), 0.0f);
    EXPECT_EQ(rig.dsp.xpad.samplerActive[0], 0);
    // The input went on through the engine all the while.
    float quietest = 1.0f;
    for (size_t f = before; f + kDspFrame <= rig.masterOut.size(); f += kDspFrame)
    {
        float p = 0.0f;
        for (size_t i = f; i < f + kDspFrame; ++i) p = std::max(p, std::abs(rig.masterOut[i]));
        quietest = std::min(quietest, p);
    }
    EXPECT_GT(quietest, 0.01f);

    rig.press();
    rig.frames(20);
    EXPECT_LT(rig.padOut.back(), -0.1f) << "the next press plays the new sample";
}

TEST(SamplerHandover, ALoadWhileNoFrameRunsFinishesAndThePadNeverPlaysTheNewSamples)
{
    HandoverRig rig;
    rig.playOldSample();
    // The host stops calling the engine with the pad still sounding.
    auto pending = std::async(std::launch::async, [&] { return rig.load(); });
    ASSERT_EQ(pending.wait_for(std::chrono::seconds(30)), std::future_status::ready) << "the load hung";
    ASSERT_EQ(pending.get(), 1000);

    const size_t resumed = rig.padOut.size();
    rig.frames(20);
    EXPECT_GT(rig.lowest(resumed), -0.01f) << "the pad went on over the new samples";
    EXPECT_EQ(rig.dsp.xpad.samplerActive[0], 0);

    rig.press();
    rig.frames(20);
    EXPECT_LT(rig.padOut.back(), -0.1f);
}

TEST(SamplerHandover, ALoadOfBanksWithoutASoundingPadNeedsNoFrame)
{
    HandoverRig rig;
    rig.writeLevel(16384);
    // No frame has ever run: nothing to wait for.
    auto pending = std::async(std::launch::async, [&] { return rig.load(); });
    ASSERT_EQ(pending.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_EQ(pending.get(), 1000);
    EXPECT_EQ(rig.dsp.samplerGate.framesRun(), 0u);
}

TEST(SamplerHandover, TheProcessorsLoadsGoThroughItsEnginesBankGate)
{
    TempFolder temp;
    temp.write("Set/Sampler11.wav", pcmWav(16, 1, 48000, 300, [](uint32_t, uint16_t) { return 1000; }));
    const juce::File qcf = temp.writeText("Set.QCF", qcfFile("", "", true));
    auto p = std::make_unique<Tvq7700pluginAudioProcessor>();
    SamplerBankGate& gate = p->getEngine().samplerGate;
    // A frame that left a pad of bank 1 sounding, and then no frame more.
    gate.exitFrame(1u, gate.enterFrame());
    ASSERT_EQ(p->getParameterManager().customize().ReadCutomizeFile(qcf), 1000);
    EXPECT_EQ(gate.enterFrame().stale, 1u) << "the load rewrote bank 1 without its gate";
}
