#pragma once
// The test programs paint into images and need no display. With DISPLAY unset, JUCE
// opens ":0.0", which on a shared machine may be another program's Xvfb that can go away
// mid-run and take the test program down with it; a display that does not exist keeps
// JUCE headless, as on a machine with no X server at all.
#include <cstdlib>

namespace testenv
{
inline void useNoDisplay() { ::setenv("DISPLAY", ":65000", 1); }
} // namespace testenv
