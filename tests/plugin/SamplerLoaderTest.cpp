// The sampler WAV loader: decoding, the bank layout, conversion to 48 kHz, the 'tvq1'
// chunk, RF64, the per-slot fallbacks and failures, and the hand-over of bank memory to
// an engine that runs on another thread.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <future>
#include <sys/stat.h>
#include <thread>

#include "tests/ThreadMeeting.h"
#include "tests/plugin/CustomizeTestSupport.h"

using namespace fixtures;

namespace
{
// The bytes come as ints, so hex numbers and character literals can be listed without casts; the
// cast keeps the low eight bits of each.
Bytes bytesOf(std::initializer_list<int> v)
{
    Bytes b;
    for (int x : v) b.push_back((uint8_t) x);
    return b;
}

Bytes floatBytes(float f)
{
    Bytes b;
    putFloat(b, f);
    return b;
}

// A file of `frames` mono 16-bit frames at `rate` whose frame i holds value(i).
template <typename F>
Bytes mono16(uint32_t rate, uint32_t frames, F value)
{
    return pcmWav(16, 1, rate, frames, [&](uint32_t i, uint16_t) { return value(i); });
}
// The modulo keeps the values at 0 to 29999, inside the signed 16-bit range, however long the file
// is. Frame 30000 therefore holds 0 again.
Bytes ramp16(uint32_t frames, uint32_t rate = 48000)
{
    return mono16(rate, frames, [](uint32_t i) { return (int32_t) (i % 30000); });
}

std::unique_ptr<CustomizeData_t> dataOf(const CustomizeFile& f)
{
    auto d = std::make_unique<CustomizeData_t>();
    f.GetCutomizeData(d.get());
    return d;
}

std::string sampler10(const std::vector<SlotEntry>& slots) { return qcfFile(samplerSection(slots)); }

// Runs fn on a thread of its own, so the time limit is checked from outside. get() comes back only
// once fn has ended, so a lambda that captures the caller's locals by reference cannot outlive
// them.
template <typename Fn>
auto finishesWithin(Fn fn, int seconds)
{
    auto pending = std::async(std::launch::async, fn);
    const bool ready = pending.wait_for(std::chrono::seconds(seconds)) == std::future_status::ready;
    EXPECT_TRUE(ready) << "the load blocked";
    return pending.get();
}
} // namespace

TEST(SamplerDecode, EachSampleFormatReadsTheValueItsBitsMean)
{
    struct Case
    {
        const char* what;
        uint16_t format, subFormat, bits;
        Bytes sample;
        float expected;
    };
    const float nan = std::nanf("");
    // PCM bytes are little-endian: 00 00 80 is 0x800000, the lowest 24-bit value, and reads -1.
    // 8-bit samples are unsigned around 0x80, so 0xFF is (255 - 128) / 128. Format 0xFFFE takes
    // its real format from subFormat, 1 for PCM and 3 for float. Finite floats are held within
    // +-16, which is about 24 dB, and not at full scale.
    const Case cases[] = {
        { "24-bit 00 00 80", 1, 1, 24, bytesOf({ 0x00, 0x00, 0x80 }), -1.0f },
        { "24-bit FF FF 7F", 1, 1, 24, bytesOf({ 0xFF, 0xFF, 0x7F }), 8388607.0f / 8388608.0f },
        { "24-bit 01 00 00", 1, 1, 24, bytesOf({ 0x01, 0x00, 0x00 }), 1.0f / 8388608.0f },
        { "24-bit FF FF FF", 1, 1, 24, bytesOf({ 0xFF, 0xFF, 0xFF }), -1.0f / 8388608.0f },
        { "8-bit 0x80", 1, 1, 8, bytesOf({ 0x80 }), 0.0f },
        { "8-bit 0x00", 1, 1, 8, bytesOf({ 0x00 }), -1.0f },
        { "8-bit 0xFF", 1, 1, 8, bytesOf({ 0xFF }), 127.0f / 128.0f },
        { "16-bit 0x7FFF", 1, 1, 16, bytesOf({ 0xFF, 0x7F }), 32767.0f / 32768.0f },
        { "16-bit 0x8000", 1, 1, 16, bytesOf({ 0x00, 0x80 }), -1.0f },
        { "32-bit 0x80000000", 1, 1, 32, bytesOf({ 0x00, 0x00, 0x00, 0x80 }), -1.0f },
        { "32-bit 0x40000000", 1, 1, 32, bytesOf({ 0x00, 0x00, 0x00, 0x40 }), 0.5f },
        { "float 0.25", 3, 1, 32, floatBytes(0.25f), 0.25f },
        { "float -1.5 is not clipped", 3, 1, 32, floatBytes(-1.5f), -1.5f },
        { "float NaN reads 0", 3, 1, 32, floatBytes(nan), 0.0f },
        { "float infinity reads 0", 3, 1, 32, floatBytes(INFINITY), 0.0f },
        { "float 3e38 is held at +24 dB", 3, 1, 32, floatBytes(3e38f), 16.0f },
        { "float -20 is held at -24 dB", 3, 1, 32, floatBytes(-20.0f), -16.0f },
        { "extensible PCM 24-bit", 0xFFFE, 1, 24, bytesOf({ 0x00, 0x00, 0x80 }), -1.0f },
        { "extensible float", 0xFFFE, 3, 32, floatBytes(0.25f), 0.25f },
        { "extensible PCM 16-bit", 0xFFFE, 1, 16, bytesOf({ 0xFF, 0x7F }), 32767.0f / 32768.0f },
    };
    for (const Case& c : cases)
    {
        LoaderRig rig;
        WavSpec s;
        s.format = c.format;
        s.subFormat = c.subFormat;
        s.bits = c.bits;
        s.channels = 2;
        // Frame 0: the sample on the left, silence on the right; frame 1: the reverse.
        const Bytes zero(c.sample.size(), c.bits == 8 ? 0x80 : 0x00);
        // The order is left 0, right 0, left 1, right 1. With the sample on opposite sides in the
        // two frames, swapped channels or a wrong frame size would show up in m[0] to m[3].
        for (const Bytes* part : { &c.sample, &zero, &zero, &c.sample })
            s.data.insert(s.data.end(), part->begin(), part->end());
        rig.writeSample(1, 1, makeWav(s));
        ASSERT_EQ(rig.restoreFolderOnly(), 1000) << c.what;
        // The result 1000 says only that the restore ran through; it is also returned when a
        // slot's file was refused. Whether this slot took its sample has to be asked for
        // separately.
        ASSERT_TRUE(rig.listener.loaded(0, 0)) << c.what;
        ASSERT_EQ(rig.slotFrames(0, 0), 2) << c.what;
        const float* m = rig.slotStart(0, 0);
        EXPECT_EQ(m[0], c.expected) << c.what;
        EXPECT_EQ(m[1], 0.0f) << c.what;
        EXPECT_EQ(m[2], 0.0f) << c.what;
        EXPECT_EQ(m[3], c.expected) << c.what;
    }
}

