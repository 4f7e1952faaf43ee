#pragma once
// The writer gate of the rows and the changes that wait for it.
//
// The state part of every change to the rows runs on one thread at a time: the holder of
// the gate, an atomic taken by compare-and-swap. A change that may not run now is queued,
// and the holder lands what is queued at its next safe point. The gate knows nothing of
// what a change does: its owner (the Client) applies each one.
//
// Who calls what, on which thread:
//  - The audio thread: beginAudioBlock() and endAudioBlock() around every block. A block
//    takes the gate for its whole length unless another thread holds it or a restore waits
//    for it; then the block writes nothing itself. The audio thread is the thread of the
//    last block. It never waits, locks or allocates here.
//  - The processor: setPrepared() as it is prepared and released. The host counts as
//    processing while prepared and a block came in the last kProcessingLapseMs.
//  - Any thread: write(change) applies the change at once when this thread holds the
//    gate (a change inside a change, or inside the block), or may take it: the audio
//    thread between blocks, any other thread while the host is not processing. A thread
//    that takes the gate lands what is queued first; while something still waits, its
//    change is queued behind it. Otherwise the change is queued. post(change) always
//    queues.
//  - Any thread: drain() lands what is queued when this thread may take the gate (the
//    message thread's dispatch while the host is not processing).
//  - A state restore: runAlone(fn) waits for the gate (the next block leaves it alone) and
//    runs fn as its holder; restoreBegins() from the holder marks the point from which
//    the restore applies.
//
// Where a change waits, and why nothing is lost and the order holds:
//  - Every queued change takes a number from one counter as it is queued. The holder lands
//    what waits in the order of these numbers, whichever thread queued it.
//  - The audio thread's changes wait in its table: one place for each row's host value,
//    one for each row's engine value, one for each row's follow-up of a rule, and one for
//    the engine's event (the end of a Release FX). The table is sized by the rows at
//    compile time, so it is never full: a later change for the same place replaces the
//    one that waits there (only the latest value of a row matters) and takes its number.
//    Its one writer, the audio thread, writes it without waiting.
//  - Every other thread's changes, and the audio thread's changes that have no place
//    (Place::inOrder: a toggle, whose every press counts), wait in one list, in the
//    order queued. They are linked under a mutex held for that one link (never while
//    anyone waits for the gate), from nodes kept for reuse; the holder unlinks without it.
//    In the plug-in the audio thread queues none of these (toggles come from the panel
//    and the unit's port, on their own threads), so it never takes that mutex.
//  - The holder lands from a snapshot of both: the table and the list under their
//    versions (odd while a change goes in), read until neither moved. Every change
//    numbered below the snapshot's counter is then in it, so it lands those in order
//    without missing an earlier one. The audio thread does not wait for a link under way:
//    it leaves what waits to the next block.
//  - The audio thread lands at most blockBudget changes at a block's start (a chain of
//    posts never holds a block); the rest lands at the next one.
//
// What waits: the audio thread never does. The other threads never wait for the holder,
// only a restore waits for the gate.
//
// What a restore drops: a change queued before restoreBegins() does not land after it,
// unless it is the engine's own (keep).
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "params/ParameterTable.h"

class WriterGate
{
public:
    // Where a change of the audio thread waits: a row's host value, a row's engine value,
    // a row's follow-up of a rule, the engine's event (each a place of its table: a later
    // change for the same place replaces one that waits there), or in order in the list.
    enum class Place : uint8_t { hostValue, engineValue, followUp, engineEvent, inOrder };

    // One change, as the owner describes it; of it the gate reads only place, row and keep.
    struct Change
    {
        uint8_t kind = 0;   // what the owner does with it
        int32_t row = 0;
        int32_t value = 0;
        float f = 0.0f;
        bool keep = false;   // the engine's own: lands whatever restore came between
        Place place = Place::inOrder;
        uint64_t order = 0;   // set by the gate: its number when it was queued
    };

    // The owner of the rows: it applies a change.
    class Client
    {
    public:
        // The state part of one change, on the holder's thread.
        virtual void applyChange(const Change& change) = 0;
        // After each queued change the holder landed.
        virtual void queuedChangeApplied() {}

    protected:
        ~Client() = default;
    };

    static constexpr uint32_t kProcessingLapseMs = 250;
    // The table: three places for every row, and the engine's event. Host rows are rows.
    static constexpr int kRows = tvqrow::kNumRows;
    static constexpr int kTablePlaces = 3 * kRows + 1;
    static_assert(tvqrow::kNumHostRows <= kRows, "every host row has its places in the table");

    explicit WriterGate(Client& client, size_t blockBudget = 4096);
    ~WriterGate();
    WriterGate(const WriterGate&) = delete;
    WriterGate& operator=(const WriterGate&) = delete;

    void setPrepared(bool prepared) noexcept;
    void beginAudioBlock() noexcept;
    void endAudioBlock() noexcept;

