#pragma once
// The host's musical position for a host that sends it only when its transport changes
// (start, stop, relocation, a tempo or meter change), as LV2 hosts may. The keeper holds the
// last position and moves it on by the frames processed, so that every block has one. Plain
// C++, no format's headers: the LV2 build's entry point reads the host's atoms into an
// Update (core/lv2/PositionReader.h) and hands them to a Keeper.
#include <cstdint>

namespace hostpos
{
// One position as the host sent it, in the host's units: beats are `beatUnit` notes (a
// beatUnit of 8 counts eighth notes); the tempo counts the host's tempo note a minute,
// which the message does not name; time:beat and barBeat are read as Keeper says. A field
// the host left out has its flag false.
struct Update
{
    bool hasSpeed = false;       double speed = 0.0;
    bool hasBpm = false;         double bpm = 0.0;
    bool hasBeat = false;        double beat = 0.0;      // time:beat
    bool hasBar = false;         int64_t bar = 0;        // bars since the start
    bool hasBarBeat = false;     double barBeat = 0.0;   // time:barBeat
    bool hasBeatsPerBar = false; double beatsPerBar = 0.0;
    bool hasBeatUnit = false;    int64_t beatUnit = 0;
    bool hasFrame = false;       int64_t frame = 0;
};

// What the keeper believes of a host. A field of an update outside its range is ignored:
// the field keeps its kept value, as if the host had left it out. The bounds keep every
// sum and product of the moved position finite and inside its integer type, whatever the
// host sends and however long it runs.
namespace limits
{
constexpr double kMinBpm = 1.0, kMaxBpm = 1000.0;          // the host's tempo, in its tempo note
constexpr double kMaxSpeed = 64.0;                         // |speed|; 0 stops, < 0 runs back
constexpr int64_t kMaxFrame = int64_t { 1 } << 53;         // 0..: 1500 years at 192 kHz, exact in a double
constexpr double kMaxPpq = 1.0e9;                          // |time:beat| in quarter notes
constexpr int64_t kMaxBar = int64_t { 1 } << 20;           // 0..
constexpr double kMinBeatsPerBar = 1.0, kMaxBeatsPerBar = 64.0;
constexpr int64_t kMinBeatUnit = 1, kMaxBeatUnit = 64;     // 4 a quarter note, 8 an eighth
constexpr double kMinRate = 1.0, kMaxRate = 1.0e7;         // frames a second
// A tempo note found from the host's advance is a whole note / 2^k, down to the
// 1 / kMaxBeatUnit note; an advance more than this fraction off every such note gives none.
constexpr double kTempoNoteTolerance = 0.15;
} // namespace limits

// The position at the start of a block, in quarter notes as a plug-in's play head counts
// them (a host beat is 4 / beatUnit quarter notes; a host's tempo note see Keeper).
struct Position
{
    double speed = 0.0;                                      // playing when not 0
    bool hasBpm = false;   double bpm = 0.0;                 // quarter notes a minute
    bool hasPpq = false;   double ppq = 0.0;                 // quarter notes since the start
    bool hasMeter = false; double beatsPerBar = 0.0; int beatUnit = 0;
    bool hasBar = false;   int64_t bar = 0; double barStartPpq = 0.0;
    bool hasFrame = false; int64_t frame = 0;                // 0..kMaxFrame
};

// Keeps the host's last position and moves it on between the host's updates: the position
// by the frames times the speed at the last tempo; a speed of 0 holds it. A new position
// replaces the moved one field by field (a field the host left out keeps its kept value,
// moved to the moment of the update). An update inside a block holds from its offset on:
// the start of that block stays as it was reported.
//
// The beat fields. Hosts read time:beat and barBeat their own ways, and every host counts
// time:bar the same (bars from 0). The keeper reads an update as the first of these that
// its fields fit:
// - time:beat the beat within the bar counting from 1 and barBeat the beats before the bar
//   (bar x beatsPerBar), sent about once a beat, in the cycle in which the beat changed
//   (a JACK host). The two never fit the LV2 reading: in bar 0 time:beat would be barBeat,
//   in a later bar barBeat is past the bar's length. The host is in that beat, up to a
//   cycle past its start: where it has not moved, the kept position holds while it lies in
//   the beat the host names, and the bar starts where the kept one of that number does;
//   else the position is the named beat's start (after a jump, as if one meter had held
//   since bar 0).
// - time:beat a running beat, in quarter notes as JUCE's host (the one host that sends a
//   running time:beat) counts it, with barBeat the quarter notes since the bar's start.
//   Believed only where it fits barBeat (inside the bar's quarter notes): not before it,
//   equal to it in bar 0 and past it in a later bar; and never again once it has gone back while the bar went on and the
//   transport rolled (a time:beat that counts within the bar).
// - barBeat alone (jalv, Ardour, never time:beat), inside 0..beatsPerBar: the beats into
//   the bar. Where the host has not moved the kept position holds and so does the kept
//   bar of that number (Ardour's fraction of barBeat counts quarter notes); else the
//   position is bar x beatsPerBar + barBeat, as if one meter had held since bar 0.
// A barBeat at or past beatsPerBar and a time:beat that fits none of these move nothing.
// A new tempo where the host has not moved is taken to have come at the start of the kept
// position's beat when that beat began inside the last block (tempo maps change on a
// beat), else at the update.
//
// The tempo. LV2's beatsPerMinute does not say which note it counts, and beatUnit is the
// meter's. Hosts send the tempo their user set, in quarter notes (jalv from JACK, Ardour at
// its default tempo note, JUCE's host from its play head, the JACK host above), so the
// keeper takes it as quarter notes a minute whatever the meter. Ardour lets a session count
// its tempo in another note (eighths in 6/8) and then sends that count, in a message no
// different from a quarter-note session's at that number; but Ardour sends its position
// every cycle, and the host's own advance tells the note. A steady run is updates in a row
// that agree on speed (not 0), tempo, meter and the fields they hold, each where the one
// before, moved on, leads (no relocation). It counts the host's bars (bar x beatsPerBar
// beats), and whole beats within them only from a barBeat sent without time:beat, inside
// the bar: the bar is the one field that every host counts alike, and barBeat alone means
// the beats into the bar in every host that sends it so (Ardour 7 counts its fraction in
// quarter notes whatever the meter, so only its whole part is counted). The count runs from
// the run's first crossing of a beat (its first update, when that lies on one) to a later
// one at least ten updates on; when the quarter notes it makes over those frames are the
// tempo counted in a whole note / 2^k (within limits::kTempoNoteTolerance), that note is the
// host's tempo note from then on, and the run's position is worked out again from its start
// at it. Any other rate is ignored. Until a host has rolled that far, its tempo counts
// quarter notes.
class Keeper
{
public:
    // A rate outside limits::kMinRate..kMaxRate leaves the keeper without a position.
    explicit Keeper(double sampleRate = 48000.0);

