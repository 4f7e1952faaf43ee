// The command block as the processor writes it and the engine reads it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <thread>

#include "core/PluginProcessor.h"
#include "dsp/CommandBlock.h"
#include "tests/plugin/CustomizeTestSupport.h"

namespace
{
// Opens the writer of a processor to the test.
struct WriterProbe : Tvq7700pluginAudioProcessor
{
    // CommandWrite fills these two arrays through raw pointers, so their sizes must stay the
    // layout's own word counts.
    std::array<uint16_t, cmdw::MainCount> main {};
    std::array<uint16_t, cmdw::SamplerCount> sampler {};

    // The defaults give a beat of 500 ms, which is 120 BPM (60000 / 500), and an X-PAD argument of
    // 0.
    void write(uint16_t time = 500, uint16_t xpad = 0)
    {
        // Both blocks are filled with 0xEEEE before each write, so a word the writer skips shows
        // up as 61166 instead of passing for a 0 or for the value of the previous frame.
        main.fill(0xEEEE);
        sampler.fill(0xEEEE);
        CommandWrite(main.data(), sampler.data(), time, xpad);
    }
    // setParameter takes a value from 0 to 1, so the raw step is divided by the row's maximum: raw
    // 2 on a row with a maximum of 3 is passed as 0.667. The maximum must not be 0.
    void setRow(int row, int raw)
    {
        auto& m = getParameterManager();
        m.setParameter(row, (float) raw / (float) m.getMaxParameter(row), false);
    }
    using Tvq7700pluginAudioProcessor::CommandWrite;
    using Tvq7700pluginAudioProcessor::frameEdgeDown;
    using Tvq7700pluginAudioProcessor::frameEdgeUp;
};
} // namespace

TEST(CommandWriter, FreshInstanceAt120BpmWritesTheGoldenBlock)
{
    auto p = std::make_unique<WriterProbe>();
    p->write(500, 0);
    auto& m = p->getParameterManager();
    // The cast matches the width of a block word; the factory entries come back wider than 16 bits
    // are.
    auto factory = [&](int i) { return (uint16_t) m.getDefaultCustomizeData(i); };

    std::map<int, uint16_t> expected;
    // Each word starts out expected as 0, so the final loop also catches a value written to a word
    // that is not listed below.
    for (int w = 0; w < cmdw::MainCount; ++w) expected[w] = 0;
    expected[0] = 1;                                            // valid, written last
    // These words repeat the time argument of write(), so the 500 here must change together with
    // the one passed above.
    for (int w : { 5, 6, 14, 22, 30, 36, 48, 49, 50, 51, 52 }) expected[w] = 500;   // beat length
    expected[8] = 1; expected[9] = 1;                           // Input and X-PAD to the FX bus
    expected[11] = expected[12] = expected[13] = 128;           // Isolate knobs at rest
    expected[17] = 128; expected[19] = 128;                     // X-PAD level and pitch
    expected[28] = 128;                                         // Sub1
    expected[34] = 1;                                           // Release FX Echo
    expected[53] = 1;                                           // ROLL slot plays
    for (int w = 58; w <= 61; ++w) expected[w] = 1;             // pads play
    expected[62] = factory(234); expected[63] = factory(235);   // pitch ranges
    // 7 * 1 + 152 is 159, the first entry of release effect 1 with seven entries per effect;
    // entries 159 to 162 go to words 66 to 69.
    for (int k = 0; k < 4; ++k) expected[66 + k] = factory(7 * 1 + 152 + k);   // Echo customize
    // Entries 196 to 207, three for each of the four voices, go to words 70 to 81 in the same
    // order.
    for (int k = 0; k < 12; ++k) expected[70 + k] = factory(196 + k);           // voice customize

    for (int w = 0; w < cmdw::MainCount; ++w)
        EXPECT_EQ(p->main[(size_t) w], expected[w]) << "main word " << w;
    EXPECT_EQ(p->sampler[0], 1);
    for (int w = 1; w < cmdw::SamplerCount; ++w)
        EXPECT_EQ(p->sampler[(size_t) w], 0) << "sampler word " << w;
}

