#pragma once
// Reads a customize file (QCF: XML text) into a CustomizeData_t, checks every value
// against its maximum and falls back to the factory defaults when anything is wrong;
// then loads the WAV file of each of the sixteen sampler slots, converts it to stereo
// float at 48 kHz and writes it into the engine's sampler bank memory.
//
// Threads: the loads run on the message thread (LOAD) or on the host's thread (state
// restore) and are serialised by one lock; the audio thread never calls in here. The
// engine reads the bank memory and the slot pointers without a lock, so a bank is first
// assembled in a staging copy and then committed in one short step: every slot of the
// bank is emptied (end = start), the samples are copied in, and each slot is published
// with its start pointer and then its end pointer (release stores). An engine that reads
// a slot's start and then its end pointer therefore never meets a slot whose memory is
// half written. A BankWriteGuard, when set, brackets each commit so that the owner can
// keep the engine off the bank entirely (a pad still playing the old sample).
#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>

#include "dsp/c_src.h"
#include "customize/CustomizeData.h"

// What the header and chunks of a WAV file say about its samples.
struct WavChunkInfo
{
    int32_t tempo = 0;              // 'tvq1': BPM x 100
    bool loop = false;              // 'tvq1': loop flag
    uint16_t format = 0;            // 1 integer PCM, 3 float (WAVE_FORMAT_EXTENSIBLE resolved)
    int64_t sampleRate = 0;
    int bitsPerSample = 0;
    int channels = 0;
    uint64_t dataBytes = 0;         // within the file
    int64_t dataPosition = 0;       // file position of the first sample
    bool rf64 = false;
};

class CustomizeFile
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        // Once per sampler slot after a customize file has been loaded.
        virtual void NotifySampleLoaded(CustomizeFile* file, unsigned bank, unsigned slot, bool loaded) = 0;
    };

    // Called on the loading thread around each commit of a bank into the engine's memory.
    class BankWriteGuard
    {
    public:
        virtual ~BankWriteGuard() = default;
        virtual void beginBankWrite(unsigned bank) = 0;
        virtual void endBankWrite(unsigned bank) = 0;
    };

    static constexpr const char* kLoadDialogTitle = "Select file to load...";
    static constexpr const char* kLoadDialogPattern = "*.QCF";

    // Far above any real customize file (sixteen paths of 1023 characters and the values).
    static constexpr int kMaxTextLength = 512 * 1024;
    static constexpr int kMaxElementDepth = 32;

    static constexpr unsigned kReadFrames = 0x300040;        // samples of one file as read
    static constexpr unsigned kConvertedFrames = 0xC0010;    // after conversion to 48 kHz
    static constexpr unsigned kConvertedHeadroom = 2;
    static constexpr unsigned kStagingBytes = 0x600000;      // one bank

    CustomizeFile();
    ~CustomizeFile();
    CustomizeFile(const CustomizeFile&) = delete;
    CustomizeFile& operator=(const CustomizeFile&) = delete;

    //==== loading
    // LOAD, called with the file that the editor's file dialog chose (juce::File() when the
    // user cancelled): 1000 loaded, 1002 cancelled, 1003 a bad or missing file.
    int ReadCutomizeFile(const juce::File& chosen);
    // Where the LOAD dialog starts: the last customize file loaded, else the working folder.
    juce::File getLoadDialogStart() const;
    // Restore from the text stored in the host state: 1000, or 1003 for every failure.
    int ReadCutomizeFile(const juce::String& text, const juce::String& path, const juce::String& folder);

    //==== parsing
    // Splits the text into its documents: 1000, 1003 (also for text that is too long or
    // not valid UTF-8) or 1004 (no document found).
    int GetXmlData(const juce::String& text, juce::StringArray& documents, juce::Array<VersionNumber_t>& versions);
    // The same for the whole text of a file; 1003 when it cannot be read.
    int GetXmlData(const juce::File& file, juce::StringArray& documents, juce::Array<VersionNumber_t>& versions);
    // Parses every document over the factory defaults: 1000 or 1003.
    int SetXmlData(const juce::StringArray& documents, const juce::Array<VersionNumber_t>& versions);
    bool parseXml(const juce::XmlElement& root, VersionNumber_t version);
    int parseIsolateFxXml(const juce::XmlElement& root, VersionNumber_t version);
    int parseSceneFxXml(const juce::XmlElement& root, VersionNumber_t version);
    int parseReleaseFxXml(const juce::XmlElement& root, VersionNumber_t version);
    int parseXPadFxXml(const juce::XmlElement& root, VersionNumber_t version);
    // The first child `name` of `element` read as an integer within minimum..maximum:
    // 1000 and stored, or 1001 (missing or out of range) and nothing stored.
    static int checkXmlIntValue(const juce::XmlElement& element, const char* name, int32_t& out,
                                int minimum, int maximum);
    // Decimal integer: leading white space skipped, an optional minus sign, digits up to
    // the first other character; no digits read as 0; saturates at the int32 limits.
    static int32_t readQcfInteger(const juce::String& text);
    // Parses XML from text only (nothing outside the text is ever read). A text longer
    // than kMaxTextLength, not valid UTF-8, nested deeper than kMaxElementDepth or
    // carrying a document type declaration is refused (null), as is text that does not parse.
    static std::unique_ptr<juce::XmlElement> parseDocument(const juce::String& text);

    //==== data
    void InitCustomizeData();
    void GetCutomizeData(CustomizeData_t* out) const;
    // The sixteen slot records (bank b, slot s at b * 4 + s) as the sampler logic keeps
    // them after a load: only slot 0 of a bank loops, and only above 39.99 BPM.
    void GetSamplerInfo(SampleData out[customize::kSampleRecords]) const;
    // The whole text of a regular file of at most kMaxTextLength bytes; empty otherwise.
    static juce::String getQcfFileString(const juce::String& path);
    // What the host state stores: the path and sampler folder of the last successful load
    // and the text then loaded, which is the text in force (empty after a failed load).
    void getStateStrings(juce::String& path, juce::String& folder, juce::String& text) const;
    juce::String getQcfPath() const;
    juce::String getSamplerFolder() const;
    // The name kept for sampler slot (bank, slot) by the last sampler load.
    juce::String getFileName(int bank, int slot) const;

    void AddListener(Listener* listener);
    void RemoveListener(Listener* listener);
    void setBankWriteGuard(BankWriteGuard* guard);

    //==== sampler loader
    // The engine's bank memory and the addresses of its eight slot pointers (bank 0..3);
    // every slot starts empty at the bank's base.
    void SetSamplerBankAddressInfo(unsigned bank, float* base, unsigned capacityBytes,
                                   float** start0, float** start1, float** start2, float** start3,
                                   float** end0, float** end1, float** end2, float** end3);
    // Empties every slot of the bank (all eight pointers at the bank's base).
    void SetDefaultAddress(unsigned bank);
    // Loads all sixteen slots, bank by bank; the listeners hear of each slot.
    void SetWavFile(const juce::Array<VersionNumber_t>& versions);
    // One slot, into the bank's staging copy: 1000, 1001 (no room), 1003 (bad file or
    // record) or 1004 (no such file). `name` receives the loaded file's name.
    int SetWavFileByQCFFileInfo(int bank, int slot, SampleData* record, juce::String* name);
    int SetWavFileFromDefaultFolder(int bank, int slot, SampleData* record, juce::String* name);
    // The file-name part of a path, backslashes read as slashes: 1000, or 1003 when empty.
    static int GetWavFileName(const juce::String& path, juce::String* name);
    // Reads the header and chunks and checks the format: 1000 with the stream at the
    // first sample, or 1003.
    int GetChunkData(juce::InputStream& in, WavChunkInfo& info);
    // Reads frames record.start .. record.end (at most maxFrames and what the data
    // holds) as float, a mono file into both channels; returns the frames read.
    unsigned DataCopy(juce::InputStream& in, const SampleData& record, const WavChunkInfo& info,
                      float* left, float* right, unsigned maxFrames);
    // Reads, converts to 48 kHz and stores one slot: 1000, 1001 or 1003.
    int CopySampleData(unsigned bank, unsigned slot, juce::InputStream& in, SampleData* record,
                       const WavChunkInfo& info);
    // Writes frames into the bank's staging copy after the slots before it: 1000 (also
    // when cut at the bank's end) or 1001 (no room, nothing written).
    int SaveSampleData(unsigned bank, unsigned slot, const float* left, const float* right, unsigned frames);
    // Starts assembling a bank afresh in the staging copy: every slot empty, nothing used.
    void beginBankLoad(unsigned bank);
    // Publishes the bank's staging copy into the engine's memory and slot pointers.
    void commitBank(unsigned bank);

    unsigned getBankUsed(unsigned bank) const { return bank < 4 ? bankUsed[bank] : 0; }

