// The customize source of the ParameterManager: the customize file and the sampler loader.
#include <atomic>

#include "customize/CustomizeFile.h"
#include "customize/CustomizeIndex.h"
#include "customize/CustomizeSource.h"
#include "customize/TvqSpinLock.h"
#include "dsp/xpad/SamplerBankGate.h"

namespace
{
// Joins a CustomizeFile to the CustomizeSource interface. Values, paths and text are fetched from
// the file on each call, while slot flags, names and ranges are copies refreshed by
// NotifySampleLoaded, so the slot getters never have to ask the file.
class CustomizeFileSource final : public CustomizeSource, private CustomizeFile::Listener
{
public:
    CustomizeFileSource()
    {
        // Taken before any load is possible, so factory keeps the values a new CustomizeFile
        // starts with, and later loads leave it alone.
        auto defaults = std::make_unique<CustomizeData_t>();
        file.GetCutomizeData(defaults.get());
        CustomizeIndex::flatten(*defaults, factory);
        file.AddListener(this);
    }
    ~CustomizeFileSource() override { file.RemoveListener(this); }

    void getFactoryValues(int32_t* out) const override { std::copy(factory, factory + tvqcustomize::kNumValues, out); }
    void getValues(int32_t* out) const override
    {
        auto data = std::make_unique<CustomizeData_t>();
        file.GetCutomizeData(data.get());
        CustomizeIndex::flatten(*data, out);
    }

    // A plug-in shows no modal dialog: the editor's asynchronous chooser calls the File entry.
    int ReadCutomizeFile() override { return customize::kCancelled; }
    int ReadCutomizeFile(const juce::File& chosen) override { return file.ReadCutomizeFile(chosen); }
    int ReadCutomizeFile(const juce::String& text, const juce::String& path, const juce::String& folder) override
    {
        return file.ReadCutomizeFile(text, path, folder);
    }

    juce::String getQcfPath() const override { return state(0); }
    juce::String getSamplerFolder() const override { return state(1); }
    juce::String getQcfTextInForce() const override { return state(2); }

    void SetSamplerBankAddressInfo(unsigned bank, float* base, unsigned capacityBytes, float** const* startCells,
                                   float** const* endCells) override
    {
        // Both arrays are indexed 0..3 below, so a null array has to be turned away first; the
        // single cells are checked by the file.
        if (startCells == nullptr || endCells == nullptr)
            return;
        file.SetSamplerBankAddressInfo(bank, base, capacityBytes, startCells[0], startCells[1], startCells[2],
                                       startCells[3], endCells[0], endCells[1], endCells[2], endCells[3]);
    }
    void setSlotNotice(SlotNotice notice) override { slotNotice = std::move(notice); }
    void setSamplerBankGate(SamplerBankGate* gate) override
    {
        // GateGuard calls through gate without a null check, so the file is given the guard only
        // when there is a gate, and after the pointer is set.
        bankGuard.gate = gate;
        file.setBankWriteGuard(gate != nullptr ? &bankGuard : nullptr);
    }
    bool getEachSlotEnableState(int bank, int slot) const override
    {
        // Slots lie bank by bank: bank 2, slot 1 is entry 9. The range check comes first because
        // it guards the array access.
        return inRange(bank, slot) && slots[bank * 4 + slot].loaded.load(std::memory_order_acquire);
    }
    juce::String getFileName(int bank, int slot) const override
    {
        if (! inRange(bank, slot))
            return {};
        const TvqSpinLock::ScopedLockType sl(namesLock);
        return names[bank * 4 + slot];
    }
    juce::File getLoadDialogStart() const override { return file.getLoadDialogStart(); }
    // Read by the audio thread: plain atomics, written once per load after the last slot.