TEST(CommandWriter, RowsReachTheirWords)
{
    struct Case { int row, raw, word; uint16_t expected; };
    // The four steps of row 43 are spread over 0 to 255 in steps of 85. The rows 13 and 32 are
    // plain switches, but the select word carries the number of the chosen effect, so raw 1 comes
    // out as 3.
    const Case cases[] = {
        { 43, 0, cmdw::ReleaseLever, 0 }, { 43, 1, cmdw::ReleaseLever, 85 },
        { 43, 2, cmdw::ReleaseLever, 170 }, { 43, 3, cmdw::ReleaseLever, 255 },
        { 8, 17, cmdw::IsoLow, 17 }, { 9, 18, cmdw::IsoMid, 18 }, { 10, 19, cmdw::IsoHi, 19 },
        { 6, 0, cmdw::InputButton, 0 }, { 7, 0, cmdw::XpadButton, 0 },
        { 23, 200, cmdw::XpadLevel, 200 }, { 24, 3, cmdw::Pitch, 3 },
        { 27, 77, cmdw::SceneVolume, 77 }, { 28, 78, cmdw::Sub1, 78 }, { 29, 79, cmdw::Sub2, 79 },
        { 22, 1, cmdw::Hold, 1 }, { 21, 1, cmdw::OverDub, 1 },
        { 13, 1, cmdw::IsoSelect, 3 }, { 32, 1, cmdw::SceneSelect, 3 },
        { 45, 1, cmdw::DefaultSwitch, 1 },
    };
    for (const auto& c : cases)
    {
        // Each case gets its own processor, so a row set by an earlier case cannot colour the word
        // under test.
        auto p = std::make_unique<WriterProbe>();
        p->setRow(c.row, c.raw);
        p->write();
        EXPECT_EQ(p->main[(size_t) c.word], c.expected) << "row " << c.row << " = " << c.raw;
    }
}

TEST(CommandWriter, SceneCustomizeRowFollowsTheSelectionFromTheNextFrameAndStays)
{
    auto p = std::make_unique<WriterProbe>();
    auto& m = p->getParameterManager();
    p->setRow(32, 1);   // Noise, Scene FX 3
    // The first frame after the change already knows the selection, but the fifteen customize
    // words 82 to 96 are still those for no effect.
    p->write();
    for (int w = 82; w <= 96; ++w) EXPECT_EQ(p->main[(size_t) w], 0) << w;
    p->write();
    // A scene effect numbered n starts at entry 12 * n + 20, here 56. The words do not follow the
    // order of the entries: words 82, 85 and 96 take entries 56, 57 and 64.
    EXPECT_EQ(p->main[82], (uint16_t) m.getDefaultCustomizeData(12 * 3 + 20));
    EXPECT_EQ(p->main[85], (uint16_t) m.getDefaultCustomizeData(12 * 3 + 21));
    EXPECT_EQ(p->main[96], (uint16_t) m.getDefaultCustomizeData(12 * 3 + 28));
    // Switching the effect off clears the select word at once, while the customize words keep the
    // row of the last effect.
    p->setRow(32, 0);
    p->write();
    EXPECT_EQ(p->main[cmdw::SceneSelect], 0);
    EXPECT_EQ(p->main[82], (uint16_t) m.getDefaultCustomizeData(12 * 3 + 20));
}

TEST(CommandWriter, DefaultModeSendsNoCrossoverButTheFactoryIsolateValues)
{
    auto p = std::make_unique<WriterProbe>();
    auto& m = p->getParameterManager();
    p->setRow(11, 1);   // Isolator
    p->write();
    // The two crossover words stay 0 in default mode; the six factory Isolator values, entries 0
    // to 5, still go out in words 97 to 102.
    EXPECT_EQ(p->main[cmdw::IsoCrossLow], 0);
    EXPECT_EQ(p->main[cmdw::IsoCrossHigh], 0);
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(p->main[(size_t) (97 + k)], (uint16_t) m.getDefaultCustomizeData(k)) << k;
}

TEST(CommandWriter, WithBuiltInSoundsAKickPressReachesWordFortyThree)
{
    auto p = std::make_unique<WriterProbe>();
    // The rising edge is set by hand in place of a press, so no parameter has to change and no
    // frame has to compare old and new states.
    p->frameEdgeUp[17] = 1;
    p->write();
    EXPECT_EQ(p->main[cmdw::Pad1], 1);
    EXPECT_EQ(p->main[cmdw::Pad2], 0);
}