TEST(SamplerBanks, SlotsLieBackToBackAsInterleavedStereoAndAMonoFileFillsBothChannels)
{
    LoaderRig rig;
    // The largest value is 999 * 7 = 6993, so nothing overflows 16 bits, and since each frame
    // differs from its neighbours a shift by one frame would be noticed.
    rig.writeSample(1, 1, mono16(48000, 1000, [](uint32_t i) { return (int32_t) i * 7; }));
    rig.writeSample(1, 2, pcmWav(16, 2, 48000, 10, [](uint32_t i, uint16_t c) { return c == 0 ? 100 + (int32_t) i : -100 - (int32_t) i; }));
    rig.writeSample(2, 1, ramp16(5));
    ASSERT_EQ(rig.restoreFolderOnly(), 1000);

    EXPECT_EQ(rig.slotOffset(0, 0), 0);
    EXPECT_EQ(rig.slotFrames(0, 0), 1000);
    // Offsets count floats and lengths count frames: 1000 stereo frames take 2000 floats, although
    // the file itself is mono.
    EXPECT_EQ(rig.slotOffset(0, 1), 2000) << "the second slot starts at float 2000";
    EXPECT_EQ(rig.slotFrames(0, 1), 10);
    const float* bank = rig.bankBase(0);
    for (int i = 0; i < 1000; ++i)
    {
        ASSERT_EQ(bank[2 * i], (float) (i * 7) / 32768.0f) << i;
        ASSERT_EQ(bank[2 * i + 1], bank[2 * i]) << i;
    }
    for (int i = 0; i < 10; ++i)
    {
        EXPECT_EQ(bank[2000 + 2 * i], (float) (100 + i) / 32768.0f);
        EXPECT_EQ(bank[2000 + 2 * i + 1], (float) (-100 - i) / 32768.0f);
    }
    // Empty slots sit at the end of the last loaded one; the next bank starts afresh.
    for (unsigned s : { 2u, 3u })
    {
        EXPECT_EQ(rig.slotOffset(0, s), 2020);
        EXPECT_EQ(rig.slotFrames(0, s), 0);
        EXPECT_FALSE(rig.listener.loaded(0, s));
    }
    // Used space is in floats as well: 2 * (1000 + 10) = 2020, the same place where the empty
    // slots point.
    EXPECT_EQ(rig.file->getBankUsed(0), 2020u);
    EXPECT_EQ(rig.slotOffset(1, 0), 0);
    EXPECT_EQ(rig.slotFrames(1, 0), 5);
    EXPECT_TRUE(rig.listener.loaded(1, 0));

    auto d = dataOf(*rig.file);
    EXPECT_EQ(d->fileName[0][0], "Sampler11.wav");
    EXPECT_EQ(d->fileName[1][0], "Sampler21.wav");
    EXPECT_TRUE(d->fileName[0][2].isEmpty());
    EXPECT_EQ(d->sampleRecord(0, 0).end, 1000);
    EXPECT_EQ(d->sampleRecord(0, 1).channels, 2);
    // The record keeps the size of the data in the file, not in the bank: 10 frames * 2 channels *
    // 2 bytes = 40.
    EXPECT_EQ(d->sampleRecord(0, 1).dataBytes, 40);
}