    SamplerSlotInfo getSlotInfo(int bank, int slot) const override
    {
        // The four fields are loaded one by one and can belong to different loads while a copy is
        // under way. A reader compares slotInfoSequence to learn that it must fetch them again.
        SamplerSlotInfo info;
        if (! inRange(bank, slot))
            return info;
        const Slot& s = slots[bank * 4 + slot];
        info.start = s.start.load(std::memory_order_relaxed);
        info.end = s.end.load(std::memory_order_relaxed);
        info.tempo = s.tempo.load(std::memory_order_relaxed);
        info.loop = s.loop.load(std::memory_order_relaxed);
        return info;
    }
    // The acquire pairs with the release in NotifySampleLoaded: whoever sees the new number also
    // sees the slot values stored before it.
    uint32_t slotInfoSequence() const override { return infoSequence.load(std::memory_order_acquire); }

private:
    struct Slot
    {
        std::atomic<bool> loaded { false };
        std::atomic<int32_t> start { 0 }, end { 0 }, tempo { 0 };
        std::atomic<bool> loop { false };
    };

    struct GateGuard final : CustomizeFile::BankWriteGuard
    {
        SamplerBankGate* gate = nullptr;
        void beginBankWrite(unsigned bank) override { gate->beginWrite(bank); }
        void endBankWrite(unsigned bank) override { gate->endWrite(bank); }
    };

    static bool inRange(int bank, int slot) { return bank >= 0 && bank < 4 && slot >= 0 && slot < 4; }

    // The file hands out its three strings together, so each getter fetches all of them and keeps
    // one: 0 is the path, 1 the folder, any other number the text.
    juce::String state(int which) const
    {
        juce::String path, folder, text;
        file.getStateStrings(path, folder, text);
        return which == 0 ? path : which == 1 ? folder : text;
    }

    // SetWavFile calls this for each slot after the slot's bank is committed. The flag and the
    // name are stored before slotNotice runs, so the callback can already query both.
    void NotifySampleLoaded(CustomizeFile* f, unsigned bank, unsigned slot, bool loaded) override
    {
        slots[bank * 4 + slot].loaded.store(loaded, std::memory_order_release);
        {
            // The new string is made before the lock is taken, and the swapped-out one is released
            // after it, since name outlives sl. Only the swap itself happens under the spin lock.
            juce::String name = loaded ? f->getFileName((int) bank, (int) slot) : juce::String();
            const TvqSpinLock::ScopedLockType sl(namesLock);
            names[bank * 4 + slot].swapWith(name);
        }
        if (slotNotice)
            slotNotice(bank, slot, loaded);
        // SetWavFile goes through banks and slots in ascending order, so (3, 3) is its last call
        // and every record has its final range by then. Another order would publish ranges too
        // early.
        if (bank == 3 && slot == 3)
        {
            SampleData info[customize::kSampleRecords];
            f->GetSamplerInfo(info);
            for (int i = 0; i < customize::kSampleRecords; ++i)
            {
                slots[i].start.store(info[i].start, std::memory_order_relaxed);
                slots[i].end.store(info[i].end, std::memory_order_relaxed);
                slots[i].tempo.store(info[i].tempo, std::memory_order_relaxed);
                slots[i].loop.store(info[i].loop, std::memory_order_relaxed);
            }
            // Raised last: a number visible before the stores would let a reader keep stale ranges
            // as current.
            infoSequence.fetch_add(1, std::memory_order_release);
        }
    }

    TvqSpinLock namesLock;   // the names are copied under it, never loaded under it
    juce::String names[customize::kSampleRecords];
    GateGuard bankGuard;
    SlotNotice slotNotice;
    // Declared after bankGuard and slotNotice, so it is destroyed before them and its guard
    // pointer stays valid as long as the file lives.
    CustomizeFile file;
    int32_t factory[tvqcustomize::kNumValues] {};
    Slot slots[customize::kSampleRecords];
    std::atomic<uint32_t> infoSequence { 0 };
};
} // namespace

// FactoryCustomize.cpp defines the same function, so a program links one of the two.
std::unique_ptr<CustomizeSource> createCustomizeSource()
{
    return std::make_unique<CustomizeFileSource>();
}
