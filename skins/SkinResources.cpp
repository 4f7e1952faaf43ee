/*
 * Supplies the skins' text colours and pictures. A skin number selects one of three built-in sets,
 * and a PNG of the same name in a Resources folder can take the place of a built-in picture. The
 * folder is worked out from the path of the running binary. An override is read once, checked
 * chunk by chunk and inflated in full, and only then given to JUCE's PNG decoder, with the result
 * kept in JUCE's image cache under a key made from path and content. The default look is dressed
 * from the Black set alone, past the override path.
 */
#include "skins/SkinResources.h"

#include "widgets/CustomLookAndFeel.h"

#include <zlib.h>

#include <cstring>

namespace ResourceBlack
{
// The casts select Colour's 8-bit red, green, blue, alpha constructor, since Colour also has
// overloads that take floats. The fourth value is alpha, so 255 is opaque.
const juce::Colour textColourBright { (juce::uint8) 93, (juce::uint8) 252, (juce::uint8) 99, (juce::uint8) 255 };
const juce::Colour textColourHarf { (juce::uint8) 162, (juce::uint8) 192, (juce::uint8) 155, (juce::uint8) 255 };
const juce::Colour textColourDark { (juce::uint8) 138, (juce::uint8) 137, (juce::uint8) 142, (juce::uint8) 255 };
} // namespace ResourceBlack

namespace ResourceWhite
{
const juce::Colour textColourBright { (juce::uint8) 93, (juce::uint8) 252, (juce::uint8) 99, (juce::uint8) 255 };
const juce::Colour textColourHarf { (juce::uint8) 162, (juce::uint8) 192, (juce::uint8) 155, (juce::uint8) 255 };
const juce::Colour textColourDark { (juce::uint8) 138, (juce::uint8) 137, (juce::uint8) 142, (juce::uint8) 255 };
} // namespace ResourceWhite

namespace ResourceMetallic
{
const juce::Colour textColourBright { (juce::uint8) 96, (juce::uint8) 189, (juce::uint8) 255, (juce::uint8) 255 };
const juce::Colour textColourHarf { (juce::uint8) 111, (juce::uint8) 138, (juce::uint8) 169, (juce::uint8) 255 };
const juce::Colour textColourDark { (juce::uint8) 138, (juce::uint8) 137, (juce::uint8) 142, (juce::uint8) 255 };
} // namespace ResourceMetallic

// Numbers other than 2 and 3 give the Black colours. findSkinImage falls back the same way, so a
// new skin number has to be added to both or its text and pictures will come from different sets.
SkinColourSet getSkinColourSet(int skinNumber)
{
    switch (skinNumber)
    {
        case 3: return { ResourceMetallic::textColourBright, ResourceMetallic::textColourHarf, ResourceMetallic::textColourDark };
        case 2: return { ResourceWhite::textColourBright, ResourceWhite::textColourHarf, ResourceWhite::textColourDark };
        default: return { ResourceBlack::textColourBright, ResourceBlack::textColourHarf, ResourceBlack::textColourDark };
    }
}

// Searches the chosen set from the front for an exact, case-sensitive file name such as
// "VST_061_01.png". The result points into the built-in table, so the caller must not free it; an
// unlisted name gives nullptr.
const SkinImageEntry* findSkinImage(int skinNumber, const juce::String& fileName)
{
    const SkinImageEntry* set = ResourceBlack::images;
    int count = ResourceBlack::imageCount;
    if (skinNumber == 3)
    {
        set = ResourceMetallic::images;
        count = ResourceMetallic::imageCount;
    }
    else if (skinNumber == 2)
    {
        set = ResourceWhite::images;
        count = ResourceWhite::imageCount;
    }
    for (int i = 0; i < count; ++i)
        if (fileName == set[i].fileName)
            return &set[i];
    return nullptr;
}

