#pragma once
// Test programs paint into images and need no X server. With DISPLAY unset JUCE connects
// to ":0.0", which on a shared machine may be the Xvfb of another test run, and dies when
// that server goes away; a display that no server takes keeps the program headless.
#include <cstdlib>

inline void stayHeadlessWithoutDisplay()
{
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0')
        setenv("DISPLAY", ":65535", 1);
}
