// The sampler WAV loader of CustomizeFile: reads RIFF and RF64 WAVE files, converts
// them to stereo float at 48 kHz and writes them into the engine's sampler banks.
#include "customize/CustomizeFile.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "customize/RegularFileStream.h"

using namespace customize;

namespace
{
constexpr int kEngineRate = 48000;
constexpr float kFloatLimit = 16.0f;
constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatFloat = 3;
constexpr uint16_t kFormatExtensible = 0xFFFE;
// The 14 bytes that follow the format code in a sub-format GUID of WAVE_FORMAT_EXTENSIBLE.
constexpr uint8_t kSubFormatTail[14] = { 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                         0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71 };

// The values are put together byte by byte, so neither the host's byte order nor the alignment of
// p matters.
uint16_t le16(const uint8_t* p) { return (uint16_t) (p[0] | (p[1] << 8)); }
uint32_t le32(const uint8_t* p) { return (uint32_t) p[0] | ((uint32_t) p[1] << 8) | ((uint32_t) p[2] << 16) | ((uint32_t) p[3] << 24); }
uint64_t le64(const uint8_t* p) { return (uint64_t) le32(p) | ((uint64_t) le32(p + 4) << 32); }
bool isId(const uint8_t* p, const char* id) { return std::memcmp(p, id, 4) == 0; }

// Reads exactly n bytes at pos.
bool readAt(juce::InputStream& in, int64_t pos, void* dest, int n)
{
    // A position past the end or a short read counts as failure, so callers never parse a
    // half-filled buffer.
    return in.setPosition(pos) && in.read(dest, n) == n;
}

// The engine reads the slot pointers without a lock: every store publishes.
void publishPointer(float** cell, float* value) { __atomic_store_n(cell, value, __ATOMIC_RELEASE); }

float* pointerAt(float** cell) { return __atomic_load_n(cell, __ATOMIC_ACQUIRE); }

// Moves an empty slot (end at or before start) to [newStart, newEnd): every pair a reader
// can load on the way is empty or the final one, never a range over other memory.
void publishSlot(float** startCell, float** endCell, float* newStart, float* newEnd)
{
    // Needed when the slot moves down. With start and end at 100 and a move to [40, 60), storing
    // start first would let a reader load (40, 100). Moving up needs no such step, as the old end
    // already lies at or before the new start.
    if (newStart < pointerAt(startCell))
        publishPointer(endCell, newStart);   // (old start, new start): still empty
    publishPointer(startCell, newStart);     // (new start, end at or before it): empty
    publishPointer(endCell, newEnd);
}

// Turns one little-endian sample into a float, with full scale at 1. Integers are divided by their
// negative peak, so 16-bit -32768 gives -1 and 32767 falls just short of 1.
inline float decodeSample(const uint8_t* p, int bytes, bool isFloat)
{
    switch (bytes)
    {
        // 8-bit WAVE samples are unsigned with silence at 128: 0 gives -1 and 128 gives 0.
        case 1: return (float) ((int) p[0] - 128) * (1.0f / 128.0f);
        case 2: return (float) (int16_t) le16(p) * (1.0f / 32768.0f);
        case 3:
        {
            // Sign extension by hand: the bytes FF FF FF make 16777215, bit 23 is set, and
            // subtracting 16777216 leaves -1.
            int v = (int) le16(p) + (int) p[2] * 65536;
            if (v & 0x800000)
                v -= 16777216;
            return (float) v * (1.0f / 8388608.0f);
        }
        default:
        {
            const uint32_t u = le32(p);
            if (isFloat)
            {
                float f;
                std::memcpy(&f, &u, sizeof(f));
                // A NaN, an infinity or a value near the float limit (which the converter and
                // the filters after the sampler turn into infinities) would poison the engine
                // for good: non-finite reads 0, the rest is held within +-16 (+24 dB).
                if (! std::isfinite(f))
                    return 0.0f;
                return f > kFloatLimit ? kFloatLimit : (f < -kFloatLimit ? -kFloatLimit : f);
            }
            return (float) (int32_t) u * (1.0f / 2147483648.0f);
        }
    }
}
} // namespace

