#pragma once
// The Standalone app's windows stay where they are when JUCE writes their bounds again
// unchanged (Linux, X11; nothing in the plug-in formats, whose windows the host places).
#include <JuceHeader.h>

void keepStandaloneWindowsInPlace(const juce::AudioProcessor& processor);
