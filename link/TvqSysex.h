#pragma once
// The System Exclusive frame spoken with the unit, in both directions:
//   F0, manufacturer (3), model (5), direction (1), command (3),
//   data length as eight nibbles (8, most significant first), data (n), F7.
// The identifiers below are the only place the header's values are written.
#include <JuceHeader.h>

#include <cstdint>

namespace TvqSysex
{
// 0x7D is the MIDI manufacturer identifier set aside for non-commercial and test use; it
// is a one-byte identifier, so the two further bytes of the field are zero.
constexpr juce::uint8 kManufacturerId[3] = { 0x7D, 0x00, 0x00 };
// "TVQ77" in ASCII.
constexpr juce::uint8 kModelId[5] = { 0x54, 0x56, 0x51, 0x37, 0x37 };

constexpr juce::uint8 kToUnit = 0x02;
constexpr juce::uint8 kFromUnit = 0x01;

// Bytes 1..9 of every message from the unit.
constexpr juce::uint8 kModelSpecificData[9] = { 0x7D, 0x00, 0x00, 0x54, 0x56, 0x51, 0x37, 0x37, kFromUnit };

constexpr int kLengthOffset = 13;
constexpr int kDataOffset = 21;
constexpr int kFrameBytes = 22;          // a message without data
constexpr int kIdentityBytes = 32;
constexpr int kMaxMessageBytes = kFrameBytes + kIdentityBytes;

using Command = juce::uint8[3];
// To the unit.
constexpr Command kTempo = { 0x40, 0x04, 0x01 };
constexpr Command kLinkClaim = { 0x40, 0x03, 0x01 };
constexpr Command kColourRequest = { 0x00, 0x05, 0x01 };
constexpr Command kKeepAliveToUnit = { 0x40, 0x02, 0x01 };
// From the unit.
constexpr Command kKeepAliveFromUnit = { 0x00, 0x02, 0x01 };
constexpr Command kColourAnswer = { 0x00, 0x05, 0x01 };
constexpr Command kLinkIdentity = { 0x40, 0x01, 0x01 };

// One whole message, built without allocating (it may be built on the audio thread).
struct Message
{
    juce::uint8 bytes[kMaxMessageBytes] {};
    int size = 0;
};

// A frame with the given direction byte, command and data; n is at most 32.
Message build(juce::uint8 direction, const Command& command, const juce::uint8* data, int n);

// The eight tempo bytes: the five digits of BPM x 100 (truncated), 0x0F for a negative
// nudge or 0x00, the two digits of the nudge's magnitude. A tempo or nudge that does not
// fit those digits (or a negative tempo) gives 120.00 with no nudge.
void tempoData(double bpm, int nudgePercent, juce::uint8 out[8]);

// The 32 identity bytes: the identity's text when it is exactly 32 seven-bit characters,
// else 32 zero bytes (a release).
void identityData(const juce::String& identity, juce::uint8 out[kIdentityBytes]);
} // namespace TvqSysex
