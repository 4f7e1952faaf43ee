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
                        && sent.beatsInBar == last.beatsInBar && sent.frame != last.frame
                        && (sent.frame > last.frame) == (sent.speed > 0.0);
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
    // A new tempo where the host has not moved: the kept position moved on at the old one
    // since the last block's start. Where its beat began inside that block, the change is
    // taken to have come on that beat (tempo maps change on a beat); else at the update.
    if (stayed && kept.hasBpm && a.p.hasBpm && kept.bpm != a.p.bpm && kept.hasBar && kept.hasMeter && kept.speed > 0.0)
    {
        const double kq = quartersPerBeat(kept.beatUnit);
        const double beatStart = kept.barStartPpq + std::floor((kept.ppq - kept.barStartPpq) / kq) * kq;
        const double into = kept.ppq - beatStart;
        const double block = (double) lastBlock * std::fabs(kept.speed) * kept.bpm / (60.0 * rate);
        if (into >= 0.0 && into <= block)
            kept.ppq = a.p.ppq = beatStart + into * a.p.bpm / kept.bpm;
    }

    // How the update's beat fields read (see the header).
    const Reading r = readingOf(u, a.p, kept, stayed);
    if (r.runningBeat)
    {
        // A running time:beat, in quarter notes as JUCE's host counts it; its barBeat is
        // the quarter notes since the bar's start.
        a.p.hasPpq = true;
        a.p.ppq = u.beat;
        a.p.hasBar = r.barBeatInBarQuarters;   // a bar kept from before may not fit the new beat
        if (a.p.hasBar)
        {
            a.p.bar = u.bar;
            a.p.barStartPpq = a.p.ppq - u.barBeat;
        }
    }
    else if (r.beatFromOne && a.p.hasMeter)
    {
        // Beats within the bar counted from 1, sent in the cycle in which the beat changed:
        // the host is in that beat, up to a cycle past its start. Where it has not moved,
        // the bar starts where the kept position's bar of that number does, and the kept
        // position holds while it lies inside the beat the host names; a new tempo is taken
        // to hold from that beat's start (tempo maps change on a beat). Elsewhere the
        // position is the beat's start.
        const double barStart = stayed && kept.hasBar && kept.hasMeter ? keptBarStart(kept, u.bar)
                                                                       : (double) u.bar * a.p.beatsPerBar * q;
        const double named = barStart + (u.beat - 1.0) * q;
        a.p.hasPpq = true;
        a.p.ppq = stayed && kept.ppq >= named && kept.ppq < named + q ? kept.ppq : named;
        a.p.hasBar = true;
        a.p.bar = u.bar;
        a.p.barStartPpq = barStart;
    }
    else if (r.barBeatInBar && (stayed || a.p.hasMeter))
    {
        // No time:beat (jalv, Ardour). Where the host has not moved the kept position holds,
        // whatever meters came before, and so does the kept bar of that number (Ardour's
        // barBeat counts its fraction in quarter notes, jalv's in the meter's beats); after
        // a jump the one place bar and barBeat give is bar x beatsPerBar + barBeat, as if one
        // meter had held since bar 0, and the bar starts barBeat before it.
        if (! stayed)
            a.p.ppq = ((double) u.bar * a.p.beatsPerBar + u.barBeat) * q;
        a.p.barStartPpq = stayed && kept.hasBar && kept.hasMeter ? keptBarStart(kept, u.bar) : a.p.ppq - u.barBeat * q;
        a.p.hasPpq = true;
        a.p.hasBar = true;
        a.p.bar = u.bar;
    }

    // An update that tells only what was kept leaves the kept position as it was worked
    // out, from the last update that told something new (one rounding, however often the
    // host restates it).
    const Position& p = a.p;
    const bool restated = haveAny && offset == 0 && a.hostBpm == anchor.hostBpm && p.speed == kept.speed
                          && p.hasBpm == kept.hasBpm && p.bpm == kept.bpm && p.hasPpq == kept.hasPpq
                          && p.ppq == kept.ppq && p.hasMeter == kept.hasMeter && p.beatsPerBar == kept.beatsPerBar
                          && p.beatUnit == kept.beatUnit && p.hasBar == kept.hasBar && p.bar == kept.bar
                          && p.barStartPpq == kept.barStartPpq && p.hasFrame == kept.hasFrame && p.frame == kept.frame;
    if (! restated)
    {
        anchor = a;
        elapsed = -(int64_t) offset;
    }
    haveAny = true;
    if (! steady)
    {
        run = Run { anchor, elapsed };
        // A run that starts on a whole beat has crossed it there.
        if (sent.ok && sent.beatsInBar && sent.barBeat == std::floor(sent.barBeat))
        {
            run.crossed = true;
            run.crossFrame = sent.frame;
            run.crossBeats = wholeBeats(sent);
        }
    }
}

