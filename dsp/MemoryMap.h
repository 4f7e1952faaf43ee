#pragma once
// Byte offsets of the areas in the engine's emulated external memory.
#include <cstdint>

namespace tvqmem
{
constexpr uint32_t kDelayMemoryBytes = 0x4000D00;   // delay memory
constexpr uint32_t kCommandAreaBytes = 4096;        // command area, directly after it
constexpr uint32_t kTotalBytes = kDelayMemoryBytes + kCommandAreaBytes;

constexpr uint32_t kIsolateArea = 0x000000;         // 0x000000-0x900000
constexpr uint32_t kIsolateBandLine0 = 0x000000;    // three band lines of 0x180000
constexpr uint32_t kIsolateCopyLine0 = 0x480000;    // three 3-band copy lines of 0x180000
constexpr uint32_t kIsolateLineBytes = 0x180000;
constexpr uint32_t kReleaseWork = 0x900000;         // 0x900000-0xD80000
constexpr uint32_t kReleaseWorkEnd = 0xD80000;
constexpr uint32_t kReleaseRing = 0xD80000;         // 0x180000 bytes
constexpr uint32_t kReleaseRingBytes = 0x180000;
constexpr uint32_t kSceneInputRing = 0x1000000;     // 0x1000000-0x1300000
constexpr uint32_t kSceneInputRingEnd = 0x1300000;
constexpr uint32_t kEchoLines = 0x1300000;          // four lines of 0x180000
constexpr uint32_t kEchoLineBytes = 0x180000;
constexpr uint32_t kReverbLines = 0x1300000;        // sixteen lines of 0x40000
constexpr uint32_t kReverbLineBytes = 0x40000;
constexpr uint32_t kNoiseRing = 0x1300000;          // 0x1300000-0x1600000
constexpr uint32_t kNoiseRingEnd = 0x1600000;
constexpr uint32_t kSpiralRing = 0x1900000;         // 0x1900000-0x1C00000
constexpr uint32_t kSpiralRingEnd = 0x1C00000;
constexpr uint32_t kSpiralPitchRing = 0x1C00000;    // 0x8000 bytes
constexpr uint32_t kSpiralPitchRingEnd = 0x1C08000;
constexpr uint32_t kRollRecordRing = 0x1C80000;     // 0x1C80000-0x1D00000
constexpr uint32_t kRollRecordRingEnd = 0x1D00000;
constexpr uint32_t kStretchRing = 0x1D00000;        // 0x1D00000-0x2300000, halves split at 0x2000000
constexpr uint32_t kStretchRingHalf = 0x2000000;
constexpr uint32_t kStretchRingEnd = 0x2300000;
constexpr uint32_t kRollCopyBuffer = 0x2300000;     // 0x2300000-0x2800000 (sampler bank 0)
constexpr uint32_t kRollCopyBufferEnd = 0x2800000;
constexpr uint32_t kSamplerBanks = 0x2800000;       // banks 1..4, 0x600000 each
constexpr uint32_t kSamplerBankBytes = 0x600000;
constexpr uint32_t kReservedTail = 0x4000000;       // 0x4000000-0x4000D00

constexpr uint32_t kCmdMainOffset = 0x000;          // inside the command area
constexpr uint32_t kCmdSamplerOffset = 0x300;
constexpr uint32_t kCmdResponseOffset = 0x400;
} // namespace tvqmem
