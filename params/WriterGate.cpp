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

// Spare nodes made with the gate, so that the other threads rarely allocate.
constexpr int kSpareNodes = 64;
// How often the audio thread looks again at a node another thread is merging into.
constexpr int kAudioMergeTries = 8;
} // namespace

WriterGate::WriterGate(Client& c, size_t budget)
    : client(c), blockBudget(budget != 0 ? budget : 1), fixed(new Node[kRealtimeNodes])
{
    head = new Node();
    head->state.store(kTaken, std::memory_order_relaxed);
    tail.store(head, std::memory_order_relaxed);
    for (uint32_t i = kRealtimeNodes; i > 0; --i)
    {
        fixed[i - 1].index = i;
        giveBack(&fixed[i - 1]);
    }
    for (int i = 0; i < kSpareNodes; ++i)
        giveBack(new Node());
}

WriterGate::~WriterGate()
{
    for (Node* n = head; n != nullptr;)
    {
        Node* next = n->next.load(std::memory_order_relaxed);
        if (n->index == 0)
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

bool WriterGate::enter(bool realtime) noexcept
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
    holderRealtime = audio || realtime;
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
    const bool audio = onAudioThread();
    for (int tries = 0;; ++tries)
    {
        int expected = kNoWriter;
        if (writer.compare_exchange_weak(expected, audio ? kAudioWriter : kOtherWriter, std::memory_order_acq_rel))
            break;
        if (tries > 64)
            std::this_thread::yield();
    }
    writerThread.store(currentThread(), std::memory_order_release);
    holderRealtime = audio;
    otherWaiting.fetch_sub(1, std::memory_order_acq_rel);
}

void WriterGate::restoreBegins() noexcept
{
    // Everything appended up to the tail as it is now was queued before the restore: it no
    // longer lands, but the engine's own. A link not made yet hides nodes that were, and a
    // node being merged into goes back to waiting when the merge fails: both are waited for
    // (a few instructions of another thread's).
    bool told = false;
    const auto wait = [&] {
        if (! told)
            if (auto* p = pauses.load(std::memory_order_acquire))
                p->restoreWaits();
        told = true;
        std::this_thread::yield();
    };
    Node* const last = tail.load(std::memory_order_acquire);
    for (Node* n = head; n != last;)
    {
        Node* const next = n->next.load(std::memory_order_acquire);
        if (next == nullptr)
        {
            wait();   // an append under way before the last one
            continue;
        }
        n = next;
        for (uint32_t s = n->state.load(std::memory_order_acquire);;)
        {
            if (stateOf(s) == kMerging)
            {
                wait();
                s = n->state.load(std::memory_order_acquire);
                continue;
            }
            // A merge that starts between the look and the mark fails the exchange: look again.
            if (stateOf(s) != kWaiting || n->change.keep
                || n->state.compare_exchange_strong(s, withState(s, kDropped), std::memory_order_acq_rel,
                                                    std::memory_order_acquire))
                break;
        }
    }
}

void WriterGate::beginAudioBlock() noexcept
{
    audioThread.store(currentThread(), std::memory_order_release);
    lastBlockMs.store(nowMs(), std::memory_order_release);
    blockSeen.store(true, std::memory_order_release);
    blockHoldsGate.store(false, std::memory_order_relaxed);
    audioBlockOpen.store(true, std::memory_order_relaxed);
    // A restore that waits for the gate gets it at this block: the block writes nothing
    // itself and queues what it would write for the next one.
    if (otherWaiting.load(std::memory_order_acquire) != 0)
        return;
    int expected = kNoWriter;
    if (! writer.compare_exchange_strong(expected, kAudioWriter, std::memory_order_acq_rel))
        return;   // another thread is writing: the same, without waiting for it
    writerThread.store(currentThread(), std::memory_order_release);
    holderRealtime = true;
    blockHoldsGate.store(true, std::memory_order_relaxed);
    budgetLeft = blockBudget;
    behind = ! landQueued(Land::blockBudget);
}

void WriterGate::endAudioBlock() noexcept
{
    audioBlockOpen.store(false, std::memory_order_relaxed);
    if (blockHoldsGate.load(std::memory_order_relaxed))
    {
        blockHoldsGate.store(false, std::memory_order_relaxed);
        leave();
    }
}

void WriterGate::write(const Change& change)
{
    if (writesHere())
    {
        // Inside another change it is part of it. The block's own change comes after what
        // its start could not land and what other threads queued since: that lands first,
        // within the budget, or the change waits behind it.
        if (applying == 0 && writer.load(std::memory_order_relaxed) == kAudioWriter
            && blockHoldsGate.load(std::memory_order_relaxed) && (behind || hasQueued()))
        {
            behind = ! landQueued(Land::blockBudget);
            if (behind)
            {
                queueOrLand(change);
                return;
            }
        }
        apply(change);
        return;
    }
    if (enter(change.realtime))
    {
        if (onAudioThread())
        {
            // Between blocks the audio thread lands nothing else: what waits is the next
            // block's to land, within its budget, and this change waits behind it.
            if (hasQueued())
                queueOrLand(change);
            else
                apply(change);
        }
        else if (landQueued(change.realtime ? Land::allNoWait : Land::all))
            apply(change);   // what waits was made before: it lands first
        else
            queueOrLand(change);
        leave();
        return;
    }
    if (! queue(change))
        drop(change);
}

void WriterGate::post(const Change& change)
{
    if (! queue(change))
        drop(change);
}

bool WriterGate::drain()
{
    // Queued changes land here, never inside another change, and only while no block
    // writes (the audio thread lands them while the host is processing). The audio thread's
    // own dispatch (a host that runs its blocks on the message thread) lands a block's budget.
    if (writesHere() || ! hasQueued() || ! enter(false))
        return false;
    if (onAudioThread())
    {
        budgetLeft = blockBudget;
        landQueued(Land::blockBudget);
    }
    else
        landQueued(Land::all);
    leave();
    return true;
}

bool WriterGate::hasQueued() const noexcept
{
    return appended.load(std::memory_order_acquire) != taken.load(std::memory_order_acquire);
}

bool WriterGate::mustNotAllocate(const Change& c) const noexcept
{
    return c.realtime || onAudioThread() || (writesHere() && holderRealtime);
}

WriterGate::Node* WriterGate::takeNode(bool fixedOnly)
{
    if (fixedOnly)
    {
        // A stack of indices under a count that every take and give-back raises: a take
        // that read a node which was taken and given back in between fails its exchange.
        uint64_t top = fixedFree.load(std::memory_order_acquire);
        for (;;)
        {
            const auto index = (uint32_t) top;
            if (index == 0)
                return nullptr;
            Node& n = fixed[index - 1];
            const uint64_t next = (((top >> 32) + 1) << 32) | n.freeNext.load(std::memory_order_relaxed);
            if (fixedFree.compare_exchange_weak(top, next, std::memory_order_acq_rel, std::memory_order_acquire))
                return &n;
        }
    }
    // One thread takes (under the mutex) while only the holder gives back, so a node taken
    // is never one given back in between: no ABA.
    std::lock_guard<std::mutex> lock(spareTake);
    Node* node = spares.load(std::memory_order_acquire);
    while (node != nullptr && ! spares.compare_exchange_weak(node, node->spare, std::memory_order_acq_rel))
    {
    }
    return node != nullptr ? node : new Node();
}

void WriterGate::giveBack(Node* node) noexcept
{
    const uint32_t s = node->state.load(std::memory_order_relaxed);
    node->state.store((((s >> kStateBits) + 1) << kStateBits) | kFree, std::memory_order_release);
    if (node->index != 0)
    {
        uint64_t top = fixedFree.load(std::memory_order_relaxed);
        uint64_t next;
        do
        {
            node->freeNext.store((uint32_t) top, std::memory_order_relaxed);
            next = (((top >> 32) + 1) << 32) | node->index;
        } while (! fixedFree.compare_exchange_weak(top, next, std::memory_order_release, std::memory_order_relaxed));
        return;
    }
    Node* top = spares.load(std::memory_order_relaxed);
    do
        node->spare = top;
    while (! spares.compare_exchange_weak(top, node, std::memory_order_release, std::memory_order_relaxed));
}

bool WriterGate::mergeIntoWaiting(const Change& c) noexcept
{
    if (c.row < 0 || c.row >= kMergeRows)
        return false;
    Node* const target = newestOf[(size_t) c.row].load(std::memory_order_acquire);
    if (target == nullptr)
        return false;
    uint32_t s = target->state.load(std::memory_order_acquire);
    if (stateOf(s) != kWaiting)
        return false;   // landed, being landed, dropped, given back, or being merged into
    if (! target->state.compare_exchange_strong(s, withState(s, kMerging), std::memory_order_acquire,
                                                std::memory_order_relaxed))
        return false;
    if (auto* p = pauses.load(std::memory_order_acquire))
        p->merging(c);
    // The node is this thread's until its state is set back, and the holder stops before it,
    // so what follows it stays in the log. It may have been given back and taken again
    // since it was named the newest of its row: its fields say what it holds now. What
    // follows it is read up to the last node now; a link not made yet (an append under way
    // before that one) hides what comes after it, so it counts as a change in between.
    const Change& w = target->change;
    bool same = w.merge && w.kind == c.kind && w.row == c.row && w.keep == c.keep;
    Node* const last = tail.load(std::memory_order_acquire);
    for (Node* n = target; same && n != last;)
    {
        n = n->next.load(std::memory_order_acquire);
        same = n != nullptr && n->change.merge && n->change.row != c.row;
    }
    if (same)
    {
        target->change.value = c.value;
        target->change.f = c.f;
    }
    target->state.store(s, std::memory_order_release);
    return same;
}

bool WriterGate::queue(const Change& c)
{
    if (c.merge && mergeIntoWaiting(c))
        return true;
    Node* node = takeNode(mustNotAllocate(c));
    if (node == nullptr)
        return false;
    node->change = c;
    node->next.store(nullptr, std::memory_order_relaxed);
    const uint32_t s = node->state.load(std::memory_order_relaxed);
    node->state.store(withState(s, kWaiting), std::memory_order_release);
    // Counted before it is linked, so that the holder never counts it taken first; linked
    // after the exchange that makes it the last: until then the holder stops before it.
    appended.fetch_add(1, std::memory_order_acq_rel);
    Node* prev = tail.exchange(node, std::memory_order_acq_rel);
    if (auto* p = pauses.load(std::memory_order_acquire))
        p->appending(c);
    prev->next.store(node, std::memory_order_release);
    if (c.merge && c.row >= 0 && c.row < kMergeRows)
        newestOf[(size_t) c.row].store(node, std::memory_order_release);
    return true;
}

void WriterGate::queueOrLand(const Change& c)
{
    if (queue(c))
        return;
    if (writesHere() && applying == 0)
    {
        // No node left: what waits lands, whatever the budget, and gives its nodes back.
        const bool noWait = holderRealtime || c.realtime;
        const bool landedAll = landQueued(noWait ? Land::allNoWait : Land::all);
        if (onAudioThread() && blockHoldsGate.load(std::memory_order_relaxed))
            behind = ! landedAll;
        if (landedAll)
        {
            apply(c);
            return;
        }
        if (queue(c))
            return;
    }
    drop(c);
}

void WriterGate::drop(const Change& c) noexcept
{
    dropped.fetch_add(1, std::memory_order_relaxed);
    client.changeDropped(c);
}

bool WriterGate::landQueued(Land mode)
{
    const bool wait = mode == Land::all;
    int mergeTries = 0;
    for (;;)
    {
        Node* next = head->next.load(std::memory_order_acquire);
        if (next == nullptr)
        {
            if (tail.load(std::memory_order_acquire) == head)
                return true;
            if (! wait)
                return false;   // an append under way: the next block takes it
            std::this_thread::yield();
            continue;
        }
        uint32_t s = next->state.load(std::memory_order_acquire);
        if (stateOf(s) == kMerging)
        {
            // Another thread is putting a later value into it: a moment, which the audio
            // thread gives a few looks and otherwise leaves to the next block.
            if (wait)
                std::this_thread::yield();
            else if (++mergeTries >= kAudioMergeTries)
                return false;
            continue;
        }
        Change c;
        const bool lands = stateOf(s) == kWaiting;
        if (lands)
        {
            if (mode == Land::blockBudget && budgetLeft == 0)
                return false;
            if (! next->state.compare_exchange_strong(s, withState(s, kTaken), std::memory_order_acq_rel,
                                                      std::memory_order_acquire))
                continue;
            c = next->change;
        }
        // Taken from the log (or dropped by a restore): it becomes the head, the old head goes.
        Node* const landed = head;
        head = next;
        giveBack(landed);
        taken.fetch_add(1, std::memory_order_release);
        if (lands)
        {
            if (mode == Land::blockBudget)
                --budgetLeft;
            apply(c);
            client.queuedChangeApplied();
        }
    }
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
