// The VST3 side of the xembed host: the module loaded from the bundle, its audio component
// and edit controller connected, and the controller's editor view attached to a window
// of the host's, with a frame that is the host's run loop (IRunLoop), as Ardour's is.
#include "tests/host/Vst3Module.h"
#include "tests/window/XembedPanel.h"

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/gui/iplugview.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace xembedpanel
{
namespace
{
using namespace Steinberg;
using Clock = std::chrono::steady_clock;

// The ids are 16-byte arrays that decay to pointers, so == would compare addresses; this compares
// the bytes.
bool is(const TUID asked, const TUID iid) { return FUnknownPrivate::iidEqual(asked, iid); }

// The view's frame and the host's run loop in one object, as hosts give them.
class Frame final : public IPlugFrame, public Linux::IRunLoop
{
public:
    tresult PLUGIN_API queryInterface(const TUID asked, void** obj) override
    {
        // Both bases derive from FUnknown, so each cast must pick its own subobject: a bare
        // pointer to this would hand out the wrong vtable. A request for FUnknown gets the
        // IPlugFrame side, the same pointer each time.
        if (is(asked, FUnknown_iid) || is(asked, IPlugFrame_iid))
            *obj = static_cast<IPlugFrame*>(this);
        else if (is(asked, Linux::IRunLoop_iid))
            *obj = static_cast<Linux::IRunLoop*>(this);
        else
            *obj = nullptr;
        return *obj != nullptr ? kResultOk : kNoInterface;
    }
    // The count is a constant because the frame is a plain member of Vst3Panel: a plug-in's
    // release can never delete it, and its life is the panel's.
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    tresult PLUGIN_API resizeView(IPlugView* view, ViewRect* rect) override
    {
        // The request is granted by telling the view its new size at once, within the plug-in's
        // own call; the host's window is left as it is.
        return view != nullptr && rect != nullptr ? view->onSize(rect) : kInvalidArgument;
    }

    tresult PLUGIN_API registerEventHandler(Linux::IEventHandler* handler, Linux::FileDescriptor fd) override
    {
        // One handler may watch several descriptors: each call adds an entry of its own, and
        // unregisterEventHandler drops them all together.
        handlers.push_back({ handler, fd });
        return kResultOk;
    }
    tresult PLUGIN_API unregisterEventHandler(Linux::IEventHandler* handler) override
    {
        handlers.erase(std::remove_if(handlers.begin(), handlers.end(), [&](auto& h) { return h.handler == handler; }),
                       handlers.end());
        return kResultOk;
    }
    tresult PLUGIN_API registerTimer(Linux::ITimerHandler* handler, Linux::TimerInterval ms) override
    {
        // The first call falls due one full interval after registration, not at the next turn.
        timers.push_back({ handler, std::chrono::milliseconds((int64) ms), Clock::now() + std::chrono::milliseconds((int64) ms) });
        return kResultOk;
    }
    tresult PLUGIN_API unregisterTimer(Linux::ITimerHandler* handler) override
    {
        timers.erase(std::remove_if(timers.begin(), timers.end(), [&](auto& t) { return t.handler == handler; }),
                     timers.end());
        return kResultOk;
    }

    // One turn of the loop: waits up to `ms` for a descriptor or the next timer, then calls
    // what is due (a callback may unregister others: each is looked up again before its call).
    void turn(int ms)
    {
        // The shortest wait wins: with ms = 50 and a timer due in 12.7 ms, poll gets 12. An
        // overdue timer would give a negative number, which poll takes as "wait for ever", hence
        // the clamp to 0.
        auto wait = std::chrono::milliseconds(ms);
        for (auto& t : timers)
            wait = std::min(wait, std::max(std::chrono::milliseconds(0),
                                           std::chrono::duration_cast<std::chrono::milliseconds>(t.due - Clock::now())));
        std::vector<pollfd> fds;
        for (auto& h : handlers)
            fds.push_back({ h.fd, POLLIN, 0 });
        // With no descriptors this is simply a sleep until the next timer or the limit. The
        // revents fields start at 0, so nothing is called after a timeout.
        poll(fds.data(), fds.size(), (int) wait.count());
        // A callback may add or remove handlers, which would invalidate iterators into the live
        // vector; so the loop walks a copy and asks registered() just before each call.
        for (auto& p : fds)
            if ((p.revents & POLLIN) != 0)
                for (auto& h : std::vector<Handler>(handlers))
                    if (h.fd == p.fd && registered(h.handler))
                        h.handler->onFDIsSet(h.fd);
        // Read once, after the descriptor callbacks, so that their running time counts and the
        // timers of this turn are judged by the same moment.
        const auto now = Clock::now();
        for (auto& t : std::vector<Timer>(timers))
            if (t.due <= now)
                for (auto& kept : timers)
                    if (kept.handler == t.handler)
                    {
                        // Rearmed before the call, since onTimer may unregister the timer and
                        // leave kept dangling; the break keeps it from being touched afterwards.
                        // Counting from now drops missed ticks: a 10 ms timer that is 35 ms late
                        // fires once, then again 10 ms later.
                        kept.due = now + kept.interval;
                        kept.handler->onTimer();
                        break;
                    }
    }

private:
    struct Handler
    {
        // Borrowed: no reference is taken, so the plug-in has to unregister a handler before it
        // destroys it.
        Linux::IEventHandler* handler;
        int fd;
    };
    struct Timer
    {
        Linux::ITimerHandler* handler;
        std::chrono::milliseconds interval;
        Clock::time_point due;
    };
    bool registered(Linux::IEventHandler* handler) const
    {
        return std::any_of(handlers.begin(), handlers.end(), [&](auto& h) { return h.handler == handler; });
    }
    std::vector<Handler> handlers;
    std::vector<Timer> timers;
};

// Expected order: load once, then open, pump and close as often as wanted. Pointers stay null
// until load reaches them, so the destructor can also clear up after a load that stopped partway.
class Vst3Panel final : public Panel
{
public:
    ~Vst3Panel() override
    {
        // The view goes first because the controller made it; then the two halves are disconnected
        // while both are still initialised, and only then terminated and released.
        close();
        if (controller != nullptr)
        {
            if (controllerPoint != nullptr && componentPoint != nullptr)
            {
                controllerPoint->disconnect(componentPoint);
                componentPoint->disconnect(controllerPoint);
            }
            controller->terminate();
            controller->release();
        }
        if (controllerPoint != nullptr)
            controllerPoint->release();
        if (componentPoint != nullptr)
            componentPoint->release();
        if (component != nullptr)
        {
            component->terminate();
            component->release();
        }
    }

    bool load(const std::string& bundle, std::string& error)
    {
        if (! library.open(bundle, error))
            return false;
        const auto& module = library.path();
        TUID cid {};
        const bool found = library.findComponent("", cid);
        // The order of the conditions matters: createInstance runs only with a class id that was
        // found, and initialize only on a non-null component.
        if (! found || library.factory()->createInstance(cid, Vst::IComponent_iid, (void**) &component) != kResultOk
            || component == nullptr || component->initialize(&application) != kResultOk)
            return (error = "no audio component from " + module), false;
        TUID controllerId {};
        // The component names the class of its controller, which is then created as a separate
        // object by the same factory.
        if (component->getControllerClassId(controllerId) != kResultOk
            || library.factory()->createInstance(controllerId, Vst::IEditController_iid, (void**) &controller) != kResultOk
            || controller == nullptr || controller->initialize(&application) != kResultOk)
            return (error = "no edit controller from " + module), false;
        // Each successful query adds a reference, which the destructor gives back apart from that
        // of the object itself.
        if (component->queryInterface(Vst::IConnectionPoint_iid, (void**) &componentPoint) != kResultOk
            || controller->queryInterface(Vst::IConnectionPoint_iid, (void**) &controllerPoint) != kResultOk)
            return (error = "the component and controller cannot be connected"), false;
        // Connected in both directions, so that either side can send messages to the other.
        componentPoint->connect(controllerPoint);
        controllerPoint->connect(componentPoint);
        return true;
    }

    bool open(unsigned long parent, std::string& error) override
    {
        // Overwrites view, so an earlier view must have been closed before. One that fails a later
        // step here stays in view for close() or the destructor to let go.
        view = controller->createView(Vst::ViewType::kEditor);
        if (view == nullptr)
            return (error = "the controller made no editor view"), false;
        if (view->isPlatformTypeSupported(kPlatformTypeX11EmbedWindowID) != kResultTrue)
            return (error = "the view does not embed in an X window"), false;
        // Set before attached(), because a view finds the run loop by querying its frame, and may
        // register descriptors and timers while it attaches.
        view->setFrame(&frame);
        // The X window id itself travels as the pointer's value; it is not the address of an id.
        if (view->attached(reinterpret_cast<void*>(parent), kPlatformTypeX11EmbedWindowID) != kResultTrue)
            return (error = "the view did not attach"), false;
        return true;
    }

    void close() override
    {
        if (view == nullptr)
            return;
        // The frame is still set during removed(), so the view can unregister its handlers and
        // timers there. Clearing the pointer at the end makes a second close() do nothing, as when
        // the destructor follows an explicit one.
        view->removed();
        view->setFrame(nullptr);
        view->release();
        view = nullptr;
    }

    void pump(int ms) override { frame.turn(ms); }

    const std::string& modulePath() const override { return library.path(); }

private:
    vst3direct::Module library;   // destroyed last
    vst3direct::Application application { "tvq_xembed_host" };
    // The view holds a plain pointer to this; the destructor's body closes the view before any
    // member is destroyed.
    Frame frame;
    Vst::IComponent* component = nullptr;
    Vst::IEditController* controller = nullptr;
    Vst::IConnectionPoint* componentPoint = nullptr;
    Vst::IConnectionPoint* controllerPoint = nullptr;
    IPlugView* view = nullptr;
};
} // namespace

std::unique_ptr<Panel> makeVst3(const std::string& bundle, std::string& error)
{
    // When load fails the panel is destroyed on return, which releases whatever was created so
    // far; the reason is left in error.
    auto panel = std::make_unique<Vst3Panel>();
    if (! panel->load(bundle, error))
        return nullptr;
    return panel;
}
} // namespace xembedpanel
