/*
 * Builds WAV files and customize documents in memory, so a test can state exactly which bytes or
 * elements will be read. The byte helpers append little-endian fields to a growing buffer. makeWav
 * turns a WavSpec into chunks first and writes the file header afterwards, because the header
 * holds their total size. On the text side, element and value nest strings, and qcfDocument and
 * qcfFile wrap the result in version tags and the XML declaration. Nothing is validated or
 * escaped, so a caller can also produce malformed input.
 */
#pragma once
// Builders of the small customize files and WAV files that the customize tests, the
// benchmark and the fuzzers' seed corpus are made of. Plain C++: no JUCE needed.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace fixtures
{
using Bytes = std::vector<uint8_t>;

// Writes the low byte first and drops everything above bit 15, so callers may pass a wider value:
// 0x12345 becomes 45 23.
inline void put16(Bytes& b, uint32_t v) { b.push_back((uint8_t) v); b.push_back((uint8_t) (v >> 8)); }
inline void put32(Bytes& b, uint32_t v) { put16(b, v & 0xFFFF); put16(b, v >> 16); }
inline void put64(Bytes& b, uint64_t v) { put32(b, (uint32_t) v); put32(b, (uint32_t) (v >> 32)); }
inline void putId(Bytes& b, const char* id)
{
    // Reads exactly four characters, so a shorter name must be padded with spaces, as "fmt " is.
    for (int i = 0; i < 4; ++i) b.push_back((uint8_t) id[i]);
}
inline void putChunk(Bytes& b, const char* id, const Bytes& body)
{
    putId(b, id);
    // The size field counts the body without its pad byte: a 3-byte body gets size 3 but takes up
    // 12 bytes with header and padding.
    put32(b, (uint32_t) body.size());
    b.insert(b.end(), body.begin(), body.end());
    if (body.size() & 1) b.push_back(0);
}

//==== sample bytes
inline void putPcm(Bytes& b, int bits, int32_t v)
{
    // 8-bit WAV samples are unsigned around 128, so -128, 0 and 127 become 0, 128 and 255. The
    // wider formats are signed and keep their two's complement bits.
    if (bits == 8) b.push_back((uint8_t) (v + 128));
    else if (bits == 16) put16(b, (uint32_t) (uint16_t) (int16_t) v);
    else if (bits == 24) { put16(b, (uint32_t) v & 0xFFFF); b.push_back((uint8_t) ((uint32_t) v >> 16)); }
    else put32(b, (uint32_t) v);
}
inline void putFloat(Bytes& b, float f)
{
    // Copies the bit pattern instead of converting the number: 1.0f is 0x3F800000 and is written
    // as 00 00 80 3F.
    uint32_t u;
    std::memcpy(&u, &f, 4);
    put32(b, u);
}

// Describes a WAV file, including deliberately odd ones. The defaults give 48 kHz, 16-bit mono PCM
// with no samples.
struct WavSpec
{
    bool rf64 = false;
    uint16_t format = 1;        // 1 PCM, 3 float, 0xFFFE extensible
    uint16_t subFormat = 1;     // extensible only
    uint16_t channels = 1;
    uint32_t rate = 48000;
    uint16_t bits = 16;
    Bytes data;                 // the raw sample bytes
    // Adds a "tvq1" chunk before the data; tempo and loop are ignored without it.
    bool tvq1 = false;
    int32_t tempo = 0;
    int32_t loop = 0;
    // Wins over fmtAfterData: when both are set, no format chunk is written at all.
    bool omitFmt = false;
    bool fmtAfterData = false;
    // A separate flag, so that a declared size of 0 can be told from no override.
    bool haveDataSizeField = false;
    uint32_t dataSizeField = 0; // RIFF or RF64 size field of the data chunk when set
    // Appended as it stands, so the caller supplies the chunk's header and any padding, for
    // example through putChunk.
    Bytes trailing;             // bytes after the data chunk (another chunk)
};

inline Bytes fmtBody(const WavSpec& s)
{
    Bytes f;
    put16(f, s.format);
    put16(f, s.channels);
    put32(f, s.rate);
    // Bytes per second: 48000 Hz, 2 channels and 16 bits give 48000 * 2 * 2 = 192000. The field
    // after it is the size of one frame, here 4.
    put32(f, s.rate * s.channels * (s.bits / 8u));
    put16(f, (uint32_t) s.channels * (s.bits / 8u));
    put16(f, s.bits);
    if (s.format == 0xFFFE)
    {
        // Counts the extension bytes that follow this field: 2 + 4 + 2 + 14 = 22. The body grows
        // from 16 to 40 bytes.
        put16(f, 22);
        put16(f, s.bits);
        // Speaker mask: front centre for mono, otherwise front left plus front right.
        put32(f, s.channels == 1 ? 4 : 3);
        // The sub-format identifier is 16 bytes long: these two carry the format code and the
        // fixed tail supplies the other 14.
        put16(f, s.subFormat);
        const uint8_t tail[14] = { 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71 };
        f.insert(f.end(), tail, tail + 14);
    }
    return f;
}

inline Bytes makeWav(const WavSpec& s)
{
    Bytes chunks;
    if (! s.omitFmt && ! s.fmtAfterData)
        putChunk(chunks, "fmt ", fmtBody(s));
    if (s.tvq1)
    {
        Bytes t;
        put32(t, (uint32_t) s.tempo);
        put32(t, (uint32_t) s.loop);
        putChunk(chunks, "tvq1", t);
    }
    putId(chunks, "data");
    // The header is written by hand, not through putChunk, so the declared size can disagree with
    // the bytes that follow. In RF64 the field defaults to all ones, which sends the reader to the
    // ds64 chunk for the real size.
    put32(chunks, s.haveDataSizeField ? s.dataSizeField : (s.rf64 ? 0xFFFFFFFFu : (uint32_t) s.data.size()));
    chunks.insert(chunks.end(), s.data.begin(), s.data.end());
    // Padding follows the real byte count, even when the declared size is overridden.
    if (s.data.size() & 1) chunks.push_back(0);
    if (! s.omitFmt && s.fmtAfterData)
        putChunk(chunks, "fmt ", fmtBody(s));
    chunks.insert(chunks.end(), s.trailing.begin(), s.trailing.end());

    Bytes out;
    if (s.rf64)
    {
        putId(out, "RF64");
        put32(out, 0xFFFFFFFFu);
        putId(out, "WAVE");
        Bytes ds;
        // The size of everything after the first 8 bytes: 4 for "WAVE", 36 for the ds64 chunk (8
        // header, 28 body) and the rest.
        put64(ds, 4 + 36 + chunks.size());
        // Holds the true data length even when dataSizeField overrides the field in the data
        // chunk.
        put64(ds, s.data.size());
        put64(ds, 0);
        put32(ds, 0);
        putChunk(out, "ds64", ds);
    }
    else
    {
        putId(out, "RIFF");
        // For 300 mono 16-bit frames the chunks take 24 + 608 bytes, so this is 636 and the file
        // is 644 bytes long.
        put32(out, (uint32_t) (4 + chunks.size()));
        putId(out, "WAVE");
    }
    out.insert(out.end(), chunks.begin(), chunks.end());
    return out;
}

// A mono or stereo PCM file whose frame i carries the integer value(i, channel).
template <typename F>
inline Bytes pcmWav(uint16_t bits, uint16_t channels, uint32_t rate, uint32_t frames, F value)
{
    WavSpec s;
    s.bits = bits;
    s.channels = channels;
    s.rate = rate;
    s.data.reserve((size_t) frames * channels * (bits / 8u));
    for (uint32_t i = 0; i < frames; ++i)
        for (uint16_t c = 0; c < channels; ++c)
            putPcm(s.data, bits, value(i, c));
    return makeWav(s);
}

// A 16-bit mono sample of 100 frames whose chunk carries a tempo (BPM x 100) and a loop flag.
inline Bytes taggedWav(int32_t tempo, int32_t loop)
{
    WavSpec s;
    s.tvq1 = true;
    s.tempo = tempo;
    s.loop = loop;
    // Frame i holds the value i, so a position in the loaded sample can be recognised by its
    // value.
    for (int i = 0; i < 100; ++i) putPcm(s.data, 16, i);
    return makeWav(s);
}

//==== customize text
inline std::string qcfDocument(const std::string& version, const std::string& body)
{
    return "<TVQ-7700 version=\"" + version + "\">\n" + body + "</TVQ-7700>\n";
}
inline std::string qcfFile(const std::string& body10, const std::string& body11 = std::string(), bool with11 = false)
{
    // The two versions are separate root elements placed one after the other, so the text as a
    // whole is not a single XML document. with11 alone decides whether the second is written; an
    // empty body11 still yields an empty "1.1" document.
    std::string t = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + qcfDocument("1.0", body10);
    if (with11)
        t += "\n" + qcfDocument("1.1", body11);
    return t;
}
inline std::string element(const std::string& name, const std::string& inner)
{
    return "<" + name + ">" + inner + "</" + name + ">";
}
inline std::string value(const std::string& name, int v) { return element(name, std::to_string(v)); }

struct SlotEntry
{
    int bank, slot;      // 1-based, as in the element names
    std::string file;    // empty: no "File"
    int start = 0, end = 0;
    // Needed because 0 is a possible Start or End and could not also mean "absent".
    bool haveRange = false;
};
inline std::string samplerSection(const std::vector<SlotEntry>& slots)
{
    std::string inner;
    for (const SlotEntry& e : slots)
    {
        // An entry with neither file nor range still writes its empty BankNSlotM element. Repeated
        // entries are written again, in list order.
        std::string slot;
        if (! e.file.empty()) slot += element("File", e.file);
        if (e.haveRange) slot += value("Start", e.start) + value("End", e.end);
        inner += element("Bank" + std::to_string(e.bank) + "Slot" + std::to_string(e.slot), slot);
    }
    return element("XpadFx", element("Sampler", inner));
}

// A version "1.0" document with every section and effect, all values at their maximum
// (the Noise range 0..3 in this version).
inline std::string fullDocumentBody()
{
    std::string iso = value("Lock", 1);
    const char* isoNames[4] = { "Isolator", "CutAdd", "TransRoll", "GateDrive" };
    // Rows follow isoValues and columns follow isoNames; -1 means the effect lacks that value and
    // the element is left out. CutAdd, for instance, has no Freq1Cb or Freq2Cb.
    const int isoMax[8][4] = { { 3, 2, 2, 2 }, { 3, 2, 2, 2 }, { 3, 1, 2, 2 }, { 3, 2, 2, 2 },
                               { 3, 1, 2, 2 }, { 3, 2, 2, 2 }, { 2, -1, 2, -1 }, { 2, -1, 2, -1 } };
    const char* isoValues[8] = { "LowMinCb", "LowMaxCb", "MidMinCb", "MidMaxCb", "HighMinCb", "HighMaxCb", "Freq1Cb", "Freq2Cb" };
    for (int f = 0; f < 4; ++f)
    {
        std::string e;
        for (int v = 0; v < 8; ++v)
            if (isoMax[v][f] >= 0) e += value(isoValues[v], isoMax[v][f]);
        iso += element(isoNames[f], e);
    }
    // Shared by the effects whose echo times stop at 6; Echo writes its own with 8.
    const std::string echoTimes6 = value("Sub1EchoTime1Cb", 6) + value("Sub1EchoTime2Cb", 6) + value("Sub1EchoTime3Cb", 6) + value("Sub1EchoTime4Cb", 6);
    const std::string filterEcho = value("CenterFilterTypeCb", 2) + echoTimes6 + value("Sub1EchoFeedbackCb", 2)
                                   + value("Sub1EchoFreqLowerSld", 2) + value("Sub1EchoFreqUpperSld", 2)
                                   + value("Sub2ModResSelectBtn", 1) + value("Sub2ModTypeCb", 4) + value("Sub2ResTypeCb", 2);
    const std::string spiral = value("CenterSpiralTypeCb", 2) + echoTimes6 + value("Sub2PitchTypeCb", 1);
    const std::string reverb = value("CenterRoomSizeCb", 1) + value("Sub1ReverbTimeMaxCb", 2) + value("Sub2FilterTypeCb", 2);
    std::string scene = value("Lock", 1);
    scene += element("BpfEcho", filterEcho);
    scene += element("Echo", value("CenterFeedbackCb", 1) + value("Sub1EchoTime1Cb", 8) + value("Sub1EchoTime2Cb", 8)
                                 + value("Sub1EchoTime3Cb", 8) + value("Sub1EchoTime4Cb", 8) + value("Sub2FilterTypeCb", 2));
    scene += element("Noise", value("CenterFilterTypeCb", 2) + value("Sub1MinSld", 3) + value("Sub1MaxSld", 3)
                                  + value("Sub2ModResSelectBtn", 1) + value("Sub2ModTypeCb", 4) + value("Sub2ResTypeCb", 2));
    scene += element("SpiralUp", spiral) + element("ReverbUp", reverb) + element("HpfEcho", filterEcho)
             + element("LpfEcho", filterEcho);
    scene += element("CrushEcho", value("CenterDepthCb", 2) + echoTimes6 + value("Sub1FeedbackCb", 2) + value("Sub2ModTypeCb", 4));
    scene += element("SpiralDown", spiral) + element("ReverbDown", reverb);

    const std::string common = value("IsolateCb", 1) + value("SceneCb", 1) + value("XpadCb", 1);
    std::string release = element("VinylBrake", common + value("Area0Cb", 8) + value("Area1Cb", 8) + value("Area2Cb", 8));
    release += element("Echo", common + value("Area0Cb", 8) + value("Area1Cb", 5) + value("Area2Cb", 5) + value("FeedbackCb", 1));
    release += element("BackSpin", common + value("Area0Cb", 8) + value("Area1Cb", 8) + value("Area2Cb", 8));

    std::string osc;
    // Each sound name is a prefix, giving KickGainCb, KickDecayCb, KickEnvelopeCb and so on.
    for (const char* d : { "Kick", "Snare", "Clap", "Hihat" })
        osc += value(std::string(d) + "GainCb", 6) + value(std::string(d) + "DecayCb", 2) + value(std::string(d) + "EnvelopeCb", 1);
    std::string positions;
    for (int p = 0; p < 5; ++p) positions += value("Position" + std::to_string(p), 15);
    const std::string xpad = element("Roll", value("RollBtn", 2)) + element("Osc", osc)
                             + element("Pitch", value("MinusCb", 11) + value("PlusCb", 11)) + element("Xpad", positions);

    // Only the body: it still has to go through qcfFile or qcfDocument to get its version tag.
    return element("IsolateFx", iso) + element("SceneFx", scene) + element("ReleaseFx", release) + element("XpadFx", xpad);
}
} // namespace fixtures
