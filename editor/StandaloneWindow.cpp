// JUCE writes a top-level window's whole bounds to X again when nothing changed: on the
// first paint after it dropped the window's backing image (three seconds without a
// paint), with the window's own place and a frame size of zero (JUCE draws the title
// bar). A window manager that frames the window and takes a client's position as its
// frame's (twm) then moves the frame there, and the window drops by the height of the
// manager's title bar at each such write. The Standalone sends X only what changed:
// nothing when a window already has the bounds asked for, its size alone when its place
// is unchanged.

//
// JUCE's event loop reads X events when the connection's socket has data. A reply read
// outside that callback (JUCE's paint timer looks for its shared-memory completions, a
// closing window is synchronised) takes in the events that arrived before it, and those
// then wait in Xlib's queue until more data comes: a press, or the repaint where a dialog
// lay, held back until the pointer moves. In the Standalone a timer hands such waiting
// events to the loop.

// JUCE's X declarations (Linux only), before its headers.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "editor/StandaloneWindow.h"

#if JUCE_LINUX && JucePlugin_Build_Standalone
#include <juce_events/native/juce_linux_EventLoopInternal.h>

namespace
{
class QueuedEventsPump;
QueuedEventsPump* pump = nullptr;

// Message thread; deleted with JUCE's other objects at shutdown.
class QueuedEventsPump final : public juce::DeletedAtShutdown, private juce::Timer
{
public:
    QueuedEventsPump() { startTimer(10); }
    ~QueuedEventsPump() override
    {
        stopTimer();
        pump = nullptr;
    }

private:
    void timerCallback() override
    {
        auto* system = juce::XWindowSystem::getInstanceWithoutCreating();
        auto* display = system != nullptr ? system->getDisplay() : nullptr;
        if (display == nullptr)
            return;
        auto* x11 = juce::X11Symbols::getInstance();
        int waiting = 0;
        {
            // Counts only what Xlib has already read: the socket is left alone.
            juce::XWindowSystemUtilities::ScopedXLock xLock;
            waiting = x11->xEventsQueued(display, QueuedAlready);
        }
        if (waiting > 0)
            juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd(x11->xConnectionNumber(display));
    }
};

juce::X11Symbols::XMoveResizeWindow passOn = nullptr;

// The window's bounds are asked on a connection of its own: a reply read on JUCE's would
// take in the events behind it, which JUCE's event loop then leaves waiting until more
// come (a dialog closed over the panel stayed on screen until the pointer moved).
::Display* ownConnection = nullptr;

// In place of XMoveResizeWindow. Every window of the Standalone is a top-level one, whose
// place JUCE gives in root coordinates.
void moveResizeWhatChanged(::Display* display, ::Window window, int x, int y, unsigned int width, unsigned int height)
{
    auto* x11 = juce::X11Symbols::getInstance();
    if (ownConnection == nullptr)
        ownConnection = x11->xOpenDisplay(nullptr);
    ::Window root = 0, child = 0;
    int parentX = 0, parentY = 0, rootX = 0, rootY = 0;
    unsigned int oldWidth = 0, oldHeight = 0, border = 0, depth = 0;
    x11->xFlush(display);
    if (ownConnection != nullptr
        && x11->xGetGeometry(ownConnection, window, &root, &parentX, &parentY, &oldWidth, &oldHeight, &border, &depth)
               != 0
        && x11->xTranslateCoordinates(ownConnection, window, root, 0, 0, &rootX, &rootY, &child) != 0 && rootX == x
        && rootY == y)
    {
        if (oldWidth != width || oldHeight != height)
            x11->xResizeWindow(display, window, width, height);
        return;
    }
    passOn(display, window, x, y, width, height);
}
} // namespace
#endif

void keepStandaloneWindowsInPlace(const juce::AudioProcessor& processor)
{
#if JUCE_LINUX && JucePlugin_Build_Standalone
    JUCE_ASSERT_MESSAGE_THREAD
    if (processor.wrapperType != juce::AudioProcessor::wrapperType_Standalone)
        return;
    // Set again when JUCE has loaded its X functions anew.
    auto* x11 = juce::X11Symbols::getInstance();
    if (x11->xMoveResizeWindow != moveResizeWhatChanged)
    {
        passOn = x11->xMoveResizeWindow;
        x11->xMoveResizeWindow = moveResizeWhatChanged;
    }
    startStandaloneXEventPump();
#else
    juce::ignoreUnused(processor);
#endif
}

void startStandaloneXEventPump()
{
#if JUCE_LINUX && JucePlugin_Build_Standalone
    JUCE_ASSERT_MESSAGE_THREAD
    if (pump == nullptr)
        pump = new QueuedEventsPump();
#endif
}
