/*
 * Keeps one reference-counted link to the unit and routes traffic both ways. Adding a listener
 * starts the timer, whose tick runs the connection check: it opens or detaches ports by name and
 * tells the connect listeners of changes. Incoming notes and control changes go straight to the
 * receive listeners, while other messages must first pass GetHostInCommand. Outgoing messages
 * reach the output under outputLock. Closing takes two steps: detachPorts sets ports aside under
 * portLock, and destroyClosedPorts frees them after that lock is released.
 */
#include "link/TvqMidi.h"

#include <cstring>

#include "link/JuceMidiPortProvider.h"
#include "link/TvqSysex.h"

namespace
{
// Guards the three variables below, so creating, counting and deleting the instance cannot
// overlap.
std::mutex instanceLock;
TvqMidi* sMidi = nullptr;
int sInstanceCount = 0;
std::shared_ptr<MidiPortProvider> sNextProvider;

const juce::String kUnitPortName { "TVQ-7700" };
const juce::String kUsbPortName { "USB" };

// How many times this thread is inside portLock or a listener walk. Ports are destroyed
// only at depth 0: destroying an input waits for its callback, and that callback may be
// waiting for a lock this thread holds.
thread_local int tHeldDepth = 0;

// Takes a section and counts it in tHeldDepth for its scope. The sections are re-entrant, so the
// depth can exceed 1 when a listener calls back into the link.
class HeldLock
{
public:
    explicit HeldLock(juce::CriticalSection& cs) : section(cs)
    {
        section.enter();
        ++tHeldDepth;
    }
    ~HeldLock()
    {
        --tHeldDepth;
        section.exit();
    }

private:
    juce::CriticalSection& section;
    JUCE_DECLARE_NON_COPYABLE(HeldLock)
};

bool sameCommand(const juce::uint8* bytes, const TvqSysex::Command& command)
{
    return std::memcmp(bytes, command, 3) == 0;
}

// Calls f on every entry from the last to the first; an entry removed by a call on this
// thread is skipped, never read past the list's end.
template <typename Listener, typename Call>
void walkBackwards(juce::Array<Listener*>& list, Call&& call)
{
    for (int i = list.size() - 1; i >= 0; --i)
    {
        // Calls may shrink the list. With 5 entries, if the call at 4 removes three, i becomes 3
        // while the size is 2; i is set to 2 and the loop's decrement goes on with entry 1.
        if (i >= list.size())
        {
            i = list.size();
            continue;
        }
        call(list.getUnchecked(i));
    }
}
} // namespace

//==== the process-wide instance

TvqMidi* TvqMidi::GetInstance()
{
    const std::lock_guard<std::mutex> l(instanceLock);
    if (sMidi == nullptr)
    {
        auto provider = sNextProvider != nullptr ? sNextProvider
                                                 : std::shared_ptr<MidiPortProvider>(std::make_shared<JuceMidiPortProvider>());
        // The provider is fixed here for the instance's whole life; a later SetPortProvider
        // affects just the next one.
        sMidi = new TvqMidi(std::move(provider));
        sInstanceCount = 0;
    }
    ++sInstanceCount;
    return sMidi;
}

void TvqMidi::ReleaseInstance(TvqMidi* link)
{
    const std::lock_guard<std::mutex> l(instanceLock);
    // A pointer that is not the current instance is ignored, so it cannot lower the count of a
    // newer one.
    if (link == nullptr || link != sMidi)
        return;
    // The delete runs with instanceLock held, so the destructor may write sMidi but must not take
    // that lock again.
    if (--sInstanceCount == 0)
        delete sMidi;   // the destructor clears sMidi
}

int TvqMidi::GetInstanceCount()
{
    const std::lock_guard<std::mutex> l(instanceLock);
    return sMidi != nullptr ? sInstanceCount : 0;
}

void TvqMidi::SetPortProvider(std::shared_ptr<MidiPortProvider> next)
{
    const std::lock_guard<std::mutex> l(instanceLock);
    sNextProvider = std::move(next);
}