//==== bank memory
void CustomizeFile::SetSamplerBankAddressInfo(unsigned bank, float* base, unsigned capacityBytes,
                                              float** start0, float** start1, float** start2, float** start3,
                                              float** end0, float** end1, float** end2, float** end3)
{
    if (bank >= (unsigned) kBanks || base == nullptr)
        return;
    float** const starts[4] = { start0, start1, start2, start3 };
    float** const ends[4] = { end0, end1, end2, end3 };
    // All eight cells are checked before a member changes, so a call is taken as a whole or
    // ignored.
    for (int s = 0; s < kSlots; ++s)
        if (starts[s] == nullptr || ends[s] == nullptr)
            return;
    // Keeps the bank's memory and cells from changing in the middle of a load, which holds the
    // same lock.
    const juce::ScopedLock sl(loadLock);
    bankBase[bank] = base;
    bankCapacity[bank] = capacityBytes;
    for (int s = 0; s < kSlots; ++s)
    {
        slotStartCell[bank][s] = starts[s];
        slotEndCell[bank][s] = ends[s];
    }
    // Leaves the slots empty at the new base. Samples loaded earlier are not carried over; the
    // next commitBank fills the memory.
    SetDefaultAddress(bank);
}

// Parks the bank's four slots as empty ranges at its base address. Does nothing until the bank has
// been given memory.
void CustomizeFile::SetDefaultAddress(unsigned bank)
{
    if (bank >= (unsigned) kBanks || bankBase[bank] == nullptr)
        return;
    if (bankGuard != nullptr) bankGuard->beginBankWrite(bank);
    for (int s = 0; s < kSlots; ++s)   // empty every slot where it is, then move it
        publishPointer(slotEndCell[bank][s], pointerAt(slotStartCell[bank][s]));
    for (int s = 0; s < kSlots; ++s)
        publishSlot(slotStartCell[bank][s], slotEndCell[bank][s], bankBase[bank], bankBase[bank]);
    if (bankGuard != nullptr) bankGuard->endBankWrite(bank);
}

// Staging holds one bank at a time, and stagingBank tells which. The staged starts and ends are
// offsets in floats from the start of staging, and bankUsed counts the floats filled so far.
void CustomizeFile::beginBankLoad(unsigned bank)
{
    stagingBank = (int) bank;
    bankUsed[bank] = 0;
    for (int s = 0; s < kSlots; ++s)
        stagedStart[bank][s] = stagedEnd[bank][s] = 0;
}

// Copies the staged bank into the engine's memory and points the slots at it. Doing this once per
// bank keeps file reading and conversion outside the guarded section.
void CustomizeFile::commitBank(unsigned bank)
{
    if (bank >= (unsigned) kBanks || bankBase[bank] == nullptr)
        return;
    // When staging still belongs to another bank, nothing was stored for this one. Starting it
    // afresh commits four empty slots instead of the other bank's samples.
    if (stagingBank != (int) bank)
        beginBankLoad(bank);
    // The highest end is the length in use. With 100 frames in slot 0 and 50 in slot 2, the ends
    // are 200, 200, 300, 300, so 300 floats are copied.
    unsigned floats = 0;
    for (int s = 0; s < kSlots; ++s)
        floats = std::max(floats, stagedEnd[bank][s]);

    if (bankGuard != nullptr) bankGuard->beginBankWrite(bank);
    // The slots are emptied before the copy, so no published range covers memory that is being
    // overwritten. It also meets publishSlot's condition that the slot be empty.
    for (int s = 0; s < kSlots; ++s)
        publishPointer(slotEndCell[bank][s], pointerAt(slotStartCell[bank][s]));
    std::memcpy(bankBase[bank], staging.get(), (size_t) floats * sizeof(float));
    for (int s = 0; s < kSlots; ++s)
        publishSlot(slotStartCell[bank][s], slotEndCell[bank][s], bankBase[bank] + stagedStart[bank][s],
                    bankBase[bank] + stagedEnd[bank][s]);
    if (bankGuard != nullptr) bankGuard->endBankWrite(bank);
}

