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

// A host's transport as a test scripts it: one meter, a tempo in quarter notes a minute
// that may change at the start of a bar, rolling, stopped and relocated to a bar's start,
// in cycles of the test's length; and what the host sends of it at the start of each cycle.
// The host's quarter notes are worked out from its last change (start, relocation, tempo
// change) as frames x tempo / (60 x rate), one rounding.
class Transport
{
public:
    enum class Speaks
    {
        // A JACK-based DAW: a position only in the cycle in which the beat changes (and when
        // the transport starts, stops or relocates), at the cycle's start, up to a cycle after
        // the beat; time:bar from 0, time:beat the beat within the bar counting from 1,
        // time:barBeat the beats before the bar (bar x beatsPerBar), the tempo in quarter notes.
        OnceABeat,
        // JUCE's host: every field in every cycle, time:beat and barBeat in quarter notes.
        EveryCycle,
        // Ardour 7: every cycle, no time:beat, barBeat the whole beats into the bar plus the
        // fraction of the beat in quarter notes, the tempo counted in the session's tempo note.
        Ardour,
    };
    Transport(Speaks speaks, double rate, float beatsPerBar, int32_t beatUnit, double bpm);

    // From the start of `bar` (from 0) on, `bpm` quarter notes a minute.
    void changeTempoAt(int64_t bar, double bpm);
    // The tempo sent counts this note (4 the quarter, 8 the eighth), as an Ardour session
    // may; Ardour only.
    void countTempoIn(int note) { tempoNote = note; }
    void roll() { setRolling(true); }
    void stop() { setRolling(false); }
    void locateToBar(int64_t bar);

    // What the host sends with the cycle that starts now (nullptr when nothing); then the
    // cycle runs `frames`.
    const TimeFields* cycle(uint32_t frames);

    int64_t frame() const { return now; }
    double quarters() const { return quartersAt(now); }
    double tempo() const { return bpm; }

private:
    double quartersAt(int64_t frame) const;
    void fill(TimeFields& f) const;
    void setRolling(bool on);

    Speaks speaks;
    double rate;
    float beatsPerBar;
    int32_t beatUnit;
    double bpm;
    int64_t changeBar = -1;
    double newBpm = 0.0;
    int tempoNote = 4;
    bool rolling = false;
    int64_t now = 0;
    // The last change: its frame (a tempo change may lie between frames) and quarter notes.
    double anchorFrame = 0.0, anchorQuarters = 0.0;
    bool relocated = true;
    double sentBeat = -1.0;
    bool sentRolling = false;
    TimeFields out;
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
