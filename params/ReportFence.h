#pragma once
// Keeps the message thread's deliveries to the host apart from a state restore on another
// thread, so that no report made before a restore reaches the host after it.
//
// A delivery reads a row's value and then tells the host; a restore that ran between the
// two would be undone by the older value (the host takes it as a change for its next
// block). So the message thread delivers only inside a pass, and a restore closes the
// fence first: it waits for a pass in flight to end, and no pass begins until it opens
// again (the deliveries wait in their queue, in order). Each close also starts a new epoch:
// a report stamped with an older one was made before the restore and is never delivered.
//
// The message thread never waits here; the restoring thread waits only for a delivery in
// flight (one call into the host). The audio thread only reads the epoch.
//
// A restore holds the fence closed inside the writer gate: it starts a new epoch as it
// closes and another as it opens, so the reports that its own changes queued are dropped
// too (the host learns the restored values from the restore: VST3 reads them back, and the
// processor tells every row on the restoring thread), while no block can change a row
// between the restore and the second epoch.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

class ReportFence
{
public:
    // The epoch that a report made now belongs to (any thread, no lock).
    uint32_t epoch() const noexcept { return current.load(std::memory_order_acquire); }

    // Message thread: a pass, open unless a restore holds the fence closed.
    class Pass
    {
    public:
        explicit Pass(ReportFence& f) : fence(f), open(f.enter()) {}
        ~Pass()
        {
            if (open)
                fence.leave();
        }
        explicit operator bool() const noexcept { return open; }
        Pass(const Pass&) = delete;
        Pass& operator=(const Pass&) = delete;

    private:
        ReportFence& fence;
        const bool open;
    };

    // A restore, for its whole length. On the message thread itself nothing else delivers,
    // so it only starts the new epochs.
    class Closed
    {
    public:
        Closed(ReportFence& f, bool onMessageThread) : fence(f), waits(! onMessageThread)
        {
            fence.close(waits);
        }
        ~Closed() { fence.reopen(waits); }
        Closed(const Closed&) = delete;
        Closed& operator=(const Closed&) = delete;

    private:
        ReportFence& fence;
        const bool waits;
    };

private:
    bool enter()
    {
        const std::lock_guard<std::mutex> l(lock);
        if (closers != 0)
            return false;
        ++inFlight;
        return true;
    }

    void leave()
    {
        const std::lock_guard<std::mutex> l(lock);
        if (--inFlight == 0 && closers != 0)
            ended.notify_all();
    }

    void close(bool wait)
    {
        std::unique_lock<std::mutex> l(lock);
        current.fetch_add(1, std::memory_order_acq_rel);
        if (! wait)
            return;
        ++closers;
        ended.wait(l, [this] { return inFlight == 0; });
    }

    void reopen(bool waited)
    {
        const std::lock_guard<std::mutex> l(lock);
        current.fetch_add(1, std::memory_order_acq_rel);
        if (waited)
            --closers;
    }

    std::atomic<uint32_t> current { 0 };
    std::mutex lock;
    std::condition_variable ended;
    int inFlight = 0;   // under the lock
    int closers = 0;    // under the lock: restores that hold the fence closed
};
