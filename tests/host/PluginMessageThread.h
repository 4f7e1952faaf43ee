#pragma once
// Holds back the plug-in's own message loop in a hosted process, the way a busy machine
// does, but at moments a test chooses.
//
// A plug-in bundle carries its own copy of JUCE. Until a host drives it through a run loop
// of its own (on Linux only once the plug-in's window is attached), JUCE's Linux wrappers
// run the plug-in's timers, asynchronous updates and posted messages on a thread of the
// plug-in's: "JUCE Plugin Message Thread". Pumping the host's message loop does not reach
// it. A hold stops every such thread of the process where it sleeps between two turns of
// its loop (in nanosleep, where it holds no lock), until release(); nothing the plug-in
// posted to its message thread meanwhile is delivered.
#include <sys/types.h>

#include <string>
#include <vector>

namespace hostkit
{
class PluginMessageThread
{
public:
    PluginMessageThread() = default;
    ~PluginMessageThread() { release(); }

    // The thread ids of the plug-in message threads running in this process now.
    static std::vector<pid_t> findAll();

    // Stops every plug-in message thread of the process at its idle sleep. False, with
    // `error` saying why, when there is none or one did not come to rest within a few
    // seconds (then none is held).
    bool hold(std::string& error);
    // Lets them all run again and waits until each has left its hold (bounded).
    void release();
    bool isHolding() const noexcept { return holding; }

private:
    bool holding = false;

    PluginMessageThread(const PluginMessageThread&) = delete;
    PluginMessageThread& operator=(const PluginMessageThread&) = delete;
};
} // namespace hostkit
