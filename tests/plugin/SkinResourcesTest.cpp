// The built-in image sets, their colour sets and the image loader with its Resources-folder
// override.
#include <gtest/gtest.h>

#include "skins/SkinResources.h"

#include <cstring>
#include <unistd.h>
#include <zlib.h>
#include <map>
#include <vector>

namespace
{
struct SetRef
{
    const char* name;
    int skinNumber;
    const SkinImageEntry* images;
    int count;
};

// The order Black, White, Platinum matters: the tests below use indices 0, 1 and 2 directly, and
// NamedEntry::set follows the same order.
const SetRef kSets[] = {
    { "ResourceBlack", 1, ResourceBlack::images, ResourceBlack::imageCount },
    { "ResourceWhite", 2, ResourceWhite::images, ResourceWhite::imageCount },
    { "ResourceMetallic", 3, ResourceMetallic::images, ResourceMetallic::imageCount },
};

// Linear search by exact file name. The result points into the set's own table, and it is null
// when the name is not listed.
const SkinImageEntry* entryOf(const SetRef& set, const char* fileName)
{
    for (int i = 0; i < set.count; ++i)
        if (std::strcmp(set.images[i].fileName, fileName) == 0)
            return &set.images[i];
    return nullptr;
}

// The sizes are compared first, so memcmp does not read past the end of the shorter image.
bool sameBytes(const SkinImageEntry& a, const SkinImageEntry& b)
{
    return a.size == b.size && std::memcmp(a.data, b.data, (size_t) a.size) == 0;
}

// PNG stores its integers with the highest byte first. The casts come before the shifts so that a
// high first byte does not land in the sign bit of an int. Bytes 00 00 03 F8 give 1016.
uint32_t bigEndian32(const unsigned char* p) { return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3]; }

// Decodes the built-in bytes directly, without getImageResource, so a file in the Resources folder
// has no influence here. The false makes the stream read the entry's bytes in place instead of
// copying them.
juce::Image decode(const SkinImageEntry& e)
{
    juce::MemoryInputStream in(e.data, (size_t) e.size, false);
    juce::PNGImageFormat png;
    return png.decodeImage(in);
}

// Images of different size count as different at once, which also keeps the loops inside both
// images.
bool samePixels(const juce::Image& a, const juce::Image& b)
{
    if (a.getWidth() != b.getWidth() || a.getHeight() != b.getHeight())
        return false;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt(x, y) != b.getPixelAt(x, y))
                return false;
    return true;
}

// Hash used to group images before the exact comparison. Equal images give equal hashes, but equal
// hashes do not prove equal images, so the caller still runs samePixels. The size is mixed in
// last, so that one run of pixels laid out as 2 x 8 or as 4 x 4 hashes differently.
uint64_t pixelHash(const juce::Image& img)
{
    uint64_t h = 1469598103934665603ull;
    for (int y = 0; y < img.getHeight(); ++y)
        for (int x = 0; x < img.getWidth(); ++x)
        {
            // Multiplying after each xor makes the result depend on the order of the pixels, not
            // just on which colours occur.
            h ^= img.getPixelAt(x, y).getARGB();
            h *= 1099511628211ull;
        }
    return h ^ (uint64_t(img.getWidth()) << 32) ^ uint64_t(img.getHeight());
}
// The named entries of the three sets (Black, White, Platinum) for each file of the manifest:
// one table, so that the test walks it in a loop.
struct NamedEntry
{
    const char* fileName;
    // Holds the addresses of the variables, not their values; the test reads them through one more
    // dereference. Indices match kSets.
    struct
    {
        const char* const* data;
        const int* size;
    } set[3];
};

