/*
 * Adds up the allocations, frees and locks counted on one thread and turns the first one's call
 * stack into readable text. begin() arms the calling thread's counters, and end() disarms them,
 * adds the counts to the totals and formats the stack. Each raw frame is split into path, symbol
 * and offset, then demangled if it has a symbol or looked up with addr2line if it has only an
 * offset. report() joins the totals and the saved text.
 */
#include "tests/rtwatch/RealtimeWatch.h"

#include <cxxabi.h>
#include <execinfo.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "tests/rtwatch/rtwatch_hooks.h"

namespace rtwatch
{
namespace
{
struct Frame
{
    std::string path, symbol, offset;
};

// backtrace_symbols gives "path(symbol+0x12) [0x...]", or "path(+0x12) [0x...]" when the
// symbol is not exported.
Frame parseFrame(const char* raw)
{
    const std::string s(raw);
    const auto open = s.find('('), plus = s.find('+', open), close = s.find(')', open);
    if (open == std::string::npos || plus == std::string::npos || close == std::string::npos)
        return { s, {}, {} };
    // For "./t(foo+0x12) [0x9]" this gives "./t", "foo" and "0x12"; for "./t(+0x12)" the symbol is
    // empty, which sends the frame to lookUp().
    return { s.substr(0, open), s.substr(open + 1, plus - open - 1), s.substr(plus + 1, close - plus - 1) };
}

std::string demangle(const std::string& mangled)
{
    int status = 0;
    char* name = abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status);
    std::string out = (status == 0 && name != nullptr) ? name : mangled;
    std::free(name);
    return out;
}

// Names an unexported function (the test binary's own code) from the binary's symbol
// table and line tables, as addr2line reads them.
std::string lookUp(const Frame& f)
{
    const std::string command = "addr2line -C -f -i -p -e '" + f.path + "' " + f.offset + " 2>/dev/null";
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r"))
    {
        char line[512];
        while (std::fgets(line, sizeof line, pipe) != nullptr)
            out += line;
        pclose(pipe);
    }
    while (! out.empty() && (out.back() == '\n' || out.back() == ' '))
        out.pop_back();
    for (size_t at = out.find('\n'); at != std::string::npos; at = out.find('\n', at + 1))
        out.insert(at + 1, "       ");   // the lines of functions inlined there
    return out.empty() || out.rfind("??", 0) == 0 ? f.path + " +" + f.offset : out;
}

std::string readableFrame(const char* raw)
{
    const Frame f = parseFrame(raw);
    if (f.offset.empty())
        return f.path;
    if (f.symbol.empty())
        return lookUp(f);
    return demangle(f.symbol) + " +" + f.offset + " (" + f.path + ")";
}

const char* kindName(int kind)
{
    switch (kind)
    {
        case RTW_ALLOC: return "allocation";
        case RTW_FREE: return "free";
        default: return "lock";
    }
}
} // namespace

AudioThreadWatch::~AudioThreadWatch()
{
    // The counters are per thread, so a watch still armed here must be destroyed on the thread
    // that called begin().
    if (armed)
        end();
}

void AudioThreadWatch::begin()
{
    armed = true;
    rtw_arm();
}

void AudioThreadWatch::end()
{
    rtw_counts c {};
    rtw_first first {};
    // Disarming comes first, so the strings and the addr2line pipe below are not counted.
    rtw_disarm(&c, &first);
    armed = false;
    total.allocations += c.allocations;
    total.frees += c.frees;
    total.locks += c.locks;

    // Only the first begin/end pair that saw an event fills this text; later pairs just add to the
    // totals.
    if (firstEvent.empty() && first.kind != 0)
    {
        std::ostringstream os;
        os << "first event: " << kindName(first.kind);
        if (first.kind == RTW_ALLOC)
            os << " of " << first.size << " bytes";
        os << "\n";
        char** names = backtrace_symbols(first.frames, first.frameCount);
        // Frame 0 is the watch itself, frame 1 the allocator or lock entry point.
        for (int i = 1; i < first.frameCount; ++i)
            os << "    #" << i << " " << (names != nullptr ? readableFrame(names[i]) : std::string("?")) << "\n";
        // backtrace_symbols returns one block holding every string, so a single free releases them
        // all.
        std::free(names);
        firstEvent = os.str();
    }
}

std::string AudioThreadWatch::report() const
{
    std::ostringstream os;
    os << "on the watched thread: " << total.allocations << " allocations, " << total.frees << " frees, "
       << total.locks << " locks\n"
       << firstEvent;
    return os.str();
}
} // namespace rtwatch
