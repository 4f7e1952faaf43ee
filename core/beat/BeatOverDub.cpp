/*
 * Records sounds and X-PAD moves into a four-beat bar cut into 32 slots per beat, and plays the
 * bar back over the live input. OverDubMain runs a frame: it resets or starts the recording,
 * writes the incoming command into a slot, reads the slot whose 1/32 line the clock has just
 * crossed, then adds the hits repeated by a held X-PAD position. The clock must be advanced first,
 * and SetDSPEndPhase belongs after the frame's readers, since the change checks compare with what
 * it saves. Deletes and mask toggles wait in atomics until ApplyPendingRequests takes them.
 */
#include "core/beat/BeatOverDub.h"

#include "core/beat/BeatManager.h"

#include <cmath>

namespace
{
// These are indexes into gcXPadBeatTable, so they must follow any reordering of that table.
constexpr int kBarDivision = 4;       // 4 beats
constexpr int kQuarterDivision = 12;  // 1/4 beat
constexpr int kStepDivision = 18;     // 1/32 beat
// A slot word keeps its sounds in the low byte (bit 0 is the roll), the X-PAD position in these
// four bits and the touch marks in 0x3000.
constexpr uint16_t kPositionBits = 0x0F00;
constexpr uint16_t kTouchMarks = 0x3000;
constexpr uint16_t kTouchMarkLater = 0x2000;

inline long long floorToInt(double x) { return (long long) std::floor(x); }
inline bool isEvent(uint16_t c) { return (c & BeatOverDubFunction::kEventMask) != 0; }
inline bool isButtonEvent(uint16_t c) { return (c & 0xFF) != 0; }

// Nearest grid line of a bar position: quarter beats with quantize on (slot = 8 per
// line), 1/32 beats with it off.
inline long long nearestLine(double bar, int quantize)
{
    return quantize != 0 ? floorToInt(4.0 * bar + 0.5) : floorToInt(32.0 * bar + 0.5);
}
} // namespace

BeatOverDubFunction::BeatOverDubFunction() = default;

int BeatOverDubFunction::CalcReadPoint(double bar)
{
    // Rounding keeps a position a hair under its line on that line: 32 * bar = 7.999 reads slot 8,
    // where a plain floor would replay slot 7.
    return slotIndex(floorToInt(32.0 * bar + 0.5));
}

//==============================================================================
// Frame

void BeatOverDubFunction::ApplyPendingRequests()
{
    // Each exchange takes the bits and clears them in one step, so a request posted meanwhile
    // stays for the next call.
    if (const uint16_t del = pendingDelete.exchange(0); del != 0)
        DeleteNow(del);
    if (const uint16_t mute = pendingMute.exchange(0); mute != 0)
        ToggleMuteNow(mute);
    if (const uint16_t ex = pendingExclusive.exchange(0); ex != 0)
        exclusiveSequence.store((uint16_t) (exclusiveSequence.load() ^ ex));
}

uint16_t BeatOverDubFunction::OverDubMain(uint16_t& command, const uint16_t (&xpadPos)[5], BeatManager* clock,
                                          int& startState, int& RollIndex, uint16_t selectedSounds, int quantize)
{
    // OverDubNowProcess zeroes the command once it is recorded, so the X-PAD step below needs this
    // copy.
    const uint16_t c0 = command;
    if (startState == 0)
    {
        InitCommand();
        InitRestTime();
        lastSelectedSounds = selectedSounds;
        startFlag = 1;
        RollIndex = 1;
        quantizeVector = 0;
        readSequence = 0;
        lastTouchIndex = 0;
        noRewriteFlag = 0;
        startState = 1;
    }
    // State 0 falls through to here in the same frame, so an event that arrives during the reset
    // still starts the bar. The grid restart has to come before the bar position is read for
    // writing.
    if (startState == 1)
        OverDubStartProcess(c0, startState, clock, quantize);

    uint16_t front = 0;
    const uint16_t b = OverDubNowProcess(command, clock, RollIndex, front, quantize);
    readSequence = b;
    const uint16_t c = OverDubXPadCommand(c0, b, clock, xpadPos, quantize);
    // A position from the X-PAD step replaces the recorded one. Merging both would mix their bits
    // into a third position: 0x0100 and 0x0200 would read as 0x0300.
    uint16_t out = (uint16_t) (c | ((c & kPositionBits) != 0 ? (b & ~kPositionBits) : b));

    // Until the first event every frame starts the recording anew.
    if (! hasAnyEvent())
        startState = 0;

    out = (uint16_t) (out | front);
    // Saved before the mask below, so the position change check still sees the X-PAD position
    // while its output is muted.
    result = out;
    if ((GetMuteSequence() & 0xFF00) == 0)
        out &= 0x00FF;
    return out;
}

