#pragma once
// The writer gate of the rows and the queue of the changes that wait for it.
//
// The state part of every change to the rows runs on one thread at a time: the holder of
// the gate, an atomic taken by compare-and-swap. A change that may not run now is queued,
// and the holder applies the queue at its next safe point. The gate knows nothing of what
// a change does: its owner (the Client) applies each one.
//
// Who calls what, on which thread:
//  - The audio thread: beginAudioBlock() and endAudioBlock() around every block. A block
//    takes the gate for its whole length unless another thread holds it or a restore waits
//    for it; then the block writes nothing itself. The audio thread is the thread of the
//    last block. It never waits and never allocates here.
//  - The processor: setPrepared() as it is prepared and released. The host counts as
//    processing while prepared and a block came in the last kProcessingLapseMs.
//  - Any thread: write(change) applies the change at once when this thread holds the
//    gate (a change inside a change, or inside the block), or may take it: the audio
//    thread between blocks (it first applies what is queued), any other thread while the
//    host is not processing (what is queued waits for drain()). Otherwise the change is
//    queued. post(change) always queues.
//  - The message thread: drain() at its dispatch moves its backlog (below) into the queue
//    and applies what is queued while the host is not processing. Another thread's
//    drain() only applies.
//  - A state restore: runAlone(fn) waits for the gate (the next block leaves it alone) and
//    runs fn as its holder; restoreBegins() from the holder marks the point from which
//    the restore applies.
//
// What waits: the audio thread and the message thread never do. A restore waits for the
// gate. Another thread whose change finds the queue full waits for room (a second at most)
// while the holder drains it, or takes the gate itself once the host stops.
//
// What is queued, and in which order it lands: every queued change is numbered as it is
// queued, and lands in that order among the others of its thread. The holder applies the
// queue first in, first out; the audio thread stops after one queue's length, so that a
// chain of posts never holds a block. A host value (latestOfRowWins) that finds the queue
// full is kept aside, the row's last only, with its number: it lands before every queued
// change made after it, and after every one made before it. What else the audio thread
// queues while the queue is full (the end of a Release FX, AUTO following the host, a
// rule's follow-up) waits in a queue of the audio thread's own, in the same order: it is
// not lost (while the audio thread lacks the gate it queues a few changes per block, and
// its own queue holds as many as the main one by default). The message thread's changes
// that find the queue full wait in its backlog (it allocates), which drain() moves into
// the queue as room comes; while the backlog is not empty, the message thread's further
// changes go behind it, even those it could apply at once. A change another thread still
// could not queue after its wait is dropped and counted (a host value is kept aside).
//
// What a restore drops: a change queued before restoreBegins() (a host value kept aside
// too) does not land after it, unless it is the engine's own (keep).
#include <atomic>
#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>

#include "params/LockFreeQueue.h"

class WriterGate
{
public:
    // One change, as the owner describes it; of it the gate reads only row, keep and
    // latestOfRowWins.
    struct Change
    {
        uint8_t kind = 0;   // what the owner does with it
        int32_t row = 0;
        int32_t value = 0;
        float f = 0.0f;
        bool keep = false;              // the engine's own: lands whatever restore came between
        bool latestOfRowWins = false;   // a host value: only the row's latest need land
        uint64_t order = 0;             // set by the gate: its number when it was queued
    };

    // The owner of the rows: it applies a change, and says which thread is the message thread.
    class Client
    {
    public:
        // The state part of one change, on the holder's thread.
        virtual void applyChange(const Change& change) = 0;
        // After each queued change the holder applied.
        virtual void queuedChangeApplied() {}
        virtual bool isMessageThread() const noexcept = 0;

    protected:
        ~Client() = default;
    };

    static constexpr uint32_t kProcessingLapseMs = 250;
    // Rows whose host values can be kept aside (0 .. kRowsKeptAside - 1).
    static constexpr int kRowsKeptAside = 64;

    // The audio thread's own queue holds audioOverflowCapacity changes (0: as many as the queue).
    explicit WriterGate(Client& client, size_t queueCapacity = 4096, size_t audioOverflowCapacity = 0);

    void setPrepared(bool prepared) noexcept;
    void beginAudioBlock() noexcept;
    void endAudioBlock() noexcept;

    // Whether the host counts as processing now.
    bool isProcessing() const noexcept;
    // Whether the calling thread holds the gate.
    bool writesHere() const noexcept;
    // Whether the calling thread is the thread of the last block.
    bool onAudioThread() const noexcept;

    void write(const Change& change);
    void post(const Change& change);
    // The message thread moves its backlog into the queue as far as there is room; then,
    // on any thread, applies what is queued when this thread may take the gate. True when
    // it applied.
    bool drain();
    // Whether anything waits for the writer.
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

    // Changes dropped because the queue was full.
    int droppedCount() const noexcept { return dropped.load(std::memory_order_relaxed); }

private:
    using ThreadId = void*;   // juce::Thread::ThreadID
    enum : int { kNoWriter = 0, kAudioWriter = 1, kOtherWriter = 2 };

    static ThreadId currentThread() noexcept;
    // Takes the gate for a thread that is not inside a block (false: queue the change).
    bool enter() noexcept;
    void leave() noexcept;
    void waitForGate() noexcept;
    // The holder: applies what is queued, in order.
    void applyQueued(bool audio);
    // Queues a numbered change where the calling thread's changes go.
    void enqueue(const Change& change);
    // The message thread: moves what it can of its backlog into the queue, in order.
    void flushBacklog();
    // Whether the queue, the audio thread's own or a value kept aside holds anything.
    bool holdsChanges() const noexcept;
    // The holder: applies what was kept aside or went to the audio thread's own queue and
    // was queued before `limit`, in order.
    void landAsideBefore(uint64_t limit);
    // Applies a queued change unless a restore began after it was queued.
    void land(const Change& change);
    // Keeps a host value aside for its row; false when another thread is filling the row's
    // place and this one may not wait.
    bool keepAside(const Change& change, bool mayWait) noexcept;
    // The holder: a consistent copy of the row's kept value, and the version it had.
    bool readAside(int row, Change& out, uint32_t& version) const noexcept;

    Client& client;
    LockFreeQueue<Change> queue;
    // What the audio thread could not queue (but host values): pushed by the audio thread only.
    LockFreeQueue<Change> audioOverflow;
    // The message thread's changes that found the queue full; its size for other threads.
    std::deque<Change> backlog;
    std::atomic<size_t> backlogSize { 0 };
    std::atomic<int> dropped { 0 };
    // The host's values that found the queue full: the last of each row, with its number.
    struct Aside
    {
        std::atomic<uint32_t> version { 0 };   // odd while a thread fills it
        std::atomic<uint8_t> kind { 0 };
        std::atomic<float> value { 0.0f };
        std::atomic<uint64_t> order { 0 };
    };
    std::array<Aside, kRowsKeptAside> aside {};
    std::atomic<uint64_t> asideRows { 0 };   // the rows with a value kept aside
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
};
