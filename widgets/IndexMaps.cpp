/*
 * Turns mouse coordinates into indices: the switch, lever and pad functions only prepare arguments
 * for zoneIndex, while the seesaw and the channel grid compare coordinates directly.
 */
#include "widgets/IndexMaps.h"

namespace indexmaps
{
int zoneIndex(float p, float length, int zones)
{
    if (zones < 1)
        return 0;
    if (p < 0.0f)
        p = 0.0f;
    const float zone = length / (float) zones;
    // Zones are half-open, so an edge belongs to the later one: length 100 in 5 zones gives 0 for
    // 19 and 1 for 20. A zero length matches no zone and gives the last index.
    for (int i = 0; i < zones; ++i)
        if ((float) i * zone <= p && p < (float) (i + 1) * zone)
            return i;
    return zones - 1;
}

int slideSwitchKnobIndex(int p, int length, int margin, int positions)
{
    int clickable = length - margin;
    if (clickable < 0)
        clickable = length;
    return zoneIndex((float) p, (float) clickable, positions);
}

int releaseLeverIndex(int y, int height, int positions)
{
    const int half = height / 2;
    if (y <= half)
        return 0;
    // Height 90 with 3 positions: y 50 still gives 0, y 60 gives 1.
    return zoneIndex((float) (y - half), (float) half, positions);
}

int xpadPadIndex(int x, int width)
{
    return zoneIndex((float) x, (float) width, 5);
}

int seesawSide(int x, int width)
{
    return x > width / 2 ? 1 : 2;
}

int midiChannelCell(int x, int y, int& cellX, int& cellY)
{
    for (int i = 0; i < 16; ++i)
    {
        // Cells of 42 x 21 sit at a pitch of 60 x 30; a point in a gap gives -1 and leaves cellX
        // and cellY untouched.
        const int left = 54 + 60 * (i % 4);
        const int top = 40 + 30 * (i / 4);
        if (x >= left && x < left + 42 && y >= top && y < top + 21)
        {
            cellX = left;
            cellY = top;
            return i;
        }
    }
    return -1;
}
} // namespace indexmaps
