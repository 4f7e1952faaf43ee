/*
 * Passes JUCE timer ticks and async updates on to a Target through a shared Core, which can
 * outlive the object that owns it. Both kinds of callback take one lock and reach the target only
 * while it is attached and the stopped flag is clear. Stopping sets that flag under the lock first
 * and cancels the JUCE side afterwards; starting a timer or triggering an update clears it again.
 */
#include "params/MessageThreadCallbacks.h"

#include <mutex>

class MessageThreadCallbacks::Core final : public juce::MultiTimer,
                                           public juce::AsyncUpdater
{
public:
    explicit Core(Target& t) : target(&t) {}
    ~Core() override
    {
        stopTimers();
        cancelPendingUpdate();
    }

    void timerCallback(int timerId) override
    {
        // Held for the whole call, so stopAll on another thread waits for the target to return.
        // Being recursive, it also lets the target call stopAll from inside its own callback.
        const std::lock_guard<std::recursive_mutex> l(lock);
        if (target != nullptr && ! stopped.load(std::memory_order_acquire))
            target->timerCallback(timerId);
    }

    void handleAsyncUpdate() override
    {
        const std::lock_guard<std::recursive_mutex> l(lock);
        if (target != nullptr && ! stopped.load(std::memory_order_acquire))
            target->handleAsyncUpdate();
    }

    void noteStarted(int timerId) noexcept
    {
        // One bit per timer id over two words: id 112 sets bit 48 of word 1.
        started[(size_t) timerId / 64].fetch_or(uint64_t { 1 } << (timerId % 64), std::memory_order_relaxed);
    }

    void stopTimers()
    {
        for (int word = 0; word < 2; ++word)
        {
            // The exchange empties the word as it reads it. A bit may belong to a timer stopped
            // singly since, as stopTimer leaves it set.
            const uint64_t bits = started[(size_t) word].exchange(0, std::memory_order_relaxed);
            for (int bit = 0; bit < 64; ++bit)
                if ((bits >> bit) & 1u)
                    stopTimer(word * 64 + bit);
        }
    }

    void stopAll(bool detach)
    {
        {
            // Taken only once no callback is running; a later one finds the flags.
            const std::lock_guard<std::recursive_mutex> l(lock);
            stopped.store(true, std::memory_order_release);
            if (detach)
                target = nullptr;
        }
        // The lock is free again here, so a callback waiting for it can go on, see the flag and
        // return.
        stopTimers();
        cancelPendingUpdate();
    }

    std::atomic<bool> stopped { false };

private:
    std::recursive_mutex lock;   // held by every callback
    Target* target;              // under the lock
    std::atomic<uint64_t> started[2] {};
};

MessageThreadCallbacks::MessageThreadCallbacks(Target& target) : core(std::make_shared<Core>(target)) {}

MessageThreadCallbacks::~MessageThreadCallbacks()
{
    close();
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    if (mm != nullptr && ! mm->isThisTheMessageThread())
    {
        // A callback may already be on its way to the JUCE objects: they go on the message
        // thread, after it (or with the message queue, if the loop ends first).
        auto keep = std::move(core);
        // The lambda's copy of the pointer keeps the Core alive until the message is handled.
        juce::MessageManager::callAsync([keep] {});
    }
    core.reset();
}

void MessageThreadCallbacks::startTimer(int timerId, int intervalMs)
{
    jassert(timerId >= 0 && timerId <= kMaxTimerId);
    if (timerId < 0 || timerId > kMaxTimerId)
        return;
    // Cleared before the start, or the first tick could be dropped. After close the target is
    // null, so this revives nothing.
    core->stopped.store(false, std::memory_order_release);
    core->noteStarted(timerId);
    core->startTimer(timerId, intervalMs);
}

void MessageThreadCallbacks::stopTimer(int timerId) { core->stopTimer(timerId); }
bool MessageThreadCallbacks::isTimerRunning(int timerId) const { return core->isTimerRunning(timerId); }
int MessageThreadCallbacks::getTimerInterval(int timerId) const { return core->getTimerInterval(timerId); }

void MessageThreadCallbacks::triggerAsyncUpdate()
{
    core->stopped.store(false, std::memory_order_release);
    core->triggerAsyncUpdate();
}

void MessageThreadCallbacks::cancelPendingUpdate() { core->cancelPendingUpdate(); }
void MessageThreadCallbacks::stopAll() { core->stopAll(false); }

void MessageThreadCallbacks::close()
{
    if (core != nullptr)
        core->stopAll(true);
}