TEST(CommandWriter, LeverComingBackRaisesTheReleaseWordAndDropsTheSceneRow)
{
    auto p = std::make_unique<WriterProbe>();
    p->setRow(31, 1);   // Echo
    // Two frames are needed because the customize words lag the selection by one. Echo is scene
    // effect 2, so its last word takes entry 12 * 2 + 28 = 52.
    p->write();
    p->write();
    EXPECT_EQ(p->main[cmdw::SceneCustom + 14], (uint16_t) p->getParameterManager().getDefaultCustomizeData(12 * 2 + 28));
    p->setRow(31, 0);
    // Switching the effect off alone would keep the customize words; it is the falling edge on the
    // lever row 43 that clears them and raises LeverReleased in the same frame.
    p->frameEdgeDown[43] = 1;
    p->write();
    EXPECT_EQ(p->main[cmdw::LeverReleased], 1);
    for (int w = 82; w <= 96; ++w) EXPECT_EQ(p->main[(size_t) w], 0) << w;
}

TEST(CommandWriter, EngineTakesEveryWordWhereTheLayoutPutsIt)
{
    // Writer and reader share one list of word positions: a block of distinct values
    // lands in the engine field of each word.
    auto dsp = std::make_unique<PluginDSP>();
    dsp->init_buffer();
    uint16_t* m = dsp->cmd_block_main;
    // Words without a value of their own below are told apart by odd or even position. The loop
    // starts at word 1 because word 0 marks the block as ready and is set last.
    for (int w = 1; w < cmdw::MainCount; ++w) m[w] = (uint16_t) (w % 2);   // 0 or 1 passes every clamp
    // From here on, words that accept a wider range get values of their own, so two swapped words
    // would show up in the fields.
    m[cmdw::BeatLength] = 468;
    m[cmdw::IsoLow] = 201; m[cmdw::IsoMid] = 202; m[cmdw::IsoHi] = 203;
    m[cmdw::SceneVolume] = 204; m[cmdw::Sub1] = 205; m[cmdw::Sub2] = 206;
    m[cmdw::XpadLevel] = 207; m[cmdw::Pitch] = 208; m[cmdw::QuantizeTime] = 1234;
    m[cmdw::RollPeriod] = 321; m[cmdw::SceneBeatLength] = 469; m[cmdw::ReleaseBeatLength] = 470;
    m[cmdw::ReleaseLever] = 170;
    // Word 0 is set after the other words: it tells the reader that the block is complete and may
    // be taken.
    m[0] = 1;
    dsp->command_read();
    const DspCommand& c = dsp->cmd;
    // The value 468 is set in the BeatLength word alone, yet both beatLength and isoBeatLength
    // must show it. The fields with a "% 2" expect the filler value of their position.
    const std::pair<int, int> fields[] = {
        { c.beatLength, 468 }, { c.isoBeatLength, 468 }, { c.isoLow, 201 }, { c.isoMid, 202 }, { c.isoHi, 203 },
        { c.sceneVolume, 204 }, { c.sub1, 205 }, { c.sub2, 206 }, { c.xpadLevel, 207 }, { c.pitch, 208 },
        { c.quantizeTime, 1234 }, { c.rollPeriod, 321 }, { c.sceneBeatLength, 469 }, { c.releaseBeatLength, 470 },
        { c.releaseLever, 170 }, { c.inputButton, cmdw::InputButton % 2 }, { c.xpadButton, cmdw::XpadButton % 2 },
        { c.isoSelect, cmdw::IsoSelect % 2 }, { c.samplerBank, cmdw::SamplerBank % 2 }, { c.sceneSelect, cmdw::SceneSelect % 2 },
        { c.releaseSelect, cmdw::ReleaseSelect % 2 }, { c.rollMute, cmdw::RollMute % 2 }, { c.pitchOff, cmdw::PitchOff % 2 },
        { c.quantize, cmdw::Quantize % 2 }, { c.padMute[3], cmdw::Pad4Mute % 2 }, { c.pitchRangeDown, cmdw::PitchRangeDown % 2 },
        { c.pitchRangeUp, cmdw::PitchRangeUp % 2 }, { c.isoCrossLow, cmdw::IsoCrossLow % 2 }, { c.relZone[2], cmdw::RelZone3 % 2 },
        { c.relEchoType, cmdw::RelEchoType % 2 }, { c.voiceEnv[3], cmdw::HihatEnv % 2 }, { c.sceneCustom[14], (cmdw::SceneCustom + 14) % 2 },
        { c.isoCustom[5], (cmdw::IsoCustom + 5) % 2 }, { c.hold, cmdw::Hold % 2 },
    };
    for (size_t k = 0; k < std::size(fields); ++k)
        EXPECT_EQ(fields[k].first, fields[k].second) << "field " << k;
    EXPECT_EQ(m[0], 0);   // taken
    // The read has to clear the one-shot words, or the next block taken could trigger the same
    // event again.
    for (int w : cmdw::kOnceWords) EXPECT_EQ(m[w], 0) << "one-shot word " << w;
}