TEST(SamplerConvert, A441kHzFileIsConvertedWithTheConvertersLengthRule)
{
    const float ratio = 48000.0f / 44100.0f;
    EXPECT_NEAR(ratio, 1.0884354f, 1e-7f);
    const int longFrames = 800000;
    // 786448 output frames are 16 more than a bank holds. Divided by the ratio that gives 722549
    // input frames, so the 800000-frame file is cut before the conversion and the result is cut
    // again at the bank's end.
    const int limit = (int) (786448.0f / ratio);   // input frames taken from a long file
    // The values run from -10000 to 9999 in steps of 37 with a wrap, so the signal has jumps in it
    // and a result that is off by some frames does not match by chance.
    auto value = [](uint32_t i) { return (int32_t) ((i * 37u) % 20000u) - 10000; };

    struct Case { uint32_t frames; int used; };
    for (const Case c : { Case { 4410, 4410 }, Case { (uint32_t) longFrames, limit } })
    {
        LoaderRig rig;
        rig.writeSample(1, 1, mono16(44100, c.frames, value));
        ASSERT_EQ(rig.restoreFolderOnly(), 1000);

        // The output grows by about 1.09, so twice the input plus 64 leaves ample room for the
        // converter.
        std::vector<float> in((size_t) c.used), out((size_t) c.used * 2 + 64);
        for (int i = 0; i < c.used; ++i) in[(size_t) i] = (float) value((uint32_t) i) / 32768.0f;
        // The expected samples come from the same converter class, fed with the whole input in one
        // call. The comparison below is exact, so the rates and the 0.9 must stay equal to what
        // the loader uses.
        c_src reference;
        ASSERT_EQ(reference.init(44100, 48000, 0.9f), 1);
        reference.clear();
        int count = 0;
        reference.convert(c.used, in.data(), out.data(), &count);

        // 786432 stereo frames fill one bank: 0x600000 bytes / 4 bytes per float / 2 channels. The
        // count from the converter decides for the short file, the bank for the long one.
        ASSERT_EQ(rig.slotFrames(0, 0), std::min(count, 786432)) << c.frames << " frames";
        const float* m = rig.slotStart(0, 0);
        // Checking one frame in 997 still covers the whole length, with at most 789 positions in a
        // full bank.
        for (int i = 0; i < rig.slotFrames(0, 0); i += 997)
        {
            ASSERT_EQ(m[2 * i], out[(size_t) i]) << i;
            ASSERT_EQ(m[2 * i + 1], out[(size_t) i]) << i;
        }
    }
}

TEST(SamplerBanks, ABankFilledByItsFirstSlotRefusesTheOthers)
{
    LoaderRig rig;
    rig.writeSample(1, 1, ramp16(786432 + 100));
    for (int s = 2; s <= 4; ++s) rig.writeSample(1, s, ramp16(10));
    ASSERT_EQ(rig.restoreFolderOnly(), 1000);
    EXPECT_TRUE(rig.listener.loaded(0, 0));
    EXPECT_EQ(rig.slotFrames(0, 0), 786432) << "cut at the bank's end";
    for (unsigned s = 1; s < 4; ++s)
    {
        EXPECT_FALSE(rig.listener.loaded(0, s)) << s;
        // The bank size is in bytes, so dividing by 4 gives 1572864 floats, exactly 2 * 786432.
        // The refused slots point just past the last sample and have equal start and end.
        EXPECT_EQ(rig.slotStart(0, s), rig.bankBase(0) + 0x600000 / 4) << s;
        EXPECT_EQ(rig.slotFrames(0, s), 0) << s;
    }
    // Direct: once the first slot has filled the bank, the next one has no room (1001).
    auto record = std::make_unique<SampleData>();
    juce::String name;
    // The order of the two calls matters: this one fills the bank again and still returns 1000
    // although the file was cut, and only then does the call for slot 1 find no room.
    EXPECT_EQ(rig.file->SetWavFileFromDefaultFolder(0, 0, record.get(), &name), 1000);
    EXPECT_EQ(rig.file->SetWavFileFromDefaultFolder(0, 1, record.get(), &name), 1001);
}

TEST(SamplerTvq1, TempoAndLoopComeFromTheChunkAndOnlySlotZeroLoopsAboveFortyBpm)
{
    LoaderRig rig;
    // Tempo is in hundredths of a BPM, so 12800 is 128 BPM. The second argument is the loop flag.
    rig.writeSample(1, 1, taggedWav(12800, 1));
    rig.writeSample(1, 2, taggedWav(12800, 1));
    rig.writeSample(2, 1, taggedWav(3999, 1));
    rig.writeSample(3, 1, taggedWav(4000, 7));
    rig.writeSample(4, 1, ramp16(100));
    ASSERT_EQ(rig.restoreFolderOnly(), 1000);

    auto d = dataOf(*rig.file);
    EXPECT_EQ(d->sampleRecord(0, 0).tempo, 12800);
    EXPECT_TRUE(d->sampleRecord(0, 0).loop);
    EXPECT_TRUE(d->sampleRecord(0, 1).loop) << "the file's flag is kept in the record";

    // The sixteen records lie bank by bank, at bank * 4 + slot. Records 4, 8 and 12 in the table
    // are thus the first slots of banks 2, 3 and 4.
    SampleData info[16];
    rig.file->GetSamplerInfo(info);
    struct Case { int record; int32_t tempo; bool loop; const char* what; };
    // The loop rule is applied in what GetSamplerInfo returns, while the record checked above
    // keeps the file's own flag. The limit is inclusive: 3999 fails and 4000 loops.
    const Case cases[] = {
        { 0, 12800, true, "slot 0 at 128 BPM loops" },
        { 1, 12800, false, "slot 1 never loops" },
        { 4, 3999, false, "39.99 BPM does not loop" },
        { 8, 4000, true, "40 BPM loops, any non-zero flag" },
        { 12, 0, false, "no chunk: no tempo, no loop" },
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(info[c.record].tempo, c.tempo) << c.what;
        EXPECT_EQ(info[c.record].loop, c.loop) << c.what;
    }
}