void BeatOverDubFunction::OverDubStartProcess(uint16_t c0, int& startState, BeatManager* clock, int quantize)
{
    if (! isEvent(c0))
        return;
    // The bar begins at the first event: on the nearest quarter line (quantize) or 1/32 line.
    clock->CalcOffsetOverDub(quantize, 0.25, std::fmod(clock->GetNoOffsetBaseBeatTimer(), 0.25));
    startState = 2;
}

uint16_t BeatOverDubFunction::OverDubNowProcess(uint16_t& command, BeatManager* clock, int& RollIndex,
                                                uint16_t& front, int quantize)
{
    const double bar = clock->GetDirectBeatTime(kBarDivision);
    // Passed by reference below, because the first X-PAD event takes its roll bit from the sounds
    // lit at the start, not from the command.
    int rollBit = command & 1;
    uint16_t x = 0;
    front = 0;

    if (isEvent(command))
    {
        if (isButtonEvent(command))
            WriteDataButtonEvent(command, quantize, bar, RollIndex);
        else
            x = (uint16_t) (WriteDataXPadEvent(command, quantize, bar, rollBit, clock) & 0xFF);
        command = 0;

        // A roll that starts just after its grid line is played from the line.
        if (rollBit != 0 && quantizeVector == 1 && RollIndex == 1)
        {
            clock->SetQuantizeValue(clock->GetDirectBeatTime(quantize != 0 ? kQuarterDivision : kStepDivision));
            front = 0x21;
        }
    }

    if (clock->GetDirectBeatFlag(kStepDivision) != 0)
    {
        // Reading comes after writing, so an event that lands on the line in this very frame is
        // already in the slot.
        uint16_t v = sequence[CalcReadPoint(bar)];
        if (writeFlag != 0 && (quantize == 0 || clock->GetDirectBeatFlag(kQuarterDivision) != 0))
        {
            // The event written ahead of the position has just sounded live.
            v = (uint16_t) (v & ~lastWriteMask);
            lastWriteMask = 0;
            writeFlag = 0;
            quantizeVector = 0;
        }
        x |= v;
    }

    // Until the first event is stored, lastSelectedSounds must keep the sounds passed in at the
    // reset; a search of the empty bar would zero it.
    if (startFlag == 0)
        SearchLastKeySequenceData(bar);
    ClearXPadTouchEdge(bar, quantize);
    return x;
}

void BeatOverDubFunction::WriteDataButtonEvent(uint16_t event, int quantize, double bar, int RollIndex)
{
    const long long k = nearestLine(bar, quantize);
    // A line past the end of the bar is its start.
    const int slot = slotIndex(quantize != 0 ? 8 * k : k);
    const double ahead = quantize != 0 ? (double) k - 4.0 * bar : (double) k - 32.0 * bar;
    if (ahead > 0.0)
    {
        quantizeVector = -1;
        writeFlag = 1;
    }
    else
        quantizeVector = 1;
    // With RollIndex 1 the roll bit is left out of the mask, so the roll still starts from the
    // sequence when its line arrives.
    if (writeFlag != 0)
        lastWriteMask = (uint16_t) ((event & 0xFF) & (RollIndex == 1 ? 0xFE : 0xFF));
    sequence[slot] |= event;
    startFlag = 0;
}

uint16_t BeatOverDubFunction::WriteDataXPadEvent(uint16_t event, int quantize, double bar, int& rollBit,
                                                 BeatManager* clock)
{
    if ((event & kPositionBits) == 0)
        return 0;
    uint16_t ret = 0;
    int slot = 0;
    // The grid was restarted on this event, so it belongs in slot 0. If the start line has just
    // passed, slot 0 will not be read until the next round, so the sounds are returned to play
    // now; if the line is still ahead, reading slot 0 plays them.
    if (startFlag == 1)
    {
        // The first event of a recording carries the sounds lit when it began.
        event = (uint16_t) (event | lastSelectedSounds);
        SetEachXPadOffset(event, bar, quantize);
        rollBit = event & 1;
        if (clock->GetQuantizeVector() == 1)
        {
            quantizeVector = 1;
            ret = event;
        }
    }
    else
    {
        quantizeVector = -1;
        // Later moves wait for the next line, never the one just passed: bar 0.30 gives slot 16
        // (beat 0.5) with quantize and slot 10 without.
        slot = quantize != 0 ? slotIndex(floorToInt(4.0 * bar + 1.0) * 8) : slotIndex(floorToInt(32.0 * bar + 1.0));
    }
    WriteCommandForXPad(slot, event, quantize);
    startFlag = 0;
    return ret;
}