//==== all slots
void CustomizeFile::SetWavFile(const juce::Array<VersionNumber_t>& versions)
{
    // Fills the banks one after another: stage the four slots, commit, then notify. A slot that
    // fails stays empty and does not stop the rest.
    const juce::ScopedLock sl(loadLock);
    // A customize file that lists Version1_1 takes its samples from the sampler folder alone; the
    // paths in its records are then used only for the names.
    const bool fromFolderOnly = versions.contains(Version1_1);
    for (int bank = 0; bank < kBanks; ++bank)
    {
        beginBankLoad((unsigned) bank);
        bool loaded[kSlots] {};
        for (int slot = 0; slot < kSlots; ++slot)
        {
            juce::String& name = customizeData.fileName[bank][slot];
            // Cleared first, so a slot that fails to load does not keep the name of an earlier
            // sample.
            name.clear();
            SampleData* record = &customizeData.sampleRecord(bank, slot);
            int result = kNotFound;
            if (! fromFolderOnly)
            {
                juce::String loadedName;
                result = SetWavFileByQCFFileInfo(bank, slot, record, &loadedName);
                if (result == kOk)
                    name = loadedName;
                loaded[slot] = result == kOk;
            }
            // Only a file that does not exist leads to the folder. An empty path or an unreadable
            // file gives kBadFile, and the slot stays empty.
            if (fromFolderOnly || result == kNotFound)
            {
                juce::String part, loadedName;
                // The name from the record's path wins over the name of the file found in the
                // folder, so the slot shows the sample the customize file refers to.
                if (record->getPath().isNotEmpty())
                    GetWavFileName(record->getPath(), &part);
                result = SetWavFileFromDefaultFolder(bank, slot, record, &loadedName);
                if (result == kOk)
                    name = part.isNotEmpty() ? part : loadedName;
                loaded[slot] = result == kOk;
            }
        }
        // Listeners hear of a slot only after its pointers are published, so a slot reported as
        // loaded can be played at once.
        commitBank((unsigned) bank);
        // The listeners are walked from the last to the first, so one that removes itself in the
        // callback does not make the loop skip another.
        for (int slot = 0; slot < kSlots; ++slot)
            for (int i = listeners.size(); --i >= 0;)
                listeners.getUnchecked(i)->NotifySampleLoaded(this, (unsigned) bank, (unsigned) slot, loaded[slot]);
    }
}

//==== one slot
int CustomizeFile::SetWavFileByQCFFileInfo(int bank, int slot, SampleData* record, juce::String* name)
{
    if (bank < 0 || bank >= kBanks || slot < 0 || slot >= kSlots || record == nullptr)
        return kBadFile;
    const juce::String path = record->getPath();
    if (path.isEmpty())
        return kBadFile;
    return readSlotFile((unsigned) bank, (unsigned) slot, path, record, name, false);
}

int CustomizeFile::SetWavFileFromDefaultFolder(int bank, int slot, SampleData* record, juce::String* name)
{
    if (bank < 0 || bank >= kBanks || slot < 0 || slot >= kSlots || record == nullptr)
        return kBadFile;
    // Bank 0, slot 2 becomes Sampler13.wav. The path is joined without a separator, so the folder
    // has to end in one.
    const juce::String path = getSamplerFolder() + juce::String::formatted("Sampler%d%d.wav", bank + 1, slot + 1);
    return readSlotFile((unsigned) bank, (unsigned) slot, path, record, name, true);
}

int CustomizeFile::readSlotFile(unsigned bank, unsigned slot, const juce::String& path, SampleData* record,
                                juce::String* name, bool wholeFile)
{
    // A path that is not absolute is taken from the working folder.
    const juce::File file = juce::File::getCurrentWorkingDirectory().getChildFile(path);
    // Tells a missing file from one that cannot be used: SetWavFile falls back to the folder on
    // kNotFound, but not on kBadFile, which a directory or a FIFO gives.
    if (! RegularFileStream::existsAtAll(file))
        return kNotFound;
    auto in = RegularFileStream::open(file);
    if (in == nullptr)
        return kBadFile;
    const int result = readSlotStream(bank, slot, *in, record, wholeFile);
    if (result == kOk && name != nullptr)
        *name = file.getFileName();
    return result;
}

