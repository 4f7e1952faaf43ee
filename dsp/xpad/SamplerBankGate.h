#pragma once
// Hands a sampler bank over from the engine to a loader that rewrites it, without the
// audio thread ever waiting. One atomic word carries, per bank, the loader's request,
// the permission to write and whether a pad of the bank sounds, and whether an engine
// frame is in flight.
//
// Engine side (audio thread, once per frame, around the X-PAD): enterFrame() tells which
// banks are requested or being written; exitFrame() reports the banks whose pads still
// sound and grants every requested bank whose pads are silent. While a bank is requested
// its pads fade out and no new press starts; while it is granted the engine does not
// touch its memory or its slot pointers.
//
// Loader side (message or host thread): beginWrite() requests the bank and returns once
// the write is granted: by the engine after the fade, or by the loader itself when no
// frame is in flight and no pad of the bank sounds, or when no frame has run for a long
// while (the host is not processing). endWrite() hands the bank back; its pads play the
// new samples from their next press.
#include <atomic>
#include <cstdint>

class SamplerBankGate
{
public:
    static constexpr int kBanks = 4;
    // Sleeps of about 1 ms without a frame after which a bank whose pads still sound is
    // taken anyway: far above the period of any host's block.
    static constexpr int kIdleRounds = 250;

    // Bit b of each mask names bank b (0..3).
    struct Frame
    {
        uint32_t requested = 0;   // its pads fade out, no press starts
        uint32_t granted = 0;     // being written: not to be read at all
        uint32_t stale = 0;       // rewritten while its pads sounded and no frame ran: stop them
    };

    Frame enterFrame();
    // soundingBanks: the banks with an active pad after this frame; frame: what enterFrame gave.
    void exitFrame(uint32_t soundingBanks, const Frame& frame);

    void beginWrite(unsigned bank);
    void endWrite(unsigned bank);

    uint32_t framesRun() const { return frames.load(std::memory_order_acquire); }

private:
    static constexpr uint32_t kInFlight = 1u << 12;
    static uint32_t requestBit(unsigned b) { return 1u << b; }
    static uint32_t grantBit(unsigned b) { return 1u << (4 + b); }
    static uint32_t soundingBit(unsigned b) { return 1u << (8 + b); }
    static uint32_t staleBit(unsigned b) { return 1u << (16 + b); }
    static constexpr uint32_t kRequestMask = 0xFu, kSoundingMask = 0xF00u;

    std::atomic<uint32_t> word { 0 };
    std::atomic<uint32_t> frames { 0 };
};