void BeatOverDubFunction::WriteCommandForXPad(int slot, uint16_t event, int quantize)
{
    // One write per line: the flag is released by ClearXPadTouchEdge when the nearest line
    // changes.
    if (noRewriteFlag != 0)
        return;
    const uint16_t old = sequence[slot];
    const uint16_t keep = (old & kTouchMarkLater) != 0 ? 0x30FF : 0x00FF;
    // Sounds are merged while the position is replaced; an old 0x2000 mark leaves both touch marks
    // set. Old 0x2305 with event 0x0402 becomes 0x3407.
    sequence[slot] = (uint16_t) ((event | old | 0xFF00) & (keep | event));
    // With quantize a position holds for a whole quarter beat, so the next seven slots take it too
    // and keep their own sounds and marks.
    if (quantize != 0)
        for (int i = 1; i < 8; ++i)
        {
            uint16_t& s = sequence[slotIndex(slot + i)];
            s = (uint16_t) ((s & ~kPositionBits) | (event & kPositionBits));
        }
    noRewriteFlag = 1;
}

void BeatOverDubFunction::SetEachXPadOffset(uint16_t bits, double bar, int quantize)
{
    const double o = quantize != 0 ? (double) floorToInt(4.0 * bar + 0.5) * 0.25
                                   : (double) floorToInt(32.0 * bar + 0.5) * 0.03125;
    const uint16_t sounds = (uint16_t) (bits | ((bits & 0x1000) != 0 ? lastSelectedSounds : 0));
    for (int i = 0; i < 5; ++i)
        if ((sounds >> i) & 1)
        {
            padOffset[i] = o;
            padValid[i] = 1;
        }
}

uint16_t BeatOverDubFunction::OverDubXPadCommand(uint16_t input, uint16_t read, BeatManager* clock,
                                                 const uint16_t (&xpadPos)[5], int quantize)
{
    const double bar = clock->GetDirectBeatTime(kBarDivision);
    // Floor, not rounding: the position in force is that of the slot being passed through, not of
    // the nearest line.
    const uint16_t d = sequence[slotIndex(floorToInt(32.0 * bar))];
    const int e = GetReadOrInputXPadPosData(d);

    if (((input | read) & kTouchMarks) != 0)
    {
        touchStartSounds = lastSelectedSounds;
        SetEachXPadOffset(lastSelectedSounds, bar, quantize);
    }
    if (isButtonEvent(input) && e >= 1)
        SetEachXPadOffset(input, bar, quantize);
    if (isButtonEvent(read) && (read & kPositionBits) != 0)
        SetEachXPadOffset(read, bar, quantize);

    uint16_t o = (read & 0x1000) != 0 ? touchStartSounds : 0;
    // With no usable position held, the sounds' repeat offsets are dropped, so a later touch
    // starts them afresh.
    if (e < 0 || e > 4)
        InitRestTime();
    else
        o |= CreateXPadDirectionBeatCommand(clock, xpadPos[e]);

    if ((o & kPositionBits) == 0)
        o |= d & kPositionBits;
    if ((GetMuteSequence() & 0xFF00) != 0)
    {
        o &= GetExclusiveSequence();
        displayCommand = o;
        return o;
    }
    displayCommand = (uint16_t) (o & 0xFF00);
    return 0;
}

// Repeats each sound on a grid that starts at its own offset. With a division of 0.5 and an offset
// of 0.25, phases 0.24 then 0.26 become 0.49 then 0.01, a wrap, so the sound fires although the
// division itself did not wrap.
uint16_t BeatOverDubFunction::CreateXPadDirectionBeatCommand(BeatManager* clock, int division) const
{
    if (division < 0 || division >= BeatManager::kNumDivisions)
        return 0;
    const double L = gcXPadBeatTable[division];
    const double nowPhase = clock->GetDirectBeatTime(division);
    const double prePhase = clock->GetPreBeatTimerDSPEndPhase(division);
    uint16_t bits = 0;
    for (int i = 0; i < 5; ++i)
    {
        if (padValid[i] == 0)
            continue;
        double now = std::fmod(nowPhase - padOffset[i], L);
        double before = std::fmod(prePhase - padOffset[i], L);
        // fmod keeps the sign of its first argument, so a phase before the offset comes out
        // negative and would break the wrap test.
        if (now < 0.0)
            now += L;
        if (before < 0.0)
            before += L;
        if (before > now)   // the sound's own grid wrapped in this frame
            bits |= (uint16_t) (1u << i);
    }
    return bits;
}

// Walks back from the current slot, round the bar if needed, to the latest one with a sound bit
// other than 0x20. That bit alone does not stop the search but is kept in the result; an empty bar
// gives 0.
void BeatOverDubFunction::SearchLastKeySequenceData(double bar)
{
    int s = slotIndex(floorToInt(32.0 * bar));
    for (int n = 0; n < kSlots; ++n)
    {
        if ((sequence[s] & 0xDF) != 0)
        {
            lastSelectedSounds = (uint16_t) (sequence[s] & 0xFF);
            return;
        }
        s = s == 0 ? kSlots - 1 : s - 1;
    }
    lastSelectedSounds = 0;
}