    // Until the first update nothing is known: the host has given no position.
    bool known() const { return haveAny; }

    // An update the host sent `offset` frames into the coming block, its beat fields read
    // as above. The host has not moved when its frame is the kept one.
    void take(const Update& u, uint32_t offset);

    // The position at the start of the coming block.
    Position atBlockStart() const { return startHeld ? heldStart : at(elapsed); }

    // The block has run: `frames` more have passed.
    void advance(uint32_t frames);

private:
    // The last update, in quarter notes.
    struct Anchor
    {
        Position p;
        double hostBpm = 0.0;   // the host's beats a minute
    };
    // The fields of an update that a rate can be measured from, each inside its limits.
    struct Sent
    {
        bool ok = false;
        int64_t frame = 0, bar = 0, beatUnit = 0;
        double barBeat = 0.0, speed = 0.0, bpm = 0.0, beatsPerBar = 0.0;
        bool beatsInBar = false;   // barBeat counts whole beats within the bar (else 0)
    };
    // How an update's beat fields read (see take()): time:beat as a running beat, barBeat
    // as the beats into the bar, time:beat as the beat within the bar counting from 1.
    struct Reading
    {
        bool runningBeat = false, barBeatInBar = false, beatFromOne = false;
        bool barBeatInBarQuarters = false;   // barBeat inside the bar's quarter notes
    };
    Reading readingOf(const Update& u, const Position& now, const Position& kept, bool stayed);
    // Where bar `bar` starts on the kept position's grid of bars.
    static double keptBarStart(const Position& kept, int64_t bar);
    static Sent sentOf(const Update& u);
    // The host's counted beats since bar 0 (see the tempo above), as if its meter had held
    // since then.
    static double wholeBeats(const Sent& s);
    // The host's tempo note in quarter notes, from the run's first crossing of a beat to
    // this one (`cycle` frames after the last update); 0 when they give none.
    double tempoNoteOf(const Sent& now, int64_t cycle) const;
    Position at(int64_t framesSinceAnchor) const;

    double rate;
    bool usable;
    bool haveAny = false;
    Anchor anchor;
    int64_t elapsed = 0;       // frames from the last update to the start of the coming block
    uint32_t lastBlock = 0;    // the frames of the block that ran last
    bool startHeld = false;    // an update came inside the coming block: its start is heldStart
    Position heldStart;
    double tempoNote = 1.0;    // quarter notes in the host's tempo note
    Sent last;                 // the last update's own fields
    // The steady run of updates the last one belongs to: its first update, the frames from
    // it to the start of the coming block, and where the run first crossed a whole beat.
    struct Run
    {
        Anchor start;
        int64_t elapsed = 0;
        bool crossed = false;
        int64_t crossFrame = 0;
        double crossBeats = 0.0;
    };
    Run run;
    // The last time:beat sent with a bar, and whether the host's time:beat has gone back
    // while its bar went on and its transport rolled (then it is never believed again).
    bool lastBeatKnown = false;
    double lastBeat = 0.0;
    int64_t lastBeatBar = 0;
    bool beatDistrusted = false;
};
} // namespace hostpos
