#include "core/beat/HostPosition.h"

#include <algorithm>
#include <cmath>

namespace hostpos
{
namespace
{
using namespace limits;

bool within(double v, double lo, double hi) { return std::isfinite(v) && v >= lo && v <= hi; }

// Quarter notes in one of the host's beats; a host that never named its beat unit counts
// quarter notes.
double quartersPerBeat(int beatUnit) { return 4.0 / (beatUnit > 0 ? beatUnit : 4); }
} // namespace

Keeper::Keeper(double sampleRate)
    : rate(sampleRate), usable(within(sampleRate, kMinRate, kMaxRate))
{
}

void Keeper::take(const Update& u, uint32_t offset)
{
    if (! usable)
        return;
    // The start of this block was reported before the update: it stays. An update at the
    // block's start is the block's start.
    if (offset == 0)
        startHeld = false;
    else if (haveAny && ! startHeld)
    {
        heldStart = at(elapsed);
        startHeld = true;
    }

    // What is kept, moved on to the moment of the update; the update's fields replace it.
    const Position kept = haveAny ? at(elapsed + (int64_t) offset) : Position {};
    Anchor a = anchor;
    a.p = kept;
    if (u.hasSpeed && within(u.speed, -kMaxSpeed, kMaxSpeed))
        a.p.speed = u.speed;
    if (u.hasBpm && within(u.bpm, kMinBpm, kMaxBpm))
    {
        a.p.hasBpm = true;
        a.hostBpm = u.bpm;
    }
    if (u.hasBeatsPerBar && within(u.beatsPerBar, kMinBeatsPerBar, kMaxBeatsPerBar))
    {
        a.p.hasMeter = true;
        a.p.beatsPerBar = u.beatsPerBar;
    }
    if (u.hasBeatUnit && u.beatUnit >= kMinBeatUnit && u.beatUnit <= kMaxBeatUnit)
        a.p.beatUnit = (int) u.beatUnit;
    const double q = quartersPerBeat(a.p.beatUnit);
    if (a.p.hasBpm)
        a.p.bpm = a.hostBpm * q;

    const bool frameOk = u.hasFrame && u.frame >= 0 && u.frame <= kMaxFrame;
    // The host has not moved when its frame is the kept one (give or take its rounding).
    const bool stayed = frameOk && kept.hasFrame && kept.hasPpq && std::llabs(u.frame - kept.frame) <= 1;
    if (frameOk)
    {
        a.p.hasFrame = true;
        a.p.frame = u.frame;
    }

    const bool barOk = u.hasBar && u.bar >= 0 && u.bar <= kMaxBar;
    const bool barBeatOk = u.hasBarBeat && within(u.barBeat, 0.0, kMaxBeatsPerBar);
    if (u.hasBeat && within(u.beat * q, -kMaxPpq, kMaxPpq))
    {
        a.p.hasPpq = true;
        a.p.ppq = u.beat * q;
        a.p.hasBar = barOk && barBeatOk;   // a bar kept from before may not fit the new beat
        if (a.p.hasBar)
        {
            a.p.bar = u.bar;
            a.p.barStartPpq = a.p.ppq - u.barBeat * q;
        }
    }
    else if (barOk && barBeatOk && (stayed || a.p.hasMeter))
    {
        // No time:beat (jalv, Ardour). Where the host has not moved the kept position holds,
        // whatever meters came before; after a jump the one place bar and barBeat give is
        // bar x beatsPerBar + barBeat, as if one meter had held since bar 0. The bar starts
        // barBeat before the position, in the meter of now.
        if (! stayed)
            a.p.ppq = ((double) u.bar * a.p.beatsPerBar + u.barBeat) * q;
        a.p.hasPpq = true;
        a.p.hasBar = true;
        a.p.bar = u.bar;
        a.p.barStartPpq = a.p.ppq - u.barBeat * q;
    }

    anchor = a;
    haveAny = true;
    elapsed = -(int64_t) offset;
}

void Keeper::advance(uint32_t frames)
{
    elapsed = std::min<int64_t>(elapsed + (int64_t) frames, kMaxFrame);
    startHeld = false;
}

Position Keeper::at(int64_t framesSinceAnchor) const
{
    Position p = anchor.p;
    if (! haveAny || framesSinceAnchor == 0 || p.speed == 0.0)
        return p;
    const double moved = (double) framesSinceAnchor * p.speed;   // frames of the host's timeline
    if (p.hasFrame)
    {
        const auto step = std::llround(std::clamp(moved, -(double) kMaxFrame, (double) kMaxFrame));
        p.frame = std::clamp<int64_t>(anchor.p.frame + step, 0, kMaxFrame);
    }
    if (p.hasPpq && p.hasBpm)
    {
        // One rounding: a host that works its beat out as frames x tempo / (60 x rate)
        // from the same start gets the same number.
        p.ppq = anchor.p.ppq + moved * p.bpm / (60.0 * rate);
        if (p.hasBar && p.hasMeter)
        {
            const double barLength = p.beatsPerBar * quartersPerBeat(p.beatUnit);
            const double bars = std::clamp(std::floor((p.ppq - anchor.p.barStartPpq) / barLength),
                                           -(double) anchor.p.bar, (double) kMaxFrame);
            p.bar = anchor.p.bar + (int64_t) bars;
            p.barStartPpq = anchor.p.barStartPpq + bars * barLength;
        }
    }
    return p;
}
} // namespace hostpos
