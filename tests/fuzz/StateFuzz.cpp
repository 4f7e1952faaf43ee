// libFuzzer target: any bytes a project file can hold, given to setStateInformation.
// One instance takes every input, as a host's instance takes project after project; after
// each input every row must be inside its range and the instance must still save a chunk
// that it reads back without a single complaint.
#include <JuceHeader.h>

#include <cstdio>
#include <cstdlib>

#include "core/PluginProcessor.h"
#include "tests/fuzz/FuzzerEntry.h"

namespace
{
Tvq7700pluginAudioProcessor& instance()
{
    static auto* p = new Tvq7700pluginAudioProcessor();
    return *p;
}

void check(bool ok, const char* what)
{
    if (! ok)
    {
        std::fprintf(stderr, "state fuzz: %s\n", what);
        std::abort();
    }
}

void writeSeed(const juce::File& dir, const char* name, const juce::MemoryBlock& block)
{
    dir.getChildFile(name).replaceWithData(block.getData(), block.getSize());
}

void putU32(juce::MemoryBlock& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[(int) (at + (size_t) i)] = (char) (uint8_t) (v >> (8 * i));
}

// Seeds written by the real writer: a fresh instance (the golden default chunk), one moved
// away from its defaults, and the later-format and customize shapes of the reader.
void writeSeeds(const juce::File& dir)
{
    dir.createDirectory();
    auto& p = instance();
    juce::MemoryBlock fresh;
    p.getStateInformation(fresh);
    writeSeed(dir, "default.chunk", fresh);

    auto& m = p.getParameterManager();
    for (int row = 0; row < tvqrow::kNumHostRows; ++row)
        m.setParameter(row, (float) ((row * 37) % 11) / 10.0f, false);
    m.skinSetting = 2;
    juce::MemoryBlock moved;
    p.getStateInformation(moved);
    writeSeed(dir, "moved.chunk", moved);

    // "para" of 212 and "sett" of 12.
    juce::MemoryBlock later(fresh);
    later.insert("\0\0\x40\x40", 4, 220);
    putU32(later, 8, 212);
    putU32(later, 228, 12);
    later.insert("\1\2\3", 3, 241);
    putU32(later, 0, (uint32_t) later.getSize() - 4);
    writeSeed(dir, "later-format.chunk", later);

    // "cstm" carrying a path, a folder and a text.
    juce::MemoryBlock custom(fresh.getData(), 241);
    const juce::String strings[3] = { "/home/user/set.qcf", "/home/user/set/",
                                      "<TVQ-7700 version=\"1.0\"></TVQ-7700>" };
    juce::MemoryOutputStream out(custom, true);
    out.writeInt((int) (12 + strings[0].getNumBytesAsUTF8() + strings[1].getNumBytesAsUTF8()
                        + strings[2].getNumBytesAsUTF8()));
    for (const auto& s : strings)
    {
        out.writeInt((int) s.getNumBytesAsUTF8());
        out.write(s.toRawUTF8(), s.getNumBytesAsUTF8());
    }
    out.flush();
    putU32(custom, 0, (uint32_t) custom.getSize() - 4);
    writeSeed(dir, "customize.chunk", custom);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    if (const char* dir = std::getenv("TVQ_FUZZ_WRITE_SEEDS"))
    {
        writeSeeds(juce::File(juce::String(dir)));
        std::exit(0);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto& p = instance();
    auto& m = p.getParameterManager();
    p.setStateInformation(data, (int) size);

    for (int row = 0; row < tvqrow::kNumHostRows; ++row)
    {
        const int v = m.getParameterRaw(row);
        check(v >= gParaTable[row].minValue && v <= gParaTable[row].maxValue, "row out of range");
        const float host = m.getParameter(row);
        check(host >= 0.0f && host <= 1.0f, "host value out of range");
    }
    // The skin settings may hold any number (the skin choice shows Black for one without a
    // skin); they must survive the instance's own chunk unchanged.
    const int skin = m.skinSetting, colour = m.deviceColour;

    juce::MemoryBlock saved;
    p.getStateInformation(saved);
    check(saved.getSize() >= 257, "saved chunk too short");
    p.setStateInformation(saved.getData(), (int) saved.getSize());
    check(m.getLastStateLog().isEmpty(), "own chunk not read back cleanly");
    check(m.skinSetting == skin && m.deviceColour == colour, "skin settings changed by their own chunk");
    return 0;
}
