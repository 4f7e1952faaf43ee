#include "editor/XErrorChain.h"

#include <dlfcn.h>

#include <atomic>
#include <cstdio>
#include <mutex>

namespace xerrorchain
{
namespace
{
// Read by the handler on whatever thread Xlib reports an error; written under `lock`.
std::atomic<Display*> own { nullptr };
std::atomic<XErrorHandler> previous { nullptr };
std::atomic<int> taken { 0 };
std::atomic<bool> chained { false };

std::mutex lock;
int holds = 0;
SetHandler setHandler = nullptr;
Sync syncOwn = nullptr;

// The module that holds `handle` stays loaded for the rest of the process: a handler
// installed over ours may call it at any time.
void keepModuleLoaded()
{
    static bool kept = false;
    if (kept)
        return;
    Dl_info info {};
    if (dladdr(reinterpret_cast<void*>(&handle), &info) != 0 && info.dli_fname != nullptr)
        kept = dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE) != nullptr;
}
} // namespace

int handle(Display* display, XErrorEvent* error)
{
    Display* const mine = own.load();
    if (mine != nullptr && display == mine)
    {
        taken.fetch_add(1);
        if (error != nullptr)
            std::fprintf(stderr,
                         "TVQ-7700 Plug-in: X error %d (request %d.%d, resource 0x%lx) on the plug-in's own X "
                         "connection, taken by the plug-in\n",
                         (int) error->error_code, (int) error->request_code, (int) error->minor_code,
                         (unsigned long) error->resourceid);
        return 0;
    }
    const XErrorHandler next = previous.load();
    return next != nullptr ? next(display, error) : 0;
}

void hold(Display* display, SetHandler set, Sync sync)
{
    if (display == nullptr || set == nullptr)
        return;
    const std::lock_guard<std::mutex> guard(lock);
    own.store(display);
    if (holds++ > 0)
        return;
    setHandler = set;
    syncOwn = sync;
    // Still in a chain from an earlier hold (another handler was installed over ours and
    // passes errors on to it): installing ours again would make a loop.
    if (! chained.load())
    {
        previous.store(set(&handle));
        chained.store(true);
    }
}

void letGo(Display* openNow)
{
    const std::lock_guard<std::mutex> guard(lock);
    if (holds == 0 || --holds > 0)
        return;
    Display* const display = own.load();
    if (display != nullptr && display == openNow && syncOwn != nullptr)
        syncOwn(display, False);
    own.store(nullptr);
    // Xlib tells which handler is installed only by setting another one.
    const XErrorHandler current = setHandler(previous.load());
    if (current == &handle)
    {
        chained.store(false);
        return;
    }
    setHandler(current);
    keepModuleLoaded();
}

int takenCount()
{
    return taken.load();
}

bool inChain()
{
    return chained.load();
}
} // namespace xerrorchain