private:
    int readSlotFile(unsigned bank, unsigned slot, const juce::String& path, SampleData* record, juce::String* name,
                     bool wholeFile);
    int readSlotStream(unsigned bank, unsigned slot, juce::InputStream& in, SampleData* record, bool wholeFile);
    bool checkFormat(WavChunkInfo& info);
    void setTextInForce(const juce::String& path, const juce::String& folder, const juce::String& text);
    void clearTextInForce();
    static bool readTextFile(const juce::File& file, juce::String& text);

    juce::CriticalSection loadLock;     // one load at a time; guards customizeData
    mutable juce::CriticalSection stateLock;
    juce::String qcfPath;
    juce::String samplerFolder;
    juce::String qcfText;               // the text in force

    CustomizeData_t customizeData;
    juce::Array<Listener*> listeners;
    BankWriteGuard* bankGuard = nullptr;

    //==== loader
    float* bankBase[4] {};
    unsigned bankCapacity[4] {};
    float** slotStartCell[4][4] {};
    float** slotEndCell[4][4] {};
    unsigned bankUsed[4] {};

    std::unique_ptr<float[]> readLeft, readRight;
    std::unique_ptr<float[]> convertedLeft, convertedRight;
    std::unique_ptr<float[]> staging;                 // the bank being assembled
    std::unique_ptr<uint8_t[]> ioBuffer;              // raw sample bytes on their way in
    static constexpr unsigned kIoBufferBytes = 512 * 1024;
    int stagingBank = -1;
    unsigned stagedStart[4][4] {};                    // float offsets in the bank
    unsigned stagedEnd[4][4] {};
    std::unique_ptr<c_src> converter;
};
