#pragma once
// A TVQ-7700 unit on simulated MIDI ports, for the link's tests. It shows named ports
// that come and go, records everything the plug-in writes, and plays the unit on a
// thread of its own: it answers colour requests, confirms LINK claims, sends keep-alives
// and knob, button and lever changes when told to. Like the system's MIDI client, it
// delivers to the open inputs under one lock that opening and closing any port waits for.
#include <JuceHeader.h>

#include <atomic>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

#include "link/MidiPortProvider.h"
#include "link/TvqSysex.h"

class SimulatedUnit : public MidiPortProvider,
                      private juce::Thread
{
public:
    using Bytes = std::vector<juce::uint8>;

    struct Written
    {
        Bytes bytes;
        bool atOnce = false;               // sendNow rather than the queue
        juce::Thread::ThreadID thread {};  // the thread that wrote it
    };

    SimulatedUnit();
    ~SimulatedUnit() override;

    //==== the ports the system shows
    void plug();                                           // "TVQ-7700 MIDI 1" both ways
    void unplug();
    void setPorts(const juce::StringArray& inputs, const juce::StringArray& outputs);
    bool inputOpen() const;
    bool outputOpen() const;
    int inputOpens() const;
    std::atomic<bool> refuseOutputOpen { false };

    //==== the unit's behaviour
    std::atomic<bool> answersColour { true };
    std::atomic<int> colour { 2 };
    std::atomic<bool> confirmsLink { true };

    //==== what the unit sends, delivered from its own thread in this order
    void send(Bytes message);
    void sendKeepAlive();
    void sendColour(int colourByte);
    void sendIdentity(const juce::uint8* id32);
    void sendControl(int status, int data1, int data2);
    // A frame of the given first ten bytes (F0 up to the direction), command and data.
    static Bytes frame(Bytes header, const TvqSysex::Command& command, const Bytes& data);
    static Bytes frameFromUnit(const TvqSysex::Command& command, const Bytes& data);
    // Blocks until everything handed to send() has been delivered (false on time-out).
    bool waitUntilDelivered(int timeoutMs = 60000);   // bounded for a stuck thread, not a slow one
    int undeliveredCount() const;

    //==== what the plug-in wrote
    std::vector<Written> written() const;
    void clearWritten();
    int countWritten(const std::function<bool(const Written&)>& match) const;
    bool sawOverlappingWrites() const { return overlappingWrites.load(); }

    // Commands of the plug-in's System Exclusive messages.
    static bool isCommand(const Bytes& b, const TvqSysex::Command& command);

    //==== MidiPortProvider
    juce::Array<PortInfo> getInputs() override;
    juce::Array<PortInfo> getOutputs() override;
    std::unique_ptr<Input> openInput(const juce::String& identifier, juce::MidiInputCallback& callback) override;
    std::unique_ptr<Output> openOutput(const juce::String& identifier) override;

private:
    class SimInput;
    class SimOutput;

    void run() override;
    void received(const juce::uint8* data, int size, bool atOnce);
    bool listed(const juce::Array<PortInfo>& ports, const juce::String& identifier) const;
    void deliver(const Bytes& message);

    mutable std::mutex lock;
    juce::Array<PortInfo> inputs, outputs;
    std::vector<Written> log;
    std::deque<Bytes> outbox;   // unit to plug-in, waiting for the unit's thread
    int undelivered = 0;
    int openOutputs = 0;
    int totalInputOpens = 0;
    juce::WaitableEvent wake;

    // Held while a message is delivered to the open inputs; opening and closing ports take it.
    mutable std::mutex deliverLock;
    std::vector<std::pair<juce::String, juce::MidiInputCallback*>> openInputs;

    std::atomic<int> writers { 0 };
    std::atomic<bool> overlappingWrites { false };
};