namespace
{
// Reads a big-endian number, the byte order of PNG fields: 00 00 01 02 gives 258. Each byte is
// widened before the shift, so a top byte of 0x80 or more cannot overflow a signed int. The caller
// must have checked that four bytes are there.
uint32_t be32(const unsigned char* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

// Calls fn(width, height) for each sub-image of the filtered data: the whole image, or
// the seven passes of an interlaced one (passes without pixels skipped).
template <typename Fn>
bool forEachPass(uint32_t width, uint32_t height, bool interlaced, Fn&& fn)
{
    if (!interlaced)
        return fn((uint64_t) width, (uint64_t) height);
    // Start offsets and steps of the seven Adam7 passes. An image 10 wide and 3 high has a first
    // pass of 2 x 1 pixels and a second of 1 x 1, while the third starts at row 4 and is skipped.
    static const uint32_t x0[7] = { 0, 4, 0, 2, 0, 1, 0 }, dx[7] = { 8, 8, 4, 4, 2, 2, 1 };
    static const uint32_t y0[7] = { 0, 0, 4, 0, 2, 0, 1 }, dy[7] = { 8, 8, 8, 4, 4, 2, 2 };
    for (int p = 0; p < 7; ++p)
    {
        // The division rounds up to count a partly filled last step. The comparison comes first
        // because the unsigned subtraction would wrap for an image narrower than the pass offset.
        const uint64_t w = width > x0[p] ? (width - x0[p] + dx[p] - 1) / dx[p] : 0;
        const uint64_t h = height > y0[p] ? (height - y0[p] + dy[p] - 1) / dy[p] : 0;
        if (w > 0 && h > 0 && !fn(w, h))
            return false;
    }
    return true;
}

// The image decoder of this JUCE build does not survive a PNG that libpng rejects (its
// error handler returns into a dead frame), and its other decoders are no safer with bad
// input. So a file from the Resources folder is decoded only when it is a PNG whose
// structure libpng will accept: chunk CRCs, a sane header, the critical chunks in order,
// and image data that inflates completely with valid row filters.
bool isWellFormedPng(const juce::MemoryBlock& file)
{
    // These limits bound the memory a file can demand. At the largest pixel size, 8 bytes, 16M
    // pixels take 128 MiB plus the filter bytes, which also keeps the inflated size within zlib's
    // 32-bit counters.
    constexpr uint32_t maxSide = 8192, maxPixels = 16u * 1024u * 1024u;
    const auto* p = (const unsigned char*) file.getData();
    const size_t n = file.getSize();
    if (n < 8 || std::memcmp(p, "\x89PNG\r\n\x1a\n", 8) != 0)
        return false;

    uint32_t width = 0, height = 0;
    int bitDepth = 0, colourType = 0, bitsPerPixel = 0;
    bool interlaced = false, seenHeader = false, seenPalette = false, seenData = false, dataEnded = false;
    juce::MemoryBlock compressed;
    size_t pos = 8;
    for (;;)
    {
        // A chunk needs at least 12 bytes: length, type and CRC, 4 each. pos never passes n, so
        // the subtraction cannot wrap, and a file that stops before IEND is refused here.
        if (n - pos < 12)
            return false;
        const uint32_t length = be32(p + pos);
        // Compares with the bytes left instead of adding length to pos, so a huge length cannot
        // overflow the sum.
        if (length > 0x7fffffffu || length > n - pos - 12)
            return false;
        const unsigned char* type = p + pos + 4;
        const unsigned char* data = type + 4;
        for (int i = 0; i < 4; ++i)
            if (!juce::CharacterFunctions::isLetter((juce::juce_wchar) type[i]))
                return false;
        // The CRC covers the type and the data but not the length field, hence 4 + length bytes
        // from type. The stored value follows the data directly.
        if (crc32(crc32(0L, nullptr, 0), type, 4 + length) != be32(data + length))
            return false;
        // Bit 5 of the first letter is its case: a capital, as in IDAT, marks a critical chunk,
        // and a small letter, as in tEXt, one that may be skipped.
        const bool critical = (type[0] & 0x20) == 0;
        const auto is = [type](const char* name) { return std::memcmp(type, name, 4) == 0; };
        pos += 12 + length;

        if (!seenHeader)
        {
            if (!is("IHDR") || length != 13)
                return false;
            width = be32(data);
            height = be32(data + 4);
            bitDepth = data[8];
            colourType = data[9];
            if (width == 0 || height == 0 || width > maxSide || height > maxSide
                || (uint64_t) width * height > maxPixels)
                return false;
            int channels = 0;
            switch (colourType)
            {
                case 0: channels = 1; if (bitDepth != 1 && bitDepth != 2 && bitDepth != 4 && bitDepth != 8 && bitDepth != 16) return false; break;
                case 2: channels = 3; if (bitDepth != 8 && bitDepth != 16) return false; break;
                case 3: channels = 1; if (bitDepth != 1 && bitDepth != 2 && bitDepth != 4 && bitDepth != 8) return false; break;
                case 4: channels = 2; if (bitDepth != 8 && bitDepth != 16) return false; break;
                case 6: channels = 4; if (bitDepth != 8 && bitDepth != 16) return false; break;
                default: return false;
            }
            // Compression and filter method must be 0, and the interlace byte 0 or 1.
            if (data[10] != 0 || data[11] != 0 || data[12] > 1)
                return false;
            interlaced = data[12] == 1;
            bitsPerPixel = channels * bitDepth;
            seenHeader = true;
            continue;
        }
        if (is("IHDR"))
            return false;
        if (is("PLTE"))
        {
            // A palette must come once, before the image data, in whole 3-byte entries. With
            // colour type 3 it may not exceed what the bit depth can index: 4 bits allow 16
            // entries, 48 bytes. Greyscale types may not have one.
            if (seenPalette || seenData || length == 0 || length % 3 != 0 || length / 3 > (1u << (colourType == 3 ? bitDepth : 8))
                || colourType == 0 || colourType == 4)
                return false;
            seenPalette = true;
            continue;
        }
        if (is("IDAT"))
        {
            // IDAT chunks must be consecutive; any other chunk after the first one sets dataEnded.
            if (dataEnded)
                return false;
            seenData = true;
            // The IDAT chunks form one zlib stream that may be split at any byte, so they are
            // joined before inflating.
            compressed.append(data, length);
            continue;
        }
        if (seenData)
            dataEnded = true;
        if (is("IEND"))
        {
            if (length != 0 || !seenData || (colourType == 3 && !seenPalette))
                return false;
            break;
        }
        if (critical)
            return false; // libpng refuses critical chunks it does not know
    }

    // inflate the image data: all of it, without error, to exactly the expected size
    const auto rowBytes = [bitsPerPixel](uint64_t w) { return 1 + (w * (uint64_t) bitsPerPixel + 7) / 8; };
    // Adds up rows of one filter byte plus the pixels rounded up to whole bytes. A plain 10 x 3
    // RGBA image at 8 bits gives 3 * (1 + 40) = 123 bytes.
    uint64_t expected = 0;
    forEachPass(width, height, interlaced, [&](uint64_t w, uint64_t h) {
        expected += h * rowBytes(w);
        return true;
    });
    // The spare byte lets a stream that is too long show itself by producing more than expected.
    juce::HeapBlock<unsigned char> raw((size_t) expected + 1);
    z_stream z {};
    if (inflateInit(&z) != Z_OK)
        return false;
    z.next_in = (Bytef*) compressed.getData();
    z.avail_in = (uInt) compressed.getSize();
    z.next_out = raw.get();
    z.avail_out = (uInt) expected + 1;
    const int rc = inflate(&z, Z_FINISH);
    // Read before inflateEnd, which runs ahead of the result check so that zlib's state is
    // released on failure too.
    const uint64_t produced = z.total_out;
    inflateEnd(&z);
    if (rc != Z_STREAM_END || produced != expected)
        return false;

    // every row starts with a filter type of 0 to 4
    uint64_t at = 0;
    // at runs on across the passes, because their rows lie one after another in raw.
    return forEachPass(width, height, interlaced, [&](uint64_t w, uint64_t h) {
        for (uint64_t y = 0; y < h; ++y, at += rowBytes(w))
            if (raw[(size_t) at] > 4)
                return false;
        return true;
    });
}
} // namespace

// Climbs from the parent folder, so a binary that itself ends in .vst3 is not taken for its
// bundle. The loop stops at the root, which is its own parent. Returning the argument unchanged
// means that no bundle was found.
juce::File getPluginBundleFor(const juce::File& executableFile)
{
    for (auto dir = executableFile.getParentDirectory(); dir.getFullPathName() != dir.getParentDirectory().getFullPathName();
         dir = dir.getParentDirectory())
    {
        const auto ext = dir.getFileExtension().toLowerCase();
        if (ext == ".vst3" || ext == ".lv2" || ext == ".vst" || ext == ".component")
            return dir;
    }
    return executableFile;
}

// Only builds the path; whether the folder exists is not checked here.
juce::File getSkinResourcesFolderFor(const juce::File& executableFile)
{
    const auto bundle = getPluginBundleFor(executableFile);
    if (bundle == executableFile)
        return executableFile.getParentDirectory().getChildFile("Resources"); // Standalone
    if (bundle.getFileExtension().equalsIgnoreCase(".lv2"))
        return bundle.getChildFile("Resources"); // the LV2 bundle is one flat folder
    return bundle.getChildFile("Contents").getChildFile("Resources");
}

juce::File getDefaultSkinResourcesFolder()
{
    // In a plug-in, currentExecutableFile is the plug-in's own binary rather than the host's.
    return getSkinResourcesFolderFor(juce::File::getSpecialLocation(juce::File::currentExecutableFile));
}

juce::Image getImageResource(const char* data, int size, const juce::String& name)
{
    return getImageResource(data, size, name, getDefaultSkinResourcesFolder());
}

juce::Image getImageResource(const char* data, int size, const juce::String& name, const juce::File& resourcesFolder)
{
    return getImageResource(data, size, name, resourcesFolder,
                            [](const juce::File& f, juce::MemoryBlock& bytes) { return f.loadFileAsData(bytes); });
}

namespace
{
// The image cache's key for an override file: its path and its bytes (64-bit FNV-1a), so
// that a file changed on disk is a new image and never the picture of its old bytes.
juce::int64 overrideCacheKey(const juce::File& file, const juce::MemoryBlock& bytes)
{
    uint64_t h = 14695981039346656037ull;
    const auto mix = [&h](const void* p, size_t n) {
        const auto* c = static_cast<const unsigned char*>(p);
        for (size_t i = 0; i < n; ++i)
            h = (h ^ c[i]) * 1099511628211ull;
    };
    const auto path = file.getFullPathName();
    mix(path.toRawUTF8(), path.getNumBytesAsUTF8());
    mix(bytes.getData(), bytes.getSize());
    return (juce::int64) h;
}
} // namespace

// With no file of that name, or a folder in its place, the built-in bytes are used. A file that
// exists but cannot be read or fails the check gives a null image, not the built-in one, so
// callers must allow for that.
juce::Image getImageResource(const char* data, int size, const juce::String& name, const juce::File& resourcesFolder,
                             const SkinFileReader& readFile)
{
    const auto file = resourcesFolder.getChildFile(name);

    if (file.isDirectory())
        return juce::ImageCache::getFromMemory(data, size);
    if (file.existsAsFile())
    {
        // The file is read once: the bytes checked are the bytes decoded.
        juce::MemoryBlock bytes;
        if (!readFile(file, bytes) || !isWellFormedPng(bytes))
            return {};
        const auto key = overrideCacheKey(file, bytes);
        // The lookup comes after reading and checking because the key depends on the content; a
        // hit saves only the decoding.
        auto image = juce::ImageCache::getFromHashCode(key);
        if (image.isNull())
        {
            // false makes the stream refer to bytes without copying, so bytes must outlive it.
            juce::MemoryInputStream in(bytes, false);
            // Names the PNG decoder directly so that JUCE does not choose a format from the
            // content.
            image = juce::PNGImageFormat().decodeImage(in);
            if (image.isValid())
                juce::ImageCache::addImageToCache(image, key);
        }
        return image;
    }
    return juce::ImageCache::getFromMemory(data, size);
}

// Sets the pictures only while the shared look has none, so repeated calls do not replace them.
// The result is null when getInstance returns null.
CustomLookAndFeel* getDressedDefaultLook()
{
    auto* look = CustomLookAndFeel::getInstance();
    if (look != nullptr && ! look->hasImages())
    {
        const auto builtIn = [](const char* data, int size) { return juce::ImageCache::getFromMemory(data, size); };
        CustomLookAndFeel::Images images;
        images.comboArrow[0] = builtIn(ResourceBlack::vst_406, ResourceBlack::vst_406Size);
        images.comboArrow[1] = builtIn(ResourceBlack::vst_407, ResourceBlack::vst_407Size);
        images.comboArrow[2] = builtIn(ResourceBlack::vst_408, ResourceBlack::vst_408Size);
        images.comboArrow[3] = builtIn(ResourceBlack::vst_409, ResourceBlack::vst_409Size);
        images.highlightStrip = builtIn(ResourceBlack::vst_405, ResourceBlack::vst_405Size);
        images.toggleOn = builtIn(ResourceBlack::vst_401, ResourceBlack::vst_401Size);
        images.toggleOff = builtIn(ResourceBlack::vst_402, ResourceBlack::vst_402Size);
        look->setImages(images);
    }
    return look;
}
