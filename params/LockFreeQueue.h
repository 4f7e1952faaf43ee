#pragma once
// A bounded first-in-first-out queue that any number of threads may push to and one
// thread (the message thread) pops from, without locks and without allocating after
// construction. Each slot carries a sequence number that tells a producer whether the
// slot is free and the consumer whether it is filled (the bounded queue of D. Vyukov).
#include <atomic>
#include <cstddef>
#include <memory>

template <typename T>
class LockFreeQueue
{
public:
    // capacity is rounded up to a power of two.
    explicit LockFreeQueue(size_t capacity)
    {
        size_t c = 2;
        while (c < capacity)
            c <<= 1;
        mask = c - 1;
        slots = std::make_unique<Slot[]>(c);
        for (size_t i = 0; i < c; ++i)
            slots[i].sequence.store(i, std::memory_order_relaxed);
    }

    // False when the queue is full: nothing is queued.
    bool push(const T& value) noexcept
    {
        size_t pos = enqueuePos.load(std::memory_order_relaxed);
        for (;;)
        {
            Slot& slot = slots[pos & mask];
            const size_t seq = slot.sequence.load(std::memory_order_acquire);
            const auto diff = (std::ptrdiff_t) seq - (std::ptrdiff_t) pos;
            if (diff == 0)
            {
                if (enqueuePos.compare_exchange_weak(pos, pos + 1, std::memory_order_relaxed))
                {
                    slot.value = value;
                    slot.sequence.store(pos + 1, std::memory_order_release);
                    return true;
                }
            }
            else if (diff < 0)
                return false;
            else
                pos = enqueuePos.load(std::memory_order_relaxed);
        }
    }

    // False when nothing is queued (or the oldest push has not finished writing yet).
    bool pop(T& out) noexcept
    {
        size_t pos = dequeuePos.load(std::memory_order_relaxed);
        for (;;)
        {
            Slot& slot = slots[pos & mask];
            const size_t seq = slot.sequence.load(std::memory_order_acquire);
            const auto diff = (std::ptrdiff_t) seq - (std::ptrdiff_t) (pos + 1);
            if (diff == 0)
            {
                if (dequeuePos.compare_exchange_weak(pos, pos + 1, std::memory_order_relaxed))
                {
                    out = slot.value;
                    slot.sequence.store(pos + mask + 1, std::memory_order_release);
                    return true;
                }
            }
            else if (diff < 0)
                return false;
            else
                pos = dequeuePos.load(std::memory_order_relaxed);
        }
    }

    // The consumer only: a copy of the oldest element, left in the queue (false when
    // nothing is queued).
    bool peek(T& out) const noexcept
    {
        const size_t pos = dequeuePos.load(std::memory_order_relaxed);
        const Slot& slot = slots[pos & mask];
        if (slot.sequence.load(std::memory_order_acquire) != pos + 1)
            return false;
        out = slot.value;
        return true;
    }

    bool isEmpty() const noexcept
    {
        const size_t pos = dequeuePos.load(std::memory_order_relaxed);
        const size_t seq = slots[pos & mask].sequence.load(std::memory_order_acquire);
        return seq != pos + 1;
    }

    size_t capacity() const noexcept { return mask + 1; }

private:
    struct Slot
    {
        std::atomic<size_t> sequence { 0 };
        T value {};
    };

    std::unique_ptr<Slot[]> slots;
    size_t mask = 0;
    alignas(64) std::atomic<size_t> enqueuePos { 0 };
    alignas(64) std::atomic<size_t> dequeuePos { 0 };
};