// Settles the frame range, fills the record from the header and passes the stream on to
// CopySampleData. With wholeFile the range in the record is replaced; otherwise it is checked
// against the data.
int CustomizeFile::readSlotStream(unsigned bank, unsigned slot, juce::InputStream& in, SampleData* record,
                                  bool wholeFile)
{
    WavChunkInfo info;
    if (GetChunkData(in, info) != kOk)
        return kBadFile;
    // Cannot be zero here, because checkFormat has passed the channels and bits. With 16-bit
    // stereo a frame is 4 bytes, so 1002 data bytes give 250 frames and the odd 2 are dropped.
    const uint64_t frameBytes = (uint64_t) (info.bitsPerSample / 8) * (uint64_t) info.channels;
    const uint64_t frames = info.dataBytes / frameBytes;
    if (wholeFile)
    {
        record->start = 0;
        record->end = (int32_t) std::min<uint64_t>(frames, (uint64_t) INT32_MAX);
        if (record->end <= 0)
            return kBadFile;
    }
    else
    {
        // The range comes from the customize file: it must lie in the data.
        if (! (record->start < record->end) || record->start < 0 || (uint64_t) record->start >= frames)
            return kBadFile;
        // An end beyond the data is shortened, while a start beyond it is refused: of 1000 frames,
        // 900..1200 becomes 900..1000, and 1000..1200 fails.
        if ((uint64_t) record->end > frames)
            record->end = (int32_t) frames;
    }
    record->tempo = info.tempo;
    record->loop = info.loop;
    record->sampleRate = (int32_t) info.sampleRate;
    record->bitsPerSample = info.bitsPerSample;
    record->channels = (uint16_t) info.channels;
    record->dataBytes = (int32_t) std::min<uint64_t>(info.dataBytes, (uint64_t) INT32_MAX);
    return CopySampleData(bank, slot, in, record, info);
}

int CustomizeFile::GetWavFileName(const juce::String& path, juce::String* name)
{
    if (path.isEmpty())
        return kBadFile;
    // A path saved with backslashes would otherwise count as one long name on a system that
    // separates with slashes: kits\kick.wav has to yield kick.wav.
    const juce::String slashed = path.replaceCharacter('\\', '/');
    const juce::String fileName = juce::File::getCurrentWorkingDirectory().getChildFile(slashed).getFileName();
    if (name != nullptr)
        *name = fileName;
    return kOk;
}

//==== header and chunks
int CustomizeFile::GetChunkData(juce::InputStream& in, WavChunkInfo& info)
{
    // Walks the chunks from the header up to the first usable data chunk, collecting format, tempo
    // and loop on the way, and leaves the stream at the first sample.
    info = WavChunkInfo();
    const int64_t length = in.getTotalLength();
    uint8_t head[12];
    if (length < 12 || ! readAt(in, 0, head, 12))
        return kBadFile;

    // The RIFF size leaves out the first 8 bytes of the file, hence the 8 added below: a size of
    // 36 ends the scan at byte 44.
    int64_t scanEnd = 0;
    uint64_t ds64DataBytes = 0;
    int64_t pos = 12;
    if (isId(head, "RF64"))
        info.rf64 = true;
    else if (isId(head, "RIFF"))
        scanEnd = 8 + (int64_t) le32(head + 4);
    else
        return kBadFile;
    if (! isId(head + 8, "WAVE"))
        return kBadFile;

    if (info.rf64)
    {
        // The ds64 chunk must directly follow the header. Its body starts with the 64-bit RIFF
        // size and data size, which stand in for the 32-bit fields.
        uint8_t ds64[8 + 28];
        if (! readAt(in, 12, ds64, (int) sizeof(ds64)) || ! isId(ds64, "ds64") || le32(ds64 + 4) < 28)
            return kBadFile;
        const uint64_t riffSize = le64(ds64 + 8);
        ds64DataBytes = le64(ds64 + 16);
        // A size above the file's length is replaced before the conversion to signed, so a huge
        // value can neither turn negative nor overflow when 8 is added.
        scanEnd = riffSize > (uint64_t) length ? length : 8 + (int64_t) riffSize;
        const uint32_t size = le32(ds64 + 4);
        pos = 12 + 8 + (int64_t) size + (size & 1);
    }
    scanEnd = std::min(scanEnd, length);

    bool haveFmt = false, haveData = false;
    uint16_t formatCode = 0;
    while (pos < scanEnd && pos + 8 <= length)
    {
        uint8_t chunk[8];
        if (! readAt(in, pos, chunk, 8))
            break;
        const uint32_t size = le32(chunk + 4);
        const int64_t body = pos + 8;
        // Chunks are padded to an even length: one of 5 bytes at position 36 has its body at 44
        // and its successor at 50.
        const int64_t next = body + (int64_t) size + (size & 1);   // always past this header

        if (isId(chunk, "tvq1"))
        {
            uint8_t v[8];
            // The scan stops at the data chunk, so a tvq1 chunk placed after the samples is not
            // read, and tempo and loop keep their defaults.
            if (size >= 8 && readAt(in, body, v, 8))
            {
                info.tempo = (int32_t) le32(v);
                info.loop = le32(v + 4) != 0;
            }
        }
        else if (isId(chunk, "data") && (size != 0 || info.rf64))
        {
            if (! haveFmt)
                return kBadFile;   // no format before the samples: nothing can be computed
            const uint64_t declared = info.rf64 ? ds64DataBytes : (uint64_t) size;
            // A file cut short may declare more than it holds, so the size is limited to the bytes
            // that really follow.
            info.dataBytes = std::min<uint64_t>(declared, (uint64_t) (length - body));
            info.dataPosition = body;
            haveData = true;
            break;
        }
        else if (size == 0)
            break;
        else if (isId(chunk, "fmt "))
        {
            uint8_t f[40];
            if (size < 16 || ! readAt(in, body, f, 16))
                return kBadFile;
            formatCode = le16(f);
            info.channels = le16(f + 2);
            info.sampleRate = (int64_t) le32(f + 4);
            info.bitsPerSample = le16(f + 14);
            if (formatCode == kFormatExtensible)
            {
                // The extensible format keeps its real code in the first two bytes of the
                // sub-format GUID, at offset 24, and the 14 bytes after it must match the standard
                // tail. That takes the full 40-byte body.
                if (size < 40 || ! readAt(in, body, f, 40) || std::memcmp(f + 26, kSubFormatTail, 14) != 0)
                    return kBadFile;
                formatCode = le16(f + 24);
                if (formatCode != kFormatPcm && formatCode != kFormatFloat)
                    return kBadFile;
            }
            haveFmt = true;
        }
        pos = next;
    }
    if (! haveFmt || ! haveData)
        return kBadFile;
    info.format = formatCode == kFormatFloat ? kFormatFloat : kFormatPcm;
    if (! checkFormat(info))
        return kBadFile;
    in.setPosition(info.dataPosition);
    return kOk;
}