    // Whether the host counts as processing now.
    bool isProcessing() const noexcept;
    // Whether the calling thread holds the gate.
    bool writesHere() const noexcept;
    // Whether the calling thread is the thread of the last block.
    bool onAudioThread() const noexcept;

    // Makes a change: at once where this thread may, else queued.
    void write(const Change& change);
    // Queues a change for the holder's next safe point.
    void post(const Change& change);
    // Lands what is queued when this thread may take the gate. True when it landed any.
    bool drain();
    // Whether any change waits.
    bool hasQueued() const noexcept;

    // Waits for the gate and runs fn as its holder (at once when this thread holds it).
    template <typename Fn>
    void runAlone(Fn&& fn)
    {
        if (writesHere())
        {
            fn();
            return;
        }
        waitForGate();
        fn();
        leave();
    }
    // The holder: changes queued before this point no longer land (but keep ones).
    void restoreBegins() noexcept;

private:
    using ThreadId = void*;   // juce::Thread::ThreadID
    enum : int { kNoWriter = 0, kAudioWriter = 1, kOtherWriter = 2 };

    static ThreadId currentThread() noexcept;
    // Takes the gate for a thread that is not inside a block (false: queue the change).
    bool enter() noexcept;
    void leave() noexcept;
    void waitForGate() noexcept;
    // The holder: lands what is queued, in order (the audio thread: at most what is left
    // of its block's budget). True when nothing waits any more.
    bool landQueued(bool audio);
    // Applies a queued change unless a restore began after it was queued.
    void land(const Change& change);
    void apply(const Change& change);
    // Queues a change where the calling thread's changes wait, with its number.
    void queue(Change change);
    // The change's place in the table, or -1 for the list.
    static int tablePlaceOf(const Change& change) noexcept;

    // A place of the audio thread's table; its fields are read under tableVersion.
    struct Slot
    {
        std::atomic<uint8_t> kind { 0 };
        std::atomic<int32_t> row { 0 }, value { 0 };
        std::atomic<float> f { 0.0f };
        std::atomic<bool> keep { false };
        std::atomic<uint64_t> order { 0 };   // 0: never written
    };
    // The other threads' list: linked under listLock, unlinked by the holder without it.
    struct Node
    {
        Change change;
        std::atomic<Node*> next { nullptr };
        Node* spare = nullptr;   // the next node kept for reuse
    };
    // What waits, taken at one moment: the table's waiting places in order, and the list's
    // first node; every change numbered below `below` is in it.
    struct Snapshot
    {
        std::array<Change, kTablePlaces> table;
        std::array<int, kTablePlaces> place;
        int count = 0;
        Node* first = nullptr;
        uint64_t below = 0;
    };
    // Takes `snapshot`. False while a change goes into the table or the list (the audio
    // thread tries a few times; another thread waits for it).
    bool takeSnapshot(bool audio) noexcept;
    bool tableWaits() const noexcept;
    Node* takeNode();            // under listLock
    void giveBack(Node* node);   // the holder

    Client& client;
    const size_t blockBudget;

    std::array<Slot, kTablePlaces> table {};
    std::atomic<uint64_t> tableVersion { 0 };   // odd while the audio thread writes a place
    // The number of the last change of each place that landed (or was dropped): the
    // holder's, read by hasQueued().
    std::array<std::atomic<uint64_t>, kTablePlaces> landedOrder {};

    std::mutex listLock;
    Node* head;                               // the holder's: a landed node, whose next waits
    Node* tail;                               // under listLock
    std::atomic<Node*> spares { nullptr };    // pushed by the holder, taken under listLock
    std::atomic<uint64_t> listVersion { 0 };  // odd while a node is linked
    std::atomic<uint64_t> unlinked { 0 };     // nodes the holder took from the list
    Snapshot snapshot;                        // the holder's

    std::atomic<uint64_t> nextOrder { 1 };
    std::atomic<uint64_t> restoreOrder { 0 };   // changes numbered below it were queued before the last restore

    std::atomic<int> writer { kNoWriter };
    std::atomic<ThreadId> writerThread { nullptr };
    std::atomic<ThreadId> audioThread { nullptr };   // the last block's thread
    std::atomic<bool> prepared { false };
    std::atomic<bool> blockSeen { false };   // a block since the processor was prepared
    std::atomic<uint32_t> lastBlockMs { 0 };
    std::atomic<int> otherWaiting { 0 };     // a restore waits for the gate
    std::atomic<bool> audioBlockOpen { false };   // between beginAudioBlock and endAudioBlock
    bool blockHoldsGate = false;             // the audio thread's: this block took the gate
    // The holder's: changes being applied (one inside another), and, on the audio thread,
    // the changes it may still land in this block and whether some it could not land wait.
    int applying = 0;
    size_t budgetLeft = 0;
    bool behind = false;
};
