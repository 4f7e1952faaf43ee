#pragma once
// The overdub sequencer: one 4-beat bar of X-PAD command words (1/32 beat per slot) that
// records what the player does while OverDub is on and plays it back every bar, with a
// mute mask and an exclusive mask over the recorded sounds.
//
// Command word: bit 0 ROLL, bits 1..4 KICK, SNARE, CLAP, HIHAT, bit 5 front-quantize mark,
// bits 8..11 X-PAD position + 1, bits 12..13 touch-start marks.
//
// Threads. Everything runs on the audio thread except the mask requests
// (SetMuteSequence, DeleteSequence, SetXPadExclusiveSequence), which only record pending bits
// in atomics; the audio thread takes them at the start of the next frame
// (ApplyPendingRequests), so a delete is never undone by the frame's own write-back and
// no recorded event is lost. Plain C++, no allocation.
#include <atomic>
#include <cstdint>

class BeatManager;

class BeatOverDubFunction
{
public:
    static constexpr int kSlots = 128;
    static constexpr uint16_t kEventMask = 0xFFDF;

    BeatOverDubFunction();

    //==== per frame (audio thread)
    uint16_t OverDubMain(uint16_t& command, const uint16_t (&xpadPos)[5], BeatManager* clock, int& startState,
                         int& RollIndex, uint16_t selectedSounds, int quantize);
    void SetDSPEndPhase();
    int GetShowOverDubAnimationFlag() const;
    uint16_t GetOverDubAnimationCommand() const;
    uint16_t GetReadSequenceData() const { return readSequence; }
    int GetPreXPadPosition() const { return ((preDisplayCommand >> 8) & 0xF) - 1; }
    int GetXPadPosChangedFlagRollOnly() const;
    // Takes the requests other threads posted since the last frame.
    void ApplyPendingRequests();

    //==== masks, any thread: applied at the start of the next frame
    void SetMuteSequence(uint16_t bits) { pendingMute.fetch_xor(bits); }        // toggles
    void DeleteSequence(uint16_t bits) { pendingDelete.fetch_or(bits); }
    void SetXPadExclusiveSequence(uint16_t bits) { pendingExclusive.fetch_xor(bits); }   // toggles

    //==== masks, audio thread: at once (the processor's Delete and Mute buttons, OverDub off)
    void ToggleMuteNow(uint16_t bits) { muteSequence.store((uint16_t) (muteSequence.load() ^ bits)); }
    void DeleteNow(uint16_t bits);
    void ClearMuteSequence() { muteSequence.store(0xFFFF); }
    void ClearExclusiveSequence() { exclusiveSequence.store(0xFFFF); }

    //==== readers, any thread
    uint16_t GetMuteSequence() const { return muteSequence.load(); }
    uint16_t GetExclusiveSequence() const { return exclusiveSequence.load(); }

    //==== the rest of the sequencer's operations
    void InitCommand();
    void InitRestTime();
    void WriteCommand(int slot, uint16_t bits, int RollIndex);
    uint16_t ReadCommand(int slot, int quantize, int quarterTick);
    int SearchInit(int& found) const;
    int SearchRollDataExist() const;
    void SetLastSelectKey(uint16_t sounds) { lastSelectedSounds = sounds; }
    uint16_t GetLastSelectKey() const { return lastSelectedSounds; }
    static int GetReadOrInputXPadPosData(uint16_t command) { return ((command >> 8) & 0xF) - 1; }
    void SetDisplayXPadCommand(uint16_t c) { displayCommand = c; }
    uint16_t GetDisplayXPadCommand() const { return displayCommand; }
    static int CalcReadPoint(double bar);
    void ClearInOverDubQuantizeVector() { quantizeVector = 0; }
    void SetInOverDubFrontQuantizeVector() { quantizeVector = 1; }
    void SetInOverDubAfterQuantizeVector() { quantizeVector = -1; }
    int GetInOverDubQuantizeVector() const { return quantizeVector; }
    void ClearXPadNoReWriteFlag() { noRewriteFlag = 0; }
    void SetXPadNoReWriteFlag() { noRewriteFlag = 1; }
    int GetXPadNoReWriteFlag() const { return noRewriteFlag; }
    static uint16_t CreateFrontQuantizeRollCommand(BeatManager* clock, double value);

    uint16_t getSlot(int slot) const { return sequence[slotIndex(slot)]; }

    // Slot index of any integer, folded into 0..127 (also below 0).
    static int slotIndex(long long k) { return (int) (((k % kSlots) + kSlots) % kSlots); }

private:
    void OverDubStartProcess(uint16_t c0, int& startState, BeatManager* clock, int quantize);
    uint16_t OverDubNowProcess(uint16_t& command, BeatManager* clock, int& RollIndex, uint16_t& front,
                               int quantize);
    uint16_t OverDubXPadCommand(uint16_t input, uint16_t read, BeatManager* clock, const uint16_t (&xpadPos)[5],
                                int quantize);
    void WriteDataButtonEvent(uint16_t event, int quantize, double bar, int RollIndex);
    uint16_t WriteDataXPadEvent(uint16_t event, int quantize, double bar, int& rollBit, BeatManager* clock);
    void WriteCommandForXPad(int slot, uint16_t event, int quantize);
    void SetEachXPadOffset(uint16_t bits, double bar, int quantize);
    uint16_t CreateXPadDirectionBeatCommand(BeatManager* clock, int division) const;
    void SearchLastKeySequenceData(double bar);
    void ClearXPadTouchEdge(double bar, int quantize);
    bool hasAnyEvent() const;

    uint16_t sequence[kSlots] {};
    int writeFlag = 0;
    uint16_t lastWriteMask = 0;
    double padOffset[6] {};
    int padValid[6] {};
    int quantizeVector = 0;
    uint16_t lastSelectedSounds = 0;
    uint16_t touchStartSounds = 0;
    int lastTouchIndex = 0;
    int startFlag = 1;
    uint16_t displayCommand = 0, preDisplayCommand = 0;
    uint16_t result = 0, preResult = 0;
    uint16_t readSequence = 0, preReadSequence = 0;
    int noRewriteFlag = 0;

    std::atomic<uint16_t> muteSequence { 0xFFFF };
    std::atomic<uint16_t> exclusiveSequence { 0xFFFF };
    std::atomic<uint16_t> pendingMute { 0 };
    std::atomic<uint16_t> pendingDelete { 0 };
    std::atomic<uint16_t> pendingExclusive { 0 };
};
