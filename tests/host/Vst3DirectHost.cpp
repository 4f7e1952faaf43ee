/*
 * Hosts one VST3 component, and on request its edit controller, through the bare interfaces. load
 * has to come first: it opens the module, creates the component, sets up stereo processing and
 * normally starts it. setParameter collects changes that the next process call delivers and then
 * clears. addController joins a controller to the component and passes its edits to the caller's
 * handler. The steps of taking it down can be called one by one, and the destructor does those
 * that are left.
 */
#include "tests/host/Vst3DirectHost.h"
#include "tests/host/Vst3Module.h"

#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/ivsthostapplication.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>
#include <pluginterfaces/vst/ivstprocesscontext.h>
#include <pluginterfaces/vst/vstspeaker.h>

#include <algorithm>
#include <cstring>

namespace vst3direct
{
namespace
{
using namespace Steinberg;

// The interface ids as each header declares them for its own translation unit: this file
// needs no definitions from the SDK's sources.
bool is(const TUID asked, const TUID iid) { return FUnknownPrivate::iidEqual(asked, iid); }

// A host object the plug-in may hold only while the host lives: its count frees nothing.
template <class Interface>
class HostObject : public Interface
{
public:
    // The id is kept by reference, so it has to outlive the object; the callers here pass the
    // SDK's constants.
    HostObject(const TUID& interfaceId) : ownIid(interfaceId) {}
    virtual ~HostObject() = default;
    tresult PLUGIN_API queryInterface(const TUID asked, void** obj) override
    {
        // Answers for the base interface and the one it implements. No reference is counted, since
        // the count is a constant.
        if (is(asked, FUnknown_iid) || is(asked, ownIid))
        {
            *obj = this;
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

private:
    const TUID& ownIid;
};

// The component's saved state, read once from the start.
class ReadStream final : public HostObject<IBStream>
{
public:
    // Refers to the caller's bytes without copying them, so they must stay unchanged while the
    // stream is in use.
    explicit ReadStream(const std::vector<uint8_t>& b) : HostObject(IBStream_iid), bytes(b) {}
    tresult PLUGIN_API read(void* buffer, int32 numBytes, int32* numBytesRead) override
    {
        // A negative request counts as 0 and a long one is cut to what is left: with 10 bytes and
        // the position at 8, asking for 4 reads 2. At the end it succeeds with 0 bytes, so a
        // reader has to look at the count.
        const auto n = (int32) std::min<int64>(std::max<int32>(numBytes, 0), (int64) bytes.size() - at);
        if (n > 0)
            std::memcpy(buffer, bytes.data() + at, (size_t) n);
        at += n;
        if (numBytesRead != nullptr)
            *numBytesRead = n;
        return kResultOk;
    }
    tresult PLUGIN_API write(void*, int32, int32*) override { return kNotImplemented; }
    tresult PLUGIN_API seek(int64 pos, int32 mode, int64* result) override
    {
        const int64 base = mode == kIBSeekSet ? 0 : mode == kIBSeekCur ? at : (int64) bytes.size();
        // The position may equal the size but not pass it, so the rest worked out in read cannot
        // be negative. A refused seek leaves the position where it was.
        if (base + pos < 0 || base + pos > (int64) bytes.size())
            return kInvalidArgument;
        at = base + pos;
        if (result != nullptr)
            *result = at;
        return kResultOk;
    }
    tresult PLUGIN_API tell(int64* pos) override
    {
        if (pos != nullptr)
            *pos = at;
        return kResultOk;
    }

private:
    const std::vector<uint8_t>& bytes;
    int64 at = 0;
};

// One parameter's changes in a block.
class Queue final : public HostObject<Vst::IParamValueQueue>
{
public:
    Queue() : HostObject(Vst::IParamValueQueue_iid) {}
    Vst::ParamID id = 0;
    std::vector<std::pair<int32, Vst::ParamValue>> points;
    Vst::ParamID PLUGIN_API getParameterId() override { return id; }
    int32 PLUGIN_API getPointCount() override { return (int32) points.size(); }
    tresult PLUGIN_API getPoint(int32 index, int32& offset, Vst::ParamValue& value) override
    {
        if (index < 0 || index >= (int32) points.size())
            return kResultFalse;
        offset = points[(size_t) index].first;
        value = points[(size_t) index].second;
        return kResultOk;
    }
    // Points are kept in the order they are added and are not sorted by offset.
    tresult PLUGIN_API addPoint(int32 offset, Vst::ParamValue value, int32& index) override
    {
        index = (int32) points.size();
        points.emplace_back(offset, value);
        return kResultOk;
    }
};

// The changes of a block, one queue a parameter; the queues are kept from block to block
// (only their count is cleared), so that the audio thread allocates once a parameter.
class Changes final : public HostObject<Vst::IParameterChanges>
{
public:
    Changes() : HostObject(Vst::IParameterChanges_iid) {}
    void clear() { used = 0; }
    // Finds the parameter's queue in this block or takes the next one, reusing a queue from an
    // earlier block if there is one. When the search fails, index has stopped at used, which is
    // the new queue's place: with two in use, a new id gets index 2 and used becomes 3.
    Queue& queueFor(Vst::ParamID id, int32& index)
    {
        for (index = 0; index < used; ++index)
            if (queues[(size_t) index]->id == id)
                return *queues[(size_t) index];
        if ((size_t) used == queues.size())
            queues.push_back(std::make_unique<Queue>());
        auto& q = *queues[(size_t) used++];
        q.id = id;
        // Drops the points of the earlier block but keeps their memory.
        q.points.clear();
        return q;
    }
    int32 PLUGIN_API getParameterCount() override { return used; }
    Vst::IParamValueQueue* PLUGIN_API getParameterData(int32 index) override
    {
        return index >= 0 && index < used ? queues[(size_t) index].get() : nullptr;
    }
    Vst::IParamValueQueue* PLUGIN_API addParameterData(const Vst::ParamID& id, int32& index) override
    {
        return &queueFor(id, index);
    }

private:
    // Held by pointer so that a queue handed to the plug-in keeps its address when the vector
    // grows.
    std::vector<std::unique_ptr<Queue>> queues;
    int32 used = 0;
};

// The host's component handler, passing what the controller tells it on.
class Handler final : public HostObject<Vst::IComponentHandler>
{
public:
    // Keeps a reference, so the caller's handler must outlive this object or be dropped first.
    explicit Handler(ControllerHandler& h) : HostObject(Vst::IComponentHandler_iid), to(h) {}
    tresult PLUGIN_API beginEdit(Vst::ParamID id) override
    {
        to.beginEdit(id);
        return kResultOk;
    }
    tresult PLUGIN_API performEdit(Vst::ParamID id, Vst::ParamValue value) override
    {
        to.performEdit(id, value);
        return kResultOk;
    }
    tresult PLUGIN_API endEdit(Vst::ParamID id) override
    {
        to.endEdit(id);
        return kResultOk;
    }
    // Accepts the request and does nothing with it.
    tresult PLUGIN_API restartComponent(int32) override { return kResultOk; }

private:
    ControllerHandler& to;
};
} // namespace

// Owns what load and addController create. The flags record which steps were reached, so a host
// whose load stopped halfway can still be taken down, undoing just what was done.
struct Host::Impl
{
    // Destroyed last: the module goes after everything it made.
    Module library;
    Application application { "tvq_host" };
    Changes input, output;
    Vst::IComponent* component = nullptr;
    Vst::IAudioProcessor* processor = nullptr;
    bool initialized = false, active = false;
    double rate = 0.0;
    // Counts the frames processed since creation. Jumps in the transport do not reset it.
    int64 continuous = 0;
    Vst::IEditController* controller = nullptr;
    Vst::IConnectionPoint *componentPoint = nullptr, *controllerPoint = nullptr;
    std::unique_ptr<Handler> handler;
    bool controllerInitialized = false, connected = false, handled = false;

