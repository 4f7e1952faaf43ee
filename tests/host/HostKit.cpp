#include "HostKit.h"

#include <cstring>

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
        // LV2 plug-ins are found by URI in a search path.
        const juce::File bundle(path);
        juce::FileSearchPath search(bundle.getParentDirectory().getFullPathName());
        for (const auto& id : format->searchPathsForPlugins(search, false, true))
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

std::vector<uint8_t> chunkOf(Format f, const juce::MemoryBlock& hostState)
{
    juce::MemoryBlock mem;
    if (f == Format::VST3)
    {
        auto xml = juce::AudioProcessor::getXmlFromBinary(hostState.getData(), (int) hostState.getSize());
        if (xml != nullptr && xml->getChildByName("IComponent") != nullptr)
            mem.fromBase64Encoding(xml->getChildByName("IComponent")->getAllSubText());
    }
    else
    {
        const auto text = hostState.toString();
        const int key = text.indexOf("StateString>");
        const int open = key < 0 ? -1 : text.indexOfChar(key, '"');
        const int close = open < 0 ? -1 : text.indexOfChar(open + 1, '"');
        if (close > open)
            mem.fromBase64Encoding(text.substring(open + 1, close));
    }
    const auto* bytes = static_cast<const uint8_t*>(mem.getData());
    std::vector<uint8_t> chunk(bytes, bytes + mem.getSize());
    if (chunk.size() >= 4)   // ours: the first word counts the bytes after it
        chunk.resize(std::min(chunk.size(), 4 + (size_t) (chunk[0] | chunk[1] << 8 | chunk[2] << 16 | (uint32_t) chunk[3] << 24)));
    return chunk;
}

float chunkValue(const std::vector<uint8_t>& chunk, int row)
{
    // The length word, the "para" tag and its length, then one float per row.
    const size_t at = 12 + 4 * (size_t) row;
    if (row < 0 || chunk.size() < at + 4)
        return -1.0f;
    float v;
    std::memcpy(&v, chunk.data() + at, 4);
    return v;
}
} // namespace hostkit
