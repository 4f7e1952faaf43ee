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
    Position kept = haveAny ? at(elapsed + (int64_t) offset) : Position {};
    const bool frameOk = u.hasFrame && u.frame >= 0 && u.frame <= kMaxFrame;
    // The host has not moved when its frame is the kept one (give or take its rounding).
    const bool stayed = frameOk && kept.hasFrame && kept.hasPpq && std::llabs(u.frame - kept.frame) <= 1;

    // The host's tempo note from its own advance (see the header): whole beats counted
    // between crossings of a steady run.
    const Sent sent = sentOf(u);
    const bool steady = stayed && sent.ok && last.ok && sent.speed == last.speed && sent.bpm == last.bpm
                        && sent.beatsPerBar == last.beatsPerBar && sent.beatUnit == last.beatUnit
                        && sent.frame != last.frame && (sent.frame > last.frame) == (sent.speed > 0.0);
    if (steady && wholeBeats(sent) != wholeBeats(last))
    {
        if (! run.crossed)
        {
            run.crossed = true;
            run.crossFrame = sent.frame;
            run.crossBeats = wholeBeats(sent);
        }
        else if (const double note = tempoNoteOf(sent, sent.frame - last.frame); note > 0.0 && note != tempoNote)
        {
            // The run has held one tempo since it started: its position is worked out again
            // from there at the tempo note found.
            tempoNote = note;
            anchor = run.start;
            if (anchor.p.hasBpm)
                anchor.p.bpm = anchor.hostBpm * tempoNote;
            elapsed = run.elapsed;
            kept = at(elapsed + (int64_t) offset);
        }
    }
    last = sent;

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
        a.p.bpm = a.hostBpm * tempoNote;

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
    if (! steady)
        run = Run { a, elapsed };
}

Keeper::Sent Keeper::sentOf(const Update& u)
{
    Sent s;
    s.ok = u.hasFrame && u.frame >= 0 && u.frame <= kMaxFrame && u.hasBar && u.bar >= 0 && u.bar <= kMaxBar
           && u.hasBarBeat && within(u.barBeat, 0.0, kMaxBeatsPerBar) && u.hasSpeed
           && within(u.speed, -kMaxSpeed, kMaxSpeed) && u.speed != 0.0 && u.hasBpm && within(u.bpm, kMinBpm, kMaxBpm)
           && u.hasBeatsPerBar && within(u.beatsPerBar, kMinBeatsPerBar, kMaxBeatsPerBar) && u.hasBeatUnit
           && u.beatUnit >= kMinBeatUnit && u.beatUnit <= kMaxBeatUnit;
    if (s.ok)
    {
        s.frame = u.frame;
        s.bar = u.bar;
        s.beatUnit = u.beatUnit;
        s.barBeat = u.barBeat;
        s.speed = u.speed;
        s.bpm = u.bpm;
        s.beatsPerBar = u.beatsPerBar;
    }
    return s;
}

double Keeper::wholeBeats(const Sent& s) { return (double) s.bar * s.beatsPerBar + std::floor(s.barBeat); }

double Keeper::tempoNoteOf(const Sent& now, int64_t cycle) const
{
    // Each crossing is seen up to a cycle late: over ten cycles or more the rate is within
    // 10 % of the host's, and the powers of two lie a factor of 2 apart.
    const int64_t frames = now.frame - run.crossFrame;
    if (std::llabs(frames) < 10 * std::llabs(cycle))
        return 0.0;
    // Every term is bounded by limits: beats below 2^27, frames 1..2^53.
    const double quarters = (wholeBeats(now) - run.crossBeats) * quartersPerBeat((int) now.beatUnit);
    const double ratio = quarters * 60.0 * rate / (double) frames / now.bpm;   // quarter notes in the tempo note
    for (double note = 4.0; note >= 4.0 / (double) kMaxBeatUnit; note /= 2.0)
        if (std::isfinite(ratio) && std::fabs(ratio / note - 1.0) <= kTempoNoteTolerance)
            return note;
    return 0.0;
}

void Keeper::advance(uint32_t frames)
{
    elapsed = std::min<int64_t>(elapsed + (int64_t) frames, kMaxFrame);
    run.elapsed = std::min<int64_t>(run.elapsed + (int64_t) frames, kMaxFrame);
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