TvqMidi::TvqMidi(std::shared_ptr<MidiPortProvider> p)
    : provider(std::move(p)), proTools(juce::PluginHostType::getHostPath().contains("Pro Tools"))
{
    // Nothing is opened and no timer runs until an instance registers: a processor made
    // only to be scanned or described never touches the system's MIDI.
    closedInputs.reserve(2);
    closedOutputs.reserve(2);
}

TvqMidi::~TvqMidi()
{
    // Stopped first, so that no further check can reopen ports while they are being closed.
    stopTimer();
    {
        HeldLock l(portLock);
        detachPorts(true, true);
        connected = false;
        keepAliveConnected = false;
    }
    // Outside the portLock scope, because destroying an input waits for its running callback.
    destroyClosedPorts();
    sMidi = nullptr;
}

bool TvqMidi::IsConnect() const
{
    // Either sign is enough: both ports opened by name, or a keep-alive received from the unit.
    return connected.load() || keepAliveConnected.load();
}

//==== listeners

void TvqMidi::AddListenerForConnect(ListenerForConnect* listener)
{
    if (listener != nullptr)
    {
        const juce::ScopedLock sl(listenerLock);
        connectListeners.addIfNotAlreadyThere(listener);
    }
    startCheckTimer();
}

void TvqMidi::RemoveListenerForConnect(ListenerForConnect* listener)
{
    const juce::ScopedLock sl(listenerLock);
    connectListeners.removeFirstMatchingValue(listener);
}

void TvqMidi::AddListenerForReceive(ListenerForReceive* listener)
{
    // In Pro Tools the ports are left to the first timer check, which opens them once a receive
    // listener is registered.
    if (! proTools)
    {
        HeldLock l(portLock);
        const auto inputs = provider->getInputs();
        const auto outputs = provider->getOutputs();
        openPorts(inputs, searchIn(inputs, kUnitPortName), outputs, searchIn(outputs, kUnitPortName));
        // Set without a notice, and the next check sends none either, since it reports only a
        // change of this flag.
        if (bothPortsOpen())
            connected = true;
    }
    if (listener != nullptr)
    {
        const juce::ScopedLock sl(listenerLock);
        receiveListeners.addIfNotAlreadyThere(listener);
    }
    startCheckTimer();
    disposeClosedPorts();
}

void TvqMidi::RemoveListenerForReceive(ListenerForReceive* listener)
{
    bool empty = false;
    {
        const juce::ScopedLock sl(listenerLock);
        receiveListeners.removeFirstMatchingValue(listener);
        // Read under the same lock as the removal. That lock is released before portLock is taken,
        // because the connection check takes the two in the opposite order.
        empty = receiveListeners.isEmpty();
    }
    if (empty)
    {
        // The last receive listener has gone, so the ports are given up and the keep-alive state
        // starts afresh for the next one.
        HeldLock l(portLock);
        detachPorts(true, true);
        connected = false;
        keepAliveConnected = false;
        keepAliveReplyCount = 0;
    }
    disposeClosedPorts();
}

bool TvqMidi::hasReceiveListeners()
{
    const juce::ScopedLock sl(listenerLock);
    return ! receiveListeners.isEmpty();
}

void TvqMidi::notifyConnect(bool isConnected, int colour)
{
    // HeldLock rather than a plain lock: a listener that removes itself during the call may detach
    // ports, and the raised depth puts off their destruction until after the walk.
    HeldLock l(listenerLock);
    walkBackwards(connectListeners, [&](ListenerForConnect* c) { c->NotifyConnectStatus(this, isConnected, colour); });
}

void TvqMidi::notifyReceived(const juce::uint8* bytes)
{
    HeldLock l(listenerLock);
    walkBackwards(receiveListeners, [&](ListenerForReceive* r) { r->NotifyMidiRecieved(this, bytes); });
}

void TvqMidi::notifyLinkIdentity(const juce::uint8* id)
{
    HeldLock l(listenerLock);
    walkBackwards(receiveListeners, [&](ListenerForReceive* r) { r->NotifyLinkOff(this, id); });
}

//==== ports

int TvqMidi::searchIn(const juce::Array<MidiPortProvider::PortInfo>& ports, const juce::String& text)
{
    // The first port whose name contains the text wins, and case matters. -1 means none, which
    // openPorts accepts as nothing to open.
    for (int i = 0; i < ports.size(); ++i)
        if (ports.getReference(i).name.contains(text))
            return i;
    return -1;
}