TEST(SamplerRf64, TheDs64DataSizeDecidesWhateverTheDataChunkSays)
{
    struct Case { const char* what; uint32_t field; uint64_t frames; };
    // The 100 mono frames are 200 bytes. A loader that trusted the data chunk's own field would
    // get 10 frames from the value 20 and none from 0.
    for (const Case c : { Case { "size field 0xFFFFFFFF", 0xFFFFFFFFu, 100 }, Case { "size field 0", 0u, 100 },
                          Case { "size field too small", 20u, 100 } })
    {
        LoaderRig rig;
        WavSpec s;
        s.rf64 = true;
        s.haveDataSizeField = true;
        s.dataSizeField = c.field;
        for (uint64_t i = 0; i < c.frames; ++i) putPcm(s.data, 16, 1000);
        Bytes junk;
        for (int i = 0; i < 64; ++i) junk.push_back(0x55);
        // The extra chunk after the samples catches a loader that reads to the end of the file:
        // its 8-byte header and 64 bytes would add 36 frames to the expected 100.
        putChunk(s.trailing, "junk", junk);
        rig.writeSample(1, 1, makeWav(s));
        ASSERT_EQ(rig.restoreFolderOnly(), 1000) << c.what;
        EXPECT_EQ(rig.slotFrames(0, 0), (long) c.frames) << c.what;
        EXPECT_EQ(rig.slotStart(0, 0)[2 * 99], 1000.0f / 32768.0f) << c.what;
    }
}

TEST(SamplerFailures, ABadFileFailsItsSlotOnlyWithoutTouchingTheBank)
{
    auto base = [] {
        WavSpec s;
        for (int i = 0; i < 50; ++i) putPcm(s.data, 16, i);
        return s;
    };
    // The change is made before the file is built, so chunk sizes are written to suit it.
    // patched() below instead overwrites bytes of a finished file and leaves all else as it was.
    auto with = [&](auto change) {
        WavSpec s = base();
        change(s);
        return makeWav(s);
    };
    auto patched = [&](size_t at, std::initializer_list<int> bytes) {
        Bytes b = makeWav(base());
        size_t i = at;
        for (int x : bytes) b[i++] = (uint8_t) x;
        return b;
    };
    // A RIFF file with hand-made chunks.
    auto riff = [](std::initializer_list<Bytes> chunks) {
        // The RIFF size is taken from the finished body, WAVE id included, so only the chunks
        // passed in can be at fault and not the outer header.
        Bytes body;
        putId(body, "WAVE");
        for (const Bytes& c : chunks) body.insert(body.end(), c.begin(), c.end());
        Bytes out;
        putId(out, "RIFF");
        put32(out, (uint32_t) body.size());
        out.insert(out.end(), body.begin(), body.end());
        return out;
    };
    WavSpec plain = base();
    Bytes fmt14;
    {
        // 14 bytes end just before the bits-per-sample field, which lies at offset 14 of a fmt
        // body.
        Bytes f = fmtBody(plain);
        f.resize(14);
        putChunk(fmt14, "fmt ", f);
    }
    Bytes fmtOk, data50, hugeChunk, data0;
    putChunk(fmtOk, "fmt ", fmtBody(plain));
    putChunk(data50, "data", plain.data);
    putId(hugeChunk, "LIST");
    // The chunk's body starts at byte 20, and 20 + 0xFFFFFFF0 wraps to 4 in 32 bits. A chunk walk
    // in 32-bit arithmetic would jump back into the header instead of leaving the file.
    put32(hugeChunk, 0xFFFFFFF0u);
    putChunk(data0, "data", Bytes());

    struct Case { const char* what; Bytes file; };
    // Each file has one defect. The header of twelve bytes is complete but has no chunks, and the
    // one of eleven is a byte short. Rate 0x80000000 is negative when read as a signed 32-bit
    // number. In the last case byte 16 is the low byte of the ds64 size, set to 20 where the
    // chunk's fixed part needs 28.
    const Case cases[] = {
        { "not RIFF", patched(0, { 'R', 'I', 'F', 'X' }) },
        { "not WAVE", patched(8, { 'A', 'V', 'I', ' ' }) },
        { "only a header", bytesOf({ 'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E' }) },
        { "eleven bytes", bytesOf({ 'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V' }) },
        { "no channels", with([](WavSpec& s) { s.channels = 0; }) },
        { "12 bits", with([](WavSpec& s) { s.bits = 12; }) },
        { "0 bits", with([](WavSpec& s) { s.bits = 0; }) },
        { "64-bit float", with([](WavSpec& s) { s.format = 3; s.bits = 64; }) },
        { "16-bit float", with([](WavSpec& s) { s.format = 3; s.bits = 16; }) },
        { "extensible 64-bit float", with([](WavSpec& s) { s.format = 0xFFFE; s.subFormat = 3; s.bits = 64; }) },
        { "extensible ADPCM", with([](WavSpec& s) { s.format = 0xFFFE; s.subFormat = 2; }) },
        { "no fmt chunk", with([](WavSpec& s) { s.omitFmt = true; }) },
        { "fmt after data", with([](WavSpec& s) { s.fmtAfterData = true; }) },
        { "fmt of 14 bytes", riff({ fmt14, data50 }) },
        { "rate 0", with([](WavSpec& s) { s.rate = 0; }) },
        { "rate 22050", with([](WavSpec& s) { s.rate = 22050; }) },
        { "rate 44101", with([](WavSpec& s) { s.rate = 44101; }) },
        { "rate above 2^31", with([](WavSpec& s) { s.rate = 0x80000000u; }) },
        { "a chunk larger than the file before fmt", riff({ hugeChunk, fmtOk, data50 }) },
        { "empty data chunk", riff({ fmtOk, data0 }) },
        { "RF64 without ds64", patched(0, { 'R', 'F', '6', '4' }) },
        { "RF64 with a short ds64", [&] { Bytes b = makeWav([] { WavSpec s; s.rf64 = true; return s; }()); b[16] = 20; return b; }() },
    };
    for (const Case& c : cases)
    {
        LoaderRig rig;
        rig.writeSample(1, 1, c.file);
        // A good neighbour shows that the load goes on after the bad file and that the bad file
        // used no bank space: slot 2 starts at offset 0.
        rig.writeSample(1, 2, ramp16(10));
        ASSERT_EQ(finishesWithin([&] { return rig.restoreFolderOnly(); }, 60), 1000) << c.what;
        EXPECT_FALSE(rig.listener.loaded(0, 0)) << c.what;
        EXPECT_EQ(rig.slotFrames(0, 0), 0) << c.what;
        EXPECT_EQ(rig.slotOffset(0, 1), 0) << c.what << ": the next slot takes the place";
        EXPECT_EQ(rig.slotFrames(0, 1), 10) << c.what;
        EXPECT_TRUE(rig.listener.loaded(0, 1)) << c.what;
        auto record = std::make_unique<SampleData>();
        juce::String name;
        // The direct call gives the slot's own result, 1003 for a file that was opened but
        // refused. The restore above does not pass it on.
        EXPECT_EQ(rig.file->SetWavFileFromDefaultFolder(0, 0, record.get(), &name), 1003) << c.what;
    }
}

