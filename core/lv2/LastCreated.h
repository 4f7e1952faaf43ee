#pragma once
// The processor that the plug-in's factory (createPluginFilter) made last. The LV2 build's
// entry point takes it right after JUCE's wrapper has made an instance, to give that
// processor the play head that keeps the host's position (core/lv2/Lv2Entry.cpp); the other
// builds never read it.
#include <atomic>

namespace juce
{
class AudioProcessor;
}

namespace lv2entry
{
inline std::atomic<juce::AudioProcessor*>& lastCreated()
{
    static std::atomic<juce::AudioProcessor*> made { nullptr };
    return made;
}
} // namespace lv2entry