int TvqMidi::SearchDeviceIndex(InputOutput_t kind, const juce::String& text)
{
    return searchIn(kind == kMidiInput ? provider->getInputs() : provider->getOutputs(), text);
}

void TvqMidi::openPorts(const juce::Array<MidiPortProvider::PortInfo>& inputs, int inputIndex,
                        const juce::Array<MidiPortProvider::PortInfo>& outputs, int outputIndex)
{
    // A port already open is kept, so each check can call this again and fill in only what is
    // missing.
    if (inputPort == nullptr && juce::isPositiveAndBelow(inputIndex, inputs.size()))
    {
        inputPort = provider->openInput(inputs.getReference(inputIndex).identifier, *this);
        // Messages that arrive before this flag is set are dropped by handleIncomingMidiMessage.
        inputOpen = inputPort != nullptr;
    }
    if (juce::isPositiveAndBelow(outputIndex, outputs.size()))
    {
        bool none;
        {
            const std::lock_guard<std::mutex> o(outputLock);
            none = outputPort == nullptr;
        }
        // The answer stays valid after outputLock is released, because the pointer changes only
        // under portLock, which the caller holds.
        if (none)
        {
            // Opened outside outputLock: the senders never wait for a device to open.
            auto out = provider->openOutput(outputs.getReference(outputIndex).identifier);
            const std::lock_guard<std::mutex> o(outputLock);
            outputPort = std::move(out);
        }
    }
}

bool TvqMidi::bothPortsOpen() const
{
    if (inputPort == nullptr)
        return false;
    const std::lock_guard<std::mutex> o(outputLock);
    return outputPort != nullptr;
}

void TvqMidi::detachPorts(bool input, bool output)
{
    if (input && inputPort != nullptr)
    {
        // Cleared before the port is set aside, so messages it still delivers while waiting for
        // destruction are ignored.
        inputOpen = false;
        closedInputs.push_back(std::move(inputPort));
    }
    if (output)
    {
        std::unique_ptr<MidiPortProvider::Output> out;
        {
            const std::lock_guard<std::mutex> o(outputLock);
            // Once moved out under outputLock, the port is out of reach of new sends, and the
            // queue can be cleared without one being added behind it.
            out = std::move(outputPort);
        }
        if (out != nullptr)
        {
            out->clearQueue();
            closedOutputs.push_back(std::move(out));
        }
    }
}

void TvqMidi::disposeClosedPorts()
{
    if (tHeldDepth == 0)
        destroyClosedPorts();
}

void TvqMidi::destroyClosedPorts()
{
    std::vector<std::unique_ptr<MidiPortProvider::Input>> ins;
    std::vector<std::unique_ptr<MidiPortProvider::Output>> outs;
    {
        // A plain lock, so the depth is untouched. The lists are swapped out and emptied after its
        // release, since a callback in flight may need time to return.
        const juce::ScopedLock l(portLock);
        ins.swap(closedInputs);
        outs.swap(closedOutputs);
    }
    ins.clear();
    outs.clear();
}

void TvqMidi::DeleteAllMidiInstance(bool closeInput, bool closeOutput)
{
    {
        HeldLock l(portLock);
        detachPorts(closeInput, closeOutput);
    }
    disposeClosedPorts();
}

//==== the connection check

void TvqMidi::startCheckTimer()
{
    if (! isTimerRunning())
        startTimer(kCheckIntervalMs);
}

void TvqMidi::timerCallback()
{
    ConnectionCheckProcess();
    // Repeated on each tick until the unit answers; with no output open the request simply returns
    // kNoOutput.
    if (! colourAnswered.load())
        GetDeviceColor();
}