TEST(SamplerFailures, DataSizesBeyondTheFileReadWhatIsThere)
{
    LoaderRig rig;
    WavSpec s;
    s.haveDataSizeField = true;
    // The field claims almost 4 GB while the file holds 75 samples of 2 bytes. Unlike the bad
    // files above this one is accepted, with its length taken from the bytes present.
    s.dataSizeField = 0xFFFFFFF0u;
    for (int i = 0; i < 75; ++i) putPcm(s.data, 16, 5);
    rig.writeSample(1, 1, makeWav(s));
    ASSERT_EQ(rig.restoreFolderOnly(), 1000);
    EXPECT_EQ(rig.slotFrames(0, 0), 75);
}

TEST(SamplerFiles, TheCustomizeFilesNamesFallBackToTheFolderAsTheFormatSays)
{
    LoaderRig rig;
    const juce::String dir = rig.temp.dir.getFullPathName();
    // Frame i holds the value i, so the first float of a slot tells at which frame reading began:
    // Start 10 gives 10 / 32768.
    rig.temp.write("own/take.wav", mono16(48000, 100, [](uint32_t i) { return (int32_t) i; }));
    rig.temp.write("own/bad.wav", bytesOf({ 'n', 'o', 'p', 'e' }));
    // The folder's files are full in all sixteen slots and hold 10 * bank + slot, so 11 or 31
    // names the file that was used. An empty slot is then a decision of the loader, not a missing
    // file.
    for (int b = 1; b <= 4; ++b)
        for (int s = 1; s <= 4; ++s)
            rig.writeSample(b, s, mono16(48000, 40, [b, s](uint32_t) { return b * 10 + s; }));
    const std::string own = (dir + "/own/take.wav").toStdString();

    std::vector<SlotEntry> entries = {
        { 1, 1, (dir + "/own/missing.wav").toStdString() },        // missing: the folder's file, named as given
        { 1, 2, "" },                                              // no File: empty although the folder has one
        { 1, 3, own, 100, 50, true },                              // Start not below End: empty
        { 1, 4, own, 10, 20, true },                               // a range of the file
        { 2, 1, own, 0, 1000000, true },                           // End beyond the file: up to its end
        { 2, 2, own, -5, 20, true },                               // Start before the file: empty
        { 2, 3, own, 100, 200, true },                             // Start at the file's end: empty
        { 2, 4, (dir + "/own/bad.wav").toStdString() },           // a bad file: empty, no fallback
        { 3, 1, "C:\\samples\\kick.wav" },                        // a foreign path: folder file, its name
        { 3, 2, own },                                             // no range: Start and End are 0
    };
    ASSERT_EQ(rig.restore(sampler10(entries)), 1000);
    auto d = dataOf(*rig.file);

    // Bank and slot count from 0 here and from 1 in the entries. End is exclusive, so 10 to 20
    // gives 10 frames. The rows 2/2 and 3/0 have no entry in the document and stay empty, although
    // the folder has files for them.
    struct Expect { unsigned bank, slot; long frames; float first; const char* name; };
    const Expect expects[] = {
        { 0, 0, 40, 11.0f, "missing.wav" }, { 0, 1, 0, 0, "" }, { 0, 2, 0, 0, "" },
        { 0, 3, 10, 10.0f, "take.wav" },    { 1, 0, 100, 0.0f, "take.wav" }, { 1, 1, 0, 0, "" },
        { 1, 2, 0, 0, "" },                 { 1, 3, 0, 0, "" },  { 2, 0, 40, 31.0f, "kick.wav" },
        { 2, 1, 0, 0, "" },                 { 2, 2, 0, 0, "" },  { 3, 0, 0, 0, "" },
    };
    for (const Expect& e : expects)
    {
        EXPECT_EQ(rig.slotFrames(e.bank, e.slot), e.frames) << e.bank << "/" << e.slot;
        EXPECT_EQ(rig.listener.loaded(e.bank, e.slot), e.frames > 0) << e.bank << "/" << e.slot;
        EXPECT_EQ(d->fileName[e.bank][e.slot], juce::String(e.name)) << e.bank << "/" << e.slot;
        if (e.frames > 0)
        {
            EXPECT_EQ(rig.slotStart(e.bank, e.slot)[0], e.first / 32768.0f) << e.bank << "/" << e.slot;
        }
    }
    EXPECT_EQ(d->sampleRecord(1, 0).end, 100) << "End is brought back to the file's length";
    EXPECT_EQ(d->sampleRecord(0, 3).start, 10);

    // Direct result codes of one slot.
    auto record = std::make_unique<SampleData>();
    juce::String name;
    EXPECT_EQ(rig.file->SetWavFileByQCFFileInfo(0, 0, record.get(), &name), 1003) << "empty path";
    // Asked directly, a slot whose named file is missing answers 1004 and takes nothing from the
    // folder. The fallback seen above for missing.wav belongs to the restore.
    record->setPath(dir + "/own/missing.wav");
    EXPECT_EQ(rig.file->SetWavFileByQCFFileInfo(0, 0, record.get(), &name), 1004);
    rig.temp.dir.getChildFile("Set/Sampler11.wav").deleteFile();
    EXPECT_EQ(rig.file->SetWavFileFromDefaultFolder(0, 0, record.get(), &name), 1004);
    EXPECT_EQ(CustomizeFile::GetWavFileName("", &name), 1003);
    // The name is cut at the backslash as well, so a path written on Windows gives its file name
    // on any platform.
    EXPECT_EQ(CustomizeFile::GetWavFileName("D:\\a\\b\\loop.wav", &name), 1000);
    EXPECT_EQ(name, "loop.wav");
}

