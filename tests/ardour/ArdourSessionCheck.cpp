// Reads what Ardour saved of the plug-in and checks it.
//   tvq_ardour_check values <session.ardour> [row=value ...]
//       Ardour's stored value of each of the 52 rows (the VST3 host's Port value and the
//       control's value) equals the row's value in the plug-in's own state chunk, and each
//       row=value given holds in both.
//   tvq_ardour_check same-session <a.ardour> <b.ardour>
//       Both sessions hold the same state chunk and the same stored values.
//   tvq_ardour_check same-render <a.wav> <b.wav>
//       Two exports hold the same samples (the headers carry a time stamp), and not silence.
//   tvq_ardour_check lanes <session.ardour>
//       The session starts at 0, every automation lane of the plug-in that plays steps
//       (Discrete), and the plug-in's chunk holds each lane's value at the start: what the
//       plug-in restores is what the lanes say there, so a render does not depend on when
//       Ardour applies the lanes' first values.
//   tvq_ardour_check render <export.wav> <session.ardour>
//       An export is a whole one: 32-bit float, as many frames as the session range holds.
//   tvq_ardour_check replay-script <session.ardour> <blocks> <state out> <script out>
//       What Ardour fed the plug-in during an export, for `tvq_host replay`: the plug-in's
//       component state as the session holds it, and a block script made of the block
//       logger's record (the cycles, in order) and the session's lanes (see replayScript).
//   tvq_ardour_check reference <export.wav> <blocks> <reference.raw>
//       The export holds exactly the samples the reference render put out, from where the
//       transport started rolling (see checkReference).
//   tvq_ardour_check test-input <blocks> <input out>
//       A fixed input for the blocks' cycles, laid out as the block logger records what
//       the plug-in received: the same samples on every machine (integer arithmetic only).
// Exit 0 when the check holds, 1 when it does not, 2 when a file cannot be read.
#include "params/ParameterTable.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace
{
constexpr int kRows = tvqrow::kNumHostRows;   // Ardour also lists JUCE's Bypass after them
constexpr const char* kClassId = "ABCDEF019182FAEB5476716154373770";
constexpr float kTolerance = 1.0e-6f;   // Ardour writes a float value as a double's text

struct Failure
{
    std::string what;
};

bool readFile(const std::string& path, std::string& out)
{
    std::ifstream in(path, std::ios::binary);
    if (! in)
        return false;
    std::ostringstream s;
    s << in.rdbuf();
    out = s.str();
    return true;
}

// The value of attribute name="..." inside one XML start tag.
bool attribute(const std::string& tag, const std::string& name, std::string& out)
{
    const std::string key = " " + name + "=\"";
    const auto at = tag.find(key);
    if (at == std::string::npos)
        return false;
    const auto from = at + key.size();
    const auto to = tag.find('"', from);
    if (to == std::string::npos)
        return false;
    out = tag.substr(from, to - from);
    return true;
}

// Every start tag <name ...> inside text, in order.
std::vector<std::string> startTags(const std::string& text, const std::string& name)
{
    std::vector<std::string> tags;
    const std::string open = "<" + name + " ";
    for (auto at = text.find(open); at != std::string::npos; at = text.find(open, at + 1))
    {
        const auto end = text.find('>', at);
        if (end == std::string::npos)
            break;
        tags.push_back(text.substr(at, end - at + 1));
    }
    return tags;
}

std::vector<uint8_t> fromBase64(const std::string& text)
{
    std::vector<uint8_t> out;
    uint32_t bits = 0;
    int count = 0;
    for (const char c : text)
    {
        int v;
        if (c >= 'A' && c <= 'Z') v = c - 'A';
        else if (c >= 'a' && c <= 'z') v = c - 'a' + 26;
        else if (c >= '0' && c <= '9') v = c - '0' + 52;
        else if (c == '+') v = 62;
        else if (c == '/') v = 63;
        else continue;   // padding and line breaks
        bits = (bits << 6) | (uint32_t) v;
        count += 6;
        if (count >= 8)
        {
            count -= 8;
            out.push_back((uint8_t) (bits >> count));
        }
    }
    return out;
}

uint32_t u32At(const std::vector<uint8_t>& b, size_t at)
{
    return (uint32_t) b[at] | (uint32_t) b[at + 1] << 8 | (uint32_t) b[at + 2] << 16 | (uint32_t) b[at + 3] << 24;
}

uint64_t u64At(const std::vector<uint8_t>& b, size_t at)
{
    return (uint64_t) u32At(b, at) | (uint64_t) u32At(b, at + 4) << 32;
}

// One automation lane of the plug-in: its style, its state and its points, each point's
// time as Ardour writes it ("a" audio time or "b" beat time, then a count) and its value.
struct Lane
{
    std::string style, state;
    std::vector<std::pair<std::string, double>> points;
};

// What Ardour saved of our plug-in on its one track.
struct SavedPlugin
{
    std::vector<float> ports;      // the VST3 host's stored value of each parameter, in order
    std::vector<uint32_t> portIds; // and its VST3 parameter id
    std::map<int, float> controls; // the control of each parameter index
    std::vector<uint8_t> chunk;    // the plug-in's own state chunk
    std::vector<uint8_t> component; // the component's whole state (the chunk and JUCE's trailer)
    std::map<int, Lane> lanes;     // the automation lane of each parameter index
    std::string rangeStart, rangeEnd; // the session range, as Ardour writes its times
    float chunkValue(int row) const
    {
        float v;
        std::memcpy(&v, chunk.data() + 12 + 4 * (size_t) row, 4);
        return v;
    }
};

// Ardour keeps a VST3 state as a preset file: "VST3", a version, the class id, the offset
// of the chunk list; the list names the component's state ("Comp"). JUCE's wrapper puts its
// own trailer after our chunk, whose first word counts the bytes after it.
void componentChunk(const std::vector<uint8_t>& preset, std::vector<uint8_t>& chunk, std::vector<uint8_t>& component)
{
    if (preset.size() < 48 || std::memcmp(preset.data(), "VST3", 4) != 0)
        throw Failure { "the saved <chunk> is not a VST3 preset" };
    if (std::memcmp(preset.data() + 8, kClassId, 32) != 0)
        throw Failure { "the saved <chunk> is of another class" };
    const uint64_t list = u64At(preset, 40);
    if (list + 8 > preset.size() || std::memcmp(preset.data() + list, "List", 4) != 0)
        throw Failure { "the saved <chunk> has no chunk list" };
    const uint32_t entries = u32At(preset, (size_t) list + 4);
    for (uint32_t i = 0; i < entries; ++i)
    {
        const size_t at = (size_t) list + 8 + 20 * (size_t) i;
        if (at + 20 > preset.size())
            break;
        if (std::memcmp(preset.data() + at, "Comp", 4) != 0)
            continue;
        const uint64_t from = u64At(preset, at + 4), size = u64At(preset, at + 12);
        if (from + size > preset.size() || size < 4)
            throw Failure { "the component state lies outside the saved <chunk>" };
        const uint64_t ours = 4 + (uint64_t) u32At(preset, (size_t) from);
        if (ours > size || ours < 12 + 4 * (uint64_t) kRows || std::memcmp(preset.data() + from + 4, "para", 4) != 0
            || u32At(preset, (size_t) from + 8) != 4 * (uint32_t) kRows)
            throw Failure { "the component state is not the plug-in's chunk" };
        chunk.assign(preset.begin() + (long) from, preset.begin() + (long) (from + ours));
        component.assign(preset.begin() + (long) from, preset.begin() + (long) (from + size));
        return;
    }
    throw Failure { "the saved <chunk> holds no component state" };
}

SavedPlugin readSession(const std::string& path)
{
    std::string text;
    if (! readFile(path, text))
    {
        std::fprintf(stderr, "cannot read %s\n", path.c_str());
        std::exit(2);
    }
    std::string processor;
    int found = 0;
    const std::string open = "<Processor ";
    for (auto at = text.find(open); at != std::string::npos; at = text.find(open, at + 1))
    {
        const auto tagEnd = text.find('>', at);
        std::string id;
        if (tagEnd == std::string::npos || ! attribute(text.substr(at, tagEnd - at), "unique-id", id) || id != kClassId)
            continue;
        const auto end = text.find("</Processor>", at);
        if (end == std::string::npos)
            throw Failure { "the plug-in's <Processor> has no end" };
        processor = text.substr(at, end - at);
        ++found;
    }
    if (found != 1)
        throw Failure { path + " holds " + std::to_string(found) + " instances of the plug-in, not one" };

    SavedPlugin saved;
    for (const auto& tag : startTags(processor, "Port"))
    {
        std::string value, id;
        if (attribute(tag, "value", value) && attribute(tag, "id", id))
        {
            saved.ports.push_back(std::strtof(value.c_str(), nullptr));
            saved.portIds.push_back((uint32_t) std::strtoul(id.c_str(), nullptr, 10));
        }
    }
    for (const auto& tag : startTags(processor, "Controllable"))
    {
        std::string name, value, index;
        if (attribute(tag, "parameter", index) && attribute(tag, "value", value) && attribute(tag, "name", name))
        {
            const int row = std::atoi(index.c_str());
            if (row >= 0 && row < kRows && name != gParaTable[row].name)
                throw Failure { "control " + index + " is named " + name + ", not " + gParaTable[row].name };
            saved.controls[row] = std::strtof(value.c_str(), nullptr);
        }
    }
    if (saved.ports.size() < (size_t) kRows)
        throw Failure { "the plug-in's state lists " + std::to_string(saved.ports.size()) + " parameters, fewer than "
                        + std::to_string(kRows) };
    for (auto at = processor.find("<AutomationList "); at != std::string::npos;
         at = processor.find("<AutomationList ", at + 1))
    {
        const auto tagEnd = processor.find('>', at);
        if (tagEnd == std::string::npos)
            throw Failure { "an automation lane of the plug-in has no end" };
        const std::string tag = processor.substr(at, tagEnd - at + 1);
        std::string id;
        Lane lane;
        if (! attribute(tag, "automation-id", id) || id.compare(0, 10, "parameter-") != 0)
            continue;
        const int row = std::atoi(id.c_str() + 10);
        if (! attribute(tag, "interpolation-style", lane.style) || ! attribute(tag, "state", lane.state))
            throw Failure { "the lane " + id + " has no style or state" };
        if (tag[tag.size() - 2] != '/')
        {
            const auto from = processor.find("<events>", tagEnd), end = processor.find("</AutomationList>", tagEnd);
            if (end == std::string::npos)
                throw Failure { "the lane " + id + " has no end" };
            if (from != std::string::npos && from < end)
            {
                std::istringstream events(processor.substr(from + 8, processor.find("</events>", from) - from - 8));
                std::string when;
                double value;
                while (events >> when >> value)
                    lane.points.emplace_back(when, value);
            }
        }
        saved.lanes[row] = lane;
    }
    for (const auto& tag : startTags(text, "Location"))
    {
        std::string flags;
        if (attribute(tag, "flags", flags) && flags.find("IsSessionRange") != std::string::npos
            && ! (attribute(tag, "start", saved.rangeStart) && attribute(tag, "end", saved.rangeEnd)))
            throw Failure { "the session range has no start or end" };
    }
    const auto from = processor.find("<chunk>"), to = processor.find("</chunk>");
    if (from == std::string::npos || to == std::string::npos || to < from)
        throw Failure { "the plug-in's state has no <chunk>" };
    componentChunk(fromBase64(processor.substr(from + 7, to - from - 7)), saved.chunk, saved.component);
    return saved;
}

std::string rowText(int row)
{
    return std::to_string(row) + " " + gParaTable[row].name;
}

bool same(float a, float b)
{
    return std::fabs(a - b) <= kTolerance;
}

// Every row where Ardour's values and the chunk differ; each expected row that does not hold.
int checkValues(const SavedPlugin& s, const std::map<int, float>& expected)
{
    int faults = 0;
    for (int row = 0; row < kRows; ++row)
    {
        const float chunk = s.chunkValue(row);
        const auto control = s.controls.find(row);
        if (! same(s.ports[(size_t) row], chunk))
        {
            std::printf("row %s: Ardour stores %g, the plug-in's chunk holds %g\n", rowText(row).c_str(),
                        (double) s.ports[(size_t) row], (double) chunk);
            ++faults;
        }
        if (control == s.controls.end())
        {
            std::printf("row %s: Ardour saved no control\n", rowText(row).c_str());
            ++faults;
        }
        else if (! same(control->second, chunk))
        {
            std::printf("row %s: Ardour's control is at %g, the plug-in's chunk holds %g\n", rowText(row).c_str(),
                        (double) control->second, (double) chunk);
            ++faults;
        }
    }
    for (const auto& [row, value] : expected)
    {
        if (! same(s.chunkValue(row), value))
        {
            std::printf("row %s: the plug-in's chunk holds %g, expected %g\n", rowText(row).c_str(),
                        (double) s.chunkValue(row), (double) value);
            ++faults;
        }
        if (! same(s.ports[(size_t) row], value))
        {
            std::printf("row %s: Ardour stores %g, expected %g\n", rowText(row).c_str(), (double) s.ports[(size_t) row],
                        (double) value);
            ++faults;
        }
    }
    return faults;
}

int checkSameSession(const SavedPlugin& a, const SavedPlugin& b)
{
    int faults = 0;
    for (int row = 0; row < kRows; ++row)
    {
        if (! same(a.chunkValue(row), b.chunkValue(row)))
        {
            std::printf("row %s: the first chunk holds %g, the second %g\n", rowText(row).c_str(),
                        (double) a.chunkValue(row), (double) b.chunkValue(row));
            ++faults;
        }
        if (! same(a.ports[(size_t) row], b.ports[(size_t) row]))
        {
            std::printf("row %s: Ardour first stored %g, then %g\n", rowText(row).c_str(), (double) a.ports[(size_t) row],
                        (double) b.ports[(size_t) row]);
            ++faults;
        }
    }
    if (faults == 0 && a.chunk != b.chunk)
    {
        std::printf("the two chunks differ outside the parameter values (settings or customize sections)\n");
        ++faults;
    }
    return faults;
}

// The sample bytes of a WAV file (its "data" chunk, as far as the file holds it), its bits
// per sample and channels, and the size its data chunk claims; the other chunks are left out.
struct WavSamples
{
    std::string bytes;
    int bitsPerSample = 0, channels = 0;
    uint64_t claimed = 0;
};

WavSamples samplesOf(const std::string& path)
{
    std::string f;
    if (! readFile(path, f))
    {
        std::fprintf(stderr, "cannot read %s\n", path.c_str());
        std::exit(2);
    }
    if (f.size() < 12 || f.compare(0, 4, "RIFF") != 0 || f.compare(8, 4, "WAVE") != 0)
        throw Failure { path + " is not a WAV file" };
    const std::vector<uint8_t> b(f.begin(), f.end());
    WavSamples w;
    for (size_t at = 12; at + 8 <= b.size();)
    {
        const uint32_t size = u32At(b, at + 4);
        if (f.compare(at, 4, "fmt ") == 0 && at + 24 <= b.size())
        {
            w.channels = b[at + 10] | b[at + 11] << 8;
            w.bitsPerSample = b[at + 22] | b[at + 23] << 8;
        }
        if (f.compare(at, 4, "data") == 0)
        {
            w.claimed = size;
            w.bytes = f.substr(at + 8, std::min<size_t>(size, b.size() - at - 8));
            return w;
        }
        at += 8 + (size_t) size + (size & 1);
    }
    throw Failure { path + " has no data chunk" };
}

int checkSameRender(const std::string& first, const std::string& second)
{
    const auto wa = samplesOf(first), wb = samplesOf(second);
    if (wa.bitsPerSample != 32 || wb.bitsPerSample != 32)
        throw Failure { "the exports are not 32-bit float WAV files" };
    const std::string &a = wa.bytes, &b = wb.bytes;
    const size_t n = std::min(a.size(), b.size()) / 4;
    float peak = 0.0f;
    size_t differing = 0, firstDifference = 0;
    for (size_t i = 0; i < n; ++i)
    {
        float x, y;
        std::memcpy(&x, a.data() + 4 * i, 4);
        std::memcpy(&y, b.data() + 4 * i, 4);
        peak = std::max(peak, std::fabs(x));
        if (std::memcmp(&x, &y, 4) != 0 && differing++ == 0)
            firstDifference = i;
    }
    int faults = 0;
    if (a.size() != b.size())
    {
        std::printf("the exports differ in length: %zu and %zu bytes of samples\n", a.size(), b.size());
        ++faults;
    }
    if (differing > 0)
    {
        std::printf("%zu of %zu samples differ, the first at sample %zu (frame %zu)\n", differing, n, firstDifference,
                    firstDifference / 2);
        ++faults;
    }
    if (n == 0 || peak < 1.0e-3f)
    {
        std::printf("the first export is silent (peak %g over %zu samples)\n", (double) peak, n);
        ++faults;
    }
    if (faults == 0)
        std::printf("the two exports hold the same %zu samples (peak %g)\n", n, (double) peak);
    return faults;
}

// A time as Ardour writes it: "a" (audio time, superclock ticks) or "b" (beat time, ticks),
// then a non-negative count; -1 when it is not one.
long long timeCount(const std::string& when)
{
    if (when.size() < 2 || (when[0] != 'a' && when[0] != 'b')
        || when.find_first_not_of("0123456789", 1) != std::string::npos || when.size() > 19)
        return -1;
    return std::atoll(when.c_str() + 1);
}

// Each lane that plays steps, and the chunk holds its value at the session's start (0).
int checkLanes(const SavedPlugin& s)
{
    if (timeCount(s.rangeStart) != 0)
        throw Failure { "the session range starts at " + (s.rangeStart.empty() ? "nothing" : s.rangeStart) + ", not 0" };
    int faults = 0, playing = 0;
    for (const auto& [row, lane] : s.lanes)
    {
        if (lane.state == "Off" || row < 0 || row >= kRows)
            continue;
        ++playing;
        if (lane.style != "Discrete")
        {
            std::printf("row %s: its lane is %s, not Discrete\n", rowText(row).c_str(), lane.style.c_str());
            ++faults;
        }
        if (lane.points.empty())
        {
            std::printf("row %s: its lane plays but holds no point\n", rowText(row).c_str());
            ++faults;
            continue;
        }
        // Before its first point a lane holds that point's value; then each point's value
        // until the next one.
        double atStart = lane.points.front().second;
        for (const auto& [when, value] : lane.points)
        {
            const long long t = timeCount(when);
            if (t < 0)
                throw Failure { "row " + rowText(row) + ": a point of its lane is at " + when };
            if (t == 0)
                atStart = value;
        }
        if (! same(s.chunkValue(row), (float) atStart))
        {
            std::printf("row %s: its lane starts at %g, the plug-in's chunk holds %g\n", rowText(row).c_str(), atStart,
                        (double) s.chunkValue(row));
            ++faults;
        }
    }
    if (playing == 0)
    {
        std::printf("no automation lane of the plug-in plays\n");
        ++faults;
    }
    return faults;
}

// The export holds the whole session range: 32-bit samples, as many frames as the range.
constexpr long long kSuperclockPerSecond = 282240000;   // Ardour 7's audio time unit

int checkRender(const std::string& wav, const SavedPlugin& s, long long rate)
{
    const long long start = timeCount(s.rangeStart), end = timeCount(s.rangeEnd);
    if (s.rangeStart[0] != 'a' || s.rangeEnd[0] != 'a' || start < 0 || end <= start)
        throw Failure { "the session range " + s.rangeStart + " to " + s.rangeEnd + " is not one in audio time" };
    const long long frames = (end - start) / kSuperclockPerSecond * rate
                             + (end - start) % kSuperclockPerSecond * rate / kSuperclockPerSecond;
    const auto w = samplesOf(wav);
    if (w.bitsPerSample != 32 || w.channels < 1)
        throw Failure { wav + " is not a 32-bit WAV file" };
    const uint64_t wanted = (uint64_t) frames * (uint64_t) w.channels * 4;
    if (w.claimed != wanted || w.bytes.size() != wanted)
    {
        std::printf("%s holds %zu bytes of samples and claims %llu, the session range takes %llu (%lld frames)\n",
                    wav.c_str(), w.bytes.size(), (unsigned long long) w.claimed, (unsigned long long) wanted, frames);
        return 1;
    }
    return 0;
}

// The sample rate that a session file names.
long long sessionRate(const std::string& path)
{
    std::string text, rate;
    const auto tags = readFile(path, text) ? startTags(text, "Session") : std::vector<std::string> {};
    if (tags.empty() || ! attribute(tags.front(), "sample-rate", rate) || std::atoll(rate.c_str()) <= 0)
        throw Failure { path + " names no sample rate" };
    return std::atoll(rate.c_str());
}

// One process cycle of the block logger's record: "<position> <samples> <rolling> <moving>".
struct Cycle
{
    long long position = 0;
    int frames = 0;
    bool rolling = false, moving = false;
};

std::vector<Cycle> readCycles(const std::string& path)
{
    std::string text;
    if (! readFile(path, text))
    {
        std::fprintf(stderr, "cannot read %s\n", path.c_str());
        std::exit(2);
    }
    std::vector<Cycle> cycles;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
    {
        std::istringstream fields(line);
        Cycle c;
        int rolling = -1, moving = -1;
        std::string rest;
        fields >> c.position >> c.frames >> rolling >> moving;
        if (! fields || (fields >> rest) || c.frames < 1 || c.frames > 65536 || rolling < 0 || rolling > 1 || moving < 0
            || moving > 1 || (rolling == 1 && moving == 0) || std::llabs(c.position) > (1LL << 40))
            throw Failure { path + ": not a cycle of the block logger: " + line };
        c.rolling = rolling == 1;
        c.moving = moving == 1;
        cycles.push_back(c);
    }
    if (cycles.empty())
        throw Failure { path + " records no cycle" };
    return cycles;
}

// The one tempo and meter of a session (the reference plays no tempo change).
struct SessionTime
{
    long long rate = 0;
    double quartersPerMinute = 0.0;
};

SessionTime sessionTime(const std::string& path)
{
    std::string text, scps, npm, noteType, divisions, noteValue;
    if (! readFile(path, text))
        throw Failure { "cannot read " + path };
    SessionTime t;
    t.rate = sessionRate(path);
    const auto maps = startTags(text, "TempoMap");
    const auto tempos = startTags(text, "Tempo"), meters = startTags(text, "Meter");
    if (maps.size() != 1 || ! attribute(maps[0], "superclocks-per-second", scps)
        || std::atoll(scps.c_str()) != kSuperclockPerSecond || tempos.size() != 1 || meters.size() != 1
        || ! attribute(tempos[0], "npm", npm) || ! attribute(tempos[0], "note-type", noteType) || noteType != "4"
        || ! attribute(meters[0], "divisions-per-bar", divisions) || ! attribute(meters[0], "note-value", noteValue)
        || divisions != "4" || noteValue != "4" || kSuperclockPerSecond % t.rate != 0)
        throw Failure { path + " is not a session of one tempo in quarter notes, in 4/4, at a rate that divides "
                        + std::to_string(kSuperclockPerSecond) };
    t.quartersPerMinute = std::strtod(npm.c_str(), nullptr);
    if (! (t.quartersPerMinute >= 1.0 && t.quartersPerMinute <= 1000.0) || std::floor(t.quartersPerMinute) != t.quartersPerMinute)
        throw Failure { path + ": a tempo of " + npm + " is not a whole number of quarter notes a minute" };
    return t;
}

// Ardour 7's musical time of a sample: the tempo map's quarter notes in whole ticks (1920
// a quarter note), the nearest.
long long ardourTicks(long long sample, const SessionTime& t)
{
    const long long superclock = sample * (kSuperclockPerSecond / t.rate);
    const long long perQuarter = kSuperclockPerSecond * 60 / (long long) t.quartersPerMinute;
    const long long scaled = superclock * 1920;
    return scaled >= 0 ? (scaled + perQuarter / 2) / perQuarter : -((-scaled + perQuarter / 2) / perQuarter);
}

// The musical position of a sample as Ardour's VST3 host gives it: beats plus ticks.
double ardourQuarters(long long sample, const SessionTime& t)
{
    const long long ticks = ardourTicks(sample, t);
    return (double) (ticks / 1920) + (double) (ticks % 1920) / 1920.0;
}

// A lane's value at a sample: the lane steps (Discrete), holding each point's value from
// its time on, and its first point's value before it. Ardour compares in the lane's own
// time: audio time in superclock ticks, beat time in ticks (the sample's time rounded to
// them). `before`: only the points before the sample count (the end of a cycle), not one
// at it.
double laneValue(const Lane& lane, long long sample, bool before, const SessionTime& t)
{
    const long long superclock = sample * (kSuperclockPerSecond / t.rate), ticks = ardourTicks(sample, t);
    double value = lane.points.front().second;
    for (const auto& [when, v] : lane.points)
    {
        const long long at = timeCount(when);
        if (at < 0)
            throw Failure { "a lane point at " + when + " is not a time of this session" };
        const long long now = when[0] == 'a' ? superclock : ticks;
        if (before ? at < now : at <= now)
            value = v;
    }
    return value;
}

// What Ardour 7 fed the plug-in in each cycle of an export, as `tvq_host replay` plays it.
// - The position: the cycle's transport position; a cycle of the pre-roll (the transport
//   moving before it rolls, while what the track delays fills up) is told a position that
//   many samples before the transport's, so that the pre-roll's positions run up to where
//   the transport starts. The transport plays while it moves.
// - The values: each lane that plays, in every cycle (the plug-in takes a value that
//   differs from its own). Ardour passes a lane's changes inside a rolling cycle at their
//   offsets, and JUCE's VST3 wrapper applies the last one at the block's start: a rolling
//   cycle gets the lane's value at its end (its last point before the cycle's end, in the
//   lane's time: a beat-time point rounded to a tick a sample or two before a cycle's end
//   falls in the next cycle), a standing one its value at the position. A two-state row
//   gets 0 or 1 (Ardour rounds a toggle).
void replayScript(const std::string& sessionPath, const std::string& blocksPath, const std::string& statePath,
                  const std::string& scriptPath)
{
    const auto saved = readSession(sessionPath);
    const auto t = sessionTime(sessionPath);
    const auto cycles = readCycles(blocksPath);
    if (saved.portIds.size() < (size_t) kRows)
        throw Failure { "the session names the ids of " + std::to_string(saved.portIds.size()) + " parameters" };
    std::vector<std::pair<int, const Lane*>> playing;
    for (const auto& [row, lane] : saved.lanes)
        if (lane.state != "Off" && row >= 0 && row < kRows && ! lane.points.empty())
            playing.emplace_back(row, &lane);

    std::ofstream state(statePath, std::ios::binary | std::ios::trunc);
    state.write(reinterpret_cast<const char*>(saved.component.data()), (std::streamsize) saved.component.size());
    std::ofstream script(scriptPath, std::ios::trunc);
    int largest = 0;
    for (const auto& c : cycles)
        largest = std::max(largest, c.frames);
    script << "rate " << t.rate << " block " << largest << " offline 1\n";
    char number[64];
    for (size_t i = 0; i < cycles.size(); ++i)
    {
        const auto& c = cycles[i];
        long long start = c.position;
        if (c.moving && ! c.rolling)
        {
            long long ahead = 0;
            size_t k = i;
            for (; k < cycles.size() && ! cycles[k].rolling; ++k)
                ahead += cycles[k].frames;
            if (k == cycles.size() || ! cycles[k].moving)
                throw Failure { blocksPath + ": a cycle of the pre-roll is not followed by the transport rolling" };
            start = cycles[k].position - ahead;
        }
        const double quarters = ardourQuarters(start, t);
        // Ardour's bar position: its bar number (from 1) times 4.
        const double barStart = 4.0 * (std::floor(std::max(quarters, 0.0) / 4.0) + 1.0);
        std::snprintf(number, sizeof(number), "%.17g %.17g", quarters, barStart);
        script << c.frames << ' ' << start << ' ' << (c.moving ? 1 : 0) << ' ' << number << ' ' << t.quartersPerMinute;
        for (const auto& [row, lane] : playing)
        {
            double v = c.rolling ? laneValue(*lane, start + c.frames, true, t) : laneValue(*lane, start, false, t);
            if (gParaTable[row].maxValue - gParaTable[row].minValue == 1)
                v = v >= 0.5 ? 1.0 : 0.0;
            std::snprintf(number, sizeof(number), "%.9g", (double) (float) v);
            script << ' ' << saved.portIds[(size_t) row] << '=' << number;
        }
        script << '\n';
    }
    if (! state || ! script)
        throw Failure { "cannot write " + statePath + " or " + scriptPath };
}

// The export against the reference render: the reference holds every cycle's output (each
// cycle's left samples, then its right ones); the export starts with the output of the
// first cycle that rolls (Ardour's pre-roll has filled the plug-in's delay by then) and
// must hold exactly the samples from there on, every one finite.
int checkReference(const std::string& wavPath, const std::string& blocksPath, const std::string& referencePath)
{
    const auto w = samplesOf(wavPath);
    if (w.bitsPerSample != 32 || w.channels != 2)
        throw Failure { wavPath + " is not a stereo 32-bit float WAV file" };
    const auto cycles = readCycles(blocksPath);
    std::string raw;
    if (! readFile(referencePath, raw))
    {
        std::fprintf(stderr, "cannot read %s\n", referencePath.c_str());
        std::exit(2);
    }
    size_t total = 0, rollsAt = 0;
    bool rolled = false;
    for (const auto& c : cycles)
    {
        if (c.rolling && ! rolled)
        {
            rolled = true;
            rollsAt = total;
        }
        total += (size_t) c.frames;
    }
    if (! rolled)
        throw Failure { blocksPath + ": the transport never rolled" };
    if (raw.size() != total * 8)
        throw Failure { referencePath + " holds " + std::to_string(raw.size()) + " bytes, the cycles take "
                        + std::to_string(total * 8) };
    // The reference in frames, from planar cycles.
    std::vector<float> ref(total * 2);
    size_t at = 0, frame = 0;
    for (const auto& c : cycles)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int k = 0; k < c.frames; ++k, at += 4)
                std::memcpy(&ref[2 * (frame + (size_t) k) + (size_t) ch], raw.data() + at, 4);
        frame += (size_t) c.frames;
    }
    const size_t frames = w.bytes.size() / 8;
    if (rollsAt + frames > total)
        throw Failure { "the export holds " + std::to_string(frames) + " frames, the reference "
                        + std::to_string(total - rollsAt) + " after the transport rolled" };
    size_t differing = 0, first = 0, notFinite = 0;
    double largest = 0.0;
    float peak = 0.0f;
    for (size_t i = 0; i < 2 * frames; ++i)
    {
        float x, y = ref[2 * rollsAt + i];
        std::memcpy(&x, w.bytes.data() + 4 * i, 4);
        if (! std::isfinite(x))
            ++notFinite;
        else
            peak = std::max(peak, std::fabs(x));
        if (std::memcmp(&x, &y, 4) != 0)
        {
            if (differing++ == 0)
                first = i;
            const double d = std::fabs((double) x - (double) y);
            largest = std::isfinite(d) ? std::max(largest, d) : largest;
        }
    }
    int faults = 0;
    if (differing > 0)
    {
        float x, y = ref[2 * rollsAt + first];
        std::memcpy(&x, w.bytes.data() + 4 * first, 4);
        std::printf("%zu of %zu samples differ from the reference render, the first at frame %zu (%s): %.9g, the "
                    "reference %.9g; the largest difference %.3g\n",
                    differing, 2 * frames, first / 2, first % 2 == 0 ? "left" : "right", (double) x, (double) y, largest);
        ++faults;
    }
    if (notFinite > 0)
    {
        std::printf("%zu samples of the export are not finite numbers\n", notFinite);
        ++faults;
    }
    if (frames == 0 || peak < 1.0e-3f)
    {
        std::printf("the export is silent (peak %g over %zu frames)\n", (double) peak, frames);
        ++faults;
    }
    if (faults == 0)
        std::printf("the export holds the reference render's %zu frames exactly (peak %g)\n", frames, (double) peak);
    return faults;
}

