// The X11 side of the window probe, apart from JUCE's names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>
#include <vector>

// The window's pixels as 0xRRGGBB, row by row; false without a display or window.
bool grabWindowPixels(unsigned long window, std::vector<uint32_t>& pixels, int& width, int& height)
{
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return false;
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