TEST(SamplerFiles, WithAVersionOnePointOneDocumentEverySlotComesFromTheFolder)
{
    LoaderRig rig;
    rig.temp.write("own/take.wav", ramp16(100));
    rig.writeSample(1, 1, ramp16(30));
    rig.writeSample(1, 2, ramp16(20));
    const std::string own = (rig.temp.dir.getFullPathName() + "/own/take.wav").toStdString();
    // The named file exists and has 100 frames, so the 30 frames found below prove that the folder
    // was preferred. Slot 2 is not in the document and is loaded all the same, while slot 3 has a
    // valid File but nothing in the folder and stays empty.
    ASSERT_EQ(rig.restore(qcfFile(samplerSection({ { 1, 1, own }, { 1, 3, own } }), "", true)), 1000);
    auto d = dataOf(*rig.file);
    EXPECT_EQ(rig.slotFrames(0, 0), 30);
    EXPECT_EQ(d->fileName[0][0], "take.wav") << "the name given in File is shown";
    EXPECT_EQ(rig.slotFrames(0, 1), 20);
    EXPECT_EQ(d->fileName[0][1], "Sampler12.wav");
    EXPECT_EQ(rig.slotFrames(0, 2), 0) << "the folder has no Sampler13.wav";
}

TEST(SamplerFiles, OnlyRegularFilesAreOpenedSoAFifoOrADeviceNeverBlocksTheLoad)
{
    LoaderRig rig;
    rig.temp.dir.getChildFile("Set").createDirectory();
    // Opening a FIFO for reading normally blocks until someone opens it for writing, and nobody
    // does here. The loader therefore has to look at the kind of file before it opens it.
    ASSERT_EQ(mkfifo(rig.temp.dir.getChildFile("Set/Sampler11.wav").getFullPathName().toRawUTF8(), 0600), 0);
    rig.temp.dir.getChildFile("Set/Sampler12.wav").createDirectory();
    rig.writeSample(1, 3, ramp16(10));
    ASSERT_EQ(finishesWithin([&] { return rig.restoreFolderOnly(); }, 60), 1000);
    EXPECT_FALSE(rig.listener.loaded(0, 0));
    EXPECT_FALSE(rig.listener.loaded(0, 1));
    EXPECT_TRUE(rig.listener.loaded(0, 2));

    // /dev/zero can be read without end and /dev/null ends at once; neither is a regular file, so
    // both slots must stay empty.
    ASSERT_EQ(finishesWithin([&] { return rig.restore(sampler10({ { 1, 1, "/dev/zero" }, { 1, 2, "/dev/null" } })); }, 60), 1000);
    EXPECT_FALSE(rig.listener.loaded(0, 0));
    EXPECT_FALSE(rig.listener.loaded(0, 1));
}

