// A host of the project's own for the panel's window, on plain Xlib, as a DAW on GTK is:
// its X connection has an error handler that ends the process on any error it does not
// expect (as GDK's does), it embeds the panel in a window of its own (the VST3 view
// attached to it, or the LV2 UI given it as ui:parent), moves the keyboard focus into
// the panel and away (XEMBED focus messages, as GTK's socket sends them), and closes the
// panel the ways a host does, cycle after cycle:
//   even cycles: the host destroys its window first (the window manager's close, the host
//     closing the session or removing the plug-in with the panel open), then lets the
//     view or UI go; the panel's own window is then already gone in the X server;
//   odd cycles: the host lets the view or UI go first, then destroys its window;
//   every third cycle the focus moves to another window of the host, which is destroyed
//     at once, while the panel closes.
// The plug-in's event loop runs on the host's thread (VST3: the host's run loop; LV2: the
// UI's idle calls), so each step happens in this order.
//
// While a panel is open the host makes an X error on its own connection, which its
// handler expects and must receive. With `third`, before the last cycle's close the host
// installs a third handler over whatever is there (passing errors on to it, as a
// well-behaved one does); after everything of the plug-in is gone and its module closed
// (dlclose), an error on the host's connection must pass through the third handler and on
// to the host's, and the third handler must still be the installed one. Without it, the
// host's handler must be the installed one again at the end.
//
// usage: tvq_xembed_host vst3 <bundle.vst3> <cycles> [third]
//        tvq_xembed_host lv2 <bundle.lv2> <plug-in uri> <cycles> [third]
// Exit 0 when every check held; 3 when the host's handler met an error it did not expect
// (the process ends there, as a GTK host's does); 1 on any other failure.
#include "tests/window/XembedPanel.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <dlfcn.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

namespace
{
Display* host = nullptr;
bool expectingOwnError = false;
int ownErrors = 0;
int thirdSaw = 0;
XErrorHandler beforeThird = nullptr;

int hostHandler(Display* display, XErrorEvent* error)
{
    if (display == host && expectingOwnError)
    {
        ++ownErrors;
        return 0;
    }
    char text[128] = {};
    XGetErrorText(display, error->error_code, text, sizeof(text));
    std::fprintf(stderr,
                 "xembed host: X error '%s' (request %d.%d, resource 0x%lx) on %s: the host ends, as GDK's handler "
                 "ends a GTK host\n",
                 text, (int) error->request_code, (int) error->minor_code, (unsigned long) error->resourceid,
                 display == host ? "the host's own connection" : "a connection that is not the host's");
    std::fflush(stderr);
    _exit(3);
}

int thirdHandler(Display* display, XErrorEvent* error)
{
    ++thirdSaw;
    return beforeThird != nullptr ? beforeThird(display, error) : 0;
}

int probeHandler(Display*, XErrorEvent*)
{
    return 0;
}

XErrorHandler installedHandler()
{
    const auto current = XSetErrorHandler(probeHandler);
    XSetErrorHandler(current);
    return current;
}

// An error on the host's own connection that its handler expects: it must reach it.
bool hostErrorReachesHost()
{
    const int before = ownErrors;
    expectingOwnError = true;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    XQueryTree(host, (Window) 0x7ffffff0, &root, &parent, &children, &count);
    XSync(host, False);
    expectingOwnError = false;
    if (children != nullptr)
        XFree(children);
    return ownErrors == before + 1;
}

void sendXembed(Window to, long message)
{
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = to;
    event.xclient.message_type = XInternAtom(host, "_XEMBED", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = CurrentTime;
    event.xclient.data.l[1] = message;
    XSendEvent(host, to, False, NoEventMask, &event);
}

constexpr long kFocusIn = 4, kFocusOut = 5;

// The panel's window in the host's: the first child of `window` that is shown.
Window shownChild(Window window)
{
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (XQueryTree(host, window, &root, &parent, &children, &count) != 0)
        for (unsigned i = 0; i < count && found == 0; ++i)
        {
            XWindowAttributes attributes {};
            if (XGetWindowAttributes(host, children[i], &attributes) != 0 && attributes.map_state == IsViewable)
                found = children[i];
        }
    if (children != nullptr)
        XFree(children);
    return found;
}

void dropHostEvents()
{
    while (XPending(host) > 0)
    {
        XEvent event;
        XNextEvent(host, &event);
    }
}

// Runs the panel's loop for `ms` milliseconds.
void run(xembedpanel::Panel& panel, int ms)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end)
    {
        panel.pump(5);
        dropHostEvents();
    }
}

bool moduleMapped(const std::string& path)
{
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line))
        if (line.find(path) != std::string::npos)
            return true;
    return false;
}

int fail(const std::string& what)
{
    std::fprintf(stderr, "xembed host: %s\n", what.c_str());
    return 1;
}
} // namespace

