#pragma once
// Watch for the audio thread's promises: while a thread is armed, every heap
// allocation, every free and every lock it takes is counted, and the call stack of
// the first one is kept. Only the armed thread is watched; other threads run freely.
//
// How it counts: in a plain build the test binary defines malloc, free and their
// relatives itself (forwarding to glibc's __libc_* entries), so operator new/delete
// and JUCE's HeapBlock are seen too; under AddressSanitizer or ThreadSanitizer the
// sanitizer owns malloc, and its allocation hooks are used instead. Locks are counted
// by the binary's own pthread_mutex_lock/trylock, pthread_rwlock_rdlock/wrlock and
// sem_wait, which forward to the next definition (libc, or the sanitizer's), and by
// tvq_spin_lock_entered(), which the plug-in's own spin lock (customize/TvqSpinLock.h)
// calls on every enter and try. Any other spin lock on plain atomics (juce::SpinLock
// used directly, say) is not seen.
#include <string>

namespace rtwatch
{
struct Counts
{
    long allocations = 0;
    long frees = 0;
    long locks = 0;
    bool clean() const { return allocations == 0 && frees == 0 && locks == 0; }
};

// Arms the calling thread between begin() and end(); counts add up over several
// begin/end pairs. Not copyable; one per thread at a time.
class AudioThreadWatch
{
public:
    AudioThreadWatch() = default;
    AudioThreadWatch(const AudioThreadWatch&) = delete;
    AudioThreadWatch& operator=(const AudioThreadWatch&) = delete;
    ~AudioThreadWatch();

    void begin();
    void end();

    const Counts& counts() const { return total; }
    // The counts and the first event's call stack, for a failure message.
    std::string report() const;

private:
    bool armed = false;
    Counts total;
    std::string firstEvent;
};

// Arms a watch for one scope.
class Armed
{
public:
    explicit Armed(AudioThreadWatch& w) : watch(w) { watch.begin(); }
    ~Armed() { watch.end(); }
    Armed(const Armed&) = delete;
    Armed& operator=(const Armed&) = delete;

private:
    AudioThreadWatch& watch;
};
} // namespace rtwatch
