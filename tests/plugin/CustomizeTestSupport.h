#pragma once
// Temporary folders, fixture files and an engine-backed loader for the customize tests.
#include <JuceHeader.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "dsp/PluginDSP.h"
#include "tests/dsp/EngineHarness.h"
#include "customize/CustomizeFile.h"
#include "tests/plugin/CustomizeFixtures.h"

// A folder of its own under the system's temporary folder, removed afterwards.
struct TempFolder
{
    juce::File dir;
    TempFolder()
    {
        // Unique across the test processes that ctest runs side by side.
        dir = juce::File::getSpecialLocation(juce::File::tempDirectory)
                  .getChildFile("tvq-customize-" + juce::Uuid().toString());
        dir.createDirectory();
    }
    ~TempFolder() { dir.deleteRecursively(); }

    juce::File write(const juce::String& name, const fixtures::Bytes& bytes) const
    {
        juce::File f = dir.getChildFile(name);
        f.getParentDirectory().createDirectory();
        f.replaceWithData(bytes.data(), bytes.size());
        return f;
    }
    juce::File writeText(const juce::String& name, const std::string& text) const
    {
        juce::File f = dir.getChildFile(name);
        f.replaceWithText(juce::String::fromUTF8(text.data(), (int) text.size()), false, false, "\n");
        return f;
    }
    // The sampler folder that belongs to a customize file "<name>.QCF" here.
    juce::String samplerFolder(const juce::String& qcfName) const
    {
        return dir.getFullPathName() + "/" + qcfName + "/";
    }
};

struct SlotNotice
{
    unsigned bank, slot;
    bool loaded;
};

struct RecordingListener : CustomizeFile::Listener
{
    std::vector<SlotNotice> notices;
    void NotifySampleLoaded(CustomizeFile*, unsigned bank, unsigned slot, bool loaded) override
    {
        notices.push_back({ bank, slot, loaded });
    }
    bool loaded(unsigned bank, unsigned slot) const
    {
        for (auto it = notices.rbegin(); it != notices.rend(); ++it)
            if (it->bank == bank && it->slot == slot)
                return it->loaded;
        return false;
    }
};

// A CustomizeFile wired to the sampler banks of a real engine.
struct LoaderRig
{
    EngineHarness engine;   // initialised as the processor does
    PluginDSP* const dsp = engine.dsp.get();
    std::unique_ptr<CustomizeFile> file = std::make_unique<CustomizeFile>();
    RecordingListener listener;
    TempFolder temp;

    LoaderRig()
    {
        for (unsigned b = 0; b < 4; ++b)
        {
            float* base = nullptr;
            unsigned size = 0;
            float** st[4] {};
            float** en[4] {};
            dsp->GetSamplerBankAddressInfo(b, &base, &size, &st[0], &st[1], &st[2], &st[3], &en[0], &en[1], &en[2], &en[3]);
            file->SetSamplerBankAddressInfo(b, base, size, st[0], st[1], st[2], st[3], en[0], en[1], en[2], en[3]);
        }
        file->AddListener(&listener);
    }

    float* bankBase(unsigned b) const { return dsp->bankStart[b + 1]; }
    float* slotStart(unsigned b, unsigned s) const { return dsp->samplerSlot[b + 1][s + 1][0]; }
    float* slotEnd(unsigned b, unsigned s) const { return dsp->samplerSlot[b + 1][s + 1][1]; }
    // Stereo frames held by a slot.
    long slotFrames(unsigned b, unsigned s) const { return (long) (slotEnd(b, s) - slotStart(b, s)) / 2; }
    // Float offset of a slot's first sample from its bank's base.
    long slotOffset(unsigned b, unsigned s) const { return (long) (slotStart(b, s) - bankBase(b)); }

    // Writes a WAV file as Sampler<b><s>.wav into the sampler folder of "Set.QCF".
    juce::File writeSample(int bank1, int slot1, const fixtures::Bytes& bytes) const
    {
        return temp.write("Set/Sampler" + juce::String(bank1) + juce::String(slot1) + ".wav", bytes);
    }
    // Loads a customize text as a state restore would, with the folder of "Set.QCF".
    int restore(const std::string& text)
    {
        listener.notices.clear();
        return file->ReadCutomizeFile(juce::String::fromUTF8(text.data(), (int) text.size()),
                                      temp.dir.getChildFile("Set.QCF").getFullPathName(), temp.samplerFolder("Set"));
    }
    // Loads only the sampler folder (a "1.0" document without sampler entries then a
    // "1.1" one, so every slot is taken from the folder).
    int restoreFolderOnly() { return restore(fixtures::qcfFile("", "", true)); }
};
