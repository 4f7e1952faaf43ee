#pragma once
// Reads the host's transport out of an LV2 control port: the time:Position objects of an
// atom sequence, as Updates for the format-free keeper (core/beat/HostPosition.h). Plain
// C++ on LV2's headers. Everything in the sequence is the host's: every event, property
// header and value is checked against the size of what holds it before it is read, and a
// property of an unexpected type or size is ignored.
#include "core/beat/HostPosition.h"

#include <lv2/atom/atom.h>
#include <lv2/urid/urid.h>

#include <cstddef>
#include <cstdint>

namespace hostpos
{
// The URIDs of the atom and time vocabularies the reader compares with.
struct Urids
{
    LV2_URID atomBlank = 0, atomObject = 0, atomFloat = 0, atomDouble = 0, atomInt = 0, atomLong = 0,
             atomSequence = 0;
    LV2_URID position = 0, speed = 0, bpm = 0, beat = 0, bar = 0, barBeat = 0, beatsPerBar = 0,
             beatUnit = 0, frame = 0;

    static Urids map(const LV2_URID_Map& map);
};

// The host's bytes are read wherever they lie: LV2 asks hosts for 8-byte aligned atom
// buffers, but every header and value is copied out byte by byte, so that a buffer at any
// address is read as an aligned one would be (no undefined behaviour, nothing passed over).

// Reads the atom at `atom` (its header, then `size` bytes) as a time:Position. Returns
// false (and leaves `out` alone) when it is not one. Numeric fields are taken whatever
// numeric atom type the host chose (int, long, float, double); their ranges are the keeper's.
bool read(const void* atom, const Urids& urids, Update& out);

// Hands every time:Position of the sequence at `sequence` (its atom header, then the size
// that header claims, as LV2 asks of a host) to `keeper`, with its frame offset (held to
// 0..frames), in the sequence's order. Anything but a sequence is passed over.
void takePositions(const void* sequence, const Urids& urids, uint32_t frames, Keeper& keeper);

// Zeroed bytes a copy keeps after its last event (see copyWithoutPositions).
constexpr size_t kCopySlack = 32;
// The entry point's copy for JUCE: 64 KiB a block, far more than a block's parameter
// changes need.
constexpr size_t kCopyCapacity = size_t { 1 } << 16;

// The sequence as JUCE's LV2 wrapper is to see it. The wrapper walks the host's events and
// their objects trusting every size they claim, and reads each time:Position again only to
// fill a play head this entry point has replaced. The copy holds the events that lie whole
// inside the sequence, in order, but for the time:Position objects and any object with a
// property that does not lie whole inside it; an event with no room left in `out` is
// passed over, and the later ones that fit are kept. After them come kCopySlack zeroed
// bytes, so that a scalar read by its type past a value that claims fewer bytes stays
// inside `out`. Anything but a sequence gives an empty sequence. `out` is 8-byte aligned
// and holds `capacity` bytes, at least sizeof(LV2_Atom_Sequence) + kCopySlack. Returns the
// bytes of the copied sequence.
size_t copyWithoutPositions(const void* sequence, const Urids& urids, uint8_t* out, size_t capacity);
} // namespace hostpos