// Compares the ports the system lists now with the link's state. The whole decision is made under
// portLock, connect listeners hear only of changes, and detached ports are destroyed at the end,
// after the lock is released.
void TvqMidi::ConnectionCheckProcess()
{
    {
        HeldLock l(portLock);
        const auto inputs = provider->getInputs();
        const auto outputs = provider->getOutputs();
        const int unitIn = searchIn(inputs, kUnitPortName);
        const int unitOut = searchIn(outputs, kUnitPortName);
        int usbIn = -1, usbOut = -1;
        // The fallback name counts only when neither unit port is listed. With just one of them
        // present, both indexes stay -1 and the last branch closes the link.
        if (unitIn < 0 && unitOut < 0)
        {
            usbIn = searchIn(inputs, kUsbPortName);
            usbOut = searchIn(outputs, kUsbPortName);
        }
        const bool listening = hasReceiveListeners();

        if (unitIn >= 0 && unitOut >= 0 && listening)
        {
            openPorts(inputs, unitIn, outputs, unitOut);
            if (! connected.load() && bothPortsOpen())
            {
                connected = true;
                notifyConnect(true, 0);
            }
            // Reached when a port was closed while the link counted as connected and could not be
            // opened again. The check above cannot lead here, as it sets connected only with both
            // ports open.
            if (connected.load() && ! bothPortsOpen())
            {
                // Makes the timer ask for the colour again after the next connection.
                colourAnswered = false;
                connected = false;
                notifyConnect(false, 0);
            }
        }
        else if (usbIn >= 0 && usbOut >= 0 && listening)
        {
            // Another interface stands for the unit: whatever is open stays open.
        }
        else
        {
            detachPorts(true, true);
            // The flags are cleared before the notice, so later checks that still find no unit
            // stay silent.
            if (connected.load() || keepAliveConnected.load())
            {
                colourAnswered = false;
                connected = false;
                keepAliveConnected = false;
                notifyConnect(false, 0);
            }
        }
    }
    disposeClosedPorts();
}

//==== receiving

int TvqMidi::GetHostInCommand(const juce::uint8* bytes, int size, juce::uint32* dataLength)
{
    if (bytes == nullptr || dataLength == nullptr || size < TvqSysex::kFrameBytes)
        return 0;

    // The length is eight nibbles, highest first: 0 0 0 0 0 0 2 0 gives 32. A byte above 0x0F
    // spoils the frame, though its low half still counts in the reported length.
    juce::uint32 n = 0;
    bool nibbles = true;
    for (int i = 0; i < 8; ++i)
    {
        const juce::uint8 b = bytes[TvqSysex::kLengthOffset + i];
        nibbles = nibbles && b <= 0x0F;
        n = (n << 4) | (juce::uint32) (b & 0x0F);
    }
    *dataLength = n;

    // Added in 64 bits, since a length near 0xFFFFFFFF would wrap in 32 bits and could match a
    // short message.
    if (! nibbles || (juce::uint64) size != (juce::uint64) n + (juce::uint64) TvqSysex::kFrameBytes)
        return 0;
    if (bytes[0] != 0xF0 || bytes[size - 1] != 0xF7)
        return 0;
    if (std::memcmp(bytes + 1, TvqSysex::kModelSpecificData, sizeof TvqSysex::kModelSpecificData) != 0)
        return 0;

    const juce::uint8* command = bytes + 10;
    if (sameCommand(command, TvqSysex::kKeepAliveFromUnit))
        return 1;
    if (sameCommand(command, TvqSysex::kColourAnswer))
        return 2;
    if (sameCommand(command, TvqSysex::kLinkIdentity))
        return 3;
    return 0;
}

void TvqMidi::handleIncomingMidiMessage(juce::MidiInput*, const juce::MidiMessage& message)
{
    const juce::uint8* bytes = message.getRawData();
    const int size = message.getRawDataSize();
    // inputOpen is tested because a detached port can still deliver until it is destroyed.
    if (bytes == nullptr || size <= 0 || ! inputOpen.load())
        return;

    // Dropping the low four bits accepts all sixteen channels. Note-offs pass too, and listeners
    // get the original status byte with its channel.
    const juce::uint8 kind = bytes[0] & 0xF0;
    if (kind == 0x80 || kind == 0x90 || kind == 0xB0)
    {
        if (size == 3)
            notifyReceived(bytes);
        return;
    }

    juce::uint32 n = 0;
    switch (GetHostInCommand(bytes, size, &n))
    {
        case 1:
            // Each command is acted on only with its expected data length, so a keep-alive that
            // carries data is ignored.
            if (n == 0)
                handleKeepAlive();
            break;
        case 2:
            if (n == 1)
            {
                colourAnswered = true;
                // Colour answers reach the connect listeners as a second notice, told apart from a
                // plain one by a non-zero colour.
                notifyConnect(true, bytes[TvqSysex::kDataOffset]);
            }
            break;
        case 3:
            // Only a whole identity: a shorter one would be read past its end.
            if (n == (juce::uint32) TvqSysex::kIdentityBytes)
                notifyLinkIdentity(bytes + TvqSysex::kDataOffset);
            break;
        default:
            break;
    }
}

