#pragma once
// The panel's X errors in a host: see editor/XErrorChain.h. Once an instance's panel has a
// window on JUCE's X connection, the instance holds the plug-in's error handler until it
// is destroyed (the panel's window is destroyed after the editor, and its errors come back
// then). The Standalone keeps JUCE's own handlers; nothing happens without a window.
#include <JuceHeader.h>

#include <memory>

// Message thread. `hold`: the instance's, kept until it is destroyed (set once).
void holdXErrorsWhileInstanceLives(const juce::AudioProcessor& processor, std::shared_ptr<void>& hold);