    // Undoes the start in reverse: processing stops before the component goes inactive. The flag
    // makes a second call harmless, and the three steps below work the same way.
    void deactivate()
    {
        if (! active)
            return;
        processor->setProcessing(false);
        component->setActive(false);
        active = false;
    }
    void disconnect()
    {
        if (! connected)
            return;
        componentPoint->disconnect(controllerPoint);
        controllerPoint->disconnect(componentPoint);
        connected = false;
    }
    // Makes the controller let go of the handler while that object still exists.
    void dropHandler()
    {
        if (handled)
            controller->setComponentHandler(nullptr);
        handled = false;
    }
    void terminateController()
    {
        if (controllerInitialized)
            controller->terminate();
        controllerInitialized = false;
    }

    // Stops processing first, then cuts the connection, takes the handler away and terminates the
    // controller, and releases the interfaces last. The members go after this body in reverse
    // order, so the module is closed when nothing made from it is left.
    ~Impl()
    {
        deactivate();
        disconnect();
        dropHandler();
        terminateController();
        for (auto* point : { componentPoint, controllerPoint })
            if (point != nullptr)
                point->release();
        if (controller != nullptr)
            controller->release();
        if (processor != nullptr)
        {
            if (active)
                processor->setProcessing(false);
            processor->release();
        }
        if (component != nullptr)
        {
            if (active)
                component->setActive(false);
            // A component whose initialize failed is released without being terminated.
            if (initialized)
                component->terminate();
            component->release();
        }
    }
};

Host::Host() : impl(std::make_unique<Impl>()) {}

// Defaulted here because the unique_ptr needs the complete Impl to destroy it.
Host::~Host() = default;

// Runs load with the start switched off and no saved state, then sets the flag back, so a later
// plain load starts processing again.
bool Host::loadInactive(const std::string& bundle, const std::string& name, double rate, int32_t maxBlock,
                        std::string& error)
{
    activate = false;
    const bool loaded = load(bundle, name, rate, maxBlock, {}, error);
    activate = true;
    return loaded;
}

// Follows the order VST3 expects: initialize, buses, process setup, state and activation at the
// end. On a failure it returns with what it has, and the destructor cleans up.
bool Host::load(const std::string& bundle, const std::string& name, double rate, int32_t maxBlock,
                const std::vector<uint8_t>& componentState, std::string& error)
{
    auto& m = *impl;
    if (! m.library.open(bundle, error))
        return false;
    module = m.library.path();
    TUID cid {};
    if (! m.library.findComponent(name, cid))
    {
        error = module + " holds no audio component named " + name;
        return false;
    }
    if (m.library.factory()->createInstance(cid, Vst::IComponent_iid, (void**) &m.component) != kResultOk || m.component == nullptr)
    {
        // Reset to null, so that the destructor does not release whatever a failed call left
        // there.
        m.component = nullptr;
        error = "the factory of " + module + " created no component";
        return false;
    }
    if (m.component->initialize(&m.application) != kResultOk)
    {
        error = "the component did not initialize";
        return false;
    }
    m.initialized = true;
    if (m.component->queryInterface(Vst::IAudioProcessor_iid, (void**) &m.processor) != kResultOk || m.processor == nullptr)
    {
        m.processor = nullptr;
        error = "the component is no audio processor";
        return false;
    }

    Vst::SpeakerArrangement in = Vst::SpeakerArr::kStereo, out = Vst::SpeakerArr::kStereo;
    m.component->activateBus(Vst::kAudio, Vst::kInput, 0, true);
    m.component->activateBus(Vst::kAudio, Vst::kOutput, 0, true);
    // Arrangements and process setup may change just while the component is inactive, so both come
    // before setActive.
    if (m.processor->setBusArrangements(&in, 1, &out, 1) != kResultTrue)
    {
        error = "the component refused stereo in and out";
        return false;
    }
    m.rate = rate;
    Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, maxBlock, rate };
    if (m.processor->setupProcessing(setup) != kResultTrue)
    {
        error = "the component refused the process setup";
        return false;
    }
    // No saved state means that the component keeps its own defaults.
    if (! componentState.empty())
    {
        ReadStream stream(componentState);
        if (m.component->setState(&stream) != kResultOk)
        {
            error = "the component refused the saved state";
            return false;
        }
    }
    if (! activate)
        return true;
    if (m.component->setActive(true) != kResultOk || m.processor->setProcessing(true) != kResultOk)
    {
        error = "the component did not start processing";
        return false;
    }
    m.active = true;
    return true;
}

// Queues a normalized value at frame 0 of the next block. Two calls for one id before that block
// give two points in the same queue, in call order. No lock guards the queues, so this must not
// overlap with process.
void Host::setParameter(uint32_t id, double value)
{
    int32 index = 0;
    impl->input.queueFor(id, index).addPoint(0, value, index);
}

void Host::process(float* left, float* right, int32_t frames, const Transport& t, bool offline)
{
    auto& m = *impl;
    // Input and output share one bus, so the plug-in works in place and the result replaces the
    // caller's samples.
    float* channels[2] = { left, right };
    Vst::AudioBusBuffers bus;
    bus.numChannels = 2;
    bus.silenceFlags = 0;
    bus.channelBuffers32 = channels;

    Vst::ProcessContext context {};
    context.state = Vst::ProcessContext::kTempoValid | Vst::ProcessContext::kTimeSigValid
                    | Vst::ProcessContext::kProjectTimeMusicValid | Vst::ProcessContext::kBarPositionValid
                    | Vst::ProcessContext::kContTimeValid | (t.playing ? (uint32) Vst::ProcessContext::kPlaying : 0u);
    context.sampleRate = m.rate;
    context.projectTimeSamples = t.sample;
    // Runs on even while the transport stands still or jumps, unlike projectTimeSamples, which
    // follows the caller's transport.
    context.continousTimeSamples = m.continuous;
    context.projectTimeMusic = t.ppq;
    context.barPositionMusic = t.barStartPpq;
    context.tempo = t.bpm;
    // The meter is fixed at 4/4, so the caller's bar start has to be worked out in bars of four
    // quarters.
    context.timeSigNumerator = 4;
    context.timeSigDenominator = 4;

    Vst::ProcessData data;
    data.processMode = offline ? Vst::kOffline : Vst::kRealtime;
    data.symbolicSampleSize = Vst::kSample32;
    data.numSamples = frames;
    data.numInputs = 1;
    data.numOutputs = 1;
    data.inputs = &bus;
    data.outputs = &bus;
    data.inputParameterChanges = &m.input;
    data.outputParameterChanges = &m.output;
    data.processContext = &context;
    // Output changes are emptied before the call, so they stay readable until the next block.
    // Input changes are emptied after it, so that they are delivered once.
    m.output.clear();
    m.processor->process(data);
    m.input.clear();
    m.continuous += frames;
}

// Needs a component from load, which names the class of its controller. It is meant to be called
// once, because a second call would overwrite the pointers held. After a failure the flags tell
// the destructor how far it got.
bool Host::addController(ControllerHandler& handler, std::string& error)
{
    auto& m = *impl;
    TUID cid {};
    if (m.component == nullptr || m.component->getControllerClassId(cid) != kResultOk
        || m.library.factory()->createInstance(cid, Vst::IEditController_iid, (void**) &m.controller) != kResultOk
        || m.controller == nullptr)
    {
        m.controller = nullptr;
        error = "no edit controller";
        return false;
    }
    if (m.controller->initialize(&m.application) != kResultOk)
    {
        error = "the edit controller did not initialize";
        return false;
    }
    m.controllerInitialized = true;
    if (m.component->queryInterface(Vst::IConnectionPoint_iid, (void**) &m.componentPoint) != kResultOk
        || m.controller->queryInterface(Vst::IConnectionPoint_iid, (void**) &m.controllerPoint) != kResultOk)
    {
        error = "no connection points";
        return false;
    }
    // Connected in both directions, since each side sends its messages through the point it was
    // given.
    m.componentPoint->connect(m.controllerPoint);
    m.controllerPoint->connect(m.componentPoint);
    m.connected = true;
    // The wrapper is stored in Impl because the controller gets a plain pointer to it.
    m.handler = std::make_unique<Handler>(handler);
    m.controller->setComponentHandler(m.handler.get());
    m.handled = true;
    return true;
}

// Compares titles after cutting each UTF-16 unit to one char, so it suits ASCII titles. Without a
// controller or a match the result is 0, which a caller cannot tell from a parameter whose id is
// 0.
uint32_t Host::parameterId(const std::string& title)
{
    auto& m = *impl;
    for (int32 i = 0; m.controller != nullptr && i < m.controller->getParameterCount(); ++i)
    {
        Vst::ParameterInfo info {};
        if (m.controller->getParameterInfo(i, info) != kResultOk)
            continue;
        std::string text;
        // A title has room for 128 units, so the bound also ends one without a terminator.
        for (size_t c = 0; c < 128 && info.title[c] != 0; ++c)
            text += (char) info.title[c];
        if (text == title)
            return info.id;
    }
    return 0;
}

// Needs addController to have succeeded, as the pointer is not checked. It sets the controller's
// value and queues nothing for process.
void Host::setControllerValue(uint32_t id, double value)
{
    impl->controller->setParamNormalized(id, value);
}

// These four let a test choose its own order of taking things down; a step done here is skipped by
// the destructor.
void Host::deactivate() { impl->deactivate(); }
void Host::disconnect() { impl->disconnect(); }
void Host::dropHandler() { impl->dropHandler(); }
void Host::terminateController() { impl->terminateController(); }
} // namespace vst3direct
