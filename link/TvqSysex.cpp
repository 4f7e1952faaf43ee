/*
 * Lays out frames for the unit in a fixed-size array and encodes the two payloads, tempo and
 * identity, that serve as their data. Input that cannot be encoded yields a default payload
 * instead of an error.
 */
#include "link/TvqSysex.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace TvqSysex
{
Message build(juce::uint8 direction, const Command& command, const juce::uint8* data, int n)
{
    Message m;
    // A bad length or missing data gives a frame without data, so the copy and the closing F7 stay
    // inside the array.
    if (n < 0 || n > kIdentityBytes || (n > 0 && data == nullptr))
        n = 0;
    juce::uint8* b = m.bytes;
    b[0] = 0xF0;
    std::memcpy(b + 1, kManufacturerId, 3);
    std::memcpy(b + 4, kModelId, 5);
    b[9] = direction;
    std::memcpy(b + 10, command, 3);
    // For n = 32 (0x20) the nibbles are 0 0 0 0 0 0 2 0.
    for (int i = 0; i < 8; ++i)
        b[kLengthOffset + i] = (juce::uint8) ((n >> (4 * (7 - i))) & 0x0F);
    if (n > 0)
        std::memcpy(b + kDataOffset, data, (size_t) n);
    b[kDataOffset + n] = 0xF7;
    m.size = kFrameBytes + n;
    return m;
}

void tempoData(double bpm, int nudgePercent, juce::uint8 out[8])
{
    static constexpr juce::uint8 fallback[8] = { 1, 2, 0, 0, 0, 0, 0, 0 };
    std::memcpy(out, fallback, 8);

    // Only tempi whose truncated hundredths are 0..99999 have five digits; a negative one
    // would put a minus sign (a byte above 0x7F) into the data.
    const double hundredths = bpm * 100.0;
    if (! (hundredths > -1.0 && hundredths < 100000.0) || nudgePercent < -99 || nudgePercent > 99)
        return;
    char text[32];
    // 128.5 BPM with a nudge of -3 gives "12850?03", which becomes 1 2 8 5 0 0F 0 3, since '?' is
    // 0x3F.
    const int written = std::snprintf(text, sizeof text, "%05d%c%02d", (int) hundredths,
                                      nudgePercent < 0 ? '?' : '0', std::abs(nudgePercent));
    if (written != 8)
        return;
    for (int i = 0; i < 8; ++i)
        out[i] = (juce::uint8) (text[i] - 0x30);
}

void identityData(const juce::String& identity, juce::uint8 out[kIdentityBytes])
{
    std::memset(out, 0, kIdentityBytes);
    const char* utf8 = identity.toRawUTF8();
    if (std::strlen(utf8) != (size_t) kIdentityBytes)
        return;
    for (int i = 0; i < kIdentityBytes; ++i)
        if ((juce::uint8) utf8[i] > 0x7F)
            return;
    std::memcpy(out, utf8, kIdentityBytes);
}
} // namespace TvqSysex
