#pragma once
// The plug-in's own spin lock, for a short copy that two threads share (juce::SpinLock
// underneath). Every enter and tryEnter first calls tvq_spin_lock_entered() when the
// program defines it: the tests' real-time watch does, and counts the call as a lock
// taken by the calling thread, as it counts a pthread mutex. The plug-in leaves it
// undefined, so the weak reference is null and the cost is one predictable branch.
#include <JuceHeader.h>

extern "C" void tvq_spin_lock_entered(void) __attribute__((weak));

class TvqSpinLock
{
public:
    using ScopedLockType = juce::GenericScopedLock<TvqSpinLock>;

    TvqSpinLock() = default;
    TvqSpinLock(const TvqSpinLock&) = delete;
    TvqSpinLock& operator=(const TvqSpinLock&) = delete;

    void enter() const noexcept
    {
        reportEntry();
        lock.enter();
    }
    bool tryEnter() const noexcept
    {
        reportEntry();
        return lock.tryEnter();
    }
    void exit() const noexcept { lock.exit(); }

private:
    static void reportEntry() noexcept
    {
        if (tvq_spin_lock_entered != nullptr)
            tvq_spin_lock_entered();
    }

    juce::SpinLock lock;
};
