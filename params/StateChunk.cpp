// The host state chunk: a length, then the sections "para" (the 52 host values), "sett"
// (plug-and-play, skin setting, body colour) and "cstm" (customize-file path, sampler
// folder, customize text). Little-endian throughout.
//
// A project file can hold anything: every length is checked against the bytes that are
// really there before it is used, no loop runs past the bytes left, values are clamped
// into their rows' ranges (NaN taken as the default), and a bad chunk stops at its first
// fault, leaving what was already applied in place.
#include "params/ParameterManager.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

using namespace tvqrow;

namespace
{
constexpr size_t kParaBytes = (size_t) kNumHostRows * 4;
constexpr uint32_t kSettBytes = 9;
constexpr int kMaxLoggedExtraValues = 64;

class ChunkWriter
{
public:
    void u32(uint32_t v)
    {
        const uint8_t b[4] = { (uint8_t) v, (uint8_t) (v >> 8), (uint8_t) (v >> 16), (uint8_t) (v >> 24) };
        bytes.insert(bytes.end(), b, b + 4);
    }
    void f32(float v)
    {
        uint32_t u;
        std::memcpy(&u, &v, 4);
        u32(u);
    }
    void u8(uint8_t v) { bytes.push_back(v); }
    void tag(const char* t) { bytes.insert(bytes.end(), t, t + 4); }
    void text(const juce::String& s)
    {
        const auto n = s.getNumBytesAsUTF8();
        u32((uint32_t) n);
        const auto* p = reinterpret_cast<const uint8_t*>(s.toRawUTF8());
        bytes.insert(bytes.end(), p, p + n);
    }
    std::vector<uint8_t> bytes;
};

// Reads from the front of a byte range; a read that does not fit reads nothing.
class ChunkReader
{
public:
    ChunkReader(const uint8_t* d, size_t n) : data(d), left(n) {}

    size_t bytesLeft() const noexcept { return left; }

