#include "params/WriterGate.h"

#include <JuceHeader.h>

#include <chrono>
#include <thread>
#include <type_traits>

static_assert(std::is_same_v<juce::Thread::ThreadID, void*>, "the gate keeps thread ids as void*");

namespace
{
// A millisecond clock that takes no lock (the audio thread reads it every block).
uint32_t nowMs() noexcept
{
    using namespace std::chrono;
    return (uint32_t) duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Nodes made with the gate, so that the list rarely allocates.
constexpr int kSpareNodes = 64;
// How often the audio thread looks again at a list whose link is under way.
constexpr int kAudioSnapshotTries = 8;
} // namespace

WriterGate::WriterGate(Client& c, size_t budget) : client(c), blockBudget(budget != 0 ? budget : 1)
{
    head = tail = new Node();
    for (int i = 0; i < kSpareNodes; ++i)
        giveBack(new Node());
}

WriterGate::~WriterGate()
{
    for (Node* n = head; n != nullptr;)
    {
        Node* next = n->next.load(std::memory_order_relaxed);
        delete n;
        n = next;
    }
    for (Node* n = spares.load(std::memory_order_relaxed); n != nullptr;)
    {
        Node* next = n->spare;
        delete n;
        n = next;
    }
}

WriterGate::ThreadId WriterGate::currentThread() noexcept
{
    return juce::Thread::getCurrentThreadId();
}

void WriterGate::setPrepared(bool on) noexcept
{
    blockSeen.store(false, std::memory_order_relaxed);
    prepared.store(on, std::memory_order_release);
}

bool WriterGate::isProcessing() const noexcept
{
    if (! prepared.load(std::memory_order_acquire) || ! blockSeen.load(std::memory_order_acquire))
        return false;
    if (writer.load(std::memory_order_acquire) == kAudioWriter)
        return true;
    return nowMs() - lastBlockMs.load(std::memory_order_acquire) < kProcessingLapseMs;
}

bool WriterGate::onAudioThread() const noexcept
{
    const auto thread = audioThread.load(std::memory_order_acquire);
    return thread != nullptr && currentThread() == thread;
}

bool WriterGate::writesHere() const noexcept
{
    // Only the holder stores its own id, and clears it before it lets the gate go.
    return writer.load(std::memory_order_acquire) != kNoWriter
           && writerThread.load(std::memory_order_acquire) == currentThread();
}

bool WriterGate::enter() noexcept
{
    const bool audio = onAudioThread();
    if (audio)
    {
        // Inside a block that did not get the gate, or with a restore waiting: the block's
        // writes wait for the next block.
        if (audioBlockOpen.load(std::memory_order_relaxed) || otherWaiting.load(std::memory_order_acquire) != 0)
            return false;
    }
    else if (isProcessing())
        return false;   // the audio thread lands it at its next safe point
    int expected = kNoWriter;
    if (! writer.compare_exchange_strong(expected, audio ? kAudioWriter : kOtherWriter, std::memory_order_acq_rel))
        return false;
    writerThread.store(currentThread(), std::memory_order_release);
    return true;
}

void WriterGate::leave() noexcept
{
    writerThread.store(nullptr, std::memory_order_release);
    writer.store(kNoWriter, std::memory_order_release);
}

void WriterGate::waitForGate() noexcept
{
    // While a restore waits, the audio thread takes the gate at no block's start (a block in
    // progress ends first), and queues what it would write.
    otherWaiting.fetch_add(1, std::memory_order_acq_rel);
    const int mode = onAudioThread() ? kAudioWriter : kOtherWriter;
    for (int tries = 0;; ++tries)
    {
        int expected = kNoWriter;
        if (writer.compare_exchange_weak(expected, mode, std::memory_order_acq_rel))
            break;
        if (tries > 64)
            std::this_thread::yield();
    }
    writerThread.store(currentThread(), std::memory_order_release);
    otherWaiting.fetch_sub(1, std::memory_order_acq_rel);
}

void WriterGate::restoreBegins() noexcept
{
    restoreOrder.store(nextOrder.fetch_add(1), std::memory_order_release);
}

void WriterGate::beginAudioBlock() noexcept
{
    audioThread.store(currentThread(), std::memory_order_release);
    lastBlockMs.store(nowMs(), std::memory_order_release);
    blockSeen.store(true, std::memory_order_release);
    blockHoldsGate = false;
    audioBlockOpen.store(true, std::memory_order_relaxed);
    // A restore that waits for the gate gets it at this block: the block writes nothing
    // itself and queues what it would write for the next one.
    if (otherWaiting.load(std::memory_order_acquire) != 0)
        return;
    int expected = kNoWriter;
    if (! writer.compare_exchange_strong(expected, kAudioWriter, std::memory_order_acq_rel))
        return;   // another thread is writing: the same, without waiting for it
    writerThread.store(currentThread(), std::memory_order_release);
    blockHoldsGate = true;
    budgetLeft = blockBudget;
    behind = ! landQueued(true);
}

void WriterGate::endAudioBlock() noexcept
{
    audioBlockOpen.store(false, std::memory_order_relaxed);
    if (blockHoldsGate)
    {
        blockHoldsGate = false;
        leave();
    }
}

void WriterGate::write(const Change& change)
{
    if (writesHere())
    {
        // Inside another change it is part of it. The block's own change comes after what
        // its start could not land: that lands first, or the change waits behind it.
        if (applying == 0 && writer.load(std::memory_order_relaxed) == kAudioWriter && blockHoldsGate && behind)
        {
            behind = ! landQueued(true);
            if (behind)
            {
                queue(change);
                return;
            }
        }
        apply(change);
        return;
    }
    if (enter())
    {
        // What waits was made before: it lands first, and while any of it still waits
        // (the audio thread's budget, a link under way) the change waits behind it.
        const bool audio = onAudioThread();
        budgetLeft = blockBudget;
        if (landQueued(audio))
            apply(change);
        else
            queue(change);
        leave();
        return;
    }
    queue(change);
}

void WriterGate::post(const Change& change)
{
    queue(change);
}

bool WriterGate::drain()
{
    // Queued changes land here, never inside another change, and only while no block
    // writes (the audio thread lands them while the host is processing).
    if (writesHere() || ! hasQueued() || ! enter())
        return false;
    budgetLeft = blockBudget;
    landQueued(onAudioThread());
    leave();
    return true;
}

bool WriterGate::hasQueued() const noexcept
{
    const uint64_t links = (listVersion.load(std::memory_order_acquire) + 1) / 2;
    return links != unlinked.load(std::memory_order_acquire) || tableWaits();
}

bool WriterGate::tableWaits() const noexcept
{
    for (int p = 0; p < kTablePlaces; ++p)
        if (table[(size_t) p].order.load(std::memory_order_relaxed) > landedOrder[(size_t) p].load(std::memory_order_relaxed))
            return true;
    return false;
}

int WriterGate::tablePlaceOf(const Change& c) noexcept
{
    if (c.place == Place::engineEvent)
        return 3 * kRows;
    if (c.place == Place::inOrder || c.row < 0 || c.row >= kRows)
        return -1;
    return (int) c.place * kRows + c.row;
}

void WriterGate::queue(Change c)
{
    const int place = onAudioThread() ? tablePlaceOf(c) : -1;
    if (place >= 0)
    {
        // The table's one writer: odd version, number, fields, even version. The fields are
        // stored with release and read with acquire: a holder on another thread that reads
        // any of them also sees the version move.
        auto& slot = table[(size_t) place];
        const uint64_t v = tableVersion.load(std::memory_order_relaxed);
        tableVersion.store(v + 1);
        const uint64_t order = nextOrder.fetch_add(1);
        slot.kind.store(c.kind, std::memory_order_release);
        slot.row.store(c.row, std::memory_order_release);
        slot.value.store(c.value, std::memory_order_release);
        slot.f.store(c.f, std::memory_order_release);
        slot.keep.store(c.keep, std::memory_order_release);
        slot.order.store(order, std::memory_order_release);
        tableVersion.store(v + 2);
        return;
    }
    std::lock_guard<std::mutex> lock(listLock);
    Node* node = takeNode();
    node->change = c;
    node->next.store(nullptr, std::memory_order_relaxed);
    const uint64_t v = listVersion.load(std::memory_order_relaxed);
    listVersion.store(v + 1);
    node->change.order = nextOrder.fetch_add(1);
    tail->next.store(node, std::memory_order_release);
    tail = node;
    listVersion.store(v + 2);
}

WriterGate::Node* WriterGate::takeNode()
{
    // Only one thread takes (under listLock) while only the holder gives back, so a node
    // taken is never one given back in between: no ABA.
    Node* node = spares.load(std::memory_order_acquire);
    while (node != nullptr && ! spares.compare_exchange_weak(node, node->spare, std::memory_order_acq_rel))
    {
    }
    return node != nullptr ? node : new Node();
}

void WriterGate::giveBack(Node* node)
{
    Node* top = spares.load(std::memory_order_relaxed);
    do
        node->spare = top;
    while (! spares.compare_exchange_weak(top, node, std::memory_order_acq_rel));
}

bool WriterGate::takeSnapshot(bool audio) noexcept
{
    auto& s = snapshot;
    for (int tries = 0;; ++tries)
    {
        const uint64_t l = listVersion.load();
        const uint64_t v = tableVersion.load();
        if (((l | v) & 1u) == 0)
        {
            s.below = nextOrder.load();
            s.first = head->next.load(std::memory_order_acquire);
            s.count = 0;
            for (int p = 0; p < kTablePlaces; ++p)
            {
                const auto& slot = table[(size_t) p];
                const uint64_t order = slot.order.load(std::memory_order_acquire);
                if (order <= landedOrder[(size_t) p].load(std::memory_order_relaxed))
                    continue;
                Change c;
                c.kind = slot.kind.load(std::memory_order_acquire);
                c.row = slot.row.load(std::memory_order_acquire);
                c.value = slot.value.load(std::memory_order_acquire);
                c.f = slot.f.load(std::memory_order_acquire);
                c.keep = slot.keep.load(std::memory_order_acquire);
                c.order = order;
                // In order of number (a few dozen places at most wait at once).
                int at = s.count++;
                for (; at > 0 && s.table[(size_t) at - 1].order > order; --at)
                {
                    s.table[(size_t) at] = s.table[(size_t) at - 1];
                    s.place[(size_t) at] = s.place[(size_t) at - 1];
                }
                s.table[(size_t) at] = c;
                s.place[(size_t) at] = p;
            }
            if (tableVersion.load() == v && listVersion.load() == l)
                return true;
        }
        if (audio && tries + 1 >= kAudioSnapshotTries)
            return false;
        if (tries > 64)
            std::this_thread::yield();
    }
}

bool WriterGate::landQueued(bool audio)
{
    for (;;)
    {
        if (! takeSnapshot(audio))
            return false;   // the audio thread: the rest at the next block
        auto& s = snapshot;
        Node* node = s.first;
        if (s.count == 0 && (node == nullptr || node->change.order >= s.below))
            return true;
        // Everything numbered below s.below is in the snapshot: merge the table's places
        // and the list by number.
        int i = 0;
        for (;;)
        {
            const bool listNext = node != nullptr && node->change.order < s.below;
            if (! listNext && i == s.count)
                break;
            if (audio)
            {
                if (budgetLeft == 0)
                    return false;
                --budgetLeft;
            }
            if (listNext && (i == s.count || node->change.order < s.table[(size_t) i].order))
            {
                const Change c = node->change;
                Node* const landedHead = head;
                head = node;
                giveBack(landedHead);
                unlinked.fetch_add(1, std::memory_order_release);
                land(c);
                node = node->next.load(std::memory_order_acquire);
            }
            else
            {
                const Change c = s.table[(size_t) i];
                // Marked before it lands: a change that its landing makes for the same
                // place waits for its own turn.
                landedOrder[(size_t) s.place[(size_t) i]].store(c.order, std::memory_order_relaxed);
                ++i;
                land(c);
            }
        }
    }
}

void WriterGate::land(const Change& c)
{
    // A change queued before a state restore does not land after it.
    if (! c.keep && c.order < restoreOrder.load(std::memory_order_acquire))
        return;
    apply(c);
    client.queuedChangeApplied();
}

void WriterGate::apply(const Change& c)
{
    struct Applying
    {
        int& depth;
        explicit Applying(int& d) : depth(d) { ++depth; }
        ~Applying() { --depth; }
    } applyingNow { applying };
    client.applyChange(c);
}