TEST(SamplerChannels, AFileOfMoreThanTwoChannelsGivesItsFirstTwo)
{
    LoaderRig rig;
    // The thousands name the channel and the rest the frame, so a sample taken from channel 3 or
    // 4, or a wrong frame stride, cannot pass for the right one.
    rig.writeSample(1, 1, pcmWav(16, 4, 48000, 64, [](uint32_t i, uint16_t c) { return (int32_t) (c * 1000 + i); }));
    ASSERT_EQ(rig.restoreFolderOnly(), 1000);
    ASSERT_EQ(rig.slotFrames(0, 0), 64);
    const float* m = rig.slotStart(0, 0);
    for (int i = 0; i < 64; ++i)
    {
        ASSERT_EQ(m[2 * i], (float) i / 32768.0f);
        ASSERT_EQ(m[2 * i + 1], (float) (1000 + i) / 32768.0f);
    }
}

//==== the hand-over of bank memory to the audio thread
namespace
{
// Round r gives slot (b, s) a length and a constant sample that names round, bank and slot.
int roundFrames(int round, int slot) { return 50 + (round * 7 + slot * 13) % 200; }
// The added 1 keeps the code above 0, so cleared memory never looks like a sample. Round 2, bank
// 1, slot 3 gives 32 + 4 + 3 + 1 = 40. The code must stay below 32768 to fit a 16-bit sample,
// which allows 2047 rounds.
int roundCode(int round, int bank, int slot) { return round * 16 + bank * 4 + slot + 1; }

// Lengths change with the round, so the slots after the first start elsewhere each time and are
// written over floats that belonged to other slots before. Memory that is still being read would
// then show a foreign code.
void writeRound(const LoaderRig& rig, int round)
{
    for (int b = 0; b < 4; ++b)
        for (int s = 0; s < 4; ++s)
        {
            const int code = roundCode(round, b, s);
            rig.writeSample(b + 1, s + 1, mono16(48000, (uint32_t) roundFrames(round, s), [code](uint32_t) { return code; }));
        }
}

// The acquire order makes the samples written before a release store of this pointer visible to
// whoever reads the pointer here. A plain read would be a data race with the loading thread.
float* loadCell(float* const* cell) { return __atomic_load_n(cell, __ATOMIC_ACQUIRE); }

// What an engine sees of one slot when it starts it: true when the slot is empty or
// holds one complete sample of one load.
bool slotIsWhole(const float* start, const float* end, int bank, int slot)
{
    if (end <= start)
        return true;
    const float v = start[0];
    // Undoes the loader's division by 32768, which is exact for these small numbers. For 40 the
    // round is 39 / 16 = 2 and the remainder 7 is bank 1, slot 3.
    const int code = (int) std::lround(v * 32768.0f);
    const int round = (code - 1) / 16;
    // The length is checked against the round found in the samples, so a start from one load
    // paired with the end of another is caught even when the first float is good. Codes below 1
    // are turned away before the round is used.
    if (code < 1 || (code - 1) % 16 != bank * 4 + slot || (end - start) != 2 * roundFrames(round, slot))
        return false;
    for (const float* p = start; p < end; ++p)
        if (*p != v)
            return false;
    return true;
}
} // namespace

TEST(SamplerThreads, AReaderOfTheSlotPointersNeverMeetsHalfWrittenMemory)
{
    // The reader sweeps all sixteen slots again and again while the loads write them. Each
    // load waits for two more sweeps after it, so at least one whole sweep sees every
    // slot of every round: the reader took part in every round, however it was scheduled.
    LoaderRig rig;
    constexpr int rounds = 150;
    std::atomic<bool> stop { false };
    std::atomic<long> torn { 0 }, whole { 0 }, sweeps { 0 };
    threadtest::StartLine start(2);
    std::thread reader([&] {
        PluginDSP& d = *rig.dsp;
        if (! start.arrive())
            return;
        while (! stop.load())
        {
            for (int b = 0; b < 4; ++b)
                for (int s = 0; s < 4; ++s)
                {
                    // The engine's table counts banks and slots from 1; the last index is 0 for
                    // the start and 1 for the end.
                    float* const* startCell = &d.samplerSlot[b + 1][s + 1][0];
                    float* const* endCell = &d.samplerSlot[b + 1][s + 1][1];
                    // The two pointers are separate loads, so a commit may fall between them or
                    // during the check. That is why they are read a second time before the result
                    // is counted.
                    const float* s1 = loadCell(startCell);
                    const float* e1 = loadCell(endCell);
                    const bool ok = slotIsWhole(s1, e1, b, s);
                    // Only a view whose pointers still stand after the check counts: a slot
                    // emptied and refilled meanwhile was not read by anyone who started it.
                    if (loadCell(startCell) == s1 && loadCell(endCell) == e1)
                        (ok ? whole : torn)++;
                }
            ++sweeps;
        }
    });
    bool together = start.arrive();
    for (int round = 0; round < rounds && together; ++round)
    {
        writeRound(rig, round);
        // A failure leaves the loop with break and not through an ASSERT, because returning from
        // the test with the reader still joinable would end the program.
        if (rig.restoreFolderOnly() != 1000)
        {
            ADD_FAILURE() << "round " << round << " did not load every sample";
            break;
        }
        // The count is taken after the load has returned. The sweep under way at that moment may
        // have begun earlier, so the first increase proves nothing; the second belongs to a sweep
        // that lay wholly after the load.
        const long before = sweeps.load();
        together = threadtest::waitUntil([&] { return sweeps.load() >= before + 2; });
    }
    stop = true;
    reader.join();
    ASSERT_TRUE(together) << "the reader stopped sweeping";
    EXPECT_EQ(torn.load(), 0);
    // One complete sweep for each round gives 150 * 16 = 2400 whole views at least. Without this
    // lower bound the test would also pass with a reader that saw nothing.
    EXPECT_GE(whole.load(), rounds * 16L);
    // The last round is 149, so slot 0 must have 50 + 1043 % 200 = 93 frames.
    for (int b = 0; b < 4; ++b)
        for (int s = 0; s < 4; ++s)
            EXPECT_EQ(rig.slotFrames((unsigned) b, (unsigned) s), roundFrames(rounds - 1, s));
}

