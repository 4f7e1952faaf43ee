// Helper of the real-window tests: screenshots of an X window, the panel's place in one,
// points where the panel's controls take the mouse, closing a window the way a window
// manager asks, whether a window manager runs and framed a window, where a window and its
// frame are on the screen, the parameter rows of the Standalone app's saved state, and
// whether an X event already read by Xlib reaches its window.
#include <JuceHeader.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "core/PluginProcessor.h"
#include "editor/PluginEditor.h"

bool grabWindowPixels(unsigned long window, std::vector<uint32_t>& pixels, int& width, int& height);
bool askWindowToClose(unsigned long window);
bool windowManagerRunning();
bool windowIsFramed(unsigned long window);
bool windowPlace(unsigned long window, int& frameX, int& frameY, int& ownX, int& ownY);
int queuedEventReachesWindow(bool withPump);

namespace
{
int fail(const char* what)
{
    std::fprintf(stderr, "window probe: %s\n", what);
    return 1;
}

// shot <window id> <file.png>: the window's pixels as a PNG file ("screen" for the window:
// the whole screen).
int shot(unsigned long window, const juce::File& file)
{
    std::vector<uint32_t> pixels;
    int w = 0, h = 0;
    if (! grabWindowPixels(window, pixels, w, h))
        return fail("cannot read the window");
    juce::Image image(juce::Image::RGB, w, h, false);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixelAt(x, y, juce::Colour(0xff000000u | pixels[(size_t) y * (size_t) w + (size_t) x]));
    file.deleteFile();
    juce::FileOutputStream out(file);
    juce::PNGImageFormat png;
    return out.openedOk() && png.writeImageToStream(image, out) ? 0 : fail("cannot write the picture");
}

// find <shot.png> <background.png>: where the panel's background lies in the shot, as
// "x y", judged on the background's edges (flat areas match anywhere).
int find(const juce::File& shotFile, const juce::File& backgroundFile)
{
    const auto picture = juce::ImageFileFormat::loadFrom(shotFile);
    const auto background = juce::ImageFileFormat::loadFrom(backgroundFile);
    if (! picture.isValid() || ! background.isValid())
        return fail("cannot read the pictures");
    auto differs = [](juce::Colour a, juce::Colour b, int t) {
        return std::abs(a.getRed() - b.getRed()) > t || std::abs(a.getGreen() - b.getGreen()) > t
            || std::abs(a.getBlue() - b.getBlue()) > t;
    };
    std::vector<juce::Point<int>> edges;
    for (int y = 1; y < background.getHeight(); y += 3)
        for (int x = 1; x < background.getWidth(); x += 3)
            if (differs(background.getPixelAt(x, y), background.getPixelAt(x - 1, y), 40))
                edges.push_back({ x, y });
    int bestScore = -1, bestX = 0, bestY = 0;
    for (int dy = 0; dy + background.getHeight() <= picture.getHeight(); ++dy)
        for (int dx = 0; dx + background.getWidth() <= picture.getWidth(); ++dx)
        {
            int score = 0;
            for (size_t i = 0; i < edges.size(); i += 7)
                score += differs(picture.getPixelAt(dx + edges[i].x, dy + edges[i].y),
                                 background.getPixelAt(edges[i].x, edges[i].y), 24) ? 0 : 1;
            if (score > bestScore)
                bestScore = score, bestX = dx, bestY = dy;
        }
    const int samples = (int) (edges.size() + 6) / 7;
    if (samples == 0 || bestScore * 2 < samples)
        return fail("the panel is not in the picture");
    std::printf("%d %d\n", bestX, bestY);
    return 0;
}

// differs <a.png> <b.png> <x> <y> <w> <h> [percent]: succeeds when the area looks different in
// the two pictures (more than that share of its pixels changed: a tenth unless told).
int differs(const juce::File& a, const juce::File& b, juce::Rectangle<int> area, int percent)
{
    const auto first = juce::ImageFileFormat::loadFrom(a);
    const auto second = juce::ImageFileFormat::loadFrom(b);
    if (! first.isValid() || ! second.isValid())
        return fail("cannot read the pictures");
    int changed = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto p = first.getPixelAt(x, y), q = second.getPixelAt(x, y);
            changed += (std::abs(p.getRed() - q.getRed()) + std::abs(p.getGreen() - q.getGreen())
                        + std::abs(p.getBlue() - q.getBlue())) > 60 ? 1 : 0;
        }
    std::printf("%d of %d pixels changed\n", changed, area.getWidth() * area.getHeight());
    return changed * 100 > percent * area.getWidth() * area.getHeight() ? 0 : 1;
}

// bounds <name>: the child's bounds in panel coordinates, as "x y w h".
int bounds(const juce::String& name)
{
    Tvq7700pluginAudioProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor(processor.createEditor());
    auto* c = static_cast<Tvq7700pluginAudioProcessorEditor&>(*editor).getChild(name.toRawUTF8());
    if (c == nullptr)
        return fail("no such child");
    std::printf("%d %d %d %d\n", c->getX(), c->getY(), c->getWidth(), c->getHeight());
    return 0;
}

