#pragma once
// A bare LV2 host for the tests that must choose the exact atoms a plug-in receives.
// JUCE's LV2 host writes time:beat whenever its play head gives a beat position, so it
// cannot play a host that sends only time:bar and time:barBeat (jalv, Ardour). This one
// loads exactly the binary of the bundle it is given, gives the features JUCE's wrapper
// needs (urid:map and unmap, options with the block lengths, bounded block length), and
// in each block writes the position object the test asks for, with the fields it asks
// for, and a patch:Set for each parameter change, in that order, as JUCE's host does.
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct LV2_Descriptor;

namespace lv2direct
{
// The fields of one time:Position, each written only when set, with the atom types jalv
// and JUCE's host use (frame and bar long, beatUnit int, beat double, the others float).
struct TimeFields
{
    std::optional<int64_t> frame;
    std::optional<float> speed;
    std::optional<int64_t> bar;
    std::optional<float> barBeat;
    std::optional<double> beat;
    std::optional<int32_t> beatUnit;
    std::optional<float> beatsPerBar;
    std::optional<float> bpm;
};

class Host
{
public:
    Host();
    ~Host();

    // Loads the plug-in `uri` from the binary inside `bundle` (an absolute path), then
    // instantiates, connects and activates it. False, with `error` set, on any failure.
    bool load(const std::string& bundle, const std::string& uri, double rate, uint32_t maxBlock, std::string& error);

    // A change of the parameter with this local name (the part after the plug-in's URI
    // and ':'), sent with the next block.
    void setParameter(const std::string& name, float value);

    // An event holding `atom` (its header first), sent at frame 0 with the next block, in
    // its order among the parameter changes.
    void sendAtom(std::vector<uint8_t> atom);

    // One block of stereo audio; `position`, when given, goes out `positionAt` frames into
    // the block (the parameter changes at frame 0). The plug-in runs as in an offline render
    // (freeWheeling on).
    void run(const float* inLeft, const float* inRight, float* outLeft, float* outRight, uint32_t frames,
             const TimeFields* position, uint32_t positionAt = 0);

    // One block whose control input is exactly `sequence` (an atom sequence, its header
    // first), in a buffer of just those bytes, so that a read past them is a heap overflow
    // under AddressSanitizer. Parameter changes set before it wait for the next run().
    void runWithInput(const std::vector<uint8_t>& sequence, const float* inLeft, const float* inRight, float* outLeft,
                      float* outRight, uint32_t frames);

    uint32_t map(const char* uri);

    // The instance's handle (what instance-access gives a UI), the loaded binary and its path.
    void* instanceHandle() const { return handle; }
    void* binaryLibrary() const { return library; }
    const std::string& binaryPath() const { return binaryFile; }

    // From now on the control input starts `offset` bytes past an 8-byte boundary (LV2 asks
    // hosts for aligned atom buffers; this host can break the rule).
    void placeControlAt(size_t offset);

private:
    struct Port
    {
        uint32_t index = 0;
        bool found = false;
    };
    void writeInput(const TimeFields* position, uint32_t positionAt);
    void clearOutput();
    void process(const float* inLeft, const float* inRight, float* outLeft, float* outRight, uint32_t frames);

    void* library = nullptr;
    std::string binaryFile;
    const LV2_Descriptor* descriptor = nullptr;
    void* handle = nullptr;
    std::string pluginUri;
    uint32_t maxFrames = 0;

    std::mutex mapLock;
    std::map<std::string, uint32_t> ids;
    std::vector<std::string> uris { "" };

    std::map<std::string, Port> ports;   // by symbol
    std::vector<uint64_t> control, notify;   // 8-byte aligned atom buffers
    size_t controlOffset = 0;                // where the control input starts in `control`
    std::vector<float> inL, inR, outL, outR;
    float latency = 0.0f, freeWheeling = 1.0f, enabled = 1.0f;
    struct Pending
    {
        std::string name;   // a parameter change, or
        float value = 0.0f;
        std::vector<uint8_t> atom;   // an atom of the test's
    };
    std::vector<Pending> pending;
};
} // namespace lv2direct