TEST(CommandWriter, AHostChangeReachesTheSoundThroughTheBlock)
{
    // Isolator on with the Low knob at 0: a 60 Hz tone through the plug-in all but vanishes.
    auto render = [](bool cutLow) {
        // A new processor for each run keeps filter memory and knob positions of one run out of
        // the other.
        auto p = std::make_unique<WriterProbe>();
        p->prepareToPlay(48000.0, 480);
        if (cutLow)
        {
            p->setRow(11, 1);
            p->setRow(8, 0);
        }
        juce::AudioBuffer<float> buf(2, 480);
        juce::MidiBuffer midi;
        double sum = 0.0;
        // A block is 10 ms at 48 kHz, so 200 blocks are two seconds of sound.
        for (int b = 0; b < 200; ++b)
        {
            for (int i = 0; i < 480; ++i)
            {
                // The phase is counted from the start of the run, not of the block; one cycle is
                // 800 samples and does not fit into 480, so restarting it would put a jump at each
                // block edge.
                const float v = 0.5f * (float) std::sin(2.0 * M_PI * 60.0 * (b * 480 + i) / 48000.0);
                buf.setSample(0, i, v);
                buf.setSample(1, i, v);
            }
            p->processBlock(buf, midi);
            // The first second is left out of the sum so that filters and level changes can
            // settle.
            if (b >= 100)
                for (int i = 0; i < 480; ++i) sum += (double) buf.getSample(0, i) * buf.getSample(0, i);
        }
        // The sum covers 48000 samples, exactly 60 cycles of the tone, so the RMS value carries no
        // error from a partial cycle.
        return std::sqrt(sum / (100.0 * 480.0));
    };
    const double open = render(false), cut = render(true);
    // A sine with a peak of 0.5 has an RMS of about 0.354, so without the cut the tone must come
    // through at its own level. With the cut it must fall below about 3 percent of that, which is
    // -30 dB.
    EXPECT_NEAR(open, 0.5 / std::sqrt(2.0), 0.01);
    EXPECT_LT(20.0 * std::log10(cut / open), -30.0);
}

namespace
{
// A customize source whose values in force flip between two whole lists.
class FlippingCustomize : public CustomizeSource
{
public:
    std::atomic<int> which { 1 };
    void getFactoryValues(int32_t* out) const override { std::fill(out, out + tvqcustomize::kNumValues, 0); }
    // The value is loaded once, as the argument of fill, so one call hands out a uniform list. A
    // mixture seen by the reader therefore arose on the way from here to the copy.
    void getValues(int32_t* out) const override { std::fill(out, out + tvqcustomize::kNumValues, which.load()); }
    using CustomizeSource::ReadCutomizeFile;
    int ReadCutomizeFile() override { return 1002; }
    int ReadCutomizeFile(const juce::String&, const juce::String&, const juce::String&) override { return 1003; }
    juce::String getQcfPath() const override { return {}; }
    juce::String getSamplerFolder() const override { return {}; }
    juce::String getQcfTextInForce() const override { return {}; }
    void SetSamplerBankAddressInfo(unsigned, float*, unsigned, float** const*, float** const*) override {}
    bool getEachSlotEnableState(int, int) const override { return false; }
    SamplerSlotInfo getSlotInfo(int, int) const override { return {}; }
    uint32_t slotInfoSequence() const override { return 0; }
};
} // namespace

