#pragma once
// Loads a built plug-in bundle through JUCE's hosting classes and drives it like a DAW:
// scan, instantiate, prepare, process in blocks, save and restore state.
#include <JuceHeader.h>

#include <memory>
#include <vector>

namespace hostkit
{
enum class Format { VST3, LV2 };

const char* formatName(Format f);
juce::String bundlePath(Format f);

struct Loaded
{
    juce::PluginDescription description;
    std::unique_ptr<juce::AudioPluginInstance> instance;
};

// Creates our plug-in from exactly the bundle at `path` (an absolute path) at the given
// rate and block size: the LV2 plug-in of our URI in that bundle, or the VST3 plug-in of
// our name in that file, whose code must be loaded from inside the bundle. Returns an
// empty instance and sets `error` when anything fails, another bundle's copy included.
Loaded load(Format f, const juce::String& path, double rate, int block, juce::String& error);

// Runs the message loop for a while, as a DAW's would run.
void pumpMessages(int milliseconds);
// One turn of the message loop: every message already posted is dispatched, none waited for.
void dispatchPendingMessages();

// Parameters are looked up by name or ID, never by index: the formats order them differently.
juce::AudioProcessorParameter* findParameter(juce::AudioPluginInstance& p, const juce::String& nameOrId);

// The host's transport, playing in 4/4 from sample 0 at a fixed tempo; the host moves
// `sample` to the start of each block.
class PlayingTransport : public juce::AudioPlayHead
{
public:
    PlayingTransport(double sampleRate, double bpm) : rate(sampleRate), beatsPerMinute(bpm) {}
    juce::int64 sample = 0;
    juce::Optional<PositionInfo> getPosition() const override;

private:
    double rate, beatsPerMinute;
};

// Processes a stereo (or mono) signal in place, in blocks whose sizes cycle through `sizes`.
void process(juce::AudioPluginInstance& p, std::vector<float>& left, std::vector<float>& right,
             const std::vector<int>& sizes);

// The loudest magnitude of each millisecond of x between two samples.
std::vector<float> envelopeMs(const std::vector<float>& x, size_t from, size_t to, double rate);
// The sample times of the repeats of a sound (an echo's, a roll's) between two samples:
// the peaks of its 1 ms envelope above 2 % of the loudest, at least 40 ms apart.
std::vector<double> repeatTimes(const std::vector<float>& x, size_t from, size_t to, double rate);
// The median spacing of such times in milliseconds (0 with fewer than three).
double medianSpacingMs(const std::vector<double>& at, double rate);

// The plug-in's own state chunk inside the host's saved state (VST3: the component's bytes
// without JUCE's trailer; LV2: the state string).
std::vector<uint8_t> chunkOf(Format f, const juce::MemoryBlock& hostState);
// The host-scale value of a parameter row in our chunk's "para" section (-1 when the
// chunk is too short to hold it).
float chunkValue(const std::vector<uint8_t>& chunk, int row);
} // namespace hostkit
