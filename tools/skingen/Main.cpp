// skingen: draws every image of the three panel skins and writes them as PNG files and
// as one C++ source with the three image sets.
//
//   skingen --fonts <DejaVuSans.ttf> <DejaVuSans-Bold.ttf> <DejaVuSansCondensed-Bold.ttf>
//           --png-dir <folder> --cpp <file> [--preview-dir <folder>]
//
// The same fonts and sources always give the same bytes: the only randomness is seeded.
#include "tools/skingen/Art.h"
#include "tools/skingen/Preview.h"

#include "skins/SkinLayout.h"
#include "skins/SkinManifest.h"

#include <array>
#include <cstring>
#include <cstdio>
#include <iostream>
#include <set>
#include <stdexcept>
#include <vector>

namespace
{
using art::Skin;

// The position in this array is the set index used throughout: 0 Black, 1 White, 2 Platinum. The
// two name arrays below, the blob slots filled in run and the comparisons in checkVariance all
// rely on this order, so a reorder must be made in all of them together.
constexpr std::array<Skin, 3> kSkins { Skin::Black, Skin::White, Skin::Platinum };
const char* const kSetNames[] = { "ResourceBlack", "ResourceWhite", "ResourceMetallic" };
const char* const kFolderNames[] = { "Black", "White", "Platinum" };

// Holds the PNG bytes together with the picture read back from them. The self-checks and previews
// use the decoded picture, so they see what the file really contains after format conversion and
// compression.
struct Encoded
{
    juce::MemoryBlock png;
    juce::Image decoded;
};

// One image of one set: which encoded PNG it uses (shared images point at one of them).
struct SetEntry
{
    // Points into the manifest table and is not owned.
    const SkinImageInfo* info = nullptr;
    // Index into the blobs vector, not a pointer, because that vector still grows while entries
    // are being made; -1 means not assigned yet.
    int blob = -1;
};

// Ends the run by throwing to the handler in main. Being noreturn, it also lets lambdas that
// return an image end with a call to it.
[[noreturn]] void fail(const juce::String& what)
{
    throw std::runtime_error(what.toStdString());
}

// Writes the image to PNG and loads it back at once, so an image that cannot make the round trip
// stops the run here.
Encoded encode(const juce::Image& image)
{
    Encoded e;
    juce::MemoryOutputStream out(e.png, false);
    juce::PNGImageFormat png;
    if (!png.writeImageToStream(image, out))
        fail("PNG encoding failed");
    // The stream may leave spare capacity in the external block; flushing trims it to the bytes
    // written. Without this, getSize below and every size written later could be too large.
    out.flush();
    e.decoded = juce::ImageFileFormat::loadFrom(e.png.getData(), e.png.getSize());
    if (!e.decoded.isValid())
        fail("encoded PNG does not decode");
    return e;
}

// Looks up the painter by manifest id and runs it with the palette of the skin, so the painters
// must be registered first. The painted size has to match the manifest exactly; nothing is scaled
// to fit.
juce::Image paint(const SkinImageInfo& info, Skin skin)
{
    auto it = art::painters().find(info.id);
    if (it == art::painters().end())
        fail(juce::String("no painter for image ") + info.id);
    auto img = it->second(art::palette(skin));
    if (img.getWidth() != info.width || img.getHeight() != info.height)
        fail(juce::String(info.fileName) + ": painted " + juce::String(img.getWidth()) + " x "
             + juce::String(img.getHeight()) + ", manifest says " + juce::String(info.width) + " x "
             + juce::String(info.height));
    // Converting to RGB drops the alpha channel, so the PNG is written without one.
    if (info.format == SkinImageFormat::Rgb)
        img = img.convertedToFormat(juce::Image::RGB);
    return img;
}

// Compares size first and then each pixel as a colour, stopping at the first difference. The PNG
// bytes play no part.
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

//==== self-checks
void checkDistinct(const std::vector<SetEntry>& set, const std::vector<Encoded>& blobs, const char* setName)
{
    for (size_t i = 0; i < set.size(); ++i)
        for (size_t j = i + 1; j < set.size(); ++j)
            if (samePixels(blobs[(size_t) set[i].blob].decoded, blobs[(size_t) set[j].blob].decoded))
                fail(juce::String(setName) + ": " + set[i].info->fileName + " and " + set[j].info->fileName
                     + " have identical pixels");
}

// Checks that the variance stated in the manifest matches the art. Index i means the same image in
// all three sets, because run appends to them in step.
void checkVariance(const std::array<std::vector<SetEntry>, 3>& sets, const std::vector<Encoded>& blobs)
{
    for (size_t i = 0; i < sets[0].size(); ++i)
    {
        const auto& info = *sets[0][i].info;
        auto px = [&](int s) -> const juce::Image& { return blobs[(size_t) sets[(size_t) s][i].blob].decoded; };
        const bool bw = samePixels(px(0), px(1)), bp = samePixels(px(0), px(2)), wp = samePixels(px(1), px(2));
        switch (info.variance)
        {
            case SkinImageVariance::Shared: break; // one blob by construction
            // Black and White use the same blob here, so only Platinum against Black needs a test.
            case SkinImageVariance::PlatinumOnly:
                if (bp) fail(juce::String(info.fileName) + ": Platinum art equals Black art");
                break;
            case SkinImageVariance::WhitePlatinum:
                if (bw || bp || wp) fail(juce::String(info.fileName) + ": the three skins do not all differ");
                break;
        }
    }
}

// The Scene FX boxes overlap on the panel; clicks go by alpha, so each key must be opaque
// at its centre, clear at the corners, and no two keys may cover the same panel pixel.
void checkSceneKeys(const std::vector<SetEntry>& set, const std::vector<Encoded>& blobs)
{
    static const char* const names[] = { "BpfEchoButton",  "JetEchoButton",   "NoiseButton",     "SpiralUpButton",
                                         "ReverbUpButton", "HpfEchoButton",   "LpfEchoButton",   "CrushEchoButton",
                                         "SpiralDownButton", "ReverbDownButton" };
    auto find = [&](const juce::String& id) -> const juce::Image& {
        for (const auto& e : set)
            if (id == e.info->id)
                return blobs[(size_t) e.blob].decoded;
        fail("missing " + id);
    };
    // One cell per panel pixel, holding the index k of the key that covers it, or -1 while free.
    // Storing the key and not the image lets the different pictures of one key cover the same
    // pixels.
    std::vector<int> owner((size_t) gcSkinPanelWidth * (size_t) gcSkinPanelHeight, -1);
    for (int k = 0; k < 10; ++k)
    {
        const auto* box = findSkinLayout(names[k]);
        for (int group : { 70, 80, 90 })
            for (const char* state : { "_01", "_02" })
            {
                const auto id = juce::String(group + k).paddedLeft('0', 3) + state;
                const auto& img = find(id);
                if (img.getPixelAt(40, 40).getAlpha() != 255)
                    fail(id + ": Scene FX key not opaque at its centre");
                for (auto c : { juce::Point<int>(0, 0), { 79, 0 }, { 0, 79 }, { 79, 79 } })
                    if (img.getPixelAt(c.x, c.y).getAlpha() != 0)
                        fail(id + ": Scene FX key not clear at its corners");
                if (group == 80)
                    continue; // never shown
                for (int y = 0; y < 80; ++y)
                    for (int x = 0; x < 80; ++x)
                        if (img.getPixelAt(x, y).getAlpha() != 0)
                        {
                            // Moves the image pixel to its panel position and turns that into a
                            // row-by-row index. Any alpha above 0 claims the pixel, so soft edges
                            // count as well.
                            auto& o = owner[(size_t) (box->y + y) * (size_t) gcSkinPanelWidth + (size_t) (box->x + x)];
                            if (o != -1 && o != k)
                                fail(id + ": Scene FX key overlaps the key of " + names[o]);
                            o = k;
                        }
            }
    }
}

//==== output
void writeLiteral(juce::MemoryOutputStream& out, const juce::MemoryBlock& data)
{
    const auto* p = (const unsigned char*) data.getData();
    const size_t n = data.getSize();
    juce::String line;
    out << "    \"";
    int col = 0;
    for (size_t i = 0; i < n; ++i)
    {
        const unsigned char c = p[i];
        // The quote and backslash would break the literal, and question marks could form
        // trigraphs, so these are escaped like the unprintable bytes.
        if (c >= 32 && c < 127 && c != '"' && c != '\\' && c != '?')
        {
            out.writeByte((char) c);
            col += 1;
        }
        else
        {
            char buf[8];
            // Always three octal digits, the most an octal escape can take, so a digit that
            // follows is not swallowed: byte 10 followed by the character 1 becomes \0121 and
            // reads back as two bytes.
            std::snprintf(buf, sizeof(buf), "\\%03o", (unsigned) c);
            out << buf;
            col += 4;
        }
        // The second condition avoids opening an empty literal after the last byte.
        if (col >= 120 && i + 1 < n)
        {
            out << "\"\n    \"";
            col = 0;
        }
    }
    out << "\"";
}

// The prefix is needed because ids such as 073_01 start with a digit and cannot be C++ identifiers
// on their own.
juce::String symbol(const SkinImageInfo& info) { return juce::String("vst_") + info.id; }

// Writes each blob once as pngN, then three namespaces whose entries refer to those arrays by
// number, so an image shared between skins takes space only once. Sizes are written out because
// PNG data contains zero bytes and the literal adds a terminating one.
void writeSource(const juce::File& file, const std::array<std::vector<SetEntry>, 3>& sets,
                 const std::vector<Encoded>& blobs)
{
    juce::MemoryOutputStream out;
    out << "// Generated by tools/skingen from the artwork painters; not edited by hand.\n"
        << "#include \"skins/SkinImageSets.h\"\n\n"
        << "// One literal per PNG file, most of them longer than the 65536 characters that the\n"
        << "// standard asks every compiler to take; GCC and clang take any length.\n"
        << "#pragma GCC diagnostic ignored \"-Woverlength-strings\"\n\n"
        << "namespace\n{\n";
    for (size_t b = 0; b < blobs.size(); ++b)
    {
        out << "const char png" << (int) b << "[] =\n";
        writeLiteral(out, blobs[b].png);
        out << ";\n";
    }
    out << "} // namespace\n";
    for (size_t s = 0; s < sets.size(); ++s)
    {
        out << "\nnamespace " << kSetNames[s] << "\n{\n";
        for (const auto& e : sets[s])
            out << "const char* const " << symbol(*e.info) << " = png" << e.blob << ";\n"
                << "const int " << symbol(*e.info) << "Size = " << (int) blobs[(size_t) e.blob].png.getSize()
                << ";\n";
        out << "const SkinImageEntry images[] = {\n";
        for (const auto& e : sets[s])
            out << "    { \"" << e.info->fileName << "\", png" << e.blob << ", "
                << (int) blobs[(size_t) e.blob].png.getSize() << " },\n";
        out << "};\n"
            << "const int imageCount = " << (int) sets[s].size() << ";\n"
            << "} // namespace " << kSetNames[s] << "\n";
    }
    file.getParentDirectory().createDirectory();
    if (!file.replaceWithData(out.getData(), out.getDataSize()))
        fail("cannot write " + file.getFullPathName());
}

// Each skin folder receives its full set, so a shared image is written to all three folders,
// unlike in the generated source.
void writePngs(const juce::File& dir, const std::array<std::vector<SetEntry>, 3>& sets,
               const std::vector<Encoded>& blobs)
{
    for (size_t s = 0; s < sets.size(); ++s)
    {
        auto folder = dir.getChildFile(kFolderNames[s]);
        folder.createDirectory();
        for (const auto& e : sets[s])
        {
            const auto& png = blobs[(size_t) e.blob].png;
            auto f = folder.getChildFile(e.info->fileName);
            if (!f.replaceWithData(png.getData(), png.getSize()))
                fail("cannot write " + f.getFullPathName());
        }
    }
}

// Paints and encodes everything, runs the self-checks, and only then writes PNGs, previews and
// source, so a failed check leaves earlier output untouched.
int run(const juce::StringArray& args)
{
    juce::File fontFiles[3], pngDir, cppFile, previewDir;
    for (int i = 0; i < args.size(); ++i)
    {
        // An option with too few values after it fails this test and ends up in the unknown
        // argument branch.
        if (args[i] == "--fonts" && i + 3 < args.size())
        {
            for (auto& f : fontFiles)
                f = juce::File(args[++i]);
        }
        else if (args[i] == "--png-dir" && i + 1 < args.size())
            pngDir = juce::File(args[++i]);
        else if (args[i] == "--cpp" && i + 1 < args.size())
            cppFile = juce::File(args[++i]);
        else if (args[i] == "--preview-dir" && i + 1 < args.size())
            previewDir = juce::File(args[++i]);
        else
            fail("unknown argument " + args[i]);
    }
    // Testing the last font is enough, because --fonts fills all three at once.
    if (fontFiles[2] == juce::File() || pngDir == juce::File() || cppFile == juce::File())
        fail("usage: skingen --fonts <sans> <sans bold> <condensed bold> --png-dir <dir> --cpp <file> [--preview-dir <dir>]");

    art::loadFonts(fontFiles[0], fontFiles[1], fontFiles[2]);
    art::registerPanel();
    art::registerButtons();
    art::registerIndicators();
    art::registerTopBar();

    std::vector<Encoded> blobs;
    std::array<std::vector<SetEntry>, 3> sets;
    std::set<std::string> ids;
    for (const auto& info : gcSkinImages)
    {
        if (!ids.insert(info.id).second)
            fail(juce::String("image listed twice: ") + info.id);
        // Blob index per skin. If five blobs exist already, a Shared image gives 5, 5, 5, a
        // PlatinumOnly image 5, 5, 6 and a WhitePlatinum image 5, 6, 7.
        int blob[3];
        auto add = [&](Skin skin) {
            blobs.push_back(encode(paint(info, skin)));
            return (int) blobs.size() - 1;
        };
        blob[0] = add(Skin::Black);
        switch (info.variance)
        {
            case SkinImageVariance::Shared: blob[1] = blob[2] = blob[0]; break;
            case SkinImageVariance::PlatinumOnly:
                blob[1] = blob[0];
                blob[2] = add(Skin::Platinum);
                break;
            case SkinImageVariance::WhitePlatinum:
                blob[1] = add(Skin::White);
                blob[2] = add(Skin::Platinum);
                break;
        }
        for (size_t s = 0; s < 3; ++s)
            sets[s].push_back({ &info, blob[s] });
    }
    // Each listed id is unique and has found its painter by now, so a different count means there
    // are painters left over.
    if (ids.size() != art::painters().size())
        fail("painters registered for images the manifest does not list");

    for (size_t s = 0; s < 3; ++s)
    {
        checkDistinct(sets[s], blobs, kSetNames[s]);
        checkSceneKeys(sets[s], blobs);
    }
    checkVariance(sets, blobs);

    writePngs(pngDir, sets, blobs);
    if (previewDir != juce::File())
    {
        auto lookup = [&](size_t s) {
            // The set index is captured by value because the parameter of the outer lambda is gone
            // once the inner one is returned.
            return [&, s](const char* id) -> juce::Image {
                for (const auto& e : sets[s])
                    if (std::strcmp(e.info->id, id) == 0)
                        return blobs[(size_t) e.blob].decoded;
                fail(juce::String("preview asks for unknown image ") + id);
            };
        };
        // Each preview also gets the lookup for the Black set as its last argument, whichever skin
        // is being drawn.
        for (size_t s = 0; s < 3; ++s)
            art::writePreviews(previewDir, kFolderNames[s], art::palette(kSkins[s]), lookup(s), lookup(0));
    }
    writeSource(cppFile, sets, blobs);

    // Counts each blob once, so shared images are not multiplied as they are in the PNG folders.
    size_t total = 0;
    for (const auto& b : blobs)
        total += b.png.getSize();
    std::cout << "skingen: " << gcSkinImageCount << " images per set, " << blobs.size() << " distinct PNG files, "
              << total / 1024 << " KiB\n";
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add(juce::String::fromUTF8(argv[i]));
    int rc = 1;
    try
    {
        rc = run(args);
    }
    catch (const std::exception& e)
    {
        std::cerr << "skingen: " << e.what() << "\n";
        rc = 1;
    }
    // Reached after success and after a caught failure alike, which is why the result is kept in
    // rc and not returned from inside the try block.
    art::painters().clear();
    juce::DeletedAtShutdown::deleteAll();
    return rc;
}
