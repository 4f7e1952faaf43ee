// The X11 side of the window probe, apart from JUCE's names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>
#include <vector>

// The window's pixels as 0xRRGGBB, row by row (window 0: the whole screen); false without
// a display or window.
bool grabWindowPixels(unsigned long window, std::vector<uint32_t>& pixels, int& width, int& height)
{
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return false;
    if (window == 0)
        window = DefaultRootWindow(display);
    XWindowAttributes attributes {};
    XImage* image = nullptr;
    if (XGetWindowAttributes(display, window, &attributes) != 0)
        image = XGetImage(display, window, 0, 0, (unsigned) attributes.width, (unsigned) attributes.height, AllPlanes,
                          ZPixmap);
    if (image != nullptr)
    {
        width = attributes.width;
        height = attributes.height;
        pixels.resize((size_t) width * (size_t) height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                pixels[(size_t) y * (size_t) width + (size_t) x] = (uint32_t) (XGetPixel(image, x, y) & 0xffffff);
        XDestroyImage(image);
    }
    XCloseDisplay(display);
    return image != nullptr;
}

// Asks the window to close, as a window manager's close does (WM_DELETE_WINDOW).
bool askWindowToClose(unsigned long window)
{
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return false;
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long) XInternAtom(display, "WM_DELETE_WINDOW", False);
    event.xclient.data.l[1] = CurrentTime;
    const bool sent = XSendEvent(display, window, False, NoEventMask, &event) != 0;
    XFlush(display);
    XCloseDisplay(display);
    return sent;
}

namespace
{
bool redirectRefused = false;

int noteRefusal(Display*, XErrorEvent* error)
{
    if (error->error_code == BadAccess)
        redirectRefused = true;
    return 0;
}
} // namespace

// True when another client holds SubstructureRedirect on the root window: the X server
// grants it to one client at a time, and only a window manager asks for it.
bool windowManagerRunning()
{
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return false;
    redirectRefused = false;
    const auto previous = XSetErrorHandler(noteRefusal);
    XSelectInput(display, DefaultRootWindow(display), SubstructureRedirectMask);
    XSync(display, False);
    XSetErrorHandler(previous);
    XCloseDisplay(display);
    return redirectRefused;
}

// True when the window's parent is not the root window: a window manager has framed it.
bool windowIsFramed(unsigned long window)
{
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return false;
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    const bool known = XQueryTree(display, window, &root, &parent, &children, &count) != 0;
    if (children != nullptr)
        XFree(children);
    XCloseDisplay(display);
    return known && parent != 0 && parent != root;
}

namespace
{
bool windowGone = false;

int noteGone(Display*, XErrorEvent*)
{
    windowGone = true;
    return 0;
}
} // namespace

// Where the window is on the screen, in root coordinates: its frame (the ancestor that is
// a child of the root window: the window manager's frame, or the window itself when
// nothing framed it) and the window itself. False without a display, or when the window
// is gone or not shown.
bool windowPlace(unsigned long window, int& frameX, int& frameY, int& ownX, int& ownY)
{
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return false;
    windowGone = false;
    const auto previous = XSetErrorHandler(noteGone);
    XWindowAttributes attributes {};
    const bool shown = XGetWindowAttributes(display, window, &attributes) != 0 && ! windowGone
                    && attributes.map_state == IsViewable;
    XSetErrorHandler(previous);
    if (! shown)
    {
        XCloseDisplay(display);
        return false;
    }
    const Window root = DefaultRootWindow(display);
    Window frame = window, child = 0;
    bool known = true;
    for (;;)
    {
        Window top = 0, parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        known = XQueryTree(display, frame, &top, &parent, &children, &count) != 0;
        if (children != nullptr)
            XFree(children);
        if (! known || parent == root || parent == 0)
            break;
        frame = parent;
    }
    known = known && XTranslateCoordinates(display, frame, root, 0, 0, &frameX, &frameY, &child) != 0
         && XTranslateCoordinates(display, window, root, 0, 0, &ownX, &ownY, &child) != 0;
    XCloseDisplay(display);
    return known;
}