namespace
{
// Keeps the engine thread between frames while a bank is committed.
struct FrameGate : CustomizeFile::BankWriteGuard
{
    // wanted is written by the loading thread and parked by the engine thread. The loader writes a
    // bank only while both are true, and each side waits for the other's flag before it goes on.
    std::atomic<bool> wanted { false }, parked { false };
    std::atomic<int> begins { 0 }, ends { 0 };
    // Returns only once the engine stands at a frame boundary. It needs a thread that keeps
    // calling frameBoundary, or it would wait without end.
    void beginBankWrite(unsigned) override
    {
        ++begins;
        wanted = true;
        while (! parked.load()) std::this_thread::yield();
    }
    void endBankWrite(unsigned) override
    {
        ++ends;
        // Waiting until the engine has left its place is part of the protocol: otherwise the next
        // bank's beginBankWrite could still see the old parked flag and start writing while the
        // engine goes into a frame.
        wanted = false;
        while (parked.load()) std::this_thread::yield();
    }
    // Engine side, at each frame boundary.
    void frameBoundary(const std::atomic<bool>& stop)
    {
        if (! wanted.load()) return;
        // The engine waits here for the whole write. The look at stop lets it leave at the end of
        // the test even if a request is still standing.
        parked = true;
        while (wanted.load() && ! stop.load()) std::this_thread::yield();
        parked = false;
    }
};
} // namespace

TEST(SamplerThreads, SamplesLoadWhileTheEngineRunsFramesOnAnotherThread)
{
    LoaderRig rig;
    FrameGate gate;
    // The guard has to be in place before the first restore, since the engine thread below reads
    // the banks from its first frame on.
    rig.file->setBankWriteGuard(&gate);
    std::atomic<bool> stop { false };
    std::atomic<long> frames { 0 }, torn { 0 }, nonFinite { 0 };
    std::thread engine([&] {
        PluginDSP& d = *rig.dsp;
        float inL[32], inR[32], outL[32], outR[32];
        long n = 0;
        while (! stop.load())
        {
            // This comes before the frame and the slot check, so both run between two commits. For
            // that reason the pointers are not read again here, as the free-running reader has to
            // do.
            gate.frameBoundary(stop);
            // The phase counts on across frames, so the input is one continuous sine without a
            // jump at each frame start.
            for (int i = 0; i < 32; ++i) inL[i] = inR[i] = 0.25f * (float) std::sin(0.05 * (double) (n * 32 + i));
            rig.engine.frame(inL, inR, outL, outR);
            for (int i = 0; i < 32; ++i)
                if (! std::isfinite(outL[i]) || ! std::isfinite(outR[i])) ++nonFinite;
            // What a pad started in this frame would play.
            for (int b = 0; b < 4; ++b)
                for (int s = 0; s < 4; ++s)
                    if (! slotIsWhole(loadCell(&d.samplerSlot[b + 1][s + 1][0]), loadCell(&d.samplerSlot[b + 1][s + 1][1]), b, s))
                        ++torn;
            ++n;
            ++frames;
        }
    });
    const int rounds = 60;
    for (int round = 0; round < rounds; ++round)
    {
        writeRound(rig, round);
        ASSERT_EQ(rig.restoreFolderOnly(), 1000);
    }
    stop = true;
    engine.join();
    EXPECT_EQ(torn.load(), 0);
    EXPECT_EQ(nonFinite.load(), 0);
    // After each commit the engine must finish a frame before it can park again, so 240 commits
    // bring at least 239 frames, well above the 60 asked for.
    EXPECT_GT(frames.load(), rounds);
    EXPECT_EQ(gate.begins.load(), rounds * 4) << "one commit per bank and load";
    // Each begin must have its end, or the engine would stay parked.
    EXPECT_EQ(gate.ends.load(), gate.begins.load());
    for (int s = 0; s < 4; ++s)
        EXPECT_EQ(rig.slotFrames(3, (unsigned) s), roundFrames(rounds - 1, s));
}
