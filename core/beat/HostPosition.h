#pragma once
// The host's musical position as an LV2 host gives it: a time:Position object sent only
// when the transport changes (start, stop, relocation, a tempo or meter change). The
// reader takes the fields out of such an object; the keeper holds the last position and
// advances it by the frames processed, so that every block has one. Plain C++ with the
// LV2 headers, no JUCE; the LV2 build's entry point (core/lv2/Lv2Entry.cpp) uses both.
#include <lv2/atom/atom.h>
#include <lv2/urid/urid.h>

#include <cstdint>

namespace hostpos
{
// One time:Position as the host sent it. A field the host left out has its flag false.
struct Update
{
    bool hasSpeed = false;       double speed = 0.0;
    bool hasBpm = false;         double bpm = 0.0;
    bool hasBeat = false;        double beat = 0.0;      // time:beat, beats since the start
    bool hasBar = false;         int64_t bar = 0;        // time:bar, bars since the start
    bool hasBarBeat = false;     double barBeat = 0.0;   // time:barBeat, beats into the bar
    bool hasBeatsPerBar = false; double beatsPerBar = 0.0;
    bool hasBeatUnit = false;    int beatUnit = 0;
    bool hasFrame = false;       int64_t frame = 0;
};

// The URIDs of the atom and time vocabularies the reader compares with.
struct Urids
{
    LV2_URID atomBlank = 0, atomObject = 0, atomFloat = 0, atomDouble = 0, atomInt = 0, atomLong = 0;
    LV2_URID position = 0, speed = 0, bpm = 0, beat = 0, bar = 0, barBeat = 0, beatsPerBar = 0,
             beatUnit = 0, frame = 0;

    static Urids map(const LV2_URID_Map& map);
};

// Reads `atom` as a time:Position. Returns false (and leaves `out` alone) when it is not one.
// Numeric fields are taken whatever numeric atom type the host chose (int, long, float, double).
bool read(const LV2_Atom& atom, const Urids& urids, Update& out);

// The position at the start of a block.
struct Position
{
    double speed = 0.0;                                      // playing when not 0
    bool hasBpm = false;   double bpm = 0.0;
    bool hasBeat = false;  double beat = 0.0;                // beats since the start
    bool hasMeter = false; double beatsPerBar = 0.0; int beatUnit = 0;
    bool hasBar = false;   int64_t bar = 0; double barStartBeat = 0.0;
    bool hasFrame = false; int64_t frame = 0;
};

// Keeps the host's last position and moves it on between the host's updates: the beat
// position at the last tempo, times the host's speed; the frame by the frames times the
// speed. A new position replaces the moved one field by field (a field the host left out
// keeps its kept value, moved to the moment of the update); a speed of 0 holds it.
class Keeper
{
public:
    explicit Keeper(double sampleRate = 48000.0) : rate(sampleRate) {}

    // Until the first update nothing is known: the host has given no position.
    bool known() const { return haveAny; }

    // An update the host sent `offset` frames into the coming block. The beat position comes
    // from time:beat, or from time:bar and time:barBeat (with time:beatsPerBar, the update's
    // or the kept one) when time:beat is absent.
    void take(const Update& u, uint32_t offset);

    // The position at the start of the coming block.
    Position atBlockStart() const { return at(elapsed); }

    // The block has run: `frames` more have passed.
    void advance(uint32_t frames) { elapsed += frames; }

private:
    Position at(int64_t framesSinceAnchor) const;

    double rate;
    bool haveAny = false;
    Position anchor;           // the position at the last update
    int64_t elapsed = 0;       // frames from the last update to the start of the coming block
};
} // namespace hostpos