TEST(CommandWriter, TheWriterNeverSeesCustomizeValuesHalfOldAndHalfNew)
{
    auto p = std::make_unique<WriterProbe>();
    auto& m = p->getParameterManager();
    auto source = std::make_unique<FlippingCustomize>();
    // The manager takes ownership of the source; this raw pointer stays usable while the manager
    // keeps it, which covers the life of the loader thread.
    auto* flip = source.get();
    m.setCustomizeSource(std::move(source));
    std::atomic<bool> stop { false };
    std::atomic<long> attempts { 0 };
    // After each write the loader lets the reader start two more copies: the first of them
    // mostly overlaps the write, the second runs between writes, so that whole copies are
    // made however slowly a sanitizer build runs either side.
    std::thread loader([&] {
        for (int round = 0; ! stop.load(); ++round)
        {
            flip->which = 1 + (round & 1);
            const long before = attempts.load();
            m.setAllCustomizeData();
            // The check of stop is needed here as well: once the reader has left its loop,
            // attempts no longer rises and the join would wait for ever.
            while (! stop.load() && attempts.load() < before + 2)
                std::this_thread::yield();
        }
    });
    long torn = 0, copies = 0;
    int32_t v[tvqcustomize::kNumValues];
    // At least half a second and more than 100 whole copies (a sanitizer build copies
    // slowly), at most ten seconds.
    const auto start = std::chrono::steady_clock::now();
    const auto enough = start + std::chrono::milliseconds(500), deadline = start + std::chrono::seconds(10);
    for (auto now = start; now < deadline && (now < enough || copies <= 100); now = std::chrono::steady_clock::now())
    {
        const bool copied = m.copyCustomizeData(v);
        // A refused copy counts as an attempt too, so the loader's wait ends after two tries
        // whatever their result.
        attempts.fetch_add(1);
        if (! copied)
            continue;
        ++copies;
        // A whole list holds one value throughout, 1 or 2, so comparing with the first entry is
        // enough, and one difference marks the copy as torn once.
        for (int i = 1; i < tvqcustomize::kNumValues; ++i)
            if (v[i] != v[0]) { ++torn; break; }
    }
    stop = true;
    loader.join();
    EXPECT_EQ(torn, 0);
    // Without this lower bound, a reader whose copies were all refused would also report no torn
    // ones.
    EXPECT_GT(copies, 100);
}

// The sampler words are kept between frames and worked out again when a load changes the
// slots: each load's tempos and loop flag reach the block at the next frame.
TEST(CommandWriter, EachSamplerLoadReachesTheSamplerWordsAtTheNextFrame)
{
    using namespace fixtures;
    TempFolder temp;
    auto p = std::make_unique<WriterProbe>();
    // A tempo of 0 writes no file and leaves that slot empty. Each set has a folder of its own
    // name beside its QCF file, so samples of an earlier set cannot fill a slot of a later one.
    auto load = [&](const char* set, int32_t tempo11, int32_t tempo32) {
        if (tempo11 != 0) temp.write(juce::String(set) + "/Sampler11.wav", taggedWav(tempo11, 1));
        if (tempo32 != 0) temp.write(juce::String(set) + "/Sampler32.wav", taggedWav(tempo32, 0));
        const juce::File qcf = temp.writeText(juce::String(set) + ".QCF", qcfFile("", "", true));
        // A failed ASSERT leaves this lambda and not the test, so the checks of that case still
        // run.
        ASSERT_EQ(p->getParameterManager().customize().ReadCutomizeFile(qcf), 1000) << set;
    };
    // Tempos are in hundredths of a BPM and the beat is cut to whole milliseconds: 6000000 / 12800
    // is 468.75, giving 468, and 9000 gives 666.
    struct Case { const char* set; int32_t tempo11, tempo32; uint16_t beat11, beat32, loop1; };
    const Case cases[] = {
        { "A", 12800, 0, 468, 0, 1 },    // 128 BPM: 468 ms a beat; bank 1 loops
        { "B", 9000, 15000, 666, 400, 1 },
        { "C", 0, 0, 0, 0, 0 },          // no sample: no beat, no loop
        { "D", 0, 6000, 0, 1000, 0 },
    };
    p->write();
    for (int w = 0; w < 16; ++w)
        EXPECT_EQ(p->sampler[(size_t) (cmdw::SBeatLength + w)], 0) << w;
    for (const Case& c : cases)
    {
        load(c.set, c.tempo11, c.tempo32);
        p->write();
        p->write();   // the second frame keeps what the first worked out
        EXPECT_EQ(p->sampler[cmdw::SBeatLength + 0], c.beat11) << c.set;
        // Slots are counted four to a bank from 0, so Sampler32, bank 3 and slot 2, is word 4 * 2
        // + 1 = 9 of the beat lengths.
        EXPECT_EQ(p->sampler[(size_t) (cmdw::SBeatLength + 4 * 2 + 1)], c.beat32) << c.set;
        EXPECT_EQ(p->sampler[cmdw::SLoopFlag + 0], c.loop1) << c.set;
        EXPECT_EQ(p->sampler[cmdw::SValid], 1) << c.set;
    }
}
