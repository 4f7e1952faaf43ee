#pragma once
// The built-in PNG files of the three skins, without the rest of the skin code, so that
// the generated tables compile without the JUCE headers.
#include "skins/SkinManifest.h"

// One PNG file of an image set.
struct SkinImageEntry
{
    const char* fileName; // "VST_061_01.png"
    const char* data;     // the complete bytes of the file
    int size;             // their length in bytes
};

// Every image set holds, for each image of the manifest, the entry vst_<digits> (the PNG
// bytes) and vst_<digits>Size (their length), e.g. vst_061_01 and vst_061_01Size, and the
// list of all its entries in manifest order.
#define TVQ_SKIN_DECLARE_ENTRY(id, w, h, fmt, var) \
    extern const char* const vst_##id;             \
    extern const int vst_##id##Size;

#define TVQ_SKIN_DECLARE_SET                \
    TVQ_SKIN_IMAGES(TVQ_SKIN_DECLARE_ENTRY) \
    extern const SkinImageEntry images[];   \
    extern const int imageCount;

namespace ResourceBlack
{
TVQ_SKIN_DECLARE_SET
}
namespace ResourceWhite
{
TVQ_SKIN_DECLARE_SET
}
namespace ResourceMetallic
{
TVQ_SKIN_DECLARE_SET
}

#undef TVQ_SKIN_DECLARE_SET
#undef TVQ_SKIN_DECLARE_ENTRY
