#pragma once
// Mouse position to index for the widgets that pick a position: plain functions, so that
// their zones can be checked as tables. None of them divides by a zero width or count;
// positions before the start give the first index, positions past the end the last.

namespace indexmaps
{
// Index of the zone that holds p when the length is cut into zones equal parts; the last
// zone also takes everything beyond. Fewer than one zone gives 0.
int zoneIndex(float p, float length, int zones);

// Slide switch knob: p along the switch, the switch length, the margin taken off it.
int slideSwitchKnobIndex(int p, int length, int margin, int positions);

// Release lever: the upper half is the rest position 0; the lower half is cut into the
// positions, the first of which is 0 as well.
int releaseLeverIndex(int y, int height, int positions);

// X-PAD strip: one of five pads.
int xpadPadIndex(int x, int width);

// Seesaw button: 1 for the right half, 2 for the left half (the middle belongs to it).
int seesawSide(int x, int width);

// MIDI-channel grid of 4 x 4 cells: the cell 0..15 under (x, y) and its origin, or -1.
int midiChannelCell(int x, int y, int& cellX, int& cellY);
} // namespace indexmaps
