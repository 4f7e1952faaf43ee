/*
 * Drives one LV2 plug-in directly: it opens the bundle's binary, wires the ports to buffers of its
 * own and hands over hand-built atom sequences with the audio. load has to succeed first, because
 * it sizes the buffers and connects them. setParameter and sendAtom just queue; run then writes
 * the queue and an optional position into the control buffer and lets the plug-in process. A
 * scripted transport supplies those positions: cycle returns a pointer that run accepts and moves
 * its clock on by the frames it is told, so both need the same block length.
 */
#include "tests/host/Lv2DirectHost.h"
#include "tests/core/AtomBuilder.h"

#include <dlfcn.h>

#include <algorithm>
#include <cmath>

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/patch/patch.h>
#include <lv2/time/time.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>

namespace lv2direct
{
namespace
{
// Both sizes are multiples of 8, so dividing them for the uint64_t buffers loses nothing: 65536
// bytes become 8192 words.
constexpr size_t kAtomBytes = 1 << 16;
constexpr size_t kControlBytes = 1 << 18;   // room for an atom larger than the plug-in's copy

using Writer = lv2atoms::AtomWriter;
} // namespace

Host::Host() = default;

// The order matters: deactivate and cleanup are code inside the library, so dlclose has to come
// last. After a load that failed before instantiation the handle is null and just the library is
// closed.
Host::~Host()
{
    if (descriptor != nullptr && handle != nullptr)
    {
        // LV2 lets a plug-in leave this callback null, as with activate in load.
        if (descriptor->deactivate != nullptr)
            descriptor->deactivate(handle);
        descriptor->cleanup(handle);
    }
    if (library != nullptr)
        dlclose(library);
}

// An id is the URI's index in uris. That table starts with one placeholder entry, so the first URI
// mapped gets 1 and 0 stays free, which LV2 reserves for "no id". A URI seen before gets its old
// id back. The lock is there because a plug-in may map from another thread.
uint32_t Host::map(const char* uri)
{
    const std::lock_guard<std::mutex> guard(mapLock);
    const auto it = ids.find(uri);
    if (it != ids.end())
        return it->second;
    const auto id = (uint32_t) uris.size();
    uris.emplace_back(uri);
    ids.emplace(uri, id);
    return id;
}

// Runs from finding the binary to activation and stops at the first failure. What was opened by
// then stays in the members, and the destructor releases it.
bool Host::load(const std::string& bundle, const std::string& uri, double rate, uint32_t maxBlock, std::string& error)
{
    namespace fs = std::filesystem;
    pluginUri = uri;
    maxFrames = maxBlock;

    // The bundle's one binary, and the port indices from its description.
    std::string binary;
    // With an error code a bundle that cannot be opened gives an empty iteration instead of an
    // exception, and the check for an empty path below reports it.
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(bundle, ec))
        if (entry.path().extension() == ".so")
            binary = entry.path().string();
    if (binary.empty())
    {
        error = "no binary in " + bundle;
        return false;
    }
    std::ifstream ttl(fs::path(bundle) / "dsp.ttl");
    std::stringstream text;
    text << ttl.rdbuf();
    const std::string description = text.str();
    const std::regex index("lv2:index ([0-9]+)"), symbol("lv2:symbol \"([A-Za-z0-9_]+)\"");
    // Takes each index in the description and looks for the symbol in the same bracketed block, so
    // their order in the block does not matter. A block with lv2:index 4 and lv2:symbol "in" gives
    // ports["in"] the index 4.
    for (std::sregex_iterator it(description.begin(), description.end(), index), end; it != end; ++it)
    {
        // The port block around the index: from the '[' before it to the ']' after it.
        const auto at = (size_t) it->position();
        const size_t open = description.rfind('[', at), close = description.find(']', at);
        if (open == std::string::npos || close == std::string::npos)
            continue;
        const std::string block = description.substr(open, close - open);
        std::smatch s;
        if (std::regex_search(block, s, symbol))
            ports[s[1]] = Port { (uint32_t) std::stoul((*it)[1]), true };
    }
    // Looking up a missing symbol with [] inserts an entry whose found is false, so the lookup
    // itself is the test. The optional ports further down rely on the same thing.
    for (const char* needed : { "audio_in_1", "audio_in_2", "audio_out_1", "audio_out_2", "in", "out" })
        if (! ports[needed].found)
        {
            error = std::string("the description has no port ") + needed;
            return false;
        }

