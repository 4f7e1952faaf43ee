#pragma once
// The host's musical position for a host that sends it only when its transport changes
// (start, stop, relocation, a tempo or meter change), as LV2 hosts do. The keeper holds the
// last position and moves it on by the frames processed, so that every block has one. Plain
// C++, no format's headers: the LV2 build's entry point reads the host's atoms into an
// Update (core/lv2/PositionReader.h) and hands them to a Keeper.
#include <cstdint>

namespace hostpos
{
// One position as the host sent it, in the host's units: beats are `beatUnit` notes (a
// beatUnit of 8 counts eighth notes) and the tempo counts those beats a minute. A field the
// host left out has its flag false.
struct Update
{
    bool hasSpeed = false;       double speed = 0.0;
    bool hasBpm = false;         double bpm = 0.0;
    bool hasBeat = false;        double beat = 0.0;      // beats since the start
    bool hasBar = false;         int64_t bar = 0;        // bars since the start
    bool hasBarBeat = false;     double barBeat = 0.0;   // beats into the bar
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
constexpr double kMinBpm = 1.0, kMaxBpm = 1000.0;          // the host's beats a minute
constexpr double kMaxSpeed = 64.0;                         // |speed|; 0 stops, < 0 runs back
constexpr int64_t kMaxFrame = int64_t { 1 } << 53;         // 0..: 1500 years at 192 kHz, exact in a double
constexpr double kMaxPpq = 1.0e9;                          // |time:beat| in quarter notes
constexpr int64_t kMaxBar = int64_t { 1 } << 20;           // 0..
constexpr double kMinBeatsPerBar = 1.0, kMaxBeatsPerBar = 64.0;
constexpr int64_t kMinBeatUnit = 1, kMaxBeatUnit = 64;     // 4 a quarter note, 8 an eighth
constexpr double kMinRate = 1.0, kMaxRate = 1.0e7;         // frames a second
} // namespace limits

// The position at the start of a block, in quarter notes as a plug-in's play head counts
// them (a host beat is 4 / beatUnit quarter notes).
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
class Keeper
{
public:
    // A rate outside limits::kMinRate..kMaxRate leaves the keeper without a position.
    explicit Keeper(double sampleRate = 48000.0);

    // Until the first update nothing is known: the host has given no position.
    bool known() const { return haveAny; }

    // An update the host sent `offset` frames into the coming block. The position comes
    // from time:beat, else from the kept one when the host has not moved (its frame is
    // the kept one), else from bar and barBeat as if one meter had held since bar 0.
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
    Position at(int64_t framesSinceAnchor) const;

    double rate;
    bool usable;
    bool haveAny = false;
    Anchor anchor;
    int64_t elapsed = 0;       // frames from the last update to the start of the coming block
    bool startHeld = false;    // an update came inside the coming block: its start is heldStart
    Position heldStart;
};
} // namespace hostpos
