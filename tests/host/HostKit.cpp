#include "tests/host/HostKit.h"

#include <link.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>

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

namespace
{
namespace fs = std::filesystem;

fs::path realPath(const fs::path& p)
{
    std::error_code ec;
    auto real = fs::canonical(p, ec);
    return ec ? p : real;
}

bool isInside(const fs::path& file, const fs::path& folder)
{
    const auto relative = file.lexically_relative(folder);
    return ! relative.empty() && *relative.begin() != "..";
}

// The shared objects mapped into this process, by their real paths.
std::vector<fs::path> loadedObjects()
{
    std::vector<fs::path> out;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data)
        {
            if (info->dlpi_name != nullptr && info->dlpi_name[0] != '\0')
                static_cast<std::vector<fs::path>*>(data)->push_back(realPath(info->dlpi_name));
            return 0;
        },
        &out);
    return out;
}

// Empty when the plug-in's code was loaded from inside `bundle`; otherwise what ran instead.
juce::String codeNotFrom(const juce::String& bundle)
{
    const auto folder = realPath(bundle.toStdString());
    std::vector<fs::path> names;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder, ec), end; ! ec && it != end; it.increment(ec))
        if (it->path().extension() == ".so")
            names.push_back(it->path().filename());

    juce::StringArray elsewhere;
    for (const auto& object : loadedObjects())
    {
        if (isInside(object, folder))
            return {};
        if (std::find(names.begin(), names.end(), object.filename()) != names.end())
            elsewhere.add(object.string());
    }
    if (elsewhere.isEmpty())
        return "no binary of " + bundle + " was loaded";
    return "the plug-in ran from " + elsewhere.joinIntoString(", ") + ", not from " + bundle;
}

// JUCE's LV2 format builds its lilv world as it is created, from ~/.lv2, /usr/lib/lv2 and
// /usr/local/lib/lv2 in that order (it sets lilv's path itself: LV2_PATH plays no part),
// and lilv keeps the first bundle it meets for a URI unless a later one has a higher
// version. While the format is created, HOME names a folder of this process's own whose
// .lv2 holds only a link to the bundle under test: that bundle comes first, and whatever
// the user's ~/.lv2 holds (an installed copy of ours, other plug-ins) stays out.
class Lv2Homes
{
public:
    ~Lv2Homes()
    {
        std::error_code ec;
        for (const auto& entry : homes)
            fs::remove_all(entry.second, ec);   // removes the links, never what they point to
    }

    // The folder to use as HOME for `bundle`, made on first use and kept while the process
    // runs: lilv reads the bundle's files through the link long after the world is built.
    fs::path homeFor(const fs::path& bundle)
    {
        const auto known = homes.find(bundle.string());
        if (known != homes.end())
            return known->second;
        std::string pattern = (fs::temp_directory_path() / "tvq_host-lv2-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
            return {};
        const fs::path home = pattern;
        homes[bundle.string()] = home;
        std::error_code ec;
        fs::create_directory(home / ".lv2", ec);
        if (! ec)
            fs::create_directory_symlink(bundle, home / ".lv2" / bundle.filename(), ec);
        if (ec)
        {
            fs::remove_all(home, ec);
            homes.erase(bundle.string());
            return {};
        }
        return home;
    }

private:
    std::map<std::string, fs::path> homes;
};

// HOME changes only for the moment the host's message thread creates the LV2 format;
// neither the host nor the plug-in reads it anywhere else.
class ScopedHome
{
public:
    explicit ScopedHome(const fs::path& home)
    {
        if (const char* old = std::getenv("HOME"))
            previous = old;
        setenv("HOME", home.c_str(), 1);
    }
    ~ScopedHome()
    {
        if (previous.has_value())
            setenv("HOME", previous->c_str(), 1);
        else
            unsetenv("HOME");
    }

private:
    std::optional<std::string> previous;
};

// Finds the description of our plug-in in exactly the given bundle, or says why not.
std::unique_ptr<juce::AudioPluginFormat> findOurs(Format f, const juce::String& path,
                                                  juce::PluginDescription& description, juce::String& error)
{
    std::unique_ptr<juce::AudioPluginFormat> format;
    juce::OwnedArray<juce::PluginDescription> found;
    if (f == Format::VST3)
    {
        format = std::make_unique<juce::VST3PluginFormat>();
        format->findAllTypesForFile(found, path);
        for (auto* d : found)
            if (d->name == TVQ_PLUGIN_NAME && juce::File(d->fileOrIdentifier) == juce::File(path))
                description = *d;
        if (description.fileOrIdentifier.isEmpty())
            error = "the VST3 bundle " + path + " holds no plug-in named " + TVQ_PLUGIN_NAME;
        return format;
    }

    const auto bundle = realPath(path.toStdString());
    if (! fs::is_regular_file(bundle / "manifest.ttl"))
    {
        error = "no LV2 bundle at " + path;
        return nullptr;
    }
    static Lv2Homes homes;
    const auto home = homes.homeFor(bundle);
    if (home.empty())
    {
        error = "could not make a private LV2 folder for " + path;
        return nullptr;
    }
    {
        const ScopedHome scoped(home);
        format = std::make_unique<juce::LV2PluginFormat>();
    }
    format->findAllTypesForFile(found, TVQ_LV2_URI);
    for (auto* d : found)
        if (d->fileOrIdentifier == TVQ_LV2_URI)
            description = *d;
    if (description.fileOrIdentifier.isEmpty())
        error = "the LV2 bundle " + path + " does not hold " + TVQ_LV2_URI;
    return format;
}
} // namespace

