// The Standalone app opens its panel without any audio or MIDI device; it says so on
// its standard error instead of failing.
#include "editor/StandaloneDevices.h"

#include <cstdio>

#if JucePlugin_Build_Standalone
 #include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>
#endif

void reportMissingStandaloneDevices(const juce::AudioProcessor& processor)
{
#if JucePlugin_Build_Standalone
    static bool reported = false;
    if (reported || processor.wrapperType != juce::AudioProcessor::wrapperType_Standalone)
        return;
    reported = true;
    if (auto* holder = juce::StandalonePluginHolder::getInstance())
        if (holder->deviceManager.getCurrentAudioDevice() == nullptr)
            std::fprintf(stderr, "TVQ-7700 Plug-in: no audio device is open; the panel runs without sound.\n");
    if (juce::MidiInput::getAvailableDevices().isEmpty() && juce::MidiOutput::getAvailableDevices().isEmpty())
        std::fprintf(stderr, "TVQ-7700 Plug-in: no MIDI device; no hardware unit can be linked.\n");
#else
    juce::ignoreUnused(processor);
#endif
}
