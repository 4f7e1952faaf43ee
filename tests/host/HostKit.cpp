#include "HostKit.h"

namespace juce
{
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
}

namespace hostkit
{
void pumpMessages(int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
    while (juce::Time::getMillisecondCounter() < end)
        if (! juce::dispatchNextMessageOnSystemQueue(true))
            juce::Thread::sleep(1);
}

void dispatchPendingMessages()
{
    while (juce::dispatchNextMessageOnSystemQueue(true))
    {
    }
}

const char* formatName(Format f) { return f == Format::VST3 ? "VST3" : "LV2"; }

juce::String bundlePath(Format f)
{
    return f == Format::VST3 ? juce::String(TVQ_BUILT_VST3) : juce::String(TVQ_BUILT_LV2);
}

Loaded load(Format f, const juce::String& path, double rate, int block, juce::String& error)
{
    Loaded out;
    juce::AudioPluginFormatManager manager;
    manager.addDefaultFormats();

    juce::AudioPluginFormat* format = nullptr;
    for (int i = 0; i < manager.getNumFormats(); ++i)
        if (manager.getFormat(i)->getName() == formatName(f))
            format = manager.getFormat(i);
    if (format == nullptr)
    {
        error = "format not available";
        return out;
    }

    juce::OwnedArray<juce::PluginDescription> found;
    if (f == Format::VST3)
    {
        format->findAllTypesForFile(found, path);
    }
    else
    {
        // LV2 plug-ins are found by URI in a search path; JUCE's LV2 hosting adds the
        // system's LV2 folders to it, so only our URI is taken.
        const juce::File bundle(path);
        juce::FileSearchPath search(bundle.getParentDirectory().getFullPathName());
        for (const auto& id : format->searchPathsForPlugins(search, false, true))
            if (id == juce::String(TVQ_LV2_URI))
                format->findAllTypesForFile(found, id);
    }
    if (found.isEmpty())
    {
        error = "no plug-in found in " + path;
        return out;
    }
    out.description = *found[0];
    out.instance = format->createInstanceFromDescription(out.description, rate, block, error);
    if (out.instance != nullptr)
    {
        out.instance->setRateAndBufferSizeDetails(rate, block);
        out.instance->prepareToPlay(rate, block);
        // A DAW runs its message loop: changes the plug-in reports asynchronously
        // (latency, parameter values) arrive through it.
        pumpMessages(30);
    }
    return out;
}

juce::AudioProcessorParameter* findParameter(juce::AudioPluginInstance& p, const juce::String& nameOrId)
{
    for (auto* param : p.getParameters())
    {
        if (param->getName(256) == nameOrId)
            return param;
        if (auto* withId = dynamic_cast<juce::HostedAudioProcessorParameter*>(param))
            if (withId->getParameterID() == nameOrId)
                return param;
    }
    return nullptr;
}

void process(juce::AudioPluginInstance& p, std::vector<float>& left, std::vector<float>& right,
             const std::vector<int>& sizes)
{
    const int channels = std::max(p.getTotalNumInputChannels(), p.getTotalNumOutputChannels());
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> buffer(channels, 1);
    size_t pos = 0, k = 0;
    while (pos < left.size())
    {
        const int n = (int) std::min<size_t>((size_t) sizes[k++ % sizes.size()], left.size() - pos);
        buffer.setSize(channels, n, false, false, true);
        buffer.clear();
        buffer.copyFrom(0, 0, left.data() + pos, n);
        if (channels > 1)
            buffer.copyFrom(1, 0, right.data() + pos, n);
        midi.clear();
        p.processBlock(buffer, midi);
        std::copy(buffer.getReadPointer(0), buffer.getReadPointer(0) + n, left.begin() + (long) pos);
        if (channels > 1)
            std::copy(buffer.getReadPointer(1), buffer.getReadPointer(1) + n, right.begin() + (long) pos);
        pos += (size_t) n;
    }
}
} // namespace hostkit