    binaryFile = fs::canonical(binary, ec).string();
    // RTLD_NOW makes an unresolved symbol fail here, with a message, and not in the middle of a
    // block. RTLD_LOCAL keeps the binary's symbols from resolving those of libraries loaded later.
    library = dlopen(binary.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
    {
        error = dlerror();
        return false;
    }
    using Entry = const LV2_Descriptor* (*) (uint32_t);
    auto entry = reinterpret_cast<Entry>(dlsym(library, "lv2_descriptor"));
    // LV2 lists a binary's plug-ins by rising index until a null descriptor. A binary without the
    // entry point skips the loop and ends in the same error as an unknown URI.
    for (uint32_t i = 0; entry != nullptr && descriptor == nullptr; ++i)
    {
        const auto* d = entry(i);
        if (d == nullptr)
            break;
        if (uri == d->URI)
            descriptor = d;
    }
    if (descriptor == nullptr)
    {
        error = binary + " does not hold " + uri;
        return false;
    }

    // The lambdas capture nothing, so they convert to the C function pointers LV2 wants; the host
    // travels in the handle.
    LV2_URID_Map mapFeature { this, [](LV2_URID_Map_Handle h, const char* u) { return static_cast<Host*>(h)->map(u); } };
    LV2_URID_Unmap unmapFeature { this, [](LV2_URID_Unmap_Handle h, LV2_URID id) -> const char* {
                                     auto* self = static_cast<Host*>(h);
                                     const std::lock_guard<std::mutex> guard(self->mapLock);
                                     return id < self->uris.size() ? self->uris[id].c_str() : nullptr;
                                 } };
    // An option passes a pointer with a size and a type, so the values are first copied into
    // variables of exactly the types announced: 32-bit int and float.
    const auto block = (int32_t) maxBlock;
    const auto one = (int32_t) 1;
    const auto sampleRate = (float) rate;
    const LV2_URID atomInt = map(LV2_ATOM__Int), atomFloat = map(LV2_ATOM__Float);
    // A maxBlock of 512 announces blocks of 1 to 512 frames, which the clamp in run and
    // runWithInput keeps from above. The entry of zeros ends the list.
    const LV2_Options_Option options[] {
        { LV2_OPTIONS_INSTANCE, 0, map(LV2_BUF_SIZE__maxBlockLength), sizeof block, atomInt, &block },
        { LV2_OPTIONS_INSTANCE, 0, map(LV2_BUF_SIZE__minBlockLength), sizeof one, atomInt, &one },
        { LV2_OPTIONS_INSTANCE, 0, map(LV2_BUF_SIZE__nominalBlockLength), sizeof block, atomInt, &block },
        { LV2_OPTIONS_INSTANCE, 0, map("http://lv2plug.in/ns/ext/parameters#sampleRate"), sizeof sampleRate, atomFloat,
          &sampleRate },
        { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
    };
    const LV2_Feature mapF { LV2_URID__map, &mapFeature }, unmapF { LV2_URID__unmap, &unmapFeature },
        optionsF { LV2_OPTIONS__options, const_cast<LV2_Options_Option*>(options) },
        boundedF { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    const LV2_Feature* features[] { &mapF, &unmapF, &optionsF, &boundedF, nullptr };

    handle = descriptor->instantiate(descriptor, rate, bundle.c_str(), features);
    if (handle == nullptr)
    {
        error = "the plug-in did not instantiate";
        return false;
    }
    // The buffers get their final size before they are connected, because the plug-in keeps the
    // raw pointers. Resizing one later would leave its port pointing at freed memory.
    control.assign(kControlBytes / 8, 0);
    notify.assign(kAtomBytes / 8, 0);
    inL.assign(maxBlock, 0.0f);
    inR.assign(maxBlock, 0.0f);
    outL.assign(maxBlock, 0.0f);
    outR.assign(maxBlock, 0.0f);
    descriptor->connect_port(handle, ports["audio_in_1"].index, inL.data());
    descriptor->connect_port(handle, ports["audio_in_2"].index, inR.data());
    descriptor->connect_port(handle, ports["audio_out_1"].index, outL.data());
    descriptor->connect_port(handle, ports["audio_out_2"].index, outR.data());
    descriptor->connect_port(handle, ports["in"].index, control.data());
    descriptor->connect_port(handle, ports["out"].index, notify.data());
    // From here on the ports are optional and are connected just when the description names them.
    // They point at members, which live as long as the instance.
    if (ports["latency"].found)
        descriptor->connect_port(handle, ports["latency"].index, &latency);
    if (ports["freeWheeling"].found)
        descriptor->connect_port(handle, ports["freeWheeling"].index, &freeWheeling);
    if (ports["enabled"].found)
        descriptor->connect_port(handle, ports["enabled"].index, &enabled);
    if (descriptor->activate != nullptr)
        descriptor->activate(handle);
    return true;
}

void Host::setParameter(const std::string& name, float value)
{
    pending.push_back({ name, value, {} });
}

// The atom must not be empty: writeInput tells a raw atom from a parameter change by its having
// bytes.
void Host::sendAtom(std::vector<uint8_t> atom)
{
    pending.push_back({ "", 0.0f, std::move(atom) });
}

// Builds the sequence in a local vector and copies it into the control buffer at the end. Size
// fields start at 0 and are closed once the content behind them is known.
void Host::writeInput(const TimeFields* position, uint32_t positionAt)
{
    std::vector<uint8_t> bytes;
    bytes.reserve(kControlBytes);
    Writer w(bytes);
    w.put(LV2_Atom { 0, map(LV2_ATOM__Sequence) });
    // Unit 0 means that the events' time stamps count audio frames.
    w.put(LV2_Atom_Sequence_Body { 0, 0 });

    // One event holding an object; `fill` writes its properties.
    auto object = [&](int64_t frames, LV2_URID otype, auto&& fill) {
        w.put(frames);   // the event's time in frames
        // Taken after the time stamp, so that the size is closed on the event's atom header and
        // not on its time.
        const size_t body = w.size();
        w.put(LV2_Atom { 0, map(LV2_ATOM__Object) });
        w.put(LV2_Atom_Object_Body { 0, otype });
        fill();
        w.closeAtom(body);
        // LV2 starts each event on an 8-byte boundary but leaves the padding out of the atom's
        // size, so the padding follows closeAtom.
        w.pad();
    };
    // The size given is the value's own. A float property takes 16 bytes of key, context and atom
    // header, 4 of value and 4 of padding: 24 in all.
    auto property = [&](const char* key, LV2_URID type, const void* value, uint32_t size) {
        w.put(LV2_Atom_Property_Body { map(key), 0, LV2_Atom { size, type } });
        const auto* p = static_cast<const uint8_t*>(value);
        bytes.insert(bytes.end(), p, p + size);
        w.pad();
    };
    const LV2_URID atomLong = map(LV2_ATOM__Long), atomFloat = map(LV2_ATOM__Float), atomDouble = map(LV2_ATOM__Double),
                   atomInt = map(LV2_ATOM__Int), atomUrid = map(LV2_ATOM__URID);

    // The events in time order: a position at frame 0 before the parameter changes, one
    // later in the block after them.
    auto writePosition = [&] {
        object(positionAt, map(LV2_TIME__Position), [&] {
            const auto& p = *position;
            if (p.speed)
                property(LV2_TIME__speed, atomFloat, &*p.speed, sizeof(float));
            if (p.frame)
                property(LV2_TIME__frame, atomLong, &*p.frame, sizeof(int64_t));
            if (p.bar)
                property(LV2_TIME__bar, atomLong, &*p.bar, sizeof(int64_t));
            if (p.barBeat)
                property(LV2_TIME__barBeat, atomFloat, &*p.barBeat, sizeof(float));
            if (p.beat)
                property(LV2_TIME__beat, atomDouble, &*p.beat, sizeof(double));
            if (p.beatUnit)
                property(LV2_TIME__beatUnit, atomInt, &*p.beatUnit, sizeof(int32_t));
            if (p.beatsPerBar)
                property(LV2_TIME__beatsPerBar, atomFloat, &*p.beatsPerBar, sizeof(float));
            if (p.bpm)
                property(LV2_TIME__beatsPerMinute, atomFloat, &*p.bpm, sizeof(float));
        });
    };
    // Events in a sequence must not go back in time. The queued ones are all at frame 0, so a
    // position there may come first, but a later one has to wait until the queue is written.
    if (position != nullptr && positionAt == 0)
        writePosition();
    for (const auto& p : pending)
    {
        if (! p.atom.empty())
        {
            w.put(int64_t { 0 });
            bytes.insert(bytes.end(), p.atom.begin(), p.atom.end());
            w.pad();
            continue;
        }
        object(0, map(LV2_PATCH__Set), [&] {
            // For the plug-in URI urn:x and the name mix the key is urn:x:mix.
            const LV2_URID key = map((pluginUri + ":" + p.name).c_str());
            property(LV2_PATCH__property, atomUrid, &key, sizeof key);
            property(LV2_PATCH__value, atomFloat, &p.value, sizeof p.value);
        });
    }
    pending.clear();
    if (position != nullptr && positionAt != 0)
        writePosition();

    w.closeAtom(0);
    // The copy is capped at the room behind the offset: with an offset of 3 that is 262144 - 3 =
    // 262141 bytes.
    std::memcpy(reinterpret_cast<uint8_t*>(control.data()) + controlOffset, bytes.data(),
                std::min(bytes.size(), control.size() * 8 - controlOffset));
    clearOutput();
}

// The plug-in overwrites this header with its own output, so it is set afresh before each block.
// An atom's size excludes its 8-byte header, so the capacity announced is 65536 - 8 = 65528.
void Host::clearOutput()
{
    // The output port: an empty chunk of its whole capacity, for the plug-in to fill.
    LV2_Atom out { (uint32_t) (notify.size() * 8 - sizeof(LV2_Atom)), map(LV2_ATOM__Chunk) };
    std::memcpy(notify.data(), &out, sizeof out);
}

void Host::run(const float* inLeft, const float* inRight, float* outLeft, float* outRight, uint32_t frames,
               const TimeFields* position, uint32_t positionAt)
{
    // The internal buffers hold maxFrames samples, so a longer request is cut and the rest of the
    // caller's output stays untouched. This comes first because positionAt is then limited to the
    // shortened length.
    frames = std::min(frames, maxFrames);
    writeInput(position, std::min(positionAt, frames));
    process(inLeft, inRight, outLeft, outRight, frames);
}

void Host::runWithInput(const std::vector<uint8_t>& sequence, const float* inLeft, const float* inRight,
                        float* outLeft, float* outRight, uint32_t frames)
{
    // new[] gives memory aligned for any scalar, as LV2 asks of an atom buffer.
    const std::unique_ptr<uint8_t[]> exact(new uint8_t[sequence.size()]);
    std::copy(sequence.begin(), sequence.end(), exact.get());
    clearOutput();
    descriptor->connect_port(handle, ports["in"].index, exact.get());
    process(inLeft, inRight, outLeft, outRight, std::min(frames, maxFrames));
    // The exact buffer is freed on return, so the port must point back at the control buffer
    // before that.
    descriptor->connect_port(handle, ports["in"].index, reinterpret_cast<uint8_t*>(control.data()) + controlOffset);
}

// Needs a loaded plug-in. The offset is reduced to 0 to 7, so 11 acts as 3. writeInput copies to
// the same place, which keeps port and data together.
void Host::placeControlAt(size_t offset)
{
    controlOffset = offset % 8;
    descriptor->connect_port(handle, ports["in"].index, reinterpret_cast<uint8_t*>(control.data()) + controlOffset);
}

// The plug-in sees just the buffers connected in load, so no port is reconnected for audio. Input
// is copied before output is written back, so the caller may pass the same pointers for both. The
// callers have already limited frames.
void Host::process(const float* inLeft, const float* inRight, float* outLeft, float* outRight, uint32_t frames)
{
    std::copy(inLeft, inLeft + frames, inL.begin());
    std::copy(inRight, inRight + frames, inR.begin());
    descriptor->run(handle, frames);
    std::copy(outL.begin(), outL.begin() + frames, outLeft);
    std::copy(outR.begin(), outR.begin() + frames, outRight);
}
Transport::Transport(Speaks how, double sampleRate, float perBar, int32_t unit, double tempo)
    : speaks(how), rate(sampleRate), beatsPerBar(perBar), beatUnit(unit), bpm(tempo)
{
}

// Holds one change at a time, so a second call replaces the first. A negative bar means none is
// waiting.
void Transport::changeTempoAt(int64_t bar, double tempo)
{
    changeBar = bar;
    newBpm = tempo;
}

void Transport::locateToBar(int64_t bar)
{
    // The first frame at or after the bar's start, as the host's own grid places it.
    const double q = 4.0 / beatUnit, barStart = (double) bar * beatsPerBar * q;
    // In 4/4 at 120 and 48000 Hz, bar 2 starts at quarter 8, so from a fresh start now becomes 8 x
    // 60 x 48000 / 120 = 192000. The anchor then takes the exact bar start although the frame was
    // rounded up, so the position sent lies on the bar.
    now = (int64_t) std::ceil(anchorFrame + (barStart - anchorQuarters) * 60.0 * rate / bpm);
    anchorFrame = (double) now;
    anchorQuarters = barStart;
    relocated = true;
}

void Transport::setRolling(bool on)
{
    // The quarters must be read before anchorFrame moves, because quartersAt still needs the old
    // pair.
    anchorQuarters = quartersAt(now);
    anchorFrame = (double) now;
    rolling = on;
}

// Measured from the anchor and not summed cycle by cycle, so rounding does not build up. At 120
// and 48000 Hz, 24000 frames past the anchor are 24000 x 120 / 2880000 = 1 quarter.
double Transport::quartersAt(int64_t frame) const
{
    return anchorQuarters + ((double) frame - anchorFrame) * bpm / (60.0 * rate);
}

void Transport::fill(TimeFields& f) const
{
    const double q = 4.0 / beatUnit, quartersNow = quartersAt(now), beats = quartersNow / q;
    // The 1e-9 makes a position a rounding error short of a bar count as that bar, and max then
    // turns the tiny negative rest into 0.
    const double bar = std::floor(beats / beatsPerBar + 1e-9), inBar = std::max(0.0, beats - bar * beatsPerBar);
    f = TimeFields {};
    f.frame = now;
    f.speed = rolling ? 1.0f : 0.0f;
    f.bar = (int64_t) bar;
    f.beatUnit = beatUnit;
    f.beatsPerBar = beatsPerBar;
    f.bpm = (float) bpm;
    if (speaks == Speaks::OnceABeat)
    {
        // In 4/4 at quarter 9.5 the bar is 2 and inBar 1.5, so beat is 2 and barBeat 8.
        f.beat = std::floor(inBar + 1e-9) + 1.0;
        f.barBeat = (float) (bar * beatsPerBar);
    }
    else if (speaks == Speaks::EveryCycle)
    {
        // In 6/8 at quarter 4 there are 8 eighths, so bar is 1 and inBar 2; beat is sent as 4 and
        // barBeat as 2 x 0.5 = 1.
        f.beat = quartersNow;
        f.barBeat = (float) (inBar * q);
    }
    else
    {
        // In 6/8, 2.5 eighths into the bar give 2 + 0.5 x 0.5 = 2.25. beat stays unset after the
        // reset above, so writeInput leaves it out.
        const double whole = std::floor(inBar + 1e-9);
        f.barBeat = (float) (whole + (inBar - whole) * q);
        // A tempo of 120 quarters counted in eighths is sent as 120 x 8 / 4 = 240.
        f.bpm = (float) (bpm * tempoNote / 4.0);
    }
}

// Applies a tempo change that is due, decides whether to send, fills the fields for the cycle's
// start and moves the clock last. The result points at a member that a later call overwrites.
const TimeFields* Transport::cycle(uint32_t frames)
{
    const double q = 4.0 / beatUnit;
    // A tempo change at a bar's start that this cycle's start has reached.
    if (changeBar >= 0)
    {
        const double changeAt = (double) changeBar * beatsPerBar * q;
        if (quartersAt(now) >= changeAt)
        {
            // Anchors at the bar itself, not at the cycle that noticed it. At 120 and 48000 Hz bar
            // 1 of 4/4 is frame 96000; cycles of 512 notice it at 96256, and those 256 frames then
            // count at the new tempo. This line needs the old anchorQuarters and bpm, so it
            // precedes their update.
            anchorFrame += (changeAt - anchorQuarters) * 60.0 * rate / bpm;
            anchorQuarters = changeAt;
            bpm = newBpm;
            changeBar = -1;
        }
    }
    const double beat = std::floor(quartersAt(now) / q + 1e-9);
    // relocated starts out true, so the first cycle sends a position whatever the style.
    const bool send = speaks != Speaks::OnceABeat || relocated || beat != sentBeat || rolling != sentRolling;
    relocated = false;
    sentBeat = beat;
    sentRolling = rolling;
    if (send)
        fill(out);
    if (rolling)
        now += frames;
    return send ? &out : nullptr;
}
} // namespace lv2direct