// The fixed input of the pinned render: a saw at 440 Hz on the left, one at 110 Hz on the
// right, a burst of noise every half second and a silent stretch from 6 s to 6.5 s. Each
// value is a small integer times a power of two, so that it is exact as a float.
void writeTestInput(const std::string& blocksPath, const std::string& inputPath)
{
    const auto cycles = readCycles(blocksPath);
    std::ofstream out(inputPath, std::ios::binary | std::ios::trunc);
    uint32_t seed = 1;
    long long n = 0;
    std::vector<float> left, right;
    for (const auto& c : cycles)
    {
        left.resize((size_t) c.frames);
        right.resize((size_t) c.frames);
        for (int i = 0; i < c.frames; ++i, ++n)
        {
            seed = seed * 1664525u + 1013904223u;
            const bool silent = n >= 288000 && n < 312000;
            const bool burst = n % 24000 < 2400;
            const auto saw = [&](long long period) { return (float) ((n % period) - period / 2) / (float) period; };
            const float noise = burst ? (float) ((int32_t) (seed >> 16) - 32768) / 131072.0f : 0.0f;
            left[(size_t) i] = silent ? 0.0f : 0.5f * saw(109) + noise;
            right[(size_t) i] = silent ? 0.0f : 0.5f * saw(436) - noise;
        }
        out.write(reinterpret_cast<const char*>(left.data()), (std::streamsize) (left.size() * sizeof(float)));
        out.write(reinterpret_cast<const char*>(right.data()), (std::streamsize) (right.size() * sizeof(float)));
    }
    if (! out)
        throw Failure { "cannot write " + inputPath };
}

