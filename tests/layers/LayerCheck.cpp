// Reads every quoted #include of the plug-in's own folders and reports, by file and line,
// each one that points against the layer order or does not name its folder.
//
//   tvq_layer_check <source root>
//
// The layers, lowest first: dsp, core/beat (the beat clock), customize, params, link, core,
// widgets, skins, editor. A file may include its own layer and any layer below it; the only
// include upwards is the processor's createEditor (core/PluginProcessor.cpp may include
// editor/PluginEditor.h). Exit 0 when every include keeps to the order, 1 otherwise.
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
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s <source root>\n", argv[0]);
        return 2;
    }
    const fs::path root(argv[1]);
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
        std::fprintf(stderr, "no source files below %s\n", root.string().c_str());
        return 2;
    }

    const std::regex include(R"(^\s*#\s*include\s*"([^"]+)\")");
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
            ++includes;
            const std::string target = m[1].str();
            if (! fs::is_regular_file(root / target))
            {
                std::printf("%s:%d: \"%s\" does not name a file by its folder from the source root\n", file.c_str(),
                            number, target.c_str());
                ++faults;
                continue;
            }
            const Layer* to = layerOf(target);
            if (to == nullptr)
            {
                std::printf("%s:%d: \"%s\" lies outside the plug-in's layers\n", file.c_str(), number,
                            target.c_str());
                ++faults;
            }
            else if (to->rank > from->rank && ! allowedUpwards(file, target))
            {
                std::printf("%s:%d: %s includes \"%s\" of %s, a layer above it\n", file.c_str(), number,
                            from->folder, target.c_str(), to->folder);
                ++faults;
            }
        }
    }
    std::printf("%zu files, %d includes, %d against the layer order\n", files.size(), includes, faults);
    return faults == 0 ? 0 : 1;
}
