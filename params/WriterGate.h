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
//    thread between blocks, any other thread while the host is not processing. Otherwise
//    the change is queued. post(change) always queues.
//  - Any thread: drain() lands what is queued when this thread may take the gate (the
//    message thread's dispatch while the host is not processing; on the audio thread, a
//    block's budget of it).
//  - A state restore: runAlone(fn) waits for the gate (the next block leaves it alone) and
//    runs fn as its holder; restoreBegins() from the holder marks the point from which
//    the restore applies.
//
// Where a change waits, and why the order holds:
//  - Every queued change, whichever thread made it, goes into one log: a linked list that
//    any thread appends to without a lock (one exchange of its tail), and that the holder
//    alone takes from its head. The log's order is the order the changes were made in,
//    and the holder lands them in that order and no other.
//  - Mergeable changes: values the owner marks as read by no other mergeable change (a
//    knob's value from the host or the engine). Such a change takes the place of the
//    newest waiting change of its kind, row and keep when every change queued after that
//    one is mergeable and of another row: nothing in between could have seen the value it
//    replaces, or set the row after it. A press, a toggle, a follow-up, anything the owner
//    did not mark, is never merged, and nothing merges past it. A replacement takes a
//    node's value while it waits (the node's state word says who has it), never one
//    that is being landed. So a run of knob values from a host that sweeps them while the
//    gate is held keeps one node per knob.
//  - The nodes: a fixed pool (kRealtimeNodes, made with the gate) for the changes of a
//    thread that must not allocate or lock: the audio thread, the holder, and any change
//    the owner marks realtime (the host's values, which a host delivers on a thread that
//    may process the next block); taken and given back through a counted index, without a
//    lock. Every other thread's nodes come from a list of spares, taken under a mutex held
//    for that one take (never by the audio thread), and made new when none is spare.
//
// What lands when:
//  - A block's start lands what waits, at most blockBudget changes (a chain of posts
//    never holds a block); the rest lands at the next block. A write of the block lands
//    first what still waits (what its start left, what other threads queued since), with
//    what is left of the budget, or waits behind it. Nothing else the audio thread does
//    lands but a dispatch of its own: a write between blocks applies at once only when
//    nothing waits, and waits behind otherwise.
//  - Any other thread that takes the gate (the host is not processing) lands all that
//    waits, then applies its own change.
//  - The audio thread does not wait for an append or a replacement under way: it leaves
//    what follows to the next block.
//
// When the fixed pool is spent (kRealtimeNodes changes of such threads wait): a thread
// that holds the gate outside any change lands everything that waits, whatever the
// budget, and then applies its change; any other such change is dropped and handed to
// Client::changeDropped() (the owner tells the host the row's own value), and counted.
// Nothing else is ever dropped but by a restore.
//
// What a restore drops: a change queued before restoreBegins() does not land after it,
// unless it is the engine's own (keep). restoreBegins() marks every waiting node up to the
// log's tail as it finds it; it waits for a link not made yet before that tail (the nodes
// behind an append under way are queued before it too) and for a merge under way into one
// of them (a merge that fails leaves the old value waiting). A change whose append or
// merge starts after that look is made as the restore begins, and may land after it.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

class WriterGate
{
public:
    // One change, as the owner describes it; of it the gate reads only row, keep, merge and
    // realtime.
    struct Change
    {
        uint8_t kind = 0;   // what the owner does with it
        int32_t row = 0;
        int32_t value = 0;
        float f = 0.0f;
        bool keep = false;       // the engine's own: lands whatever restore came between
        bool merge = false;      // while it waits, a later change of its kind and row may take its value (above)
        bool realtime = false;   // made on a thread that must not lock or allocate, whichever it is
    };

    // The owner of the rows: it applies a change.
    class Client
    {
    public:
        // The state part of one change, on the holder's thread.
        virtual void applyChange(const Change& change) = 0;
        // After each queued change the holder landed.
        virtual void queuedChangeApplied() {}
        // A change that found no node left (see above), on the thread that made it; must
        // neither lock nor allocate.
        virtual void changeDropped(const Change&) {}

    protected:
        ~Client() = default;
    };

    static constexpr uint32_t kProcessingLapseMs = 250;
    // The nodes for the changes of threads that must not allocate.
    static constexpr uint32_t kRealtimeNodes = 4096;
    // Rows 0..kMergeRows - 1 may merge.
    static constexpr int kMergeRows = 64;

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
    // Changes dropped because the fixed pool was spent.
    uint64_t droppedCount() const noexcept { return dropped.load(std::memory_order_relaxed); }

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
    // The holder: changes queued before this point no longer land (but keep ones). Never on
    // the audio thread: it waits for an append or a merge that another thread has under way.
    void restoreBegins() noexcept;

    // For tests: called on the changing thread where it holds what a restore must wait for
    // (a node it merges into, a node whose link it has not made yet), and on the holder as
    // restoreBegins() starts to wait for such a thing. In use, none is set.
    class Pauses
    {
    public:
        virtual void merging(const Change&) {}
        virtual void appending(const Change&) {}
        virtual void restoreWaits() {}

