// Any bytes as what an LV2 host puts on the control port, at any address (the host's buffer
// need not be aligned): one atom (read as a position and handed to the keeper), or the body
// of an event sequence (every position in it handed to the keeper at its offset; a long
// enough steady run gives the keeper a tempo note). Then a few blocks run, of a length the
// input chooses; at every block start the kept position must be one the play head may pass
// on: a time in samples inside 0..2^53, a finite ppq and bar start, a tempo inside what a
// tempo note makes of the believed range, and a meter inside the believed ranges.
// A sequence is also copied as JUCE's wrapper is to see it, into a buffer of just the
// copy's capacity, and walked as the wrapper walks it (every event, each object queried
// for its properties and their scalar bodies read): no read may leave the copy, and no
// position may be in it.
// With TVQ_FUZZ_WRITE_SEEDS=<dir> it writes its seed corpus (the positions jalv, Ardour and
// JUCE's host send) and exits.
#include "core/beat/HostPosition.h"
#include "core/lv2/PositionReader.h"
#include "tests/core/AtomBuilder.h"
#include "tests/fuzz/FuzzerEntry.h"

#include <lv2/atom/util.h>
#include <lv2/patch/patch.h>
#include <lv2/time/time.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace
{
using namespace hostpos::limits;

// Input: a mode byte (bit 0: a sequence body, else a whole atom), the block length (4
// bytes), a byte whose low 3 bits put the host's bytes that far past an aligned address,
// then the atom's or sequence's bytes.
constexpr size_t kHead = 6;

lv2atoms::Map& map()
{
    static auto* m = new lv2atoms::Map();
    return *m;
}

const hostpos::Urids& urids()
{
    static const auto u = hostpos::Urids::map(map().feature);
    return u;
}

void check(bool ok, const char* what)
{
    if (! ok)
    {
        std::fprintf(stderr, "position fuzz: %s\n", what);
        std::abort();
    }
}

void checkPosition(const hostpos::Keeper& keeper)
{
    if (! keeper.known())
        return;
    const auto p = keeper.atBlockStart();
    check(std::isfinite(p.speed) && std::fabs(p.speed) <= kMaxSpeed, "speed");
    check(! p.hasFrame || (p.frame >= 0 && p.frame <= kMaxFrame), "time in samples");
    check(! p.hasPpq || std::isfinite(p.ppq), "ppq");
    // The host's tempo in its tempo note, a whole note down to the 1/kMaxBeatUnit note.
    check(! p.hasBpm || (p.bpm >= kMinBpm * 4.0 / (double) kMaxBeatUnit && p.bpm <= kMaxBpm * 4.0), "tempo");
    check(! p.hasMeter || (p.beatsPerBar >= kMinBeatsPerBar && p.beatsPerBar <= kMaxBeatsPerBar), "beats a bar");
    check(p.beatUnit == 0 || (p.beatUnit >= kMinBeatUnit && p.beatUnit <= kMaxBeatUnit), "beat unit");
    check(! p.hasBar || (p.bar >= 0 && std::isfinite(p.barStartPpq)), "bar");
}

// The wrapper's walk of its control input: LV2's sequence iteration, which checks no
// event's size, a query of each object and a read of each value's body by its type.
void walkAsJuce(const LV2_Atom_Sequence& seq)
{
    auto& m = map();
    static const LV2_URID keys[] = { m(LV2_PATCH__subject), m(LV2_PATCH__property), m(LV2_PATCH__value),
                                     m(LV2_TIME__speed), m(LV2_TIME__beatsPerMinute), m(LV2_TIME__frame) };
    volatile uint64_t sink = 0;
    LV2_ATOM_SEQUENCE_FOREACH(&seq, e)
    {
        check((e->body.type != urids().atomObject && e->body.type != urids().atomBlank)
                  || e->body.size < sizeof(LV2_Atom_Object_Body)
                  || reinterpret_cast<const LV2_Atom_Object*>(&e->body)->body.otype != urids().position,
              "a position in JUCE's copy");
        if (e->body.type != urids().atomObject && e->body.type != urids().atomBlank)
            continue;
        const auto* object = reinterpret_cast<const LV2_Atom_Object*>(&e->body);
        const LV2_Atom* values[6] {};
        LV2_Atom_Object_Query query[] { { keys[0], &values[0] }, { keys[1], &values[1] }, { keys[2], &values[2] },
                                        { keys[3], &values[3] }, { keys[4], &values[4] }, { keys[5], &values[5] },
                                        LV2_ATOM_OBJECT_QUERY_END };
        lv2_atom_object_query(object, query);
        for (const auto* v : values)
            if (v != nullptr)
            {
                uint64_t body = 0;
                std::memcpy(&body, v + 1, v->type == urids().atomDouble || v->type == urids().atomLong ? 8 : 4);
                sink = sink + body;
            }
    }
}

void writeSeed(const std::string& dir, const std::string& name, bool sequence, uint32_t frames, const void* atom,
               size_t size, char misaligned = 0)
{
    std::ofstream out(dir + "/" + name, std::ios::binary);
    const char mode = sequence ? 1 : 0;
    out.write(&mode, 1);
    out.write(reinterpret_cast<const char*>(&frames), sizeof frames);
    out.write(&misaligned, 1);
    out.write(static_cast<const char*>(atom), (std::streamsize) size);
}

void writeSeeds(const std::string& dir)
{
    auto& m = map();
    auto jalv = [&](int64_t bar, float barBeat, float bpm, float beatsPerBar, int32_t unit, int64_t frame = 96000) {
        lv2atoms::ObjectBuilder b(m, LV2_TIME__Position);
        b.with(LV2_TIME__frame, LV2_ATOM__Long, frame)
            .with(LV2_TIME__speed, LV2_ATOM__Float, 1.0f)
            .with(LV2_TIME__bar, LV2_ATOM__Long, bar)
            .with(LV2_TIME__barBeat, LV2_ATOM__Float, barBeat)
            .with(LV2_TIME__beatUnit, LV2_ATOM__Int, unit)
            .with(LV2_TIME__beatsPerBar, LV2_ATOM__Float, beatsPerBar)
            .with(LV2_TIME__beatsPerMinute, LV2_ATOM__Float, bpm);
        return b;
    };
    auto juce = [&] {
        lv2atoms::ObjectBuilder b(m, LV2_TIME__Position);
        b.with(LV2_TIME__beat, LV2_ATOM__Double, 17.125)
            .with(LV2_TIME__bar, LV2_ATOM__Int, (int32_t) 4)
            .with(LV2_TIME__barBeat, LV2_ATOM__Double, 1.125)
            .with(LV2_TIME__beatsPerMinute, LV2_ATOM__Double, 133.5)
            .with(LV2_TIME__speed, LV2_ATOM__Int, (int32_t) 0);
        return b;
    };
    auto stop = [&] {
        lv2atoms::ObjectBuilder b(m, LV2_TIME__Position);
        b.with(LV2_TIME__speed, LV2_ATOM__Float, 0.0f);
        return b;
    };
    lv2atoms::ObjectBuilder set(m, "http://lv2plug.in/ns/ext/patch#Set");
    set.with("http://lv2plug.in/ns/ext/patch#value", LV2_ATOM__Float, 0.5f);

    struct Object
    {
        const char* name;
        lv2atoms::ObjectBuilder atom;
    };
    Object objects[] = { { "jalv-4-4", jalv(2, 1.5f, 90.0f, 4.0f, 4) },
                         { "ardour-6-8", jalv(3, 4.5f, 240.0f, 6.0f, 8) },
                         { "juce", juce() },
                         { "stop", stop() },
                         { "patch-set", set } };
    for (auto& o : objects)
    {
        const LV2_Atom& a = o.atom.atom();
        writeSeed(dir, std::string(o.name) + ".atom", false, 512, &a, sizeof(LV2_Atom) + a.size);
    }
    lv2atoms::SequenceBuilder seq(m);
    auto start = jalv(0, 0.0f, 120.0f, 4.0f, 4), change = jalv(0, 2.0f, 144.0f, 3.0f, 4);
    auto s = stop();
    seq.event(0, start).event(0, set).event(300, change).event(480, s);
    const LV2_Atom_Sequence& sq = seq.sequence();
    // The sequence's body: what follows its atom header.
    writeSeed(dir, "events.seq", true, 512, reinterpret_cast<const uint8_t*>(&sq) + sizeof(LV2_Atom), sq.atom.size);
    writeSeed(dir, "events-misaligned.seq", true, 512, reinterpret_cast<const uint8_t*>(&sq) + sizeof(LV2_Atom),
              sq.atom.size, 3);

    // A steady run long enough to give a tempo note: Ardour's positions every 512 frames in
    // 6/8 at 600 eighths a minute (an eighth every 4800 frames), barBeat's fraction in
    // quarter notes as Ardour sends it.
    lv2atoms::SequenceBuilder run(m);
    std::vector<lv2atoms::ObjectBuilder> steps;
    for (int64_t frame = 0; frame <= 16384; frame += 512)
    {
        const double eighths = (double) frame / 4800.0;
        const double bar = std::floor(eighths / 6.0), inBar = eighths - bar * 6.0;
        const double barBeat = std::floor(inBar) + (inBar - std::floor(inBar)) / 2.0;
        steps.push_back(jalv((int64_t) bar, (float) barBeat, 600.0f, 6.0f, 8, frame));
    }
    for (size_t i = 0; i < steps.size(); ++i)
        run.event((int64_t) i * 512, steps[i]);
    const LV2_Atom_Sequence& rs = run.sequence();
    writeSeed(dir, "ardour-run.seq", true, 16896, reinterpret_cast<const uint8_t*>(&rs) + sizeof(LV2_Atom), rs.atom.size);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    (void) urids();
    if (const char* dir = std::getenv("TVQ_FUZZ_WRITE_SEEDS"))
    {
        writeSeeds(dir);
        std::exit(0);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < kHead)
        return 0;
    const bool sequence = (data[0] & 1) != 0;
    uint32_t frames = 0;
    std::memcpy(&frames, data + 1, sizeof frames);
    const size_t misaligned = data[5] & 7u;
    const uint8_t* rest = data + kHead;
    const size_t n = size - kHead;

    // The host's buffer holds exactly what its atom's size says, no byte more (the block
    // is allocated to size, so that a read past it is a heap overflow).
    hostpos::Keeper keeper(48000.0);
    if (sequence)
    {
        if (n > 0xffff'fff0u)
            return 0;
        const size_t total = misaligned + sizeof(LV2_Atom) + n;
        std::unique_ptr<uint8_t[]> block(new uint8_t[total]);
        uint8_t* const seq = block.get() + misaligned;
        const LV2_Atom header { (uint32_t) n, urids().atomSequence };
        std::memcpy(seq, &header, sizeof header);
        if (n > 0)
            std::memcpy(seq + sizeof header, rest, n);
        for (int b = 0; b < 3; ++b)
        {
            hostpos::takePositions(seq, urids(), frames, keeper);
            checkPosition(keeper);
            keeper.advance(frames);
            checkPosition(keeper);
        }

        // A copy's capacity from the input's first byte: from barely the sequence header to
        // more than every event needs.
        const size_t capacity = (sizeof(LV2_Atom_Sequence) + hostpos::kCopySlack + 8u * (data[0] >> 1)) & ~size_t { 7u };
        std::unique_ptr<uint64_t[]> copy(new uint64_t[capacity / 8]);
        const size_t used = hostpos::copyWithoutPositions(seq, urids(), reinterpret_cast<uint8_t*>(copy.get()), capacity);
        const auto& juce = *reinterpret_cast<const LV2_Atom_Sequence*>(copy.get());
        check(used == sizeof(LV2_Atom) + juce.atom.size && used + hostpos::kCopySlack <= capacity, "copy size");
        walkAsJuce(juce);
    }
    else
    {
        if (n < sizeof(LV2_Atom))
            return 0;
        std::unique_ptr<uint8_t[]> block(new uint8_t[misaligned + n]);
        uint8_t* const atom = block.get() + misaligned;
        std::memcpy(atom, rest, n);
        const uint32_t body = (uint32_t) (n - sizeof(LV2_Atom));
        std::memcpy(atom, &body, sizeof body);   // the atom's size: every byte after its header
        hostpos::Update update;
        if (hostpos::read(atom, urids(), update))
            keeper.take(update, frames % 4096u);
        for (int b = 0; b < 3; ++b)
        {
            checkPosition(keeper);
            keeper.advance(frames);
        }
        checkPosition(keeper);
    }
    return 0;
}
