// Reads every #include of the plug-in's own folders, quoted and angle, and reports, by
// file and line, each one that points against the layer order or does not name its file
// by its folder from the source root.
//
//   tvq_layer_check <source root>
//
// The layers, lowest first: dsp, core/beat (the beat clock), customize, params, link, core,
// widgets, skins, editor. A file may include its own layer and any layer below it; the only
// include upwards is the processor's createEditor (core/PluginProcessor.cpp may include
// editor/PluginEditor.h). Exit 0 when every include keeps to the order, 1 otherwise.
//
// An include is looked up as the compiler looks it up, the source root being an include
// folder: a quoted one in the including file's folder and then from the source root, an
// angle one from the source root only. The file it finds, its path normalised ("." and
// ".." resolved), names the layer. An angle include found nowhere below the source root
// is a system or JUCE header and is passed over; a quoted one is always ours.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{
struct Layer
{
    const char* folder;   // below the source root
    int rank;
};

// core/beat before core: the longest folder that holds a file names its layer.
const Layer kLayers[] = {
    { "dsp", 0 },      { "core/beat", 1 }, { "customize", 2 }, { "params", 3 }, { "link", 4 },
    { "core", 5 },     { "widgets", 6 },   { "skins", 7 },     { "editor", 8 },
};

const Layer* layerOf(const std::string& path)
{
    const Layer* best = nullptr;
    for (const auto& layer : kLayers)
    {
        const std::string prefix = std::string(layer.folder) + "/";
        if (path.compare(0, prefix.size(), prefix) == 0
            && (best == nullptr || std::string(layer.folder).size() > std::string(best->folder).size()))
            best = &layer;
    }
    return best;
}

bool isSource(const fs::path& p)
{
    const auto ext = p.extension().string();
    return ext == ".h" || ext == ".hpp" || ext == ".cpp" || ext == ".c" || ext == ".inc";
}

bool allowedUpwards(const std::string& from, const std::string& to)
{
    return from == "core/PluginProcessor.cpp" && to == "editor/PluginEditor.h";
}

// Where the compiler finds an include written in `file` (a path from the source root,
// root itself canonical): the found file's normalised path from the root ("../x" when it
// lies outside it), or empty when it is not found there.
std::string resolveInclude(const fs::path& root, const std::string& file, const std::string& name, bool quoted)
{
    std::vector<fs::path> candidates;
    if (quoted)
        candidates.push_back(root / fs::path(file).parent_path() / name);
    candidates.push_back(root / name);
    for (const auto& candidate : candidates)
    {
        std::error_code error;
        // The file system resolves "..", as for the compiler: "a/../b.h" needs a folder a.
        if (! fs::is_regular_file(candidate, error))
            continue;
        const auto found = fs::canonical(candidate, error);
        if (error)
            continue;
        return found.lexically_relative(root).generic_string();
    }
    return {};
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s <source root>\n", argv[0]);
        return 2;
    }
    std::error_code error;
    const fs::path root = fs::canonical(argv[1], error);
    if (error)
    {
        std::fprintf(stderr, "%s: %s\n", argv[1], error.message().c_str());
        return 2;
    }
    std::vector<std::string> files;
    for (const auto& layer : kLayers)
    {
        const auto dir = root / layer.folder;
        if (! fs::is_directory(dir))
            continue;
        for (const auto& entry : fs::recursive_directory_iterator(dir))
            if (entry.is_regular_file() && isSource(entry.path()))
                files.push_back(entry.path().lexically_relative(root).generic_string());
    }
    std::sort(files.begin(), files.end());
    files.erase(std::unique(files.begin(), files.end()), files.end());
    if (files.empty())
    {
        std::fprintf(stderr, "no source files below %s\n", argv[1]);
        return 2;
    }

    const std::regex include(R"re(^\s*#\s*include\s*(?:"([^"]+)"|<([^>]+)>))re");
    int faults = 0, includes = 0;
    for (const auto& file : files)
    {
        const Layer* from = layerOf(file);
        std::ifstream in(root / file);
        std::string line;
        for (int number = 1; std::getline(in, line); ++number)
        {
            std::smatch m;
            if (! std::regex_search(line, m, include))
                continue;
            const bool quoted = m[1].matched;
            const std::string name = quoted ? m[1].str() : m[2].str();
            const std::string written = quoted ? "\"" + name + "\"" : "<" + name + ">";
            const std::string target = resolveInclude(root, file, name, quoted);
            if (target.empty() && ! quoted)
                continue;   // a system or JUCE header
            ++includes;
            if (target.empty())
            {
                std::printf("%s:%d: %s does not name a file by its folder from the source root\n", file.c_str(),
                            number, written.c_str());
                ++faults;
                continue;
            }
            // What the include names, when it is written otherwise.
            const std::string found = target == name ? "" : " (" + target + ")";
            const Layer* to = target.compare(0, 3, "../") == 0 ? nullptr : layerOf(target);
            if (to == nullptr)
            {
                std::printf("%s:%d: %s%s lies outside the plug-in's layers\n", file.c_str(), number,
                            written.c_str(), found.c_str());
                ++faults;
            }
            else if (to->rank > from->rank && ! allowedUpwards(file, target))
            {
                std::printf("%s:%d: %s includes %s%s of %s, a layer above it\n", file.c_str(), number, from->folder,
                            written.c_str(), found.c_str(), to->folder);
                ++faults;
            }
            else if (! found.empty())
            {
                std::printf("%s:%d: %s does not name its file by its folder from the source root: it is %s\n",
                            file.c_str(), number, written.c_str(), target.c_str());
                ++faults;
            }
        }
    }
    std::printf("%zu files, %d includes, %d against the layer order\n", files.size(), includes, faults);
    return faults == 0 ? 0 : 1;
}
