// The LV2 build's entry point, in front of JUCE's. JUCE 7.0.5's LV2 wrapper clears its
// play head at the start of every run() and fills it only from a time:Position in that
// block, and takes the beat position only from time:beat. LV2 hosts may send a position only
// when the transport changes, and jalv and Ardour send time:bar and time:barBeat, never
// time:beat. So this descriptor forwards every call to JUCE's (the build renames JUCE's
// lv2_descriptor to tvqJuceLv2Descriptor), reads the position objects of each block from
// the control port itself (core/lv2/PositionReader.h), keeps the host's position between
// updates (hostpos::Keeper) and gives the processor a play head that answers from it.
// JUCE's wrapper reads a copy of the control port, checked and without the positions. The
// instance handle stays JUCE's: the UI reaches the instance through it (instance-access)
// and so does the state interface.
#include <JuceHeader.h>

#include "core/beat/HostPosition.h"
#include "core/lv2/LastCreated.h"
#include "core/lv2/PositionReader.h"

#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/urid/urid.h>

#include <array>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

extern "C" const LV2_Descriptor* tvqJuceLv2Descriptor(uint32_t index);

namespace
{
// Answers every block with the kept position; nothing until the host has sent one, as
// JUCE's own play head does for a host that never sends time.
class KeptPlayHead final : public juce::AudioPlayHead
{
public:
    explicit KeptPlayHead(double sampleRate) : rate(sampleRate) {}

    juce::Optional<PositionInfo> getPosition() const override { return info; }

    // The keeper's position in the play head's terms (quarter notes). The keeper knows a
    // position only at a rate it takes, so the time in seconds is finite.
    void set(const hostpos::Keeper& keeper)
    {
        if (! keeper.known())
        {
            info = juce::nullopt;
            return;
        }
        const auto p = keeper.atBlockStart();
        PositionInfo i;
        i.setIsPlaying(p.speed != 0.0);
        if (p.hasBpm)
            i.setBpm(p.bpm);
        if (p.hasPpq)
            i.setPpqPosition(p.ppq);
        if (p.hasMeter && p.beatUnit > 0)
            i.setTimeSignature(TimeSignature { (int) p.beatsPerBar, p.beatUnit });
        if (p.hasBar)
        {
            i.setBarCount(p.bar);
            i.setPpqPositionOfLastBarStart(p.barStartPpq);
        }
        if (p.hasFrame)
        {
            i.setTimeInSamples(p.frame);
            i.setTimeInSeconds((double) p.frame / rate);
        }
        info = i;
    }

private:
    double rate;
    juce::Optional<PositionInfo> info;
};

struct Instance
{
    Instance(LV2_Handle h, const LV2_URID_Map& map, double rate, uint32_t port)
        : inner(h), controlPort(port), urids(hostpos::Urids::map(map)),
          keeper(rate), playHead(rate)
    {
    }

    LV2_Handle inner;
    uint32_t controlPort;   // JUCE's atom input: right after the audio ports
    // The host's control input, read byte by byte wherever it lies (PositionReader.h).
    const void* control = nullptr;
    // What JUCE's wrapper reads as its control input: the host's events without the
    // positions, copied each block (hostpos::copyWithoutPositions says why).
    std::vector<uint64_t> forJuce = std::vector<uint64_t>(hostpos::kCopyCapacity / sizeof(uint64_t));
    hostpos::Urids urids;
    hostpos::Keeper keeper;
    KeptPlayHead playHead;
};

// Our part of each instance, found by JUCE's handle. The audio thread only reads: it
// compares the keys (never touching another instance's data) and takes its own entry.
constexpr size_t kSlots = 256;
std::array<std::atomic<LV2_Handle>, kSlots> keys {};
std::array<Instance*, kSlots> entries {};
std::mutex tableLock;   // instantiate and cleanup (the host's thread)

Instance* find(LV2_Handle h)
{
    if (h == nullptr)
        return nullptr;
    for (size_t k = 0; k < kSlots; ++k)
        if (keys[k].load(std::memory_order_acquire) == h)
            return entries[k];
    return nullptr;
}

const LV2_Descriptor& juceDescriptor() { return *tvqJuceLv2Descriptor(0); }

const LV2_URID_Map* findMap(const LV2_Feature* const* features)
{
    for (auto* f = features; f != nullptr && *f != nullptr; ++f)
        if (std::strcmp((*f)->URI, LV2_URID__map) == 0)
            return static_cast<const LV2_URID_Map*>((*f)->data);
    return nullptr;
}

LV2_Handle instantiate(const LV2_Descriptor*, double rate, const char* bundle, const LV2_Feature* const* features)
{
    const std::lock_guard<std::mutex> guard(tableLock);
    lv2entry::lastCreated().store(nullptr);
    LV2_Handle h = juceDescriptor().instantiate(&juceDescriptor(), rate, bundle, features);
    juce::AudioProcessor* processor = lv2entry::lastCreated().exchange(nullptr);
    const LV2_URID_Map* map = findMap(features);
    if (h == nullptr || processor == nullptr || map == nullptr)
        return h;
    size_t k = 0;
    while (k < kSlots && keys[k].load(std::memory_order_relaxed) != nullptr)
        ++k;
    if (k == kSlots)
        return h;   // more instances than slots: this one keeps JUCE's play head
    const auto port = (uint32_t) (processor->getTotalNumInputChannels() + processor->getTotalNumOutputChannels());
    auto* ours = new Instance(h, *map, rate, port);
    processor->setPlayHead(&ours->playHead);
    entries[k] = ours;
    keys[k].store(h, std::memory_order_release);
    return h;
}

void connectPort(LV2_Handle h, uint32_t port, void* data)
{
    if (auto* ours = find(h); ours != nullptr && port == ours->controlPort)
    {
        ours->control = data;
        juceDescriptor().connect_port(h, port, data != nullptr ? ours->forJuce.data() : nullptr);
        return;
    }
    juceDescriptor().connect_port(h, port, data);
}

void run(LV2_Handle h, uint32_t frames)
{
    auto* ours = find(h);
    if (ours == nullptr)
    {
        juceDescriptor().run(h, frames);
        return;
    }
    if (const void* seq = ours->control; seq != nullptr)
    {
        hostpos::takePositions(seq, ours->urids, frames, ours->keeper);
        hostpos::copyWithoutPositions(seq, ours->urids, reinterpret_cast<uint8_t*>(ours->forJuce.data()),
                                      ours->forJuce.size() * sizeof(uint64_t));
    }
    ours->playHead.set(ours->keeper);
    juceDescriptor().run(h, frames);
    ours->keeper.advance(frames);
}

void cleanup(LV2_Handle h)
{
    const std::lock_guard<std::mutex> guard(tableLock);
    Instance* ours = nullptr;
    for (size_t k = 0; k < kSlots; ++k)
    {
        if (keys[k].load(std::memory_order_relaxed) == h)
        {
            ours = entries[k];
            keys[k].store(nullptr, std::memory_order_release);
            entries[k] = nullptr;
        }
    }
    juceDescriptor().cleanup(h);   // deletes the processor, which pointed at our play head
    delete ours;
}
} // namespace

extern "C" LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index)
{
    if (index != 0)
        return nullptr;
    static const LV2_Descriptor descriptor {
        juceDescriptor().URI,
        instantiate,
        connectPort,
        juceDescriptor().activate,
        run,
        juceDescriptor().deactivate,
        cleanup,
        juceDescriptor().extension_data,
    };
    return &descriptor;
}
