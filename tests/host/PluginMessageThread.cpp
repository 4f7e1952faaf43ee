/*
 * Freezes a plug-in's message threads from inside the process by sending each a signal whose
 * handler does not return until release. hold finds the threads by name, gives each a slot and
 * keeps asking until the signal lands while the thread sleeps in libc. The two sides share just
 * atomics, the slots' states and one keepHolding flag, since a signal handler must not take locks.
 * The program counter is read from the x86-64 register set.
 */
#include "tests/host/PluginMessageThread.h"

#include <dirent.h>
#include <dlfcn.h>
#include <link.h>
#include <signal.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <mutex>
#include <thread>

namespace hostkit
{
namespace
{
// JUCE names the thread "JUCE Plugin Message Thread", longer than the 15 characters Linux
// keeps: the name is refused and the thread keeps the name of the thread that started it
// (the process's main thread). Every other thread JUCE starts carries a short name of its
// own. A JUCE that cut the name to fit would leave this.
constexpr const char* kTruncatedName = "JUCE Plugin Mes";

std::string threadName(const std::string& taskFolder)
{
    std::ifstream comm(taskFolder + "/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

// hold sets kAsked, and the handler answers kHeld or kBusy. A held thread goes back to kIdle when
// it leaves the handler.
enum State : int { kIdle, kAsked, kHeld, kBusy };

struct Slot
{
    std::atomic<pid_t> tid { 0 };
    std::atomic<int> state { kIdle };
};

constexpr int kMaxThreads = 16;
Slot slots[kMaxThreads];
std::atomic<bool> keepHolding { false };

// The code of libc's sleeps: a thread interrupted there holds no lock of its own.
struct Range
{
    uintptr_t from = 0, to = 0;
};
Range sleepCode[4];
int signalNumber = 0;

// The ranges exclude their end, so entries left at 0 to 0 match nothing.
bool inSleepCode(uintptr_t pc) noexcept
{
    for (const auto& r : sleepCode)
        if (pc >= r.from && pc < r.to)
            return true;
    return false;
}

// Runs on the thread that is to be held, and finds its slot by thread id. errno is put back at the
// end because the interrupted code may be about to read it, and nanosleep can change it.
void onHoldSignal(int, siginfo_t*, void* context)
{
    const int savedErrno = errno;
    const auto self = (pid_t) syscall(SYS_gettid);
    Slot* slot = nullptr;
    for (auto& s : slots)
        if (s.tid.load() == self)
            slot = &s;
    // A signal that no hold is waiting for has no effect.
    if (slot != nullptr && slot->state.load() == kAsked)
    {
        const auto* uc = static_cast<const ucontext_t*>(context);
        const auto pc = (uintptr_t) uc->uc_mcontext.gregs[REG_RIP];
        if (! inSleepCode(pc))
            slot->state.store(kBusy);   // somewhere else: ask again later
        else
        {
            // Stored before the loop, as hold waits for this answer. The loop then looks at the
            // flag about every 0.2 ms, so a release is noticed quickly.
            slot->state.store(kHeld);
            while (keepHolding.load())
            {
                const timespec t { 0, 200000 };
                nanosleep(&t, nullptr);
            }
            slot->state.store(kIdle);
        }
    }
    errno = savedErrno;
}

// Takes each function's address and its size from the symbol table as a range. Names that are
// missing or have no size are skipped, and one range is enough to succeed.
bool findSleepCode(std::string& error)
{
    // RTLD_NOLOAD returns a handle just when the library is already in the process, so no second
    // copy is brought in. The dlclose below drops that extra reference.
    void* libc = dlopen("libc.so.6", RTLD_NOW | RTLD_NOLOAD);
    if (libc == nullptr)
    {
        error = "libc.so.6 is not loaded";
        return false;
    }
    int n = 0;
    for (const char* name : { "nanosleep", "clock_nanosleep", "usleep", "__nanosleep" })
    {
        void* f = dlsym(libc, name);
        Dl_info info {};
        const ElfW(Sym)* sym = nullptr;
        if (f == nullptr || dladdr1(f, &info, (void**) &sym, RTLD_DL_SYMENT) == 0 || sym == nullptr || sym->st_size == 0)
            continue;
        sleepCode[n].from = (uintptr_t) f;
        sleepCode[n].to = (uintptr_t) f + sym->st_size;
        ++n;
    }
    dlclose(libc);
    if (n == 0)
        error = "libc's nanosleep has no size in its symbol table";
    return n > 0;
}

// The search and the installation happen once in a process; later calls report the same outcome
// from the static string and signalNumber.
bool installHandler(std::string& error)
{
    static std::once_flag once;
    static std::string failure;
    std::call_once(once, [] {
        if (! findSleepCode(failure))
            return;
        // A real-time signal that nobody in the process handles.
        for (int sig = SIGRTMIN + 4; sig <= SIGRTMAX; ++sig)
        {
            struct sigaction old {};
            // With a null new action sigaction just queries, so a signal that is in use is passed
            // over unchanged.
            if (sigaction(sig, nullptr, &old) != 0 || old.sa_handler != SIG_DFL)
                continue;
            struct sigaction sa {};
            sa.sa_sigaction = onHoldSignal;
            // SA_SIGINFO gives the handler the context it reads the program counter from.
            // SA_RESTART lets restartable system calls go on when the thread was caught busy.
            sa.sa_flags = SA_SIGINFO | SA_RESTART;
            sigemptyset(&sa.sa_mask);
            if (sigaction(sig, &sa, nullptr) == 0)
            {
                signalNumber = sig;
                return;
            }
        }
        failure = "no free real-time signal";
    });
    error = failure;
    return signalNumber != 0;
}

// Tests the condition before the clock, so one that already holds succeeds without sleeping.
template <typename Predicate>
bool waitFor(Predicate done, std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (! done())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    return true;
}
} // namespace

// Lists the process's threads from /proc, leaving out the caller and the main thread. The match is
// by name alone, so another thread that kept the process's name is returned too.
std::vector<pid_t> PluginMessageThread::findAll()
{
    std::vector<pid_t> out;
    const auto self = (pid_t) syscall(SYS_gettid);
    const auto main = getpid();
    const auto processName = threadName("/proc/self/task/" + std::to_string(main));
    if (DIR* dir = opendir("/proc/self/task"))
    {
        while (const dirent* entry = readdir(dir))
        {
            const auto tid = (pid_t) std::atoi(entry->d_name);
            // The entries "." and ".." turn into 0 here and are skipped.
            if (tid <= 0 || tid == self || tid == main)
                continue;
            const auto name = threadName(std::string("/proc/self/task/") + entry->d_name);
            if (name == kTruncatedName || name == processName)
                out.push_back(tid);
        }
        closedir(dir);
    }
    return out;
}

bool PluginMessageThread::hold(std::string& error)
{
    // Ends an earlier hold first, so that the slots are free to be filled again.
    release();
    if (! installHandler(error))
        return false;
    const auto threads = findAll();
    if (threads.empty())
    {
        error = "no plug-in message thread runs in this process (a host run loop drives the plug-in's messages?)";
        return false;
    }
    if (threads.size() > (size_t) kMaxThreads)
    {
        error = "more plug-in message threads than this hold can take";
        return false;
    }

    // Set before the first signal, or a thread caught asleep would leave the handler at once.
    // holding is set here as well, because release does nothing without it and the failure path
    // below depends on release to free threads already held.
    keepHolding.store(true);
    holding = true;
    for (size_t i = 0; i < threads.size(); ++i)
    {
        auto& slot = slots[i];
        slot.state.store(kIdle);
        slot.tid.store(threads[i]);
        // The thread sleeps most of the time between two turns of its loop; it is asked
        // until the signal finds it there.
        bool held = false;
        // A busy answer is followed by a pause of 0.1 ms, so 20000 attempts last at least 2
        // seconds.
        for (int attempt = 0; attempt < 20000 && ! held; ++attempt)
        {
            slot.state.store(kAsked);
            if (syscall(SYS_tgkill, getpid(), threads[i], signalNumber) != 0)
                break;   // the thread has ended
            // A thread that does not run the handler within 2 seconds ends the attempts.
            if (! waitFor([&] { return slot.state.load() != kAsked; }, std::chrono::seconds(2)))
                break;
            held = slot.state.load() == kHeld;
            if (! held)
                std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        if (! held)
        {
            error = "the plug-in message thread " + std::to_string(threads[i]) + " never came to rest in its sleep";
            slot.state.store(kIdle);
            release();
            return false;
        }
    }
    return true;
}

void PluginMessageThread::release()
{
    if (! holding)
        return;
    keepHolding.store(false);
    for (auto& slot : slots)
    {
        // The thread must have left its loop before its slot is cleared and can be used again.
        // Slots that were not held pass at once.
        waitFor([&] { return slot.state.load() != kHeld; }, std::chrono::seconds(5));
        slot.tid.store(0);
        slot.state.store(kIdle);
    }
    holding = false;
}
} // namespace hostkit