void TvqMidi::handleKeepAlive()
{
    // exchange returns the old value, so the notice goes out for the first keep-alive after a
    // disconnect and not for those that follow.
    if (! keepAliveConnected.exchange(true))
    {
        keepAliveReplyCount = 0;
        notifyConnect(true, 0);
    }
    const int count = keepAliveReplyCount.load();
    // With kKeepAliveReplyEvery at 6, the first five keep-alives raise the count from 0 to 5; the
    // sixth is answered and sets it back to 0.
    if (count < kKeepAliveReplyEvery - 1)
    {
        keepAliveReplyCount = count + 1;
    }
    else
    {
        RegularCommandSendProcess();
        keepAliveReplyCount = 0;
    }
}

//==== sending

int TvqMidi::queueMessage(const juce::uint8* data, int size)
{
    // Held across the call, so detachPorts cannot take the port away in between. The time given is
    // now, so the message is due at once, behind those already queued.
    const std::lock_guard<std::mutex> o(outputLock);
    if (outputPort == nullptr)
        return kNoOutput;
    return outputPort->queue(data, size, juce::Time::getMillisecondCounterHiRes()) ? kSent : kNoOutput;
}

int TvqMidi::SendBpm(double bpm, juce::int8 nudgePercent)
{
    juce::uint8 data[8];
    TvqSysex::tempoData(bpm, nudgePercent, data);
    const auto m = TvqSysex::build(TvqSysex::kToUnit, TvqSysex::kTempo, data, 8);
    // The frame is built before the lock is taken, to keep it short. sendNow writes on the calling
    // thread, so a tempo message can overtake queued ones.
    const std::lock_guard<std::mutex> o(outputLock);
    if (outputPort == nullptr)
        return kNoOutput;
    outputPort->sendNow(m.bytes, m.size);
    return kSent;
}

int TvqMidi::ReqLinkOff(const juce::String& identity)
{
    // The data block has the fixed length that the receiving side also demands of an identity.
    juce::uint8 data[TvqSysex::kIdentityBytes];
    TvqSysex::identityData(identity, data);
    const auto m = TvqSysex::build(TvqSysex::kToUnit, TvqSysex::kLinkClaim, data, TvqSysex::kIdentityBytes);
    return queueMessage(m.bytes, m.size);
}

// Only queues the request: the result tells whether it was taken, and the colour itself arrives
// later through handleIncomingMidiMessage.
int TvqMidi::GetDeviceColor()
{
    const auto m = TvqSysex::build(TvqSysex::kToUnit, TvqSysex::kColourRequest, nullptr, 0);
    return queueMessage(m.bytes, m.size);
}

void TvqMidi::RegularCommandSendProcess()
{
    // Without an open input the link is closed or closing, so no keep-alive is sent.
    if (! inputOpen.load())
        return;
    const auto m = TvqSysex::build(TvqSysex::kToUnit, TvqSysex::kKeepAliveToUnit, nullptr, 0);
    queueMessage(m.bytes, m.size);
}

int TvqMidi::SendMidiMessage(const juce::uint8* bytes)
{
    if (bytes == nullptr)
        return kRefused;
    // The caller must supply three readable bytes. The channel is free, but a note-off status is
    // refused: 0x85 masks to 0x80, while 0x95 masks to 0x90 and passes.
    const juce::uint8 kind = bytes[0] & 0xF0;
    // Data bytes above 0x7F would read as status bytes on the wire.
    if ((kind != 0x90 && kind != 0xB0) || bytes[1] > 0x7F || bytes[2] > 0x7F)
        return kRefused;
    return queueMessage(bytes, 3);
}