// points <name>...: for each named child of a panel, a point in panel coordinates where
// it takes the mouse, nearest its centre ("bottom:" before the name: its lowest row).
int points(const juce::StringArray& names)
{
    Tvq7700pluginAudioProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor(processor.createEditor());
    auto& e = static_cast<Tvq7700pluginAudioProcessorEditor&>(*editor);
    for (auto name : names)
    {
        const bool bottom = name.startsWith("bottom:");
        if (bottom)
            name = name.fromFirstOccurrenceOf(":", false, false);
        auto* c = e.getChild(name.toRawUTF8());
        if (c == nullptr)
            return fail("no such child");
        juce::Point<int> best;
        double bestDistance = 1.0e9;
        for (int y = 0; y < c->getHeight(); ++y)
            for (int x = 0; x < c->getWidth(); ++x)
            {
                if (! c->hitTest(x, y))
                    continue;
                const double d = bottom ? (double) (c->getHeight() - y) * 1000.0 + std::abs(x - c->getWidth() / 2)
                                        : std::hypot(x - c->getWidth() / 2, y - c->getHeight() / 2);
                if (d < bestDistance)
                    bestDistance = d, best = { x, y };
            }
        if (bestDistance > 1.0e8)
            return fail("the child takes no mouse");
        std::printf("%s %d %d\n", name.toRawUTF8(), c->getX() + best.x, c->getY() + best.y);
    }
    return 0;
}

// close <window id>: asks the window to close, as a window manager's close does.
int close(unsigned long window)
{
    return askWindowToClose(window) ? 0 : fail("cannot reach the window");
}

// place <window id>: where its frame and the window itself are on the screen, as
// "frame x y window x y"; fails when the window is gone or not shown.
int place(unsigned long window)
{
    int frameX = 0, frameY = 0, ownX = 0, ownY = 0;
    if (! windowPlace(window, frameX, frameY, ownX, ownY))
        return fail("cannot reach the window");
    std::printf("frame %d %d window %d %d\n", frameX, frameY, ownX, ownY);
    return 0;
}

// state <settings file> <row>...: the rows' values in the Standalone app's saved state.
int state(const juce::File& settingsFile, const juce::StringArray& rows)
{
    const auto xml = juce::parseXML(settingsFile);
    if (xml == nullptr)
        return fail("no settings file");
    juce::String encoded;
    for (auto* v : xml->getChildIterator())
        if (v->getStringAttribute("name") == "filterState")
            encoded = v->getStringAttribute("val");
    juce::MemoryBlock block;
    if (encoded.isEmpty() || ! block.fromBase64Encoding(encoded))
        return fail("no saved state");
    Tvq7700pluginAudioProcessor processor;
    processor.setStateInformation(block.getData(), (int) block.getSize());
    for (const auto& r : rows)
        std::printf("%d %d\n", r.getIntValue(), processor.getParameterRaw(r.getIntValue()));
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI gui;
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add(argv[i]);
    const auto command = args[0];
    const auto rest = juce::StringArray(args.begin() + juce::jmin(1, args.size()), juce::jmax(0, args.size() - 1));
    auto file = [](const juce::String& path) { return juce::File::getCurrentWorkingDirectory().getChildFile(path); };
    if (command == "shot" && args.size() == 3)
        return shot(args[1] == "screen" ? 0 : std::stoul(args[1].toStdString(), nullptr, 0), file(args[2]));
    if (command == "find" && args.size() == 3)
        return find(file(args[1]), file(args[2]));
    if (command == "differs" && (args.size() == 7 || args.size() == 8))
        return differs(file(args[1]), file(args[2]),
                       { args[3].getIntValue(), args[4].getIntValue(), args[5].getIntValue(), args[6].getIntValue() },
                       args.size() == 8 ? args[7].getIntValue() : 10);
    if (command == "bounds" && args.size() == 2)
        return bounds(args[1]);
    if (command == "points" && args.size() >= 2)
        return points(rest);
    if (command == "close" && args.size() == 2)
        return close(std::stoul(args[1].toStdString(), nullptr, 0));
    // wm: exit 0 when a window manager runs on the display; framed <window>: when it framed the window.
    if (command == "wm" && args.size() == 1)
        return windowManagerRunning() ? 0 : 1;
    if (command == "framed" && args.size() == 2)
        return windowIsFramed(std::stoul(args[1].toStdString(), nullptr, 0)) ? 0 : 1;
    if (command == "place" && args.size() == 2)
        return place(std::stoul(args[1].toStdString(), nullptr, 0));
    // queued <pump|nopump>: exit 0 when a press left in Xlib's queue reaches its window, 2
    // when it still waits after 1.5 s.
    if (command == "queued" && args.size() == 2)
        return queuedEventReachesWindow(args[1] == "pump");
    if (command == "state" && args.size() >= 3)
        return state(file(args[1]), juce::StringArray(rest.begin() + 1, rest.size() - 1));
    return fail("usage: shot <window> <png> | find <png> <background png> | differs <png> <png> <x> <y> <w> <h> [%] | "
                "bounds <child> | points <child>... | close <window> | wm | framed <window> | place <window> | "
                "state <settings> <row>... | queued <pump|nopump>");
}
