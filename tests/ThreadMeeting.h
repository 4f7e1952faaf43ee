#pragma once
// How the threaded tests make their threads meet, whatever the scheduler does: a start
// line that every thread reaches before any goes on, and waits that last until the other
// side did what was awaited. Every wait is bounded in tries, not in time, and says when
// the bound was reached, so a stuck thread fails its test instead of hanging it or
// letting it pass unchecked.
#include <atomic>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include <sys/syscall.h>
#include <unistd.h>

namespace threadtest
{
// Enough tries for any thread that is merely slow to be scheduled (after the first few
// each try gives the processor away); only a thread that never comes reaches it.
constexpr long kTries = 20000000;

// Waits until done() holds, spinning briefly (so two running threads leave a meeting
// together) and then yielding; false when it still did not after `tries` tries.
template <typename Done>
bool waitUntil(Done&& done, long tries = kTries)
{
    for (long i = 0; ! done(); ++i)
    {
        if (i >= tries)
            return false;
        if (i >= 50000)
            std::this_thread::yield();
    }
    return true;
}

// A short busy delay of about `steps` loop turns, to move one side of a race a little.
inline void delaySteps(int steps)
{
    for (volatile int d = 0; d < steps; d = d + 1) {}
}

// The kernel's id of the calling thread.
inline long currentThreadId()
{
    return (long) ::syscall(SYS_gettid);
}

// Whether thread `tid` of this process sleeps in a futex wait (a mutex, a condition
// variable, JUCE's events): what /proc says of it. A sign without a seam that a thread
// waits for another, which holds only when seen at many looks in a row.
inline bool sleepsInFutex(long tid)
{
    const std::string task = "/proc/self/task/" + std::to_string(tid);
    std::ifstream statFile(task + "/stat");
    const std::string stat((std::istreambuf_iterator<char>(statFile)), std::istreambuf_iterator<char>());
    const auto name = stat.rfind(')');
    if (name == std::string::npos || name + 2 >= stat.size() || stat[name + 2] != 'S')
        return false;
    std::ifstream syscallFile(task + "/syscall");
    long number = -1;
    syscallFile >> number;
    return number == SYS_futex;
}

// Waits until thread `tid` has been seen asleep in a futex wait at `looks` looks in a row
// (a thread that waits for the caller cannot wake meanwhile), or until done() holds. True
// for the first.
template <typename Done>
bool waitUntilAsleepOrDone(long tid, Done&& done, int looks = 200)
{
    for (int asleep = 0; ! done();)
    {
        asleep = sleepsInFutex(tid) ? asleep + 1 : 0;
        if (asleep >= looks)
            return true;
        std::this_thread::yield();
    }
    return false;
}

// The threads of a test (the test's own included) each call arrive() once; none returns
// before all have arrived. False when the others did not come.
class StartLine
{
public:
    explicit StartLine(int threads) : expected(threads) {}

    bool arrive(long tries = kTries)
    {
        arrived.fetch_add(1);
        return waitUntil([this] { return arrived.load() >= expected; }, tries);
    }

private:
    const int expected;
    std::atomic<int> arrived { 0 };
};
} // namespace threadtest
