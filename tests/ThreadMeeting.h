#pragma once
// How the threaded tests make their threads meet, whatever the scheduler does: a start
// line that every thread reaches before any goes on, and waits that last until the other
// side did what was awaited. Every wait is bounded in tries, not in time, and says when
// the bound was reached, so a stuck thread fails its test instead of hanging it or
// letting it pass unchecked.
#include <atomic>
#include <thread>

namespace threadtest
{
// Enough tries for any thread that is merely slow to be scheduled (each try gives the
// processor away); only a thread that never comes reaches it.
constexpr long kTries = 20000000;

// Yields until done() holds; false when it still did not after `tries` tries.
template <typename Done>
bool waitUntil(Done&& done, long tries = kTries)
{
    for (long i = 0; ! done(); ++i)
    {
        if (i >= tries)
            return false;
        std::this_thread::yield();
    }
    return true;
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