    bool read(void* dst, size_t n) noexcept
    {
        if (n > left)
            return false;
        std::memcpy(dst, data, n);
        advance(n);
        return true;
    }
    bool u32(uint32_t& v) noexcept
    {
        uint8_t b[4];
        if (! read(b, 4))
            return false;
        v = (uint32_t) b[0] | ((uint32_t) b[1] << 8) | ((uint32_t) b[2] << 16) | ((uint32_t) b[3] << 24);
        return true;
    }
    bool i32(int32_t& v) noexcept
    {
        uint32_t u = 0;
        if (! u32(u))
            return false;
        std::memcpy(&v, &u, 4);
        return true;
    }
    bool f32(float& v) noexcept
    {
        uint32_t u = 0;
        if (! u32(u))
            return false;
        std::memcpy(&v, &u, 4);
        return true;
    }
    // The next n bytes as a reader of their own; false when fewer are left.
    bool section(size_t n, ChunkReader& out) noexcept
    {
        if (n > left)
            return false;
        out = ChunkReader(data, n);
        advance(n);
        return true;
    }
    const uint8_t* current() const noexcept { return data; }
    void advance(size_t n) noexcept
    {
        data += n;
        left -= n;
    }

private:
    const uint8_t* data;
    size_t left;
};

// Reads a tag and the length after it (both consumed even when the tag is wrong) and
// tells whether the tag is the one of the given kind.
bool checkChunk(ChunkReader& r, int kind, uint32_t& length)
{
    static const char* const tags[3] = { "para", "sett", "cstm" };
    char t[4] = {};
    length = 0;
    const bool haveTag = r.read(t, 4);
    r.u32(length);
    return haveTag && kind >= 0 && kind < 3 && std::memcmp(t, tags[kind], 4) == 0;
}

// Strict UTF-8 structure check, so that decoding never reads past the string's bytes.
bool isValidUtf8(const uint8_t* p, size_t n)
{
    size_t i = 0;
    while (i < n)
    {
        const uint8_t c = p[i];
        int extra = 0;
        uint32_t cp = 0;
        if (c < 0x80) { ++i; continue; }
        if ((c & 0xE0) == 0xC0) { extra = 1; cp = c & 0x1F; }
        else if ((c & 0xF0) == 0xE0) { extra = 2; cp = c & 0x0F; }
        else if ((c & 0xF8) == 0xF0) { extra = 3; cp = c & 0x07; }
        else return false;
        if ((size_t) extra > n - i - 1)
            return false;
        for (int k = 1; k <= extra; ++k)
        {
            const uint8_t cc = p[i + (size_t) k];
            if ((cc & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        static const uint32_t minimum[4] = { 0, 0x80, 0x800, 0x10000 };
        if (cp < minimum[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += (size_t) extra + 1;
    }
    return true;
}

// One length-prefixed string of the "cstm" section.
bool readText(ChunkReader& r, juce::String& out)
{
    int32_t length = 0;
    if (! r.i32(length) || length < 0 || (size_t) length > r.bytesLeft())
        return false;
    const auto* p = r.current();
    if (! isValidUtf8(p, (size_t) length))
        return false;
    out = length > 0 ? juce::String::fromUTF8(reinterpret_cast<const char*>(p), length) : juce::String();
    r.advance((size_t) length);
    return true;
}

// Momentary controls: a project holds them at rest (0), a restore skips their saved values
// and brings them to rest, so that a restore is final whatever was pressed or pulled before
// it. Hold and the X-PAD position latch: they are saved as they are and restored from rest.
bool isMomentaryControl(int row)
{
    switch (row)
    {
        case TapButton: case NudgePlusButton: case NudgeMinusButton: case OverDubButton:
        case XpadTouch: case ReleaseLever: case DeleteButton: case MuteButton:
            return true;
        default:
            return false;
    }
}

// The order in which a restore brings them to rest: BankShift (held, it turns the restored ROLL
// into a bank press; the state's own value is restored after the X-PAD sounds), the lever (the
// restored values then take the plain path), OverDub, Delete and Mute before the position (they
// hold or freeze it), the finger and Hold before the position they keep.
constexpr int kRowsToRest[] = { BankShiftButton, ReleaseLever, OverDubButton, DeleteButton, MuteButton, TapButton,
                                NudgePlusButton, NudgeMinusButton, XpadTouch, HoldButton, XpadPosition };
} // namespace

void ParameterManager::bringPerformanceControlsToRest(const float* restoredValues)
{
    // A pad press or a touch that the audio thread has not taken yet does not sound after it.
    for (int row = RollButton; row <= HihatButton; ++row)
        ClearEdgeUp(row);
    ClearEdgeUp(XpadTouch);

    // A Release FX that ends now (here or in the next frame on the audio thread) keeps the
    // Isolate and Scene FX the chunk lights and switches the others off: its latches are set
    // to the restored values before the lever is let go.
    for (int row : { IsolatorButton, CutAddButton, TransRollButton, GateDriveButton })
        elements[(size_t) row]->SetReleaseFXRequestParam(restoredValues[row] >= 0.5f ? 1 : 0);
    for (int row = BpfEchoButton; row <= ReverbDownButton; ++row)
        elements[(size_t) row]->SetReleaseFXRequestParam(restoredValues[row] >= 0.5f ? 1 : 0);
    elements[OverDubButton]->SetReleaseFXRequestParam(0);

    for (int row : kRowsToRest)
    {
        const bool atRest = row == XpadPosition
                                ? getParameterRaw(XpadPosition) == 0 && getParameterRaw(XpadDspPosition) < 0
                                : getParameterRaw(row) == 0;
        if (! atRest)
            setParameterNotifyingHost(row, 0.0f, false);
    }
}

void ParameterManager::getAllParameterState(juce::MemoryBlock& block) const
{
    ChunkWriter w;
    w.u32(0);   // the length, filled in last

    w.tag("para");
    w.u32((uint32_t) kParaBytes);
    for (int row = 0; row < kNumHostRows; ++row)
    {
        float v;
        if (isMomentaryControl(row))
            v = 0.0f;
        else if (row >= KickButton && row <= HihatButton)
            v = getElementsDisplayParameter(row) > 0 ? 1.0f : 0.0f;   // the lit X-PAD sound
        else
            v = getParameter(row);
        w.f32(v);
    }

    w.tag("sett");
    w.u32(kSettBytes);
    w.u8(getPlugAndPlayStatus() ? 1 : 0);
    w.u32((uint32_t) skinSetting.load(std::memory_order_relaxed));
    w.u32((uint32_t) deviceColour.load(std::memory_order_relaxed));

    // The customize file in force, as it was loaded (not a fresh read of its file).
    const auto path = customizeSource->getQcfPath();
    const auto folder = customizeSource->getSamplerFolder();
    const auto text = customizeSource->getQcfTextInForce();
    w.tag("cstm");
    w.u32((uint32_t) (path.getNumBytesAsUTF8() + folder.getNumBytesAsUTF8() + text.getNumBytesAsUTF8() + 12));
    w.text(path);
    w.text(folder);
    w.text(text);

    const auto n = (uint32_t) (w.bytes.size() - 4);
    for (int i = 0; i < 4; ++i)
        w.bytes[(size_t) i] = (uint8_t) (n >> (8 * i));
    block.replaceAll(w.bytes.data(), w.bytes.size());
}

void ParameterManager::setAllParameterState(const juce::MemoryBlock& block)
{
    setAllParameterState(block.getData(), block.getSize());
}

void ParameterManager::setAllParameterState(const void* data, size_t size)
{
    // The restore reads files and allocates, so it never runs on the audio thread: it
    // waits for the gate instead, and so never meets a block's writes.
    gate.runAlone([&] {
        // No report to the host is in flight while the rows are restored, and none made
        // before or during the restore reaches the host after it: the host learns the
        // restored values from the restore itself (ReportFence.h).
        const ReportFence::Closed noReports(reportFence, onMessageThread());
        setAllParameterStateNow(data, size);
    });
    // What waits for the message thread since the fence was closed.
    if (! notifications.isEmpty())
        waker.wake();
}

void ParameterManager::setAllParameterStateNow(const void* data, size_t size)
{
    {
        const juce::ScopedLock sl(stateLogLock);
        stateLog.clear();
    }
    ChunkReader r(static_cast<const uint8_t*>(data), data != nullptr ? size : 0);

    uint32_t total = 0;
    if (! r.u32(total) || total != r.bytesLeft())
    {
        logState("Data Size Error.");
        return;
    }

    //==== parameter values
    uint32_t length = 0;
    ChunkReader para(nullptr, 0);
    if (! checkChunk(r, 0, length) || ! r.section(length, para))
    {
        logState("Parameter Chunk Error.");
        return;
    }
    // The 52 values, each clamped into its row's range (NaN taken as the default); a short
    // section leaves the rest at 0, as a truncated value reads.
    float values[kNumHostRows] = {};
    const uint32_t count = length / 4;
    {
        ChunkReader front = para;
        for (int row = 0; row < kNumHostRows && (uint32_t) row < count; ++row)
        {
            float v = 0.0f;
            front.f32(v);
            const auto& e = *elements[(size_t) row];
            values[row] = std::isnan(v) ? e.getParameterFloat(gParaTable[row].defaultValue) : juce::jlimit(0.0f, 1.0f, v);
        }
    }

    // Nothing pressed, held or pulled before the restore acts on it.
    bringPerformanceControlsToRest(values);

    // From here the restore applies: a change queued before it (a deferred change, a value
    // from the unit, a report to the host, an interlock of the rest above) does not land
    // after it.
    gate.restoreBegins();

    float bankValues[4] = {};
    int extraLogged = 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        float v = 0.0f;
        para.f32(v);
        const int row = (int) i;
        if (row >= kNumHostRows)
        {
            // Values beyond the 52 rows of this format are logged and skipped.
            if (extraLogged < kMaxLoggedExtraValues)
                logState(juce::String(v));
            else if (extraLogged == kMaxLoggedExtraValues)
                logState(juce::String((int) (count - i)) + " further values skipped.");
            ++extraLogged;
            continue;
        }
        if (isMomentaryControl(row))
            continue;

        // Nothing outside the row's range reaches the engine.
        auto& e = *elements[(size_t) row];
        v = values[row];

        if (row >= KickButton && row <= HihatButton)
        {
            const int lit = (int) ((double) v + 0.5);   // the lit sound, shown but not pressed
            e.setDisplayParameter(lit);
            NotifyToGuiSetRequestValue(row, lit, true);
        }
        else if (row >= BankLed1Button && row <= BankLed4Button)
            bankValues[row - BankLed1Button] = v;   // after the sampler files, below
        else if (row != BankShiftButton)   // after ROLL, which it would turn into a bank press
            setParameterNotifyingHost(row, v, false);
    }
    if (count > (uint32_t) BankShiftButton)
        setParameterNotifyingHost(BankShiftButton, values[BankShiftButton], false);
    setParameter(XpadDspPosition, -1.0f, false);

    //==== settings
    ChunkReader sett(nullptr, 0);
    if (! checkChunk(r, 1, length) || length < kSettBytes || ! r.section(length, sett))
    {
        logState("Setting Chunk Error.");
        return;
    }
    uint8_t plugAndPlayByte = 0;
    int32_t skin = 0, colour = 0;
    sett.read(&plugAndPlayByte, 1);
    sett.i32(skin);
    sett.i32(colour);
    setPlugAndPlayStatus(plugAndPlayByte != 0);
    // Kept as they came, so that the state saves back what it restored. The skin choice
    // shows a number without a skin as Black, and the panel is told Black for it.
    skinSetting.store((int) skin, std::memory_order_relaxed);
    deviceColour.store((int) colour, std::memory_order_relaxed);
    const int shownColour = skin != 0 ? (int) skin : (int) colour;
    NotifyMidiStatusChangedToGui(GetConnectionStatus(), shownColour >= 1 && shownColour <= 3 ? shownColour : 1);
    // A longer section of a later format: its further bytes are skipped with it.

    //==== customize file
    ChunkReader cstm(nullptr, 0);
    juce::String path, folder, text;
    if (! checkChunk(r, 2, length) || ! r.section(length, cstm) || ! readText(cstm, path)
        || ! readText(cstm, folder) || ! readText(cstm, text))
    {
        logState("Custamize Chunk Error.");
        return;
    }
    if (customizeSource->ReadCutomizeFile(text, path, folder) == 1000)
    {
        setAllCustomizeData();
        SetCustomizeDataLoadedFlag(1);
        updateGUIForLoadedCustomizeDataIntoReleaseFXToGui(0, 1);
    }
    else
        setAllCustomizeData();   // the factory values the reader put in force

    //==== bank LEDs, lit only now that the sampler files are read; a bank the state holds
    // unlit goes off
    for (int b = 0; b < 4; ++b)
        if ((int) (bankValues[b] + 0.5f) == 1)
            setParameterNotifyingHost(BankLed1Button + b, bankValues[b], false);
        else if (getParameterRaw(BankLed1Button + b) != 0)
            setParameterNotifyingHost(BankLed1Button + b, 0.0f, false);
}
