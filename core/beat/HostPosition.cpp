#include "core/beat/HostPosition.h"

#include <lv2/atom/util.h>
#include <lv2/time/time.h>

#include <cmath>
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
// The body of a scalar atom (it follows the atom's header), copied: the host's buffer
// need not be aligned for the body's type.
template <typename T>
bool body(const LV2_Atom* a, T& out)
{
    if (a->size < sizeof(T))
        return false;
    std::memcpy(&out, reinterpret_cast<const uint8_t*>(a) + sizeof(LV2_Atom), sizeof(T));
    return true;
}

// A numeric atom's value, whatever its type; false for any other atom, or none.
bool number(const LV2_Atom* a, const Urids& u, double& out)
{
    if (a == nullptr)
        return false;
    double v = 0.0;
    bool ok = false;
    if (a->type == u.atomFloat)
    {
        float f = 0.0f;
        ok = body(a, f);
        v = (double) f;
    }
    else if (a->type == u.atomDouble)
    {
        ok = body(a, v);
    }
    else if (a->type == u.atomInt)
    {
        int32_t i = 0;
        ok = body(a, i);
        v = (double) i;
    }
    else if (a->type == u.atomLong)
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

bool wholeNumber(const LV2_Atom* a, const Urids& u, int64_t& out)
{
    if (a != nullptr && a->type == u.atomLong)
        return body(a, out);
    double v;
    if (! number(a, u, v) || std::fabs(v) > 9.0e15)
        return false;
    out = (int64_t) std::floor(v);
    return true;
}
} // namespace

bool read(const LV2_Atom& atom, const Urids& u, Update& out)
{
    if ((atom.type != u.atomObject && atom.type != u.atomBlank) || atom.size < sizeof(LV2_Atom_Object_Body))
        return false;
    const auto* object = (const LV2_Atom_Object*) &atom;
    if (object->body.otype != u.position)
        return false;

    const LV2_Atom *speed = nullptr, *bpm = nullptr, *beat = nullptr, *bar = nullptr, *barBeat = nullptr,
                   *beatsPerBar = nullptr, *beatUnit = nullptr, *frame = nullptr;
    lv2_atom_object_get(object, u.speed, &speed, u.bpm, &bpm, u.beat, &beat, u.bar, &bar, u.barBeat, &barBeat,
                        u.beatsPerBar, &beatsPerBar, u.beatUnit, &beatUnit, u.frame, &frame, 0);

    Update r;
    r.hasSpeed = number(speed, u, r.speed);
    r.hasBpm = number(bpm, u, r.bpm) && r.bpm > 0.0;
    r.hasBeat = number(beat, u, r.beat);
    r.hasBar = wholeNumber(bar, u, r.bar);
    r.hasBarBeat = number(barBeat, u, r.barBeat);
    r.hasBeatsPerBar = number(beatsPerBar, u, r.beatsPerBar) && r.beatsPerBar > 0.0;
    int64_t unit = 0;
    r.hasBeatUnit = wholeNumber(beatUnit, u, unit) && unit > 0 && unit <= 1024;
    r.beatUnit = r.hasBeatUnit ? (int) unit : 0;
    r.hasFrame = wholeNumber(frame, u, r.frame);
    out = r;
    return true;
}

void Keeper::take(const Update& u, uint32_t offset)
{
    // What is kept, moved on to the moment of the update; the update's fields replace it.
    Position p = haveAny ? at(elapsed + (int64_t) offset) : Position {};
    if (u.hasSpeed && std::isfinite(u.speed))
        p.speed = u.speed;
    if (u.hasBpm && std::isfinite(u.bpm) && u.bpm > 0.0)
    {
        p.hasBpm = true;
        p.bpm = u.bpm;
    }
    if (u.hasBeatsPerBar && std::isfinite(u.beatsPerBar) && u.beatsPerBar > 0.0)
    {
        p.hasMeter = true;
        p.beatsPerBar = u.beatsPerBar;
    }
    if (u.hasBeatUnit && u.beatUnit > 0)
        p.beatUnit = u.beatUnit;
    if (u.hasFrame)
    {
        p.hasFrame = true;
        p.frame = u.frame;
    }

    if (u.hasBeat && std::isfinite(u.beat))
    {
        p.hasBeat = true;
        p.beat = u.beat;
        if (u.hasBar && u.hasBarBeat && std::isfinite(u.barBeat))
        {
            p.hasBar = true;
            p.bar = u.bar;
            p.barStartBeat = u.beat - u.barBeat;
        }
        else
        {
            p.hasBar = false;   // a bar kept from before may not fit the new beat
        }
    }
    else if (u.hasBar && u.hasBarBeat && std::isfinite(u.barBeat) && p.hasMeter)
    {
        // No time:beat (jalv, Ardour): the bar's start in beats plus the beats into the bar.
        p.hasBar = true;
        p.bar = u.bar;
        p.barStartBeat = (double) u.bar * p.beatsPerBar;
        p.hasBeat = true;
        p.beat = p.barStartBeat + u.barBeat;
    }

    anchor = p;
    haveAny = true;
    elapsed = -(int64_t) offset;
}

Position Keeper::at(int64_t framesSinceAnchor) const
{
    Position p = anchor;
    if (! haveAny || framesSinceAnchor == 0 || anchor.speed == 0.0)
        return p;
    const double moved = (double) framesSinceAnchor * anchor.speed;   // frames of the host's timeline
    if (p.hasFrame)
        p.frame = anchor.frame + (int64_t) std::llround(moved);
    if (p.hasBeat && p.hasBpm)
    {
        // One rounding: a host that works its beat out as frames x tempo / (60 x rate)
        // from the same start gets the same number.
        p.beat = anchor.beat + moved * anchor.bpm / (60.0 * rate);
        if (p.hasBar && p.hasMeter)
        {
            const double bars = std::floor((p.beat - anchor.barStartBeat) / anchor.beatsPerBar);
            p.bar = anchor.bar + (int64_t) bars;
            p.barStartBeat = anchor.barStartBeat + bars * anchor.beatsPerBar;
        }
    }
    return p;
}
} // namespace hostpos
