#pragma once
// Test programs paint into images and need no X server. JUCE connects to $DISPLAY, or to
// ":0.0" when it is unset, and either may be the Xvfb of another test (they run side by
// side, and other runs share the machine): the program then dies when that server goes
// away. A display that no server takes keeps the program headless whatever it was given.
#include <cstdlib>

inline void stayOffEveryDisplay()
{
    setenv("DISPLAY", ":65535", 1);
}