int main(int argc, char** argv)
{
    const std::string format = argc > 1 ? argv[1] : "";
    const int fixed = format == "vst3" ? 4 : format == "lv2" ? 5 : 0;
    if (fixed == 0 || (argc != fixed && argc != fixed + 1) || (argc == fixed + 1 && std::strcmp(argv[fixed], "third") != 0))
        return fail("usage: tvq_xembed_host vst3 <bundle> <cycles> [third] | lv2 <bundle> <uri> <cycles> [third]");
    const int cycles = std::atoi(argv[fixed - 1]);
    const bool third = argc == fixed + 1;

    host = XOpenDisplay(nullptr);
    if (host == nullptr)
        return fail("no X display");
    XSetErrorHandler(hostHandler);
    // The atoms a GTK host and a window manager have made on a desktop by the time a panel
    // opens: JUCE only looks these up, and without them sends requests the server refuses.
    for (const char* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE",
                              "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN",
                              "_NET_WM_STATE_FULLSCREEN", "_NET_FRAME_EXTENTS", "_NET_WORKAREA", "_MOTIF_WM_HINTS",
                              "_NET_WM_ALLOWED_ACTIONS", "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_COMBO" })
        XInternAtom(host, name, False);

    std::string error;
    auto panel = format == "vst3" ? xembedpanel::makeVst3(argv[2], error)
                                  : xembedpanel::makeLv2(argv[2], argv[3], error);
    if (panel == nullptr)
        return fail(error);
    const std::string module = panel->modulePath();

    const Window root = DefaultRootWindow(host);
    int hostErrorsSeen = 0;
    for (int cycle = 0; cycle < cycles; ++cycle)
    {
        const Window window = XCreateSimpleWindow(host, root, 10, 10, 400, 300, 0, 0, 0);
        XStoreName(host, window, "xembed host");
        XMapWindow(host, window);
        XSync(host, False);
        if (! panel->open(window, error))
            return fail("cycle " + std::to_string(cycle) + ": " + error);
        Window shown = 0;
        for (int i = 0; i < 400 && shown == 0; ++i)
        {
            run(*panel, 10);
            shown = shownChild(window);
        }
        if (shown == 0)
            return fail("cycle " + std::to_string(cycle) + ": the panel showed no window in the host's");

        // The focus into the panel, as a socket gives it.
        XSetInputFocus(host, shown, RevertToParent, CurrentTime);
        sendXembed(shown, kFocusIn);
        XSync(host, False);
        run(*panel, 30);
        if (hostErrorReachesHost())
            ++hostErrorsSeen;

        if (third && cycle == cycles - 1)
            beforeThird = XSetErrorHandler(thirdHandler);

        // The close: the focus leaves the panel (to a window of the host's that goes at
        // once, every third cycle), then the window and the view go in this cycle's order.
        sendXembed(shown, kFocusOut);
        Window other = 0;
        if (cycle % 3 == 2)
        {
            other = XCreateSimpleWindow(host, root, 500, 10, 50, 50, 0, 0, 0);
            XMapWindow(host, other);
            XSync(host, False);
            XSetInputFocus(host, other, RevertToPointerRoot, CurrentTime);
        }
        else
        {
            XSetInputFocus(host, PointerRoot, RevertToPointerRoot, CurrentTime);
        }
        if (cycle % 2 == 0)
        {
            XDestroyWindow(host, window);
            if (other != 0)
                XDestroyWindow(host, other);
            XSync(host, False);
            run(*panel, 20);
            panel->close();
        }
        else
        {
            XSync(host, False);
            if (other != 0)
                XDestroyWindow(host, other);
            panel->close();
            XDestroyWindow(host, window);
            XSync(host, False);
        }
        run(*panel, 20);
    }

    panel.reset();   // the instance, then the module (dlclose)
    const bool stillMapped = moduleMapped(module);
    const int thirdBefore = thirdSaw;
    const bool reached = hostErrorReachesHost();
    const auto installed = installedHandler();
    std::printf("cycles %d; the host's errors reached its handler while the panel was open: %d of %d\n", cycles,
                hostErrorsSeen, cycles);
    std::printf("after the plug-in went: module %s; host's error reached its handler: %s\n",
                stillMapped ? "still loaded" : "unloaded", reached ? "yes" : "no");
    int status = hostErrorsSeen == cycles && reached ? 0 : 1;
    if (third)
    {
        std::printf("the third handler saw the host's error: %s; it is still the installed one: %s\n",
                    thirdSaw == thirdBefore + 1 ? "yes" : "no", installed == thirdHandler ? "yes" : "no");
        if (thirdSaw != thirdBefore + 1 || installed != thirdHandler)
            status = 1;
    }
    else
    {
        std::printf("the host's handler is the installed one again: %s\n", installed == hostHandler ? "yes" : "no");
        if (installed != hostHandler)
            status = 1;
    }
    XCloseDisplay(host);
    return status;
}
