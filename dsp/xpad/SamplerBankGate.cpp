/*
 * Keeps the whole handover in one atomic word, so the engine never sleeps and only the loader
 * waits. A frame must be closed with the snapshot it was opened with, because that snapshot says
 * which stale marks were acted on. Only endWrite() clears a request and its grant, so each
 * beginWrite() needs one.
 */
#include "dsp/xpad/SamplerBankGate.h"

#include <chrono>
#include <thread>

SamplerBankGate::Frame SamplerBankGate::enterFrame()
{
    const uint32_t s = word.fetch_or(kInFlight, std::memory_order_acquire);
    Frame f;
    f.requested = s & kRequestMask;
    f.granted = (s >> 4) & kRequestMask;
    f.stale = (s >> 16) & kRequestMask;
    return f;
}

void SamplerBankGate::exitFrame(uint32_t soundingBanks, const Frame& frame)
{
    soundingBanks &= kRequestMask;
    uint32_t s = word.load(std::memory_order_relaxed);
    for (;;)
    {
        // A requested bank whose pads are silent now is handed to the loader.
        const uint32_t grant = ((s & kRequestMask) & ~soundingBanks) << 4;
        // Request and grant bits survive; of the stale bits only those this frame saw are cleared,
        // so one raised during the frame waits for the next. With request 0x1 and no pad sounding,
        // grant becomes 0x10.
        const uint32_t next = ((s & ~(kInFlight | kSoundingMask)) & ~(frame.stale << 16))
                              | (soundingBanks << 8) | grant;
        if (word.compare_exchange_weak(s, next, std::memory_order_release, std::memory_order_relaxed))
            break;
    }
    frames.fetch_add(1, std::memory_order_release);
}

void SamplerBankGate::beginWrite(unsigned bank)
{
    if (bank >= (unsigned) kBanks)
        return;
    word.fetch_or(requestBit(bank), std::memory_order_acq_rel);
    uint32_t seen = frames.load(std::memory_order_acquire);
    int idle = 0;
    for (;;)
    {
        uint32_t s = word.load(std::memory_order_acquire);
        if ((s & grantBit(bank)) != 0)
            return;
        const bool silent = (s & soundingBit(bank)) == 0 || idle >= kIdleRounds;
        if ((s & kInFlight) == 0 && silent)
        {
            // Fails if a frame has begun since s was read, so the loader cannot take a bank from a
            // frame in flight.
            if (word.compare_exchange_weak(s, s | grantBit(bank), std::memory_order_acq_rel,
                                           std::memory_order_acquire))
                return;
            continue;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const uint32_t now = frames.load(std::memory_order_acquire);
        if (now != seen)
        {
            // A finished frame restarts the count, so only an unbroken run of kIdleRounds sleeps
            // overrides a sounding pad.
            seen = now;
            idle = 0;
        }
        else
            ++idle;
    }
}

void SamplerBankGate::endWrite(unsigned bank)
{
    if (bank >= (unsigned) kBanks)
        return;
    uint32_t s = word.load(std::memory_order_relaxed);
    for (;;)
    {
        // Pads that still sounded when the write began have not seen it: the engine stops
        // them at its next frame instead of letting them read the new samples.
        uint32_t next = s & ~(requestBit(bank) | grantBit(bank));
        if ((s & soundingBit(bank)) != 0)
            next = (next & ~soundingBit(bank)) | staleBit(bank);
        if (word.compare_exchange_weak(s, next, std::memory_order_release, std::memory_order_relaxed))
            return;
    }
}
