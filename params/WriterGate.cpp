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
} // namespace

WriterGate::WriterGate(Client& c, size_t queueCapacity, size_t audioOverflowCapacity)
    : client(c), queue(queueCapacity), audioOverflow(audioOverflowCapacity != 0 ? audioOverflowCapacity : queueCapacity)
{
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
        return false;   // the audio thread applies it at its next safe point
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
    restoreOrder.store(nextOrder.fetch_add(1, std::memory_order_acq_rel), std::memory_order_release);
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
    applyQueued(true);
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
        client.applyChange(change);   // inside another change, or inside the block
        return;
    }
    if (backlogSize.load(std::memory_order_relaxed) != 0 && client.isMessageThread())
    {
        post(change);   // behind the message thread's changes that wait
        return;
    }
    if (enter())
    {
        // On the audio thread between blocks (the block's host values come before the
        // block), what was queued lands first. Elsewhere the queue waits for drain().
        if (onAudioThread())
            applyQueued(true);
        client.applyChange(change);
        leave();
        return;
    }
    post(change);
}

void WriterGate::post(const Change& change)
{
    auto c = change;
    c.order = nextOrder.fetch_add(1, std::memory_order_acq_rel);
    enqueue(c);
}

void WriterGate::enqueue(const Change& c)
{
    if (onAudioThread())
    {
        // Never waits: a host value is kept aside for its row, anything else goes to the
        // audio thread's own queue; both land in their turn.
        if (queue.push(c))
            return;
        if (c.latestOfRowWins && c.row >= 0 && c.row < kRowsKeptAside && keepAside(c, false))
            return;
        if (! audioOverflow.push(c))
            dropped.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    if (client.isMessageThread())
    {
        // Never waits either: behind what already waits, in order.
        if (backlog.empty() && queue.push(c))
            return;
        backlog.push_back(c);
        backlogSize.store(backlog.size(), std::memory_order_relaxed);
        return;
    }
    if (queue.push(c))
        return;
    if (! writesHere())
    {
        // Another thread waits for room while the holder drains the queue, or applies the
        // change itself once the host stops processing; a second at most.
        const uint32_t start = nowMs();
        while (nowMs() - start < 1000)
        {
            std::this_thread::yield();
            if (queue.push(c))
                return;
            if (enter())
            {
                applyQueued(false);
                land(c);
                leave();
                return;
            }
        }
    }
    if (c.latestOfRowWins && c.row >= 0 && c.row < kRowsKeptAside && keepAside(c, true))
        return;
    dropped.fetch_add(1, std::memory_order_relaxed);
}

void WriterGate::flushBacklog()
{
    if (backlog.empty())
        return;
    while (! backlog.empty() && queue.push(backlog.front()))
        backlog.pop_front();
    backlogSize.store(backlog.size(), std::memory_order_relaxed);
}

bool WriterGate::keepAside(const Change& c, bool mayWait) noexcept
{
    auto& a = aside[(size_t) c.row];
    uint32_t v = a.version.load(std::memory_order_relaxed);
    while ((v & 1u) != 0 || ! a.version.compare_exchange_weak(v, v + 1, std::memory_order_acq_rel))
    {
        if (! mayWait)
            return false;
        std::this_thread::yield();
        v = a.version.load(std::memory_order_relaxed);
    }
    a.kind.store(c.kind, std::memory_order_release);
    a.value.store(c.f, std::memory_order_release);
    a.order.store(c.order, std::memory_order_release);
    a.version.store(v + 2, std::memory_order_release);
    asideRows.fetch_or(uint64_t { 1 } << c.row, std::memory_order_acq_rel);
    return true;
}

bool WriterGate::readAside(int row, Change& out, uint32_t& version) const noexcept
{
    // The values are stored with release and loaded with acquire: a copy that takes a
    // value of a fill in progress also sees that fill's odd version afterwards.
    const auto& a = aside[(size_t) row];
    const uint32_t v = a.version.load(std::memory_order_acquire);
    if ((v & 1u) != 0)
        return false;
    out = Change {};
    out.kind = a.kind.load(std::memory_order_acquire);
    out.row = row;
    out.f = a.value.load(std::memory_order_acquire);
    out.latestOfRowWins = true;
    out.order = a.order.load(std::memory_order_acquire);
    if (a.version.load(std::memory_order_acquire) != v)
        return false;
    version = v;
    return true;
}

void WriterGate::land(const Change& c)
{
    // A change queued before a state restore does not land after it.
    if (! c.keep && c.order < restoreOrder.load(std::memory_order_acquire))
        return;
    client.applyChange(c);
    client.queuedChangeApplied();
}

void WriterGate::landAsideBefore(uint64_t limit)
{
    const size_t bound = audioOverflow.capacity() + kRowsKeptAside;
    for (size_t n = 0; n < bound; ++n)
    {
        Change next;
        const bool overflowDue = audioOverflow.peek(next) && next.order < limit;
        uint64_t rows = asideRows.load(std::memory_order_acquire);
        if (! overflowDue && rows == 0)
            return;
        // The earliest value kept aside (one being filled right now lands later).
        int first = -1;
        uint32_t firstVersion = 0;
        Change earliest;
        for (; rows != 0; rows &= rows - 1)
        {
            const int row = __builtin_ctzll(rows);
            Change h;
            uint32_t version = 0;
            if (readAside(row, h, version) && h.order < limit && (first < 0 || h.order < earliest.order))
            {
                first = row;
                firstVersion = version;
                earliest = h;
            }
        }
        if (overflowDue && (first < 0 || next.order < earliest.order))
        {
            audioOverflow.pop(next);
            land(next);
            continue;
        }
        if (first < 0)
            return;
        // Taken; a value the row got meanwhile stays for its own turn.
        const uint64_t bit = uint64_t { 1 } << first;
        asideRows.fetch_and(~bit, std::memory_order_acq_rel);
        if (aside[(size_t) first].version.load(std::memory_order_acquire) != firstVersion)
            asideRows.fetch_or(bit, std::memory_order_acq_rel);
        land(earliest);
    }
}

void WriterGate::applyQueued(bool audio)
{
    // The audio thread applies at most one queue's worth: a chain of posts never holds a
    // block, the rest lands at the next one.
    size_t budget = audio ? queue.capacity() : (size_t) -1;
    Change c;
    for (;;)
    {
        const bool popped = budget > 0 && queue.pop(c);
        if (popped)
            --budget;
        // What was kept aside before the change lands before it; with the queue empty, all.
        landAsideBefore(popped ? c.order : budget > 0 || queue.isEmpty() ? UINT64_MAX : 0);
        if (! popped)
            return;
        land(c);
    }
}

bool WriterGate::drain()
{
    // Queued changes run here, never inside another change, and only while no block
    // writes (the audio thread applies them while the host is processing).
    if (writesHere())
        return false;
    const bool message = client.isMessageThread();
    bool applied = false;
    for (;;)
    {
        if (message)
            flushBacklog();
        if (! holdsChanges() || ! enter())
            return applied;
        applyQueued(onAudioThread());
        leave();
        applied = true;
        if (! message || backlog.empty())
            return applied;
    }
}

bool WriterGate::holdsChanges() const noexcept
{
    return ! queue.isEmpty() || ! audioOverflow.isEmpty() || asideRows.load(std::memory_order_acquire) != 0;
}

bool WriterGate::hasQueued() const noexcept
{
    return holdsChanges() || backlogSize.load(std::memory_order_relaxed) != 0;
}
