#include "params/ReportWaker.h"

#include <atomic>
#include <cstdint>
#include <mutex>

#if JUCE_LINUX
#include <sys/eventfd.h>
#include <unistd.h>
#endif

class ReportWaker::Core final : public std::enable_shared_from_this<Core>
{
public:
    Core(Target& t, bool withDescriptor) : target(&t)
    {
#if JUCE_LINUX
        if (withDescriptor)
            fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
#else
        juce::ignoreUnused(withDescriptor);
#endif
    }

    ~Core()
    {
#if JUCE_LINUX
        if (fd >= 0)
            ::close(fd);
#endif
    }

    bool hasDescriptor() const noexcept { return fd >= 0; }

    void wake() noexcept
    {
#if JUCE_LINUX
        // The flag's release pairs with the acquire of readable()'s exchange: what the caller
        // queued before is seen by the target that the wake (or an earlier one) runs.
        if (fd >= 0 && ! pending.exchange(true, std::memory_order_acq_rel))
        {
            const uint64_t one = 1;
            [[maybe_unused]] const auto written = ::write(fd, &one, sizeof one);
        }
#endif
    }

    // Message thread.
    void watch()
    {
#if JUCE_LINUX
        if (watched || closed.load(std::memory_order_acquire))
            return;
        watched = true;
        // The loop's callback keeps the core (and so the descriptor) until it is unregistered.
        juce::LinuxEventLoop::registerFdCallback(fd, [self = shared_from_this()](int) { self->readable(); });
#endif
    }

    // Message thread.
    void unwatch()
    {
#if JUCE_LINUX
        if (! watched)
            return;
        watched = false;
        juce::LinuxEventLoop::unregisterFdCallback(fd);
#endif
    }

    // True for the first close only.
    bool close()
    {
        const std::lock_guard<std::recursive_mutex> l(lock);   // waits for a call in flight
        target = nullptr;
        return ! closed.exchange(true, std::memory_order_acq_rel);
    }

private:
    void readable()
    {
#if JUCE_LINUX
        uint64_t count = 0;
        [[maybe_unused]] const auto got = ::read(fd, &count, sizeof count);   // no longer readable
        // Cleared before the target looks at its queue: whatever is queued from now on wakes
        // the loop again, so nothing waits for the next wake or a timer.
        pending.exchange(false, std::memory_order_acq_rel);
        const std::lock_guard<std::recursive_mutex> l(lock);
        if (target != nullptr)
            target->wokenUp();
#endif
    }

    int fd = -1;
    std::atomic<bool> pending { false };   // a wake written and not yet read
    std::atomic<bool> closed { false };
    bool watched = false;                  // message thread only
    std::recursive_mutex lock;             // held while the target is called
    Target* target;                        // under the lock
};

ReportWaker::ReportWaker(Target& target)
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    core = std::make_shared<Core>(target, mm != nullptr);
    if (! core->hasDescriptor())
        return;
    if (mm->isThisTheMessageThread())
        core->watch();
    else
        juce::MessageManager::callAsync([c = core] { c->watch(); });
}

ReportWaker::~ReportWaker()
{
    close();
}

void ReportWaker::wake() noexcept
{
    core->wake();
}

void ReportWaker::close()
{
    if (! core->close() || ! core->hasDescriptor())
        return;
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    if (mm == nullptr)
        return;
    if (mm->isThisTheMessageThread())
        core->unwatch();
    else
        juce::MessageManager::callAsync([c = core] { c->unwatch(); });
}
