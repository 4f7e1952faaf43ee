#pragma once
// The one MIDI link of the process to a TVQ-7700 unit, shared by every plug-in instance:
// finds and opens the unit's ports, checks the connection every 300 ms, hands the unit's
// control changes and notes to the instances that listen, and keeps the System Exclusive
// conversation (keep-alive, tempo, body colour, LINK identity).
//
// Threads and locks:
// - portLock serialises the connection check and every opening and closing of ports (all
//   on the message thread). The MIDI receive thread never takes it: the input's own
//   callback lock is held while a message is delivered, and closing the input waits for
//   that lock, so the state the receive thread touches is atomic. Closed ports are
//   destroyed only once this thread holds neither portLock nor a listener walk.
// - listenerLock guards the two listener lists; a walk holds it while it calls, so a
//   listener that has been removed is never called afterwards. Lists are walked from the
//   last entry to the first.
// - outputLock guards the output port while a message is handed to it, from any thread
//   (message, MIDI receive or audio thread); it is held for one copy or one write only.
#include <JuceHeader.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "link/MidiPortProvider.h"

class TvqMidi : public juce::MidiInputCallback,
                private juce::Timer
{
public:
    class ListenerForConnect
    {
    public:
        virtual ~ListenerForConnect() = default;
        // colour is 0 for a plain connect or disconnect notice, else the body colour byte
        // the unit reported.
        virtual void NotifyConnectStatus(TvqMidi* link, bool connected, int colour) = 0;
    };

    class ListenerForReceive
    {
    public:
        virtual ~ListenerForReceive() = default;
        // One control change or note of the unit: status, data1, data2.
        virtual void NotifyMidiRecieved(TvqMidi* link, const juce::uint8* bytes) = 0;
        // The 32 data bytes of the unit's LINK identity message.
        virtual void NotifyLinkOff(TvqMidi* link, const juce::uint8* id) = 0;
    };

    enum InputOutput_t { kMidiInput = 700, kMidiOutput = 701 };

    // Results of the sending operations.
    static constexpr int kSent = 500;        // sent or queued
    static constexpr int kRefused = 501;     // not a note-on or control change
    static constexpr int kNoOutput = 502;    // no output port (or it could not take the message)

    static constexpr int kCheckIntervalMs = 300;
    static constexpr int kKeepAliveReplyEvery = 6;

    //==== the process-wide instance
    static TvqMidi* GetInstance();
    static void ReleaseInstance(TvqMidi* link);
    static int GetInstanceCount();
    // The ports of the instance created next (null: the system's MIDI devices).
    static void SetPortProvider(std::shared_ptr<MidiPortProvider> provider);

    bool IsConnect() const;

    //==== listeners (message thread)
    void AddListenerForConnect(ListenerForConnect* listener);
    void RemoveListenerForConnect(ListenerForConnect* listener);
    void AddListenerForReceive(ListenerForReceive* listener);
    void RemoveListenerForReceive(ListenerForReceive* listener);

    //==== sending (any thread)
    int SendBpm(double bpm, juce::int8 nudgePercent);
    int ReqLinkOff(const juce::String& identity);
    int GetDeviceColor();
    void RegularCommandSendProcess();
    int SendMidiMessage(const juce::uint8* bytes);

    //==== ports and frames
    int SearchDeviceIndex(InputOutput_t kind, const juce::String& text);
    // One connection check, as the 300 ms timer runs it before its colour request.
    void ConnectionCheckProcess();
    // 0 unless the message is a well-formed frame from the unit; then 1 keep-alive,
    // 2 body colour, 3 LINK identity (0 for any other command). The decoded data length
    // goes to dataLength once the message is long enough to carry it.
    static int GetHostInCommand(const juce::uint8* bytes, int size, juce::uint32* dataLength);
    void DeleteAllMidiInstance(bool closeInput, bool closeOutput);

    void handleIncomingMidiMessage(juce::MidiInput* source, const juce::MidiMessage& message) override;

private:
    explicit TvqMidi(std::shared_ptr<MidiPortProvider> provider);
    ~TvqMidi() override;

    void timerCallback() override;
    void startCheckTimer();

    // Under portLock.
    void openPorts(const juce::Array<MidiPortProvider::PortInfo>& inputs, int inputIndex,
                   const juce::Array<MidiPortProvider::PortInfo>& outputs, int outputIndex);
    void detachPorts(bool input, bool output);
    bool bothPortsOpen() const;
    // Destroys the ports that detachPorts set aside, unless this thread is inside
    // portLock or a listener walk (then the next call does it).
    void disposeClosedPorts();
    void destroyClosedPorts();   // at once, whatever this thread holds (the destructor)

    bool hasReceiveListeners();
    void notifyConnect(bool connected, int colour);
    void notifyReceived(const juce::uint8* bytes);
    void notifyLinkIdentity(const juce::uint8* id);
    void handleKeepAlive();

    int queueMessage(const juce::uint8* data, int size);

    static int searchIn(const juce::Array<MidiPortProvider::PortInfo>& ports, const juce::String& text);

    std::shared_ptr<MidiPortProvider> provider;
    const bool proTools;

    juce::CriticalSection portLock;
    std::unique_ptr<MidiPortProvider::Input> inputPort;              // portLock
    std::vector<std::unique_ptr<MidiPortProvider::Input>> closedInputs;    // portLock
    std::vector<std::unique_ptr<MidiPortProvider::Output>> closedOutputs;  // portLock
    std::atomic<bool> inputOpen { false };

    mutable std::mutex outputLock;
    std::unique_ptr<MidiPortProvider::Output> outputPort;            // outputLock (written under portLock too)

    std::atomic<bool> connected { false };
    std::atomic<bool> keepAliveConnected { false };
    std::atomic<bool> colourAnswered { false };
    std::atomic<int> keepAliveReplyCount { 0 };

    juce::CriticalSection listenerLock;
    juce::Array<ListenerForConnect*> connectListeners;
    juce::Array<ListenerForReceive*> receiveListeners;

    JUCE_DECLARE_NON_COPYABLE(TvqMidi)
};
