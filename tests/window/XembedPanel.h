#pragma once
// The plug-in's panel as the xembed host (XembedHost.cpp) opens it: one instance of the
// plug-in for the host's life, a view (VST3) or UI (LV2) of it opened in a window of the
// host's and let go again, and the plug-in's event loop run on the host's thread.
#include <memory>
#include <string>

namespace xembedpanel
{
class Panel
{
public:
    virtual ~Panel() = default;
    // A new view or UI, embedded in the host's X window `parent`.
    virtual bool open(unsigned long parent, std::string& error) = 0;
    // The view or UI goes (its window may already be destroyed with the host's).
    virtual void close() = 0;
    // Runs what the plug-in's loop asked for (its descriptors, timers or idle call), waiting
    // up to `ms` milliseconds for something to do.
    virtual void pump(int ms) = 0;
    // The plug-in's module, as loaded.
    virtual const std::string& modulePath() const = 0;
};

std::unique_ptr<Panel> makeVst3(const std::string& bundle, std::string& error);
std::unique_ptr<Panel> makeLv2(const std::string& bundle, const std::string& uri, std::string& error);
} // namespace xembedpanel