// Builds one row from a manifest line and uses just its id. For id 061_01 the row gets the name
// "VST_061_01.png" and the addresses of vst_061_01 and vst_061_01Size from each namespace. A
// manifest image without such a variable in one of the sets therefore stops the build.
#define TVQ_NAMED_ENTRY(id, w, h, fmt, var)                                                     \
    { "VST_" #id ".png",                                                                       \
      { { &ResourceBlack::vst_##id, &ResourceBlack::vst_##id##Size },                          \
        { &ResourceWhite::vst_##id, &ResourceWhite::vst_##id##Size },                          \
        { &ResourceMetallic::vst_##id, &ResourceMetallic::vst_##id##Size } } },
const NamedEntry kNamedEntries[] = { TVQ_SKIN_IMAGES(TVQ_NAMED_ENTRY) };
#undef TVQ_NAMED_ENTRY
// Ties the expanded table to the manifest count at compile time, so the two cannot drift apart
// unnoticed.
static_assert(sizeof(kNamedEntries) / sizeof(kNamedEntries[0]) == (size_t) gcSkinImageCount);
} // namespace

// The order counts as well as the content: later tests use one index i for both set.images and
// gcSkinImages.
TEST(SkinImageSets, EverySetListsEveryImageOfTheManifestInOrder)
{
    for (const auto& set : kSets)
    {
        // This has to be an ASSERT, since the loop below indexes the set up to gcSkinImageCount
        // and would run past the end of a shorter one.
        ASSERT_EQ(set.count, gcSkinImageCount) << set.name;
        for (int i = 0; i < gcSkinImageCount; ++i)
            EXPECT_STREQ(set.images[i].fileName, gcSkinImages[i].fileName) << set.name;
    }
    // 229 images that the panel loads, plus the 22 that stay in the sets unused
    EXPECT_EQ(gcSkinImageCount, 251);
}

TEST(SkinImageSets, NamedEntriesAreTheBytesOfTheirFile)
{
    // Each entry vst_<digits> with vst_<digits>Size is the file "VST_<digits>.png".
    for (const auto& named : kNamedEntries)
        for (int k = 0; k < 3; ++k)
        {
            const auto* e = entryOf(kSets[k], named.fileName);
            ASSERT_NE(e, nullptr) << kSets[k].name << " " << named.fileName;
            // This compares addresses, so the named variable must refer to the very array listed
            // in the table; an equal copy elsewhere would fail.
            EXPECT_EQ(*named.set[k].data, e->data) << kSets[k].name << " " << named.fileName;
            EXPECT_EQ(*named.set[k].size, e->size) << kSets[k].name << " " << named.fileName;
        }
    EXPECT_EQ(findSkinImage(3, "VST_061_01.png")->data, ResourceMetallic::vst_061_01);
    EXPECT_EQ(findSkinImage(2, "VST_1000.png")->data, ResourceWhite::vst_1000);
    // A skin number without a set of its own, such as 7, falls back to the Black set.
    EXPECT_EQ(findSkinImage(7, "VST_1000.png")->data, ResourceBlack::vst_1000);
    EXPECT_EQ(findSkinImage(1, "VST_111_01.png"), nullptr); // group never drawn
    EXPECT_EQ(findSkinImage(1, "VST_204.png"), nullptr);
}

TEST(SkinImageSets, EveryImageIsAn8BitPngOfItsListedSizeAndFormat)
{
    for (const auto& set : kSets)
        for (int i = 0; i < set.count; ++i)
        {
            const auto& e = set.images[i];
            const auto& info = gcSkinImages[i];
            SCOPED_TRACE(std::string(set.name) + " " + e.fileName);
            const auto* p = (const unsigned char*) e.data;
            // The signature (8), the IHDR length and type (4 + 4), its data (13) and its CRC (4)
            // make 33 bytes. A larger file keeps the fixed offsets read below, up to 25, inside
            // the data.
            ASSERT_GT(e.size, 33);
            ASSERT_EQ(std::memcmp(p, "\x89PNG\r\n\x1a\n", 8), 0);
            ASSERT_EQ(std::memcmp(p + 12, "IHDR", 4), 0);
            // IHDR data starts at offset 16: width, then height at 20, bit depth at 24 and colour
            // type at 25.
            EXPECT_EQ(bigEndian32(p + 16), (uint32_t) info.width);
            EXPECT_EQ(bigEndian32(p + 20), (uint32_t) info.height);
            EXPECT_EQ(p[24], 8) << "bit depth";
            EXPECT_EQ(p[25], info.format == SkinImageFormat::Rgb ? 2 : 6) << "colour type (2 RGB, 6 RGBA)";

            // The header alone could be right while the image data is broken, so the whole file is
            // decoded too and must agree with the manifest.
            const auto img = decode(e);
            ASSERT_TRUE(img.isValid());
            EXPECT_EQ(img.getWidth(), info.width);
            EXPECT_EQ(img.getHeight(), info.height);
            EXPECT_EQ(img.hasAlphaChannel(), info.format == SkinImageFormat::Rgba);
        }
    // A fixed sample whose expected colour type does not come from the manifest, so a wrong format
    // there cannot hide a wrong file here.
    const SkinImageEntry* rgb = entryOf(kSets[0], "VST_022.png");
    ASSERT_NE(rgb, nullptr);
    EXPECT_EQ(((const unsigned char*) rgb->data)[25], 2);
}

TEST(SkinImageSets, SharedImagesAreOneFileAndMarkedImagesDiffer)
{
    int whiteDiffers = 0, platinumDiffers = 0;
    for (int i = 0; i < gcSkinImageCount; ++i)
    {
        const auto& info = gcSkinImages[i];
        SCOPED_TRACE(info.fileName);
        const auto& b = kSets[0].images[i];
        const auto& w = kSets[1].images[i];
        const auto& m = kSets[2].images[i];
        // The manifest's marking is checked in both directions: images marked as shared must be
        // identical, and images marked as different must really differ.
        switch (info.variance)
        {
            case SkinImageVariance::Shared:
                EXPECT_TRUE(sameBytes(b, w));
                EXPECT_TRUE(sameBytes(b, m));
                break;
            case SkinImageVariance::PlatinumOnly:
                EXPECT_TRUE(sameBytes(b, w));
                // Pixels are compared here rather than bytes, because two files can encode the
                // same picture with different bytes and would then look different without being
                // so.
                EXPECT_FALSE(samePixels(decode(b), decode(m)));
                ++platinumDiffers;
                break;
            case SkinImageVariance::WhitePlatinum:
                EXPECT_FALSE(samePixels(decode(b), decode(w)));
                EXPECT_FALSE(samePixels(decode(b), decode(m)));
                EXPECT_FALSE(samePixels(decode(w), decode(m)));
                ++whiteDiffers;
                ++platinumDiffers;
                break;
        }
    }
    // WhitePlatinum images raise both counters, so 55 - 17 = 38 images are marked PlatinumOnly,
    // and 251 - 55 = 196 are shared by all three sets.
    EXPECT_EQ(whiteDiffers, 17);
    EXPECT_EQ(platinumDiffers, 55);
}

TEST(SkinImageSets, NoTwoImagesOfASetHaveTheSamePixels)
{
    for (const auto& set : kSets)
    {
        // Comparing every pair of 251 images would take 31375 pixel comparisons per set. Grouping
        // by hash leaves just the pairs whose hashes agree.
        std::multimap<uint64_t, int> byHash;
        std::vector<juce::Image> decoded;
        for (int i = 0; i < set.count; ++i)
        {
            decoded.push_back(decode(set.images[i]));
            byHash.emplace(pixelHash(decoded.back()), i);
        }
        // A multimap keeps equal keys next to each other, so the inner loop starts after it and
        // stops at the first other hash. Each candidate pair is thus compared once.
        for (auto it = byHash.begin(); it != byHash.end(); ++it)
            for (auto jt = std::next(it); jt != byHash.end() && jt->first == it->first; ++jt)
                EXPECT_FALSE(samePixels(decoded[(size_t) it->second], decoded[(size_t) jt->second]))
                    << set.name << ": " << set.images[it->second].fileName << " and "
                    << set.images[jt->second].fileName;
    }
}

//==== colour sets
TEST(SkinColourSets, HoldTheListedColours)
{
    struct Case
    {
        const char* set;
        juce::Colour bright, half, dark;
        juce::Colour expBright, expHalf, expDark;
    };
    // The table is local, so it copies the sets' colours when the test runs, after static
    // initialisation has finished.
    const Case cases[] = {
        { "ResourceBlack", ResourceBlack::textColourBright, ResourceBlack::textColourHarf, ResourceBlack::textColourDark,
          juce::Colour(93, 252, 99), juce::Colour(162, 192, 155), juce::Colour(138, 137, 142) },
        { "ResourceWhite", ResourceWhite::textColourBright, ResourceWhite::textColourHarf, ResourceWhite::textColourDark,
          juce::Colour(93, 252, 99), juce::Colour(162, 192, 155), juce::Colour(138, 137, 142) },
        { "ResourceMetallic", ResourceMetallic::textColourBright, ResourceMetallic::textColourHarf,
          ResourceMetallic::textColourDark, juce::Colour(96, 189, 255), juce::Colour(111, 138, 169),
          juce::Colour(138, 137, 142) },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.bright.getARGB(), c.expBright.getARGB()) << c.set;
        EXPECT_EQ(c.half.getARGB(), c.expHalf.getARGB()) << c.set;
        EXPECT_EQ(c.dark.getARGB(), c.expDark.getARGB()) << c.set;
        EXPECT_EQ(c.bright.getAlpha(), 255);
    }
}

TEST(SkinColourSets, SkinNumberPicksPlatinumWhiteOrElseBlack)
{
    // 3 selects Platinum and 2 White; 1 and anything outside the range, such as 0, 4 or -1, gives
    // Black. White and Black list the same colours, hence the same expected value for both.
    const std::pair<int, juce::Colour> cases[] = {
        { 3, juce::Colour(96, 189, 255) }, { 2, juce::Colour(93, 252, 99) }, { 1, juce::Colour(93, 252, 99) },
        { 0, juce::Colour(93, 252, 99) },  { 4, juce::Colour(93, 252, 99) }, { -1, juce::Colour(93, 252, 99) },
    };
    for (auto [skin, bright] : cases)
        EXPECT_EQ(getSkinColourSet(skin).textColourBright.getARGB(), bright.getARGB()) << "skin " << skin;
    EXPECT_EQ(getSkinColourSet(3).textColourHarf.getARGB(), juce::Colour(111, 138, 169).getARGB());
    EXPECT_EQ(getSkinColourSet(0).textColourHarf.getARGB(), juce::Colour(162, 192, 155).getARGB());
    EXPECT_EQ(getSkinColourSet(3).textColourDark.getARGB(), juce::Colour(138, 137, 142).getARGB());
}

//==== image loader
namespace
{
// The Resources folder beside the test binary, as the loader finds it. Created for the
// test if missing; the files the test puts there go again. The folder itself stays:
// tests in other processes may be using it at the same time.
class ResourcesFolder
{
public:
    // Asks the loader's own function for the folder, so that files put here are found by the calls
    // that pass no folder. An existing folder is left as it is.
    ResourcesFolder()
        : dir(getDefaultSkinResourcesFolder())
    {
        dir.createDirectory();
    }
    // Runs on a failed ASSERT too, since that returns from the test body. The recursive form is
    // needed because one test creates a directory under an image name.
    ~ResourcesFolder()
    {
        for (auto& f : made)
            f.deleteRecursively();
    }
    // A per-process name, so that nothing else can have put a file of that name there.
    juce::String uniqueName(const juce::String& tag) const
    {
        // The counter is static, so it goes on counting across all ResourcesFolder objects of the
        // process and no two tests share a name. Process 4321 asking first with tag "dir" gets
        // VST_probe_4321_1_dir.png.
        static int counter = 0;
        return "VST_probe_" + juce::String((int) getpid()) + "_" + juce::String(++counter) + "_" + tag + ".png";
    }
    // Notes the path for removal before anything exists there. Whatever a test writes into the
    // folder should get its path from here, or it stays behind.
    juce::File file(const juce::String& name)
    {
        auto f = dir.getChildFile(name);
        made.push_back(f);
        return f;
    }

    // Public because tests look into the folder and pass it to the loader themselves.
    juce::File dir;

private:
    std::vector<juce::File> made;
};

// Encodes a w x h image of one colour as PNG, so a test can recognise an override by its size or
// by a single pixel.
juce::MemoryBlock pngOf(int w, int h, juce::Colour c)
{
    juce::Image img(juce::Image::ARGB, w, h, true);
    img.clear(img.getBounds(), c);
    juce::MemoryBlock mb;
    juce::MemoryOutputStream out(mb, false);
    juce::PNGImageFormat().writeImageToStream(img, out);
    // The stream lets its block grow beyond the bytes written and trims it on flush or on
    // destruction. The destructor may run after mb has been moved out, so the trimming has to
    // happen here.
    out.flush();
    return mb;
}
} // namespace

TEST(GetImageResource, BuiltInBytesDecodeWhenNoFileOfThatNameExists)
{
    ResourcesFolder res;
    const auto name = res.uniqueName("absent");
    ASSERT_FALSE(res.dir.getChildFile(name).exists());
    const auto img = getImageResource(ResourceBlack::vst_310, ResourceBlack::vst_310Size, name);
    ASSERT_TRUE(img.isValid());
    EXPECT_EQ(img.getWidth(), 112);
    EXPECT_EQ(img.getHeight(), 95);
    // This is a real manifest name, so the expected size holds as long as the folder contains no
    // VST_1000.png.
    const auto bg = getImageResource(ResourceMetallic::vst_1000, ResourceMetallic::vst_1000Size, "VST_1000.png");
    EXPECT_EQ(bg.getWidth(), 1016);
    EXPECT_EQ(bg.getHeight(), 566);
}

TEST(GetImageResource, FileInResourcesFolderReplacesBuiltInImageWhateverItsSize)
{
    ResourcesFolder res;
    const auto name = res.uniqueName("replace");
    const auto png = pngOf(5, 7, juce::Colours::red);
    ASSERT_TRUE(res.file(name).replaceWithData(png.getData(), png.getSize()));

    // The built-in background is 1016 x 566, so a 5 x 7 result shows both that the file won and
    // that it was not scaled to the size of the image it replaces.
    const auto img = getImageResource(ResourceBlack::vst_1000, ResourceBlack::vst_1000Size, name);
    ASSERT_TRUE(img.isValid());
    EXPECT_EQ(img.getWidth(), 5);
    EXPECT_EQ(img.getHeight(), 7);
    EXPECT_EQ(img.getPixelAt(2, 3).getARGB(), juce::Colours::red.getARGB());
}

TEST(GetImageResource, DirectoryOfThatNameIsIgnored)
{
    ResourcesFolder res;
    const auto name = res.uniqueName("dir");
    // The path exists but is not a file, so a loader that merely asked whether it exists would
    // take it for an override.
    ASSERT_TRUE(res.file(name).createDirectory());
    const auto img = getImageResource(ResourceWhite::vst_060_01, ResourceWhite::vst_060_01Size, name);
    ASSERT_TRUE(img.isValid());
    EXPECT_EQ(img.getWidth(), 38);
    EXPECT_EQ(img.getHeight(), 38);
}

TEST(GetImageResource, FileThatDoesNotDecodeGivesNullImageNotTheBuiltIn)
{
    ResourcesFolder res;
    const auto name = res.uniqueName("corrupt");
    // The built-in bytes passed below are valid, so a null image shows that a broken override is
    // not silently replaced by them.
    ASSERT_TRUE(res.file(name).replaceWithText("not a picture"));
    EXPECT_TRUE(getImageResource(ResourceBlack::vst_310, ResourceBlack::vst_310Size, name).isNull());

    // a truncated PNG is no better
    const auto png = pngOf(9, 9, juce::Colours::blue);
    const auto cut = res.uniqueName("truncated");
    // 20 bytes end inside IHDR, just after the width: 8 for the signature, 4 for the length, 4 for
    // the type and 4 for the width.
    ASSERT_TRUE(res.file(cut).replaceWithData(png.getData(), 20));
    EXPECT_TRUE(getImageResource(ResourceBlack::vst_310, ResourceBlack::vst_310Size, cut).isNull());
}

// An override file is read once: bytes put in its place after that read never reach a
// decoder. The reader stands in for a file swapped between the check and the decoding.
TEST(GetImageResource, AFileSwappedAfterItWasReadCannotReachTheDecoder)
{
    ResourcesFolder res;
    juce::Image jpegSource(juce::Image::RGB, 6, 6, true);
    jpegSource.clear(jpegSource.getBounds(), juce::Colours::green);
    juce::MemoryBlock jpeg;
    {
        // The inner scope destroys the stream, which trims the block to the bytes written before
        // jpeg is copied into the cases.
        juce::MemoryOutputStream out(jpeg, false);
        juce::JPEGImageFormat().writeImageToStream(jpegSource, out);
    }
    struct Case
    {
        const char* what;
        juce::MemoryBlock swappedIn;
    };
    const Case cases[] = {
        { "another PNG", pngOf(3, 2, juce::Colours::blue) },
        { "a JPEG, which the check refuses", jpeg },
    };
    const auto checked = pngOf(4, 5, juce::Colours::red);
    for (const auto& c : cases)
    {
        const auto name = res.uniqueName("swapped");
        auto file = res.file(name);
        ASSERT_TRUE(file.replaceWithData(checked.getData(), checked.getSize()));
        int reads = 0;
        // Takes the place of the loader's file reader. It swaps the file before it returns, so a
        // second opening of the path would already meet the other content. The result is that of
        // the read, not of the swap.
        const auto readThenSwap = [&](const juce::File& f, juce::MemoryBlock& bytes) {
            ++reads;
            const bool ok = f.loadFileAsData(bytes);
            f.replaceWithData(c.swappedIn.getData(), c.swappedIn.getSize());
            return ok;
        };
        // The image must be the 4 x 5 red one that was read, not the 3 x 2 blue one or the JPEG
        // now on disk.
        const auto img = getImageResource(ResourceBlack::vst_310, ResourceBlack::vst_310Size, name, res.dir, readThenSwap);
        EXPECT_EQ(reads, 1) << c.what;
        ASSERT_TRUE(img.isValid()) << c.what;
        EXPECT_EQ(img.getWidth(), 4) << c.what;
        EXPECT_EQ(img.getHeight(), 5) << c.what;
        EXPECT_EQ(img.getPixelAt(1, 1).getARGB(), juce::Colours::red.getARGB()) << c.what;
    }
}

// The image cache holds an override by its bytes: the same bytes give the same image, a
// file changed in place gives the picture of its new bytes, and one that no longer passes
// the check gives no image, whatever the cache still holds.
TEST(GetImageResource, TheCacheHoldsAnOverrideByItsBytes)
{
    ResourcesFolder res;
    const auto name = res.uniqueName("changed");
    auto file = res.file(name);
    const auto load = [&] { return getImageResource(ResourceBlack::vst_310, ResourceBlack::vst_310Size, name); };

    const auto red = pngOf(4, 4, juce::Colours::red);
    ASSERT_TRUE(file.replaceWithData(red.getData(), red.getSize()));
    const auto first = load();
    ASSERT_TRUE(first.isValid());
    // juce::Image's == asks whether both share the same pixel data, not whether they look alike,
    // so a fresh decode of the same bytes would fail here.
    EXPECT_EQ(load(), first) << "unchanged bytes: the cached image";

    // Same name and same dimensions as the red file, so neither can tell the two apart; the bytes
    // have to.
    const auto blue = pngOf(4, 4, juce::Colours::blue);
    ASSERT_TRUE(file.replaceWithData(blue.getData(), blue.getSize()));
    const auto second = load();
    ASSERT_TRUE(second.isValid());
    EXPECT_EQ(second.getPixelAt(2, 2).getARGB(), juce::Colours::blue.getARGB()) << "the file's new bytes";

    // Red has been loaded under this name before, yet a cut file must still give null. Putting the
    // full bytes back then makes the red picture available again.
    ASSERT_TRUE(file.replaceWithData(red.getData(), 20));
    EXPECT_TRUE(load().isNull());
    ASSERT_TRUE(file.replaceWithData(red.getData(), red.getSize()));
    EXPECT_EQ(load().getPixelAt(2, 2).getARGB(), juce::Colours::red.getARGB());
}

TEST(GetImageResource, BuiltInDataThatDoesNotDecodeGivesNullImage)
{
    ResourcesFolder res;
    static const char junk[] = "definitely not a PNG file";
    // The unique name has no file in the folder, so it is the junk bytes themselves that get
    // decoded.
    EXPECT_TRUE(getImageResource(junk, (int) sizeof(junk), res.uniqueName("junk")).isNull());
}

//==== override files that are not well-formed PNG files
namespace
{
// Appends x with its highest byte first, as PNG wants it: 60000 becomes 00 00 EA 60. The shift
// count is signed so that the loop can end by going below zero.
void put32(std::vector<unsigned char>& v, uint32_t x)
{
    for (int s = 24; s >= 0; s -= 8)
        v.push_back((unsigned char) (x >> s));
}

// Appends one chunk: length, type, data, CRC. The length counts the data alone, while the CRC
// covers type and data. type needs at least four characters; just the first four are used.
void chunk(std::vector<unsigned char>& png, const char* type, const std::vector<unsigned char>& data, bool goodCrc = true)
{
    put32(png, (uint32_t) data.size());
    std::vector<unsigned char> body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    png.insert(png.end(), body.begin(), body.end());
    const auto crc = (uint32_t) crc32(crc32(0L, nullptr, 0), body.data(), (uInt) body.size());
    // Flipping a single bit is enough to make the CRC wrong while the rest of the chunk stays
    // intact.
    put32(png, goodCrc ? crc : crc ^ 1u);
}

// The defaults describe a well-formed 4 x 3 grey image with 8 bits, so a test changes just what it
// is about. Some cases fill the fields by position, so their order must not change.
struct PngSpec
{
    uint32_t width = 4, height = 3;
    int bitDepth = 8, colourType = 0, interlace = 0;
    int filter = 0;            // filter byte of every row
    bool truncateData = false; // leave the zlib stream incomplete
    bool badDataCrc = false;
    bool unknownCritical = false;
    // 0 leaves the PLTE chunk out altogether.
    int paletteEntries = 0;
};

// Writes the chunks in the order IHDR, PLTE, ZZZZ, IDAT, IEND. The spec is not validated, so
// combinations that PNG forbids are written just as asked.
std::vector<unsigned char> buildPng(const PngSpec& s)
{
    std::vector<unsigned char> png { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };
    std::vector<unsigned char> ihdr;
    put32(ihdr, s.width);
    put32(ihdr, s.height);
    // The two fixed zeros are the compression and filter methods, which stand between colour type
    // and interlace.
    ihdr.insert(ihdr.end(), { (unsigned char) s.bitDepth, (unsigned char) s.colourType, 0, 0, (unsigned char) s.interlace });
    chunk(png, "IHDR", ihdr);
    if (s.paletteEntries > 0)
    {
        std::vector<unsigned char> pal;
        for (int i = 0; i < s.paletteEntries; ++i)
            pal.insert(pal.end(), { (unsigned char) (i * 40), 80, (unsigned char) (255 - i * 40) });
        chunk(png, "PLTE", pal);
    }
    // A capital first letter marks a chunk as critical, which means that a decoder that does not
    // know it may not skip it.
    if (s.unknownCritical)
        chunk(png, "ZZZZ", { 1, 2, 3 });
    // Samples per pixel: RGB has 3, RGBA 4, grey with alpha 2; grey and palette images have 1.
    const int channels = s.colourType == 2 ? 3 : s.colourType == 6 ? 4 : s.colourType == 4 ? 2 : 1;
    std::vector<unsigned char> raw;
    auto rows = [&](uint32_t w, uint32_t h) {
        // Pixels are packed and each row is rounded up to whole bytes. Six palette pixels at 4
        // bits are 24 bits, so (24 + 7) / 8 gives 3 bytes.
        const uint32_t rowBytes = (w * (uint32_t) (channels * s.bitDepth) + 7) / 8;
        for (uint32_t y = 0; y < h; ++y)
        {
            raw.push_back((unsigned char) s.filter);
            // The mask 0x11 keeps palette indices low: at 4 bits each half of the byte is 0 or 1,
            // well inside a palette of 16 entries.
            for (uint32_t i = 0; i < rowBytes; ++i)
                raw.push_back((unsigned char) ((y * 31 + i * 17) & (s.colourType == 3 ? 0x11 : 0xff)));
        }
    };
    // The cast makes the product 64 bits wide, so large dimensions cannot wrap round to a small
    // number. Real rows for 60000 x 60000 grey pixels would take about 3.6 GB.
    if ((uint64_t) s.width * s.height > 1000000u)
        rows(16, 16); // a stand-in: the header alone must be refused
    else if (s.interlace == 0)
        rows(s.width, s.height);
    else
    {
        // Start and step of the seven Adam7 passes, across and down.
        const uint32_t x0[7] = { 0, 4, 0, 2, 0, 1, 0 }, dx[7] = { 8, 8, 4, 4, 2, 2, 1 };
        const uint32_t y0[7] = { 0, 0, 4, 0, 2, 0, 1 }, dy[7] = { 8, 8, 8, 4, 4, 2, 2 };
        for (int p = 0; p < 7; ++p)
        {
            // Columns of this pass, rounded up; the comparison first keeps the unsigned
            // subtraction from wrapping. For a 9 x 7 image the first pass has (9 + 7) / 8 = 2
            // columns and (7 + 7) / 8 = 1 row, the last 9 columns and (6 + 1) / 2 = 3 rows.
            const uint32_t w = s.width > x0[p] ? (s.width - x0[p] + dx[p] - 1) / dx[p] : 0;
            const uint32_t h = s.height > y0[p] ? (s.height - y0[p] + dy[p] - 1) / dy[p] : 0;
            // A pass without pixels contributes nothing to the stream, not even filter bytes.
            if (w > 0 && h > 0)
                rows(w, h);
        }
    }
    // size goes in as the room available and comes back from compress2 as the length really used,
    // so z is cut to it afterwards.
    uLongf size = compressBound((uLong) raw.size());
    std::vector<unsigned char> z(size);
    compress2(z.data(), &size, raw.data(), (uLong) raw.size(), 9);
    z.resize(s.truncateData ? size / 2 : size);
    // The CRC is taken over the already shortened data, so with truncateData the chunk itself is
    // correct and just the zlib stream inside is incomplete.
    chunk(png, "IDAT", z, !s.badDataCrc);
    chunk(png, "IEND", {});
    return png;
}
} // namespace

TEST(GetImageResource, WellFormedPngVariantsFromTheFolderDecode)
{
    ResourcesFolder res;
    struct Case
    {
        const char* what;
        PngSpec spec;
    };
    // Together these cover grey, RGB, RGBA, palette and grey with alpha, plus interlacing, 16-bit
    // and 4-bit samples and a row filter, so a check that is too strict shows up here.
    const Case cases[] = {
        { "grey, 8 bit", { 4, 3, 8, 0, 0 } },
        { "RGB, interlaced", { 9, 7, 8, 2, 1 } },
        { "RGBA, 16 bit", { 5, 2, 16, 6, 0 } },
        { "palette, 4 bit", { 6, 2, 4, 3, 0, 0, false, false, false, 16 } },
        { "grey + alpha, rows filtered", { 3, 3, 8, 4, 0, 2 } },
    };
    for (const auto& c : cases)
    {
        const auto bytes = buildPng(c.spec);
        const auto name = res.uniqueName("good");
        ASSERT_TRUE(res.file(name).replaceWithData(bytes.data(), bytes.size()));
        const auto img = getImageResource(ResourceBlack::vst_310, ResourceBlack::vst_310Size, name);
        ASSERT_TRUE(img.isValid()) << c.what;
        EXPECT_EQ(img.getWidth(), (int) c.spec.width) << c.what;
        EXPECT_EQ(img.getHeight(), (int) c.spec.height) << c.what;
    }
}

TEST(GetImageResource, BrokenOrUnsafeFilesGiveNullImageWithoutCrashing)
{
    // Any of these makes the image decoder of this JUCE build crash or exhaust memory; the
    // loader treats them as files that do not decode.
    ResourcesFolder res;
    struct Case
    {
        const char* what;
        std::vector<unsigned char> bytes;
    };
    auto truncated = buildPng({});
    truncated.resize(20);
    auto noEnd = buildPng({});
    // An empty IEND chunk takes 12 bytes (length, type, CRC), so this removes exactly that chunk
    // and leaves the image data complete.
    noEnd.resize(noEnd.size() - 12);
    PngSpec badCrc;
    badCrc.badDataCrc = true;
    PngSpec cutStream;
    cutStream.truncateData = true;
    PngSpec badFilter;
    // PNG defines the row filters 0 to 4.
    badFilter.filter = 7;
    PngSpec unknown;
    unknown.unknownCritical = true;
    PngSpec huge;
    huge.width = 60000;
    huge.height = 60000;
    PngSpec badDepth;
    badDepth.colourType = 2;
    // RGB allows 8 or 16 bits per sample, so the two values are legal singly but not together.
    badDepth.bitDepth = 4;
    PngSpec noPalette;
    // Colour type 3 needs a PLTE chunk, and paletteEntries stays at 0 here.
    noPalette.colourType = 3;
    noPalette.bitDepth = 8;

    juce::Image jpegSource(juce::Image::RGB, 8, 8, true);
    juce::MemoryBlock jpeg;
    {
        juce::MemoryOutputStream out(jpeg, false);
        juce::JPEGImageFormat().writeImageToStream(jpegSource, out);
    }
    const auto* jp = (const unsigned char*) jpeg.getData();

    const Case cases[] = {
        { "header cut short", truncated },
        { "no IEND chunk", noEnd },
        { "chunk CRC wrong", buildPng(badCrc) },
        { "image data stream cut", buildPng(cutStream) },
        { "row filter type 7", buildPng(badFilter) },
        { "unknown critical chunk", buildPng(unknown) },
        { "60000 x 60000 pixels", buildPng(huge) },
        { "RGB at 4 bits", buildPng(badDepth) },
        { "palette image without palette", buildPng(noPalette) },
        { "a JPEG under a PNG name", std::vector<unsigned char>(jp, jp + jpeg.getSize()) },
    };
    for (const auto& c : cases)
    {
        // A new name for every case, so no result can come from the file of an earlier one.
        const auto name = res.uniqueName("bad");
        ASSERT_TRUE(res.file(name).replaceWithData(c.bytes.data(), c.bytes.size())) << c.what;
        EXPECT_TRUE(getImageResource(ResourceBlack::vst_310, ResourceBlack::vst_310Size, name).isNull()) << c.what;
    }
}
