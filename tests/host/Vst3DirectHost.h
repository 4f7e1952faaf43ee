#pragma once
// A bare VST3 host for the tests that must choose exactly what the plug-in receives in each
// block: the reference render of a session another host played. JUCE's VST3 host cannot
// give a block the values the test asks for: a value the plug-in reports from its message
// thread (performEdit) overwrites a change the host queued for the same row before the
// block takes it. This one loads exactly the module inside the bundle it is given and
// creates the plug-in's audio component alone, without its edit controller, so that
// nothing the plug-in reports reaches a host value; in each block it passes the parameter
// changes, transport and audio it was given, in place, as Ardour passes them.
// The teardown tests add the edit controller (addController) and take the instance down
// step by step, in a host's order.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vst3direct
{
// The transport of one block as the plug-in's process context carries it.
struct Transport
{
    int64_t sample = 0;      // projectTimeSamples (may be negative, as in a host's pre-roll)
    double ppq = 0.0;        // projectTimeMusic
    double barStartPpq = 0.0;
    double bpm = 120.0;
    bool playing = false;
};

// The host's side of what an edit controller tells it (IComponentHandler), called on the
// thread the plug-in calls from.
class ControllerHandler
{
public:
    virtual ~ControllerHandler() = default;
    virtual void beginEdit(uint32_t id) = 0;
    virtual void performEdit(uint32_t id, double value) = 0;
    virtual void endEdit(uint32_t id) = 0;
};

class Host
{
public:
    Host();
    ~Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    // load() without activating the component (it processes nothing then).
    bool loadInactive(const std::string& bundle, const std::string& name, double rate, int32_t maxBlock, std::string& error);

    // The plug-in's edit controller beside the loaded component: created, initialized,
    // connected to the component (the two connection points directly), with `handler` as
    // its component handler. False, with `error` set, on any failure.
    bool addController(ControllerHandler& handler, std::string& error);
    // The VST3 id of the controller's parameter with this title (0 when there is none).
    uint32_t parameterId(const std::string& title);
    // The host sets a value through the controller (a host's generic editor).
    void setControllerValue(uint32_t id, double value);
    // The steps of a host taking the instance down, in the order JUCE's host and Ardour 7
    // take them: deactivation, the two connections undone, the handler dropped, the
    // controller terminated (the destructor does what was not done).
    void deactivate();
    void disconnect();
    void dropHandler();
    void terminateController();

    // Loads the audio component named `name` from the module inside `bundle` (a .vst3
    // folder), sets up stereo in and out at the rate and largest block given, restores
    // `componentState` (the bytes the component's getState wrote; none: left as created)
    // and activates it. False, with `error` set, on any failure.
    bool load(const std::string& bundle, const std::string& name, double rate, int32_t maxBlock,
              const std::vector<uint8_t>& componentState, std::string& error);

    // A change of the parameter with this VST3 id, at offset 0 of the next block.
    void setParameter(uint32_t id, double value);

    // One block of stereo audio, processed in place; `offline` is the block's process
    // mode (a host's export runs offline).
    void process(float* left, float* right, int32_t frames, const Transport& transport, bool offline);

    // The real path of the module the component was created from.
    const std::string& modulePath() const { return module; }

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
    std::string module;
    bool activate = true;
};
} // namespace vst3direct