bool CustomizeFile::checkFormat(WavChunkInfo& info)
{
    // Refusing zero channels here, and odd bit depths below, keeps the frame size that
    // readSlotStream divides by above zero.
    if (info.channels <= 0)
        return false;
    const int bits = info.bitsPerSample;
    if (info.format == kFormatFloat ? bits != 32 : (bits != 8 && bits != 16 && bits != 24 && bits != 32))
        return false;
    if (info.sampleRate == kEngineRate)
        return true;
    // The converter takes rates that are whole multiples of 100 Hz.
    return info.sampleRate > 0 && info.sampleRate <= INT32_MAX
           && converter->init((int) info.sampleRate, kEngineRate, 0.9f) == 1;
}

//==== samples
unsigned CustomizeFile::DataCopy(juce::InputStream& in, const SampleData& record, const WavChunkInfo& info,
                                 float* left, float* right, unsigned maxFrames)
{
    const int bytes = info.bitsPerSample / 8;
    const bool isFloat = info.format == kFormatFloat;
    const uint64_t frameBytes = (uint64_t) bytes * (uint64_t) info.channels;
    // A frame larger than the I/O buffer would make framesPerBlock zero, and the loop below would
    // have nothing to read.
    if (bytes <= 0 || frameBytes == 0 || frameBytes > kIoBufferBytes || record.start < 0 || record.end <= record.start)
        return 0;
    const uint64_t skip = (uint64_t) record.start * frameBytes;
    if (skip >= info.dataBytes)
        return 0;
    const uint64_t available = (info.dataBytes - skip) / frameBytes;
    // The smallest of the requested range, the data left after the start and the room in the
    // output wins, so the return value can be lower than the range.
    const uint64_t wanted = std::min<uint64_t>({ (uint64_t) (record.end - record.start), available, (uint64_t) maxFrames });
    if (! in.setPosition(info.dataPosition + (int64_t) skip))
        return 0;

    const uint64_t framesPerBlock = kIoBufferBytes / frameBytes;
    // With more than two channels the first two are used and the others skipped, as p advances by
    // whole frames.
    const int rightOffset = info.channels >= 2 ? bytes : 0;   // a mono file feeds both channels
    uint64_t done = 0;
    while (done < wanted)
    {
        const uint64_t blockFrames = std::min(framesPerBlock, wanted - done);
        const int got = in.read(ioBuffer.get(), (int) (blockFrames * frameBytes));
        // Bytes of an incomplete last frame are dropped by the division.
        const uint64_t gotFrames = got > 0 ? (uint64_t) got / frameBytes : 0;
        const uint8_t* p = ioBuffer.get();
        for (uint64_t i = 0; i < gotFrames; ++i, p += frameBytes)
        {
            left[done + i] = decodeSample(p, bytes, isFloat);
            right[done + i] = decodeSample(p + rightOffset, bytes, isFloat);
        }
        done += gotFrames;
        if (gotFrames < blockFrames)
            break;   // the file ended early
    }
    return (unsigned) done;
}