    protected:
        ~Pauses() = default;
    };
    void setPausesForTest(Pauses* p) noexcept { pauses.store(p, std::memory_order_release); }

private:
    using ThreadId = void*;   // juce::Thread::ThreadID
    enum : int { kNoWriter = 0, kAudioWriter = 1, kOtherWriter = 2 };

    // A node of the log. Its state word holds a generation (bumped each time the node is
    // given back, so that a stale look at it fails its compare-and-swap) and one of:
    enum : uint32_t { kFree = 0, kWaiting = 1, kMerging = 2, kTaken = 3, kDropped = 4, kStateBits = 3 };
    static constexpr uint32_t kStateMask = (1u << kStateBits) - 1;
    static constexpr uint32_t stateOf(uint32_t word) noexcept { return word & kStateMask; }
    // The same generation in another state.
    static constexpr uint32_t withState(uint32_t word, uint32_t state) noexcept { return (word & ~kStateMask) | state; }
    struct Node
    {
        std::atomic<uint32_t> state { kFree };
        Change change;                         // the producer's; value and f also a merger's, under kMerging
        std::atomic<Node*> next { nullptr };   // the log
        std::atomic<uint32_t> freeNext { 0 };  // the fixed pool's free stack: index + 1, 0 for none
        Node* spare = nullptr;                 // the spares' list
        uint32_t index = 0;                    // in the fixed pool: index + 1; 0 for a spare
    };

    static ThreadId currentThread() noexcept;
    // Takes the gate for a thread that is not inside a block (false: queue the change);
    // `realtime`: for a change of a thread that must not allocate.
    bool enter(bool realtime) noexcept;
    void leave() noexcept;
    void waitForGate() noexcept;
    // Whether the calling thread's changes take the fixed pool's nodes.
    bool mustNotAllocate(const Change& change) const noexcept;
    // How the holder lands what waits: a block's start (at most what is left of its budget),
    // everything without waiting for an append under way, or everything.
    enum class Land { blockBudget, allNoWait, all };
    // The holder: lands what is queued, in order. True when nothing waits any more.
    bool landQueued(Land mode);
    // Applies a taken change, a queued one, as the holder.
    void apply(const Change& change);
    // Queues a change (or merges it into the last that waits). False when no node was left.
    bool queue(const Change& change);
    // Queues a change; with no node left, the holder outside any change lands what waits
    // and then the change; otherwise it is dropped.
    void queueOrLand(const Change& change);
    void drop(const Change& change) noexcept;
    // Puts the change's value into the newest waiting change of its row where it may (see
    // above). True when it did.
    bool mergeIntoWaiting(const Change& change) noexcept;
    Node* takeNode(bool fixedOnly);
    void giveBack(Node* node) noexcept;

    Client& client;
    const size_t blockBudget;

    // The log: appended to at its tail by anyone, taken from at its head by the holder. The
    // head is a node already landed (or the first, empty one); what waits follows it.
    Node* head;
    std::atomic<Node*> tail;
    std::atomic<uint64_t> appended { 0 };   // nodes appended, counted before they are linked
    std::atomic<uint64_t> taken { 0 };      // nodes the holder took from the log
    // The last mergeable node appended for each row (it may have landed since).
    std::array<std::atomic<Node*>, kMergeRows> newestOf {};

    std::unique_ptr<Node[]> fixed;
    std::atomic<uint64_t> fixedFree { 0 };   // the free stack's top: a count above, index + 1 below
    std::mutex spareTake;                    // one thread at a time takes a spare
    std::atomic<Node*> spares { nullptr };   // given back by the holder without the mutex
    std::atomic<uint64_t> dropped { 0 };

    std::atomic<int> writer { kNoWriter };
    std::atomic<ThreadId> writerThread { nullptr };
    std::atomic<ThreadId> audioThread { nullptr };   // the last block's thread
    std::atomic<bool> prepared { false };
    std::atomic<bool> blockSeen { false };   // a block since the processor was prepared
    std::atomic<uint32_t> lastBlockMs { 0 };
    std::atomic<int> otherWaiting { 0 };     // a restore waits for the gate
    std::atomic<bool> audioBlockOpen { false };   // between beginAudioBlock and endAudioBlock
    // This block took the gate: set by the audio thread, which holds the gate while it is
    // true; read by whichever thread holds the gate (false for any but that block's).
    std::atomic<bool> blockHoldsGate { false };
    std::atomic<Pauses*> pauses { nullptr };
    // The holder's: changes being applied (one inside another), and, on the audio thread,
    // the changes it may still land in this block and whether some it could not land wait.
    int applying = 0;
    size_t budgetLeft = 0;
    bool behind = false;
    bool holderRealtime = false;   // the holder must not allocate: the audio thread, a realtime change's thread
};
