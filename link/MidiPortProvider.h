#pragma once
// The ports the MIDI link talks through. The plug-in installs the JUCE-backed provider
// (JuceMidiPortProvider); anything else that plays the unit (a test double) implements
// the same few operations.
#include <JuceHeader.h>

#include <memory>

class MidiPortProvider
{
public:
    struct PortInfo
    {
        juce::String name;         // what the system shows, searched by the link
        juce::String identifier;   // what opens the port
    };

    // An open, started input. Until it is destroyed it calls its callback for every
    // message, on a thread of its own; its destructor returns only when no call is in
    // flight and none will follow.
    class Input
    {
    public:
        virtual ~Input() = default;
    };

    // An open output. Every operation may be called from any thread. Queued messages are
    // written in the order they were queued, by the output's own sending thread, once
    // their time (millisecond counter) has come; sendNow writes on the calling thread.
    // The two never write the port at the same time.
    class Output
    {
    public:
        virtual ~Output() = default;
        virtual void sendNow(const juce::uint8* data, int size) = 0;
        // False when the message could not be taken (too long or the queue is full).
        virtual bool queue(const juce::uint8* data, int size, double timeMs) = 0;
        virtual void clearQueue() = 0;
    };

    virtual ~MidiPortProvider() = default;
    virtual juce::Array<PortInfo> getInputs() = 0;
    virtual juce::Array<PortInfo> getOutputs() = 0;
    // Null when the port cannot be opened.
    virtual std::unique_ptr<Input> openInput(const juce::String& identifier, juce::MidiInputCallback& callback) = 0;
    virtual std::unique_ptr<Output> openOutput(const juce::String& identifier) = 0;
};
