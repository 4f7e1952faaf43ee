#pragma once
// The link's ports on the system's MIDI devices, through JUCE's MidiInput and MidiOutput.
#include "link/MidiPortProvider.h"

class JuceMidiPortProvider : public MidiPortProvider
{
public:
    juce::Array<PortInfo> getInputs() override;
    juce::Array<PortInfo> getOutputs() override;
    std::unique_ptr<Input> openInput(const juce::String& identifier, juce::MidiInputCallback& callback) override;
    std::unique_ptr<Output> openOutput(const juce::String& identifier) override;

private:
    // Whether the system has a MIDI sequencer to ask at all. Without one every device
    // query would print an error of the sound library's, every 300 ms.
    static bool systemHasMidi();
};