double Keeper::keptBarStart(const Position& kept, int64_t bar)
{
    // The bars between are the kept meter's.
    return kept.barStartPpq + (double) (bar - kept.bar) * kept.beatsPerBar * quartersPerBeat(kept.beatUnit);
}

Keeper::Reading Keeper::readingOf(const Update& u, const Position& now, const Position& kept, bool stayed)
{
    Reading r;
    const bool barOk = u.hasBar && u.bar >= 0 && u.bar <= kMaxBar;
    const bool beatOk = u.hasBeat && within(u.beat, -kMaxPpq, kMaxPpq);
    const double bpb = now.hasMeter ? now.beatsPerBar : kMaxBeatsPerBar;
    const double barQuarters = bpb * quartersPerBeat(now.beatUnit);
    r.barBeatInBar = barOk && u.hasBarBeat && within(u.barBeat, 0.0, bpb) && u.barBeat < bpb;
    r.barBeatInBarQuarters = barOk && u.hasBarBeat && within(u.barBeat, 0.0, barQuarters) && u.barBeat < barQuarters;
    // barBeat the beats before the bar (bar x beatsPerBar) and time:beat the beat within it
    // counting from 1: the two never agree with the LV2 reading (in bar 0 time:beat would
    // be barBeat, in any later bar barBeat is past the bar's length).
    r.beatFromOne = beatOk && barOk && now.hasMeter && u.hasBarBeat
                    && std::fabs(u.barBeat - (double) u.bar * bpb) <= 1.0e-6 * (1.0 + (double) u.bar * bpb)
                    && u.beat >= 1.0 && u.beat < bpb + 1.0;
    if (r.beatFromOne)
    {
        r.barBeatInBar = false;
        return r;
    }
    // A running beat does not go back while the bar goes on and the transport rolls: a
    // host whose time:beat does is never believed again.
    const bool wentBack = beatOk && barOk && stayed && lastBeatKnown && u.bar >= lastBeatBar && now.speed > 0.0
                          && kept.speed > 0.0 && u.beat < lastBeat;
    beatDistrusted = beatDistrusted || wentBack;
    if (beatOk && barOk)
    {
        lastBeatKnown = true;
        lastBeat = u.beat;
        lastBeatBar = u.bar;
    }
    if (! beatOk || beatDistrusted)
        return r;
    // A running beat is not before the beat within its bar (quarter notes into the bar, as
    // JUCE's host sends them); in bar 0 it is that beat, in a later bar it is past it (JUCE's
    // host sends both as float and double of one number). A barBeat past the bar's quarter
    // notes is the meter's beats, and the host's own (below).
    if (r.barBeatInBarQuarters)
    {
        const double tolerance = 1.0e-5 * (1.0 + std::fabs(u.beat));
        const bool sameBeat = std::fabs(u.beat - u.barBeat) <= tolerance;
        if (u.beat < u.barBeat - tolerance || (u.bar == 0) != sameBeat)
            return r;
    }
    else if (r.barBeatInBar)
        return r;
    r.runningBeat = true;
    return r;
}

Keeper::Sent Keeper::sentOf(const Update& u)
{
    Sent s;
    s.ok = u.hasFrame && u.frame >= 0 && u.frame <= kMaxFrame && u.hasBar && u.bar >= 0 && u.bar <= kMaxBar
           && u.hasSpeed && within(u.speed, -kMaxSpeed, kMaxSpeed) && u.speed != 0.0 && u.hasBpm
           && within(u.bpm, kMinBpm, kMaxBpm) && u.hasBeatsPerBar
           && within(u.beatsPerBar, kMinBeatsPerBar, kMaxBeatsPerBar) && u.hasBeatUnit && u.beatUnit >= kMinBeatUnit
           && u.beatUnit <= kMaxBeatUnit;
    if (s.ok)
    {
        s.frame = u.frame;
        s.bar = u.bar;
        s.beatUnit = u.beatUnit;
        s.speed = u.speed;
        s.bpm = u.bpm;
        s.beatsPerBar = u.beatsPerBar;
        // Whole beats within the bar only from barBeat alone, inside the bar: where a host
        // sends time:beat too, its barBeat may mean something else (see the header).
        s.beatsInBar = ! u.hasBeat && u.hasBarBeat && within(u.barBeat, 0.0, u.beatsPerBar) && u.barBeat < u.beatsPerBar;
        s.barBeat = s.beatsInBar ? u.barBeat : 0.0;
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
    lastBlock = frames;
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
