#pragma once
// The Standalone app's windows stay where they are when JUCE writes their bounds again
// unchanged, and X events that JUCE's loop left waiting are handled (Linux, X11; nothing
// in the plug-in formats, whose windows the host places and whose loop the host may run).
#include <JuceHeader.h>

void keepStandaloneWindowsInPlace(const juce::AudioProcessor& processor);
// Message thread: the timer that hands X events left in Xlib's queue to JUCE's loop (the
// Standalone starts it with the call above; Linux only).
void startStandaloneXEventPump();
