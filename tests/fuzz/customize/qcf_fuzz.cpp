// Any text as a customize file: split, parse, check and flatten, as a state restore does
// before the sampler files are read.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "customize/CustomizeFile.h"
#include "customize/CustomizeIndex.h"
#include "tests/fuzz/FuzzerEntry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static CustomizeFile* file = new CustomizeFile();
    static CustomizeData_t* out = new CustomizeData_t();
    const juce::String text = juce::String::createStringFromData(data, (int) size);
    juce::StringArray documents;
    juce::Array<VersionNumber_t> versions;
    if (file->GetXmlData(text, documents, versions) == customize::kOk)
        file->SetXmlData(documents, versions);
    file->GetCutomizeData(out);
    int32_t flat[CustomizeIndex::kSize];
    CustomizeIndex::flatten(*out, flat);
    for (int i = 0; i < CustomizeIndex::kSize; ++i)
        if (flat[i] < 0 || flat[i] > 15)   // every checked value lies in 0..15
            __builtin_trap();
    return 0;
}
