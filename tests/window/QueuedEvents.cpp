// The window probe's "queued" command: an X event that Xlib has already read from the
// socket, while the socket itself is empty, must still reach the window. Such an event is
// what a reply read outside JUCE's event loop leaves behind (JUCE's paint timer does it).
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <JuceHeader.h>

#include <cstdio>
#include <functional>

#include "editor/StandaloneWindow.h"

namespace juce
{
// JUCE's own step of its message loop (defined in juce_events, declared by no header).
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
// The message loop for a while: X callbacks for readable sockets, timers, messages.
void runLoop(juce::uint32 milliseconds, const std::function<bool()>& done = [] { return false; })
{
    const auto end = juce::Time::getMillisecondCounter() + milliseconds;
    while (juce::Time::getMillisecondCounter() < end && ! done())
        if (! juce::dispatchNextMessageOnSystemQueue(true))
            juce::Thread::sleep(1);
}
} // namespace

int queuedEventReachesWindow(bool withPump)
{
    struct Target : juce::Component
    {
        int presses = 0;
        void mouseDown(const juce::MouseEvent&) override { ++presses; }
        void paint(juce::Graphics& g) override { g.fillAll(juce::Colours::darkgrey); }
    } target;
    target.setBounds(100, 100, 200, 120);
    target.addToDesktop(0);
    target.setVisible(true);
    if (withPump)
        startStandaloneXEventPump();
    // Mapped, painted and idle.
    runLoop(700);
    auto* peer = target.getPeer();
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    if (peer == nullptr || display == nullptr)
    {
        std::fprintf(stderr, "window probe: no window on the display\n");
        return 1;
    }
    const auto window = (::Window) peer->getNativeHandle();
    auto* x11 = juce::X11Symbols::getInstance();

    // A press sent to the window, and a round trip: Xlib reads the press with the reply
    // and keeps it in its queue; nothing more is left on the socket.
    XEvent press {};
    press.xbutton.type = ButtonPress;
    press.xbutton.display = display;
    press.xbutton.window = window;
    press.xbutton.root = x11->xRootWindow(display, x11->xDefaultScreen(display));
    press.xbutton.x = 20;
    press.xbutton.y = 20;
    press.xbutton.x_root = 120;
    press.xbutton.y_root = 120;
    press.xbutton.button = Button1;
    press.xbutton.same_screen = True;
    int queued = 0;
    {
        juce::XWindowSystemUtilities::ScopedXLock xLock;
        x11->xSendEvent(display, window, False, ButtonPressMask, &press);
        x11->xSync(display, False);
        queued = x11->xEventsQueued(display, QueuedAlready);
    }
    if (queued == 0)
    {
        std::fprintf(stderr, "window probe: the press did not wait in Xlib's queue\n");
        return 1;
    }
    const auto start = juce::Time::getMillisecondCounter();
    runLoop(1500, [&] { return target.presses != 0; });
    if (target.presses == 0)
    {
        std::printf("waiting after 1500 ms\n");
        return 2;
    }
    std::printf("handled after %u ms\n", juce::Time::getMillisecondCounter() - start);
    return 0;
}