int CustomizeFile::CopySampleData(unsigned bank, unsigned slot, juce::InputStream& in, SampleData* record,
                                  const WavChunkInfo& info)
{
    const int64_t frames = (int64_t) record->end - (int64_t) record->start;
    if (frames <= 0)
        return kOutOfRange;
    // Reads at most kReadFrames; a longer range is cut there without an error.
    const unsigned read = DataCopy(in, *record, info, readLeft.get(), readRight.get(), kReadFrames);
    if (read == 0)
        return kOutOfRange;
    if (info.sampleRate == kEngineRate)
        return SaveSampleData(bank, slot, readLeft.get(), readRight.get(), read);

    const int rate = (int) info.sampleRate;
    // Output frames per input frame: 24000 Hz gives 2, so the input is limited to half of
    // kConvertedFrames. The limit is on n, because it is the converted length that has to fit.
    const float ratio = (float) kEngineRate / (float) rate;
    int n = (int) frames;
    if ((float) frames * ratio > (float) kConvertedFrames)
        n = (int) ((float) kConvertedFrames / ratio);
    // The file may have delivered fewer frames than the range asked for, and the rest of readLeft
    // and readRight is not part of this sample.
    n = std::min(n, (int) read);
    if (converter->init(rate, kEngineRate, 0.9f) != 1)
        return kBadFile;
    // The output bound of the converter must fit the buffer, whatever the rounding above.
    while (n > 0 && converter->maxOutputFor(n) > (int) (kConvertedFrames + kConvertedHeadroom))
        --n;
    int count = 0;
    converter->clear();
    converter->convert(n, readLeft.get(), convertedLeft.get(), &count);
    // One converter serves both channels in turn, so it is set up and cleared again; otherwise the
    // end of the left channel would run into the start of the right.
    converter->init(rate, kEngineRate, 0.9f);
    converter->clear();
    converter->convert(n, readRight.get(), convertedRight.get(), &count);
    // A negative count would become a huge unsigned number; as 0 it makes SaveSampleData return
    // kOutOfRange.
    return SaveSampleData(bank, slot, convertedLeft.get(), convertedRight.get(), (unsigned) std::max(count, 0));
}

// Appends one slot to the staged bank as interleaved left and right floats. Slots must come in
// ascending order, because storing one resets the ranges of all slots after it.
int CustomizeFile::SaveSampleData(unsigned bank, unsigned slot, const float* left, const float* right, unsigned frames)
{
    if (bank >= (unsigned) kBanks || slot >= (unsigned) kSlots)
        return kOutOfRange;
    if (stagingBank != (int) bank)
        beginBankLoad(bank);
    // Counted in floats and bounded by both the engine's bank and staging, so the copy in
    // commitBank fits on either side.
    const unsigned capacity = std::min(bankCapacity[bank], kStagingBytes) / (unsigned) sizeof(float);
    if (bankUsed[bank] + 2 > capacity || frames == 0)
        return kOutOfRange;
    float* const out = staging.get() + stagedStart[bank][slot];
    unsigned written = 0;
    // A sample that does not fit is cut and still counts as loaded: with 900 of 1000 floats used,
    // 80 frames are shortened to 50.
    while (written < frames && bankUsed[bank] + 2 <= capacity)
    {
        out[2 * written] = left[written];
        out[2 * written + 1] = right[written];
        ++written;
        bankUsed[bank] += 2;
    }
    const unsigned end = stagedStart[bank][slot] + 2 * written;
    stagedEnd[bank][slot] = end;
    // Later slots start where this one ends and are empty until stored, so a slot that fails
    // leaves no gap.
    for (unsigned s = slot + 1; s < (unsigned) kSlots; ++s)
        stagedStart[bank][s] = stagedEnd[bank][s] = end;
    return kOk;
}
