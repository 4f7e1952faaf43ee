/*
 * Lists the system's MIDI devices and wraps an opened one in a small owner class. JuceInput ties
 * the device's running time to its own lifetime, while JuceOutput gives the inherited sending
 * thread a device to write to. Each listing or opening first asks systemHasMidi, so without MIDI
 * the lists come back empty and the open calls give null.
 */
#include "link/JuceMidiPortProvider.h"

#include "link/QueuedMidiOutput.h"

namespace
{
class JuceInput : public MidiPortProvider::Input
{
public:
    explicit JuceInput(std::unique_ptr<juce::MidiInput> in) : port(std::move(in)) { port->start(); }
    // Deleting the device stops it and waits for a callback in flight.
    ~JuceInput() override { port.reset(); }

private:
    std::unique_ptr<juce::MidiInput> port;
};

// JUCE's own background sender writes without any lock of ours, so the queue is ours.
class JuceOutput : public QueuedMidiOutput
{
public:
    // The thread starts in the body, after port is set, because it may call writeToPort at once.
    explicit JuceOutput(std::unique_ptr<juce::MidiOutput> out) : port(std::move(out)) { startSending(); }
    // Joining here, not in the base destructor, keeps port and the writeToPort override alive
    // until the thread has finished.
    ~JuceOutput() override { stopSending(); }

private:
    void writeToPort(const juce::uint8* data, int size) override
    {
        port->sendMessageNow(juce::MidiMessage(data, size));
    }

    std::unique_ptr<juce::MidiOutput> port;
};

juce::Array<MidiPortProvider::PortInfo> toPortInfo(const juce::Array<juce::MidiDeviceInfo>& devices)
{
    juce::Array<MidiPortProvider::PortInfo> ports;
    for (const auto& d : devices)
        ports.add({ d.name, d.identifier });
    return ports;
}
} // namespace

bool JuceMidiPortProvider::systemHasMidi()
{
#if JUCE_LINUX
    // The ALSA sequencer's device node; the test is made on each call, so a node that appears
    // later is noticed.
    return juce::File("/dev/snd/seq").exists();
#else
    return true;
#endif
}

juce::Array<MidiPortProvider::PortInfo> JuceMidiPortProvider::getInputs()
{
    if (! systemHasMidi())
        return {};
    return toPortInfo(juce::MidiInput::getAvailableDevices());
}

juce::Array<MidiPortProvider::PortInfo> JuceMidiPortProvider::getOutputs()
{
    if (! systemHasMidi())
        return {};
    return toPortInfo(juce::MidiOutput::getAvailableDevices());
}

std::unique_ptr<MidiPortProvider::Input> JuceMidiPortProvider::openInput(const juce::String& identifier,
                                                                         juce::MidiInputCallback& callback)
{
    if (identifier.isEmpty() || ! systemHasMidi())
        return nullptr;
    // The callback is bound here, but messages flow only after JuceInput calls start.
    auto in = juce::MidiInput::openDevice(identifier, &callback);
    if (in == nullptr)
        return nullptr;
    return std::make_unique<JuceInput>(std::move(in));
}

std::unique_ptr<MidiPortProvider::Output> JuceMidiPortProvider::openOutput(const juce::String& identifier)
{
    if (identifier.isEmpty() || ! systemHasMidi())
        return nullptr;
    auto out = juce::MidiOutput::openDevice(identifier);
    if (out == nullptr)
        return nullptr;
    return std::make_unique<JuceOutput>(std::move(out));
}
