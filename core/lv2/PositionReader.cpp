#include "core/lv2/PositionReader.h"

#include <lv2/time/time.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

namespace hostpos
{
Urids Urids::map(const LV2_URID_Map& m)
{
    const auto id = [&](const char* uri) { return m.map(m.handle, uri); };
    Urids u;
    u.atomBlank = id(LV2_ATOM__Blank);
    u.atomObject = id(LV2_ATOM__Object);
    u.atomFloat = id(LV2_ATOM__Float);
    u.atomDouble = id(LV2_ATOM__Double);
    u.atomInt = id(LV2_ATOM__Int);
    u.atomLong = id(LV2_ATOM__Long);
    u.atomSequence = id(LV2_ATOM__Sequence);
    u.position = id(LV2_TIME__Position);
    u.speed = id(LV2_TIME__speed);
    u.bpm = id(LV2_TIME__beatsPerMinute);
    u.beat = id(LV2_TIME__beat);
    u.bar = id(LV2_TIME__bar);
    u.barBeat = id(LV2_TIME__barBeat);
    u.beatsPerBar = id(LV2_TIME__beatsPerBar);
    u.beatUnit = id(LV2_TIME__beatUnit);
    u.frame = id(LV2_TIME__frame);
    return u;
}

namespace
{
// A header copied out of the host's bytes. LV2 asks hosts for 8-byte aligned atom buffers,
// but the buffer is the host's: every header and value is copied out byte by byte, so a
// buffer at any address is read as it is, without undefined behaviour.
template <typename T>
T load(const uint8_t* at)
{
    T v;
    std::memcpy(&v, at, sizeof v);
    return v;
}

// Atoms are padded to 8 bytes.
size_t padded(size_t n) { return (n + 7u) & ~size_t { 7u }; }

// One property's value: its type, its size and where its body is (inside the object).
struct Value
{
    LV2_URID type = 0;
    uint32_t size = 0;
    const uint8_t* body = nullptr;
};

template <typename T>
bool body(const Value& v, T& out)
{
    if (v.size != sizeof(T))
        return false;
    out = load<T>(v.body);
    return true;
}

// A numeric atom's value, whatever its type; false for any other atom, or none.
bool number(const Value& a, const Urids& u, double& out)
{
    if (a.body == nullptr)
        return false;
    double v = 0.0;
    bool ok = false;
    if (a.type == u.atomFloat)
    {
        float f = 0.0f;
        ok = body(a, f);
        v = (double) f;
    }
    else if (a.type == u.atomDouble)
    {
        ok = body(a, v);
    }
    else if (a.type == u.atomInt)
    {
        int32_t i = 0;
        ok = body(a, i);
        v = (double) i;
    }
    else if (a.type == u.atomLong)
    {
        int64_t l = 0;
        ok = body(a, l);
        v = (double) l;
    }
    if (! ok || ! std::isfinite(v))
        return false;
    out = v;
    return true;
}

// Calls `f(property, valueBody)` for each property of the object whose body (`size` bytes)
// starts at `object`. The properties follow the object's body, each a key, a context and a
// value atom, padded to 8 bytes. A header or value that runs past the object ends the walk
// and makes it false.
template <typename F>
bool forEachProperty(const uint8_t* object, size_t size, F&& f)
{
    constexpr size_t kHeader = sizeof(LV2_Atom_Property_Body);
    for (size_t at = sizeof(LV2_Atom_Object_Body); at < size;)
    {
        if (size - at < kHeader)
            return false;
        const auto property = load<LV2_Atom_Property_Body>(object + at);
        if (property.value.size > size - at - kHeader)
            return false;
        f(property, object + at + kHeader);
        at += kHeader + padded(property.value.size);
    }
    return true;
}

bool wholeNumber(const Value& a, const Urids& u, int64_t& out)
{
    if (a.body != nullptr && a.type == u.atomLong)
        return body(a, out);
    double v;
    if (! number(a, u, v) || std::fabs(v) > 9.0e15)
        return false;
    out = (int64_t) std::floor(v);
    return true;
}
} // namespace

bool read(const void* at, const Urids& u, Update& out)
{
    const auto* bytes = static_cast<const uint8_t*>(at);
    const auto atom = load<LV2_Atom>(bytes);
    if ((atom.type != u.atomObject && atom.type != u.atomBlank) || atom.size < sizeof(LV2_Atom_Object_Body))
        return false;
    const auto* object = bytes + sizeof(LV2_Atom);
    if (load<LV2_Atom_Object_Body>(object).otype != u.position)
        return false;

    Value speed, bpm, beat, bar, barBeat, beatsPerBar, beatUnit, frame;
    const LV2_URID keys[] = { u.speed, u.bpm, u.beat, u.bar, u.barBeat, u.beatsPerBar, u.beatUnit, u.frame };
    Value* values[] = { &speed, &bpm, &beat, &bar, &barBeat, &beatsPerBar, &beatUnit, &frame };
    forEachProperty(object, atom.size, [&](const LV2_Atom_Property_Body& property, const uint8_t* body) {
        for (size_t k = 0; k < sizeof keys / sizeof keys[0]; ++k)
            if (property.key == keys[k] && values[k]->body == nullptr)
                *values[k] = Value { property.value.type, property.value.size, body };
    });

    Update r;
    r.hasSpeed = number(speed, u, r.speed);
    r.hasBpm = number(bpm, u, r.bpm);
    r.hasBeat = number(beat, u, r.beat);
    r.hasBar = wholeNumber(bar, u, r.bar);
    r.hasBarBeat = number(barBeat, u, r.barBeat);
    r.hasBeatsPerBar = number(beatsPerBar, u, r.beatsPerBar);
    r.hasBeatUnit = wholeNumber(beatUnit, u, r.beatUnit);
    r.hasFrame = wholeNumber(frame, u, r.frame);
    out = r;
    return true;
}

namespace
{
// Calls `f(event, header)` for each event that lies whole inside the sequence (its atom
// header first), in order. The events follow the sequence's body, each a time, an atom
// header and its body, padded to 8 bytes; an event that runs past the sequence ends it.
template <typename F>
void forEachEvent(const uint8_t* seq, F&& f)
{
    const auto* base = seq + sizeof(LV2_Atom);
    const size_t size = load<LV2_Atom>(seq).size;
    constexpr size_t kHeader = sizeof(LV2_Atom_Event);
    for (size_t at = sizeof(LV2_Atom_Sequence_Body); at <= size && size - at >= kHeader;)
    {
        const auto* event = base + at;
        const auto header = load<LV2_Atom_Event>(event);
        if (header.body.size > size - at - kHeader)
            break;
        f(event, header);
        at += kHeader + padded(header.body.size);
    }
}

const uint8_t* eventBody(const uint8_t* event) { return event + offsetof(LV2_Atom_Event, body); }

// What goes to JUCE's wrapper: anything but an object, and an object that is no position
// and whose every property lies whole inside it. LV2's own walk of an object trusts the
// sizes: it reads past a cut-short one, and stands still on a value that claims 2^32 - 16
// bytes (its step is worked out in 32 bits).
bool forJuce(const uint8_t* at, const Urids& u)
{
    const auto atom = load<LV2_Atom>(at);
    if (atom.type != u.atomObject && atom.type != u.atomBlank)
        return true;
    const auto* object = at + sizeof(LV2_Atom);
    return atom.size >= sizeof(LV2_Atom_Object_Body) && load<LV2_Atom_Object_Body>(object).otype != u.position
           && forEachProperty(object, atom.size, [](const LV2_Atom_Property_Body&, const uint8_t*) {});
}
} // namespace

void takePositions(const void* sequence, const Urids& u, uint32_t frames, Keeper& keeper)
{
    const auto* seq = static_cast<const uint8_t*>(sequence);
    if (load<LV2_Atom>(seq).type != u.atomSequence)
        return;
    forEachEvent(seq, [&](const uint8_t* event, const LV2_Atom_Event& header) {
        Update update;
        if (read(eventBody(event), u, update))
            keeper.take(update, (uint32_t) std::clamp<int64_t>(header.time.frames, 0, (int64_t) frames));
    });
}

size_t copyWithoutPositions(const void* sequence, const Urids& u, uint8_t* out, size_t capacity)
{
    const auto* seq = static_cast<const uint8_t*>(sequence);
    LV2_Atom_Sequence head { { 0, u.atomSequence }, { 0, 0 } };
    size_t used = sizeof head;
    if (capacity < used + kCopySlack)
        return 0;
    const size_t room = capacity - kCopySlack;
    const auto host = load<LV2_Atom>(seq);
    if (host.type == u.atomSequence && host.size >= sizeof(LV2_Atom_Sequence_Body))
    {
        head.body = load<LV2_Atom_Sequence_Body>(seq + sizeof(LV2_Atom));
        forEachEvent(seq, [&](const uint8_t* event, const LV2_Atom_Event& header) {
            // An event that does not fit is passed over; a smaller one after it may still.
            const size_t n = sizeof(LV2_Atom_Event) + header.body.size;
            if (! forJuce(eventBody(event), u) || padded(n) > room - used)
                return;
            std::memcpy(out + used, event, n);
            std::memset(out + used + n, 0, padded(n) - n);
            used += padded(n);
        });
    }
    head.atom.size = (uint32_t) (used - sizeof(LV2_Atom));
    std::memcpy(out, &head, sizeof head);
    std::memset(out + used, 0, kCopySlack);
    return used;
}
} // namespace hostpos