std::map<int, float> expectations(int argc, char** argv, int from)
{
    std::map<int, float> out;
    for (int i = from; i < argc; ++i)
    {
        const std::string arg = argv[i];
        const auto eq = arg.find('=');
        const int row = eq == std::string::npos ? -1 : std::atoi(arg.substr(0, eq).c_str());
        if (row < 0 || row >= kRows)
        {
            std::fprintf(stderr, "not a row=value: %s\n", arg.c_str());
            std::exit(2);
        }
        out[row] = std::strtof(arg.c_str() + eq + 1, nullptr);
    }
    return out;
}
} // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    try
    {
        int faults;
        if (mode == "values" && argc >= 3)
            faults = checkValues(readSession(argv[2]), expectations(argc, argv, 3));
        else if (mode == "same-session" && argc == 4)
            faults = checkSameSession(readSession(argv[2]), readSession(argv[3]));
        else if (mode == "same-render" && argc == 4)
            faults = checkSameRender(argv[2], argv[3]);
        else if (mode == "lanes" && argc == 3)
            faults = checkLanes(readSession(argv[2]));
        else if (mode == "render" && argc == 4)
            faults = checkRender(argv[2], readSession(argv[3]), sessionRate(argv[3]));
        else if (mode == "replay-script" && argc == 6)
        {
            replayScript(argv[2], argv[3], argv[4], argv[5]);
            return 0;
        }
        else if (mode == "reference" && argc == 5)
            faults = checkReference(argv[2], argv[3], argv[4]);
        else if (mode == "test-input" && argc == 4)
        {
            writeTestInput(argv[2], argv[3]);
            return 0;
        }
        else
        {
            std::fprintf(stderr, "usage: tvq_ardour_check values <session> [row=value ...] | same-session <a> <b> | "
                                 "same-render <a.wav> <b.wav> | lanes <session> | render <export.wav> <session> | "
                                 "replay-script <session> <blocks> <state out> <script out> | "
                                 "reference <export.wav> <blocks> <reference.raw> | test-input <blocks> <input out>\n");
            return 2;
        }
        std::printf("%s: %d fault(s)\n", mode.c_str(), faults);
        return faults == 0 ? 0 : 1;
    }
    catch (const Failure& f)
    {
        std::printf("%s\n", f.what.c_str());
        return 1;
    }
}
