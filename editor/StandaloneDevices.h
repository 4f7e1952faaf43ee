#pragma once
// The Standalone app's notice on its standard error when it runs without an audio or MIDI
// device (once per process; nothing in the plug-in formats).
#include <JuceHeader.h>

void reportMissingStandaloneDevices(const juce::AudioProcessor& processor);
