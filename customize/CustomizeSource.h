#pragma once
// The customize file as the ParameterManager uses it: the 273 customize values (factory
// defaults until a file is in force), the path, sampler folder and text of the file in force
// (what the host state saves), the restore from a saved text, and the sampler slots.
#include <JuceHeader.h>

#include <cstdint>
#include <functional>
#include <memory>

namespace tvqcustomize
{
constexpr int kNumValues = 273;   // the flat customize index
}

class SamplerBankGate;

struct SamplerSlotInfo
{
    int32_t start = 0;   // first frame
    int32_t end = 0;     // frame after the last
    int32_t tempo = 0;   // BPM x 100
    bool loop = false;
};

class CustomizeSource
{
public:
    virtual ~CustomizeSource() = default;

    virtual void getFactoryValues(int32_t* out) const = 0;   // kNumValues entries
    virtual void getValues(int32_t* out) const = 0;          // the values in force

    // The panel's LOAD (message thread): 1000 loaded, 1002 cancelled, 1003 a bad file.
    virtual int ReadCutomizeFile() = 0;
    // The LOAD dialog's choice (juce::File() when cancelled), from the editor's asynchronous
    // file chooser: 1000 loaded, 1002 cancelled, 1003 a bad file.
    virtual int ReadCutomizeFile(const juce::File& chosen) { return chosen == juce::File() ? 1002 : 1003; }
    // Restores a saved customize file: 1000 when it is now in force, 1003 otherwise
    // (the factory values are then in force). May load sampler files: host thread.
    virtual int ReadCutomizeFile(const juce::String& text, const juce::String& path,
                                 const juce::String& folder) = 0;

    // The file in force: what the host state saves (empty strings when none is).
    virtual juce::String getQcfPath() const = 0;
    virtual juce::String getSamplerFolder() const = 0;
    virtual juce::String getQcfTextInForce() const = 0;

    //==== sampler banks
    virtual void SetSamplerBankAddressInfo(unsigned bank, float* base, unsigned capacityBytes,
                                           float** const* startCells, float** const* endCells) = 0;
    // Called on the loading thread once per slot of a sampler load, after the slot's
    // loaded flag is set (bank and slot 0..3).
    using SlotNotice = std::function<void(unsigned bank, unsigned slot, bool loaded)>;
    virtual void setSlotNotice(SlotNotice) {}
    // The engine's gate that each bank write waits on until the bank's pads are silent.
    virtual void setSamplerBankGate(SamplerBankGate*) {}
    virtual bool getEachSlotEnableState(int bank, int slot) const = 0;
    virtual SamplerSlotInfo getSlotInfo(int bank, int slot) const = 0;
    // Changes whenever a load has changed the slot infos (after their new values are in
    // place): a reader that saw the same number before may keep what it derived from them.
    virtual uint32_t slotInfoSequence() const = 0;
    // The name shown for a loaded slot: its file's name, empty for an empty slot.
    virtual juce::String getFileName(int, int) const { return {}; }
    // Where the LOAD dialog starts.
    virtual juce::File getLoadDialogStart() const { return juce::File::getCurrentWorkingDirectory(); }
};

std::unique_ptr<CustomizeSource> createCustomizeSource();