Loaded load(Format f, const juce::String& path, double rate, int block, juce::String& error)
{
    Loaded out;
    auto format = findOurs(f, path, out.description, error);
    if (format == nullptr || out.description.fileOrIdentifier.isEmpty())
        return out;
    out.instance = format->createInstanceFromDescription(out.description, rate, block, error);
    if (out.instance == nullptr)
        return out;
    // A copy of the same plug-in elsewhere (an installed one, a newer version on the
    // system's path) must never stand in for the bundle under test.
    const auto wrongCode = codeNotFrom(path);
    if (wrongCode.isNotEmpty())
    {
        error = wrongCode;
        out.instance.reset();
        return out;
    }
    out.instance->setRateAndBufferSizeDetails(rate, block);
    out.instance->prepareToPlay(rate, block);
    // A DAW runs its message loop: changes the plug-in reports asynchronously
    // (latency, parameter values) arrive through it.
    pumpMessages(30);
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

juce::Optional<juce::AudioPlayHead::PositionInfo> PlayingTransport::getPosition() const
{
    const double beat = 60.0 / beatsPerMinute, bar = 4.0 * beat;
    PositionInfo info;
    info.setBpm(beatsPerMinute);
    info.setTimeSignature(TimeSignature { 4, 4 });
    info.setTimeInSamples(sample);
    info.setTimeInSeconds((double) sample / rate);
    info.setPpqPosition((double) sample / rate / beat);
    info.setPpqPositionOfLastBarStart(std::floor((double) sample / rate / bar) * 4.0);
    info.setIsPlaying(true);
    return info;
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

std::vector<float> envelopeMs(const std::vector<float>& x, size_t from, size_t to, double rate)
{
    const auto bin = (size_t) std::max(1.0, rate / 1000.0);
    to = std::min(to, x.size());
    std::vector<float> env;
    for (size_t i = from; i + bin <= to; i += bin)
    {
        float m = 0.0f;
        for (size_t k = i; k < i + bin; ++k)
            m = std::max(m, std::fabs(x[k]));
        env.push_back(m);
    }
    return env;
}

std::vector<double> repeatTimes(const std::vector<float>& x, size_t from, size_t to, double rate)
{
    const auto bin = (size_t) std::max(1.0, rate / 1000.0);
    const auto env = envelopeMs(x, from, to, rate);
    const float loudest = env.empty() ? 0.0f : *std::max_element(env.begin(), env.end());
    std::vector<double> at;
    const int gap = 40;
    for (int i = 0; i < (int) env.size(); ++i)
    {
        if (env[(size_t) i] < 0.02f * loudest)
            continue;
        bool peak = true;
        for (int k = std::max(0, i - gap); k <= std::min((int) env.size() - 1, i + gap) && peak; ++k)
            if (env[(size_t) k] > env[(size_t) i] || (env[(size_t) k] == env[(size_t) i] && k < i))
                peak = false;
        if (peak)
            at.push_back((double) from + (double) i * (double) bin);
    }
    return at;
}

double medianSpacingMs(const std::vector<double>& at, double rate)
{
    if (at.size() < 3)
        return 0.0;
    std::vector<double> d;
    for (size_t i = 1; i < at.size(); ++i)
        d.push_back((at[i] - at[i - 1]) / rate * 1000.0);
    std::nth_element(d.begin(), d.begin() + (long) d.size() / 2, d.end());
    return d[d.size() / 2];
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
        chunk.resize(std::min(chunk.size(), 4 + (size_t) ((uint32_t) chunk[0] | (uint32_t) chunk[1] << 8 | (uint32_t) chunk[2] << 16 | (uint32_t) chunk[3] << 24)));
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