void BeatOverDubFunction::ClearXPadTouchEdge(double bar, int quantize)
{
    const int s = slotIndex(quantize != 0 ? floorToInt(4.0 * bar + 0.5) * 8 : floorToInt(32.0 * bar + 0.5));
    if (s != lastTouchIndex)
    {
        // The mark lives only while its line is the nearest one, so it is not played again on the
        // next round.
        sequence[lastTouchIndex] &= (uint16_t) ~kTouchMarkLater;
        noRewriteFlag = 0;
    }
    lastTouchIndex = s;
}

// Also ends a recording: once deletes have emptied the bar, OverDubMain goes back to state 0.
bool BeatOverDubFunction::hasAnyEvent() const
{
    for (const uint16_t v : sequence)
        if (isEvent(v))
            return true;
    return false;
}

void BeatOverDubFunction::SetDSPEndPhase()
{
    preDisplayCommand = displayCommand;
    preResult = result;
    preReadSequence = readSequence;
}

int BeatOverDubFunction::GetShowOverDubAnimationFlag() const
{
    const uint16_t prev = (uint16_t) ((preDisplayCommand & 0xFF00) + (preReadSequence & 0xFF));
    return GetOverDubAnimationCommand() != prev ? 1 : 0;
}

uint16_t BeatOverDubFunction::GetOverDubAnimationCommand() const
{
    return (uint16_t) ((displayCommand & 0xFF00) + (readSequence & 0xFF));
}

// Gives 1 for a move between two positions, 2 for a release and 0 for a fresh touch, no change or
// a roll masked out: 0x0200 to 0x0300 gives 1, but 0 to 0x0300 gives 0.
int BeatOverDubFunction::GetXPadPosChangedFlagRollOnly() const
{
    if ((GetExclusiveSequence() & 1) == 0)
        return 0;
    const int now = result & kPositionBits;
    const int before = preResult & kPositionBits;
    if (now == before)
        return 0;
    if (now == 0)
        return 2;   // released
    return before != 0 ? 1 : 0;
}

//==============================================================================
// Masks and the rest

void BeatOverDubFunction::DeleteNow(uint16_t bits)
{
    for (uint16_t& s : sequence)
        s = (uint16_t) (s & ~bits);
    // Deleting high-byte bits drops the repeat offsets of all sounds; otherwise just the named
    // sounds lose theirs.
    const bool positions = (bits & 0xFF00) != 0;
    for (int i = 0; i < 6; ++i)
        if (positions || ((bits >> i) & 1))
        {
            padOffset[i] = 0.0;
            padValid[i] = 0;
        }
}

void BeatOverDubFunction::InitCommand()
{
    for (uint16_t& s : sequence)
        s = 0;
}

void BeatOverDubFunction::InitRestTime()
{
    for (int i = 0; i < 6; ++i)
    {
        padOffset[i] = 0.0;
        padValid[i] = 0;
    }
}

void BeatOverDubFunction::WriteCommand(int slot, uint16_t bits, int RollIndex)
{
    if (writeFlag != 0)
        lastWriteMask = (uint16_t) ((bits & 0xFF) & (RollIndex == 1 ? 0xFE : 0xFF));
    sequence[slotIndex(slot)] |= bits;
    startFlag = 0;
}

// Follows the same rule as the read in OverDubNowProcess, with the caller supplying the slot and
// the quarter-line tick. The mask is used once, so the sounds are heard on the next round.
uint16_t BeatOverDubFunction::ReadCommand(int slot, int quantize, int quarterTick)
{
    uint16_t v = sequence[slotIndex(slot)];
    if (writeFlag != 0 && (quantize == 0 || quarterTick != 0))
    {
        v = (uint16_t) (v & ~lastWriteMask);
        lastWriteMask = 0;
        writeFlag = 0;
        quantizeVector = 0;
    }
    return v;
}

int BeatOverDubFunction::SearchInit(int& found) const
{
    for (int i = 0; i < kSlots; ++i)
        if (isEvent(sequence[i]))
        {
            found = 1;
            return i;
        }
    found = 0;
    // One past the last slot, so check found before using the result as an index.
    return kSlots;
}

int BeatOverDubFunction::SearchRollDataExist() const
{
    for (const uint16_t v : sequence)
        if ((v & 1) != 0)
            return 1;
    return 0;
}

uint16_t BeatOverDubFunction::CreateFrontQuantizeRollCommand(BeatManager* clock, double value)
{
    clock->SetQuantizeValue(value);
    return 0x21;
}
