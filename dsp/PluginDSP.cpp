#include "dsp/PluginDSP.h"
#include "dsp/kernels/KernelDispatch.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

#include <sys/mman.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "dsp/xpad/XpadTables.h"

void PluginDSP::FreeDeleter::operator()(uint8_t* p) const { munmap(p, tvqmem::kTotalBytes); }

namespace
{
// The external memory is an anonymous private mapping: its pages are zero on first
// touch and cost nothing until then, and a reset can hand them back to the system.
uint8_t* mapZeroedMemory(size_t bytes)
{
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return p == MAP_FAILED ? nullptr : static_cast<uint8_t*>(p);
}

// Zeroes [offset, offset + bytes): whole pages go back to the system (they read as zero
// again on the next touch), the partial pages at either end are written.
void zeroRange(uint8_t* base, size_t offset, size_t bytes)
{
    constexpr size_t kPage = 4096;
    const size_t end = offset + bytes;
    const size_t first = (offset + kPage - 1) / kPage * kPage;
    const size_t last = end / kPage * kPage;
    if (first >= last || madvise(base + first, last - first, MADV_DONTNEED) != 0)
    {
        std::memset(base + offset, 0, bytes);
        return;
    }
    std::memset(base + offset, 0, first - offset);
    std::memset(base + last, 0, end - last);
}

bool pageIsZero(const uint8_t* page, size_t bytes)
{
    const uint64_t* w = reinterpret_cast<const uint64_t*>(page);
    uint64_t any = 0;
    for (size_t i = 0; i < bytes / 8; ++i)
        any |= w[i];
    return any == 0;
}

// Hands back the resident pages of [offset, offset + bytes) (whole pages) that hold only
// zeros: they read as zero again afterwards, so the contents stay as they were.
void releaseZeroPages(uint8_t* base, size_t offset, size_t bytes)
{
    constexpr size_t kPage = 4096, kChunk = 256;   // pages looked up per mincore call
    unsigned char resident[kChunk];
    for (size_t at = offset; at + kPage <= offset + bytes; at += kChunk * kPage)
    {
        const size_t pages = std::min(kChunk, (offset + bytes - at) / kPage);
        if (mincore(base + at, pages * kPage, resident) != 0)
            return;
        size_t runStart = 0, runLength = 0;
        auto flush = [&] {
            if (runLength != 0)
                madvise(base + runStart, runLength * kPage, MADV_DONTNEED);
            runLength = 0;
        };
        for (size_t k = 0; k < pages; ++k)
        {
            const size_t page = at + k * kPage;
            if ((resident[k] & 1) != 0 && pageIsZero(base + page, kPage))
            {
                if (runLength == 0)
                    runStart = page;
                ++runLength;
            }
            else
                flush();
        }
        flush();
    }
}
} // namespace

PluginDSP::PluginDSP()
{
    mem.reset(mapZeroedMemory(tvqmem::kTotalBytes));
    if (mem == nullptr)
        throw std::bad_alloc();
    for (auto& b : bankStart) b = nullptr;
    for (auto& b : bankEnd) b = nullptr;
    std::memset(samplerSlot, 0, sizeof(samplerSlot));
    releaseHold = 0;
    firstInit = true;
}

PluginDSP::~PluginDSP() = default;

void PluginDSP::init_buffer()
{
    uint8_t* m = mem.get();
    std::memset(m + tvqmem::kDelayMemoryBytes, 0, tvqmem::kCommandAreaBytes);
    if (! firstInit)
    {
        // The ROLL copy buffer and the sampler banks keep their contents; the copy
        // buffer's silent pages (an idle instance's) still go back to the system.
        zeroRange(m, 0, tvqmem::kRollCopyBuffer);
        releaseZeroPages(m, tvqmem::kRollCopyBuffer, tvqmem::kRollCopyBufferEnd - tvqmem::kRollCopyBuffer);
        std::memset(m + tvqmem::kReservedTail, 0, tvqmem::kDelayMemoryBytes - tvqmem::kReservedTail);
    }
    // On the first reset the whole delay memory is still untouched, hence zero.

    fadeUpStep = kFadeStep;
    fadeDownStep = -kFadeStep;
    frameStep = kFrameRampStep;

    inputFrame = {};
    outputFrame = {};
    clear_buffer();
    inputMeterAcc = masterMeterAcc = 0.0f;
    input_level_meter = master_level_meter = 0.0f;
    meterPeriod = 0;
    cmd = DspCommand {};
    releaseHold = 0;
    routing = Routing {};
    inputLevel = FadeRamp {};

    cmd_block_main = reinterpret_cast<uint16_t*>(m + tvqmem::kDelayMemoryBytes + tvqmem::kCmdMainOffset);
    cmd_block_sampler = reinterpret_cast<uint16_t*>(m + tvqmem::kDelayMemoryBytes + tvqmem::kCmdSamplerOffset);

    bankStart[0] = memf(tvqmem::kRollCopyBuffer);
    bankEnd[0] = memf(tvqmem::kRollCopyBufferEnd);
    for (int n = 1; n <= 4; ++n)
    {
        bankStart[n] = memf(tvqmem::kSamplerBanks + (uint32_t) (n - 1) * tvqmem::kSamplerBankBytes);
        bankEnd[n] = memf(tvqmem::kSamplerBanks + (uint32_t) n * tvqmem::kSamplerBankBytes);
    }

    pv.init(*this);
    xpad.init(*this);
    iso.init(*this);
    scn.init(*this);
    rel.init(*this);

    firstInit = false;
}

void PluginDSP::init_edma()
{
    qdma.options = 0;
    qdma.source = nullptr;
    qdma.count = 0;
    qdma.destination = nullptr;
    qdma.index = 0;
    qdma.countReload = 0;
}

void PluginDSP::GetSamplerBankAddressInfo(unsigned bank, float** base, unsigned* size,
                                          float*** start1, float*** start2, float*** start3, float*** start4,
                                          float*** end1, float*** end2, float*** end3, float*** end4)
{
    const unsigned b = std::min(bank, 3u) + 1;
    *base = memf(tvqmem::kSamplerBanks + (b - 1) * tvqmem::kSamplerBankBytes);
    *size = tvqmem::kSamplerBankBytes;
    float*** starts[4] = { start1, start2, start3, start4 };
    float*** ends[4] = { end1, end2, end3, end4 };
    for (int pad = 1; pad <= 4; ++pad)
    {
        // The loader receives the addresses of the slot's start and end pointer cells.
        *starts[pad - 1] = &samplerSlot[b][pad][0];
        *ends[pad - 1] = &samplerSlot[b][pad][1];
    }
}

void PluginDSP::clear_buffer()
{
    // Only the frames that a section may read before anything writes them this frame:
    // the thru paths, the FX bus, the X-PAD output and the master mix are written whole
    // every frame before they are read.
    const auto& k = tvqkernels::active();
    auto clear = [&k](DspFrame& f) {
        k.zero(f.L, kDspFrame);
        k.zero(f.R, kDspFrame);
    };
    clear(isoWetFrame);
    clear(sceneWetFrame);
    clear(releaseWetFrame);
    for (auto& f : fxCue) clear(f);
    for (auto& f : sceneColourFrame) clear(f);
}

void PluginDSP::copy_input_buf(const float* left, const float* right)
{
    std::memcpy(inputFrame.L, left, sizeof(inputFrame.L));
    std::memcpy(inputFrame.R, right, sizeof(inputFrame.R));
}

void PluginDSP::copy_output_buf(float* left, float* right) const
{
    std::memcpy(left, outputFrame.L, sizeof(outputFrame.L));
    std::memcpy(right, outputFrame.R, sizeof(outputFrame.R));
}

namespace
{
// Peak of one channel: the largest positive sample, or the magnitude of the most
// negative one when that is larger. The running maximum from +0 is +0 or the largest
// positive sample whatever the order (NaNs never enter, a zero never replaces +0), and
// likewise the minimum, so four lanes give the sequential result.
float channelPeak(const float* x)
{
#if defined(__SSE2__)
    __m128 a4 = _mm_setzero_ps(), c4 = _mm_setzero_ps();
    for (int i = 0; i < kDspFrame; i += 4)
    {
        const __m128 v = _mm_loadu_ps(x + i);
        a4 = _mm_max_ps(v, a4);   // v > a ? v : a, as std::max(a, v)
        c4 = _mm_min_ps(v, c4);   // v < c ? v : c, as std::min(c, v)
    }
    float al[4], cl[4];
    _mm_storeu_ps(al, a4);
    _mm_storeu_ps(cl, c4);
    const float a = std::max({ al[0], al[1], al[2], al[3] });
    const float c = std::min({ cl[0], cl[1], cl[2], cl[3] });
#else
    float a = 0.0f, c = 0.0f;
    for (int i = 0; i < kDspFrame; ++i)
    {
        a = std::max(a, x[i]);
        c = std::min(c, x[i]);
    }
#endif
    return (a + c < 0.0f) ? -c : a;
}
} // namespace

void PluginDSP::check_input_level_meter()
{
    inputMeterAcc = std::max({ inputMeterAcc, channelPeak(inputFrame.L), channelPeak(inputFrame.R) });
}

void PluginDSP::check_master_level_meter()
{
    masterMeterAcc = std::max({ masterMeterAcc, channelPeak(outputFrame.L), channelPeak(outputFrame.R) });
}

void PluginDSP::set_level_meter()
{
    constexpr float kMeterCeiling = 2.818383f; // +9 dB
    input_level_meter = std::min(inputMeterAcc, kMeterCeiling);
    master_level_meter = std::min(masterMeterAcc, kMeterCeiling);
    inputMeterAcc = 0.0f;
    masterMeterAcc = 0.0f;
}

void PluginDSP::etc_set_level_meter()
{
    if (++meterPeriod < 16)
        return;
    meterPeriod = 0;
    set_level_meter();
}

void PluginDSP::rbnfx_level()
{
    FadeRamp& s = inputLevel;
    float target = 1.0f;
    if (xpad.rollActive == 1)
    {
        const int level = cmd.xpadLevel;
        target = (xpad.liveRoll == 1) ? 1.0f - gf_rbnfx_level_table[(size_t) level]
                                      : gf_rbnfx_thru_lvl_table[(size_t) level];
        xpad.liveRoll = 0;
        if (cmd.rollMute == 0)
            target = 1.0f;
    }
    s.retarget(target);
    // A settled unity gain leaves the input as it is.
    for (int i = 0; i < kDspFrame && ! (s.atRest() && s.gain == 1.0f); ++i)
    {
        s.gain += s.step;
        inputFrame.L[i] *= s.gain;
        inputFrame.R[i] *= s.gain;
    }
    s.endFrame();
}

void PluginDSP::source_select()
{
    auto& r = routing;
    r.inputButton = cmd.inputButton;
    r.xpadButton = cmd.xpadButton;
    FadeRamp* g = r.gain;
    if (r.inputButton != r.lastInput || r.xpadButton != r.lastXpad)
    {
        r.lastInput = r.inputButton;
        r.lastXpad = r.xpadButton;
        const bool inFx = r.inputButton == 1;
        const bool xpFx = r.xpadButton == 1;
        g[0].start(inFx ? 0.0f : 1.0f);
        g[1].start(inFx ? 1.0f : 0.0f);
        g[2].start(xpFx ? 0.0f : 1.0f);
        g[3].start(xpFx ? 1.0f : 0.0f);
    }
    if (g[0].atRest() && g[1].atRest() && g[2].atRest() && g[3].atRest())
    {
        // Settled gains: the same products without the per-sample steps (one step of
        // zero is still added, as the ramp would, so a zero gain is a positive zero).
        for (int k = 0; k < 4; ++k)
            g[k].gain += g[k].step;
        const float g0 = g[0].gain, g1 = g[1].gain, g2 = g[2].gain, g3 = g[3].gain;
        for (int i = 0; i < kDspFrame; ++i)
        {
            thruInputFrame.L[i] = inputFrame.L[i] * g0;
            thruInputFrame.R[i] = inputFrame.R[i] * g0;
            thruXpadFrame.L[i] = xpadOutFrame.L[i] * g2;
            thruXpadFrame.R[i] = xpadOutFrame.R[i] * g2;
            fxBus.L[i] = inputFrame.L[i] * g1 + xpadOutFrame.L[i] * g3;
            fxBus.R[i] = inputFrame.R[i] * g1 + xpadOutFrame.R[i] * g3;
        }
    }
    else
    {
        for (int i = 0; i < kDspFrame; ++i)
        {
            for (int k = 0; k < 4; ++k)
                g[k].gain += g[k].step;
            thruInputFrame.L[i] = inputFrame.L[i] * g[0].gain;
            thruInputFrame.R[i] = inputFrame.R[i] * g[0].gain;
            thruXpadFrame.L[i] = xpadOutFrame.L[i] * g[2].gain;
            thruXpadFrame.R[i] = xpadOutFrame.R[i] * g[2].gain;
            fxBus.L[i] = inputFrame.L[i] * g[1].gain + xpadOutFrame.L[i] * g[3].gain;
            fxBus.R[i] = inputFrame.R[i] * g[1].gain + xpadOutFrame.R[i] * g[3].gain;
        }
    }
    for (int k = 0; k < 4; ++k)
        g[k].endFrame();
}

void PluginDSP::mix_master_data()
{
    for (int i = 0; i < kDspFrame; ++i)
    {
        masterMix.L[i] = fxBus.L[i] + thruInputFrame.L[i] + thruXpadFrame.L[i];
        masterMix.R[i] = fxBus.R[i] + thruInputFrame.R[i] + thruXpadFrame.R[i];
    }
}

void PluginDSP::calc_master_level()
{
    outputFrame = masterMix;
}

void PluginDSP::qdma_program(const void* src, void* dst, uint32_t rows, uint32_t bytesPerRow,
                             uint32_t dstStep, uint32_t srcStep)
{
    qdma.options = 0x10420C;
    qdma.source = src;
    qdma.count = (rows << 16) | (bytesPerRow & 0xFFFFu);
    qdma.destination = dst;
    qdma.index = (dstStep << 16) | (srcStep & 0xFFFFu);
    qdma.link = 0xFFFF;
    qdma.countReload = 0;
    qdma.thirdCount = 1;
}

// The engine's streams (delay lines, sample reads, rings) move forward frame by frame: a
// stretch of delay memory read or written is followed, a frame later, by the bytes just
// after it. Those cache lines are asked for now, so that the next frame finds them in the
// cache instead of waiting on memory; a prefetch changes no data and never faults.
void PluginDSP::prefetchFollowing(uintptr_t s, uintptr_t sEnd, uintptr_t d, uintptr_t dEnd) const
{
    const uintptr_t lo = reinterpret_cast<uintptr_t>(mem.get());
    auto ahead = [](uintptr_t to, auto write) {
        for (uintptr_t o = 0; o < 4 * 64; o += 64)
            __builtin_prefetch(reinterpret_cast<const void*>(to + o), decltype(write)::value);
    };
    if (s - lo < tvqmem::kTotalBytes)
        ahead(sEnd, std::integral_constant<int, 0> {});
    if (d - lo < tvqmem::kTotalBytes)
        ahead(dEnd, std::integral_constant<int, 1> {});
}

void PluginDSP::qdma_chk()
{
    const uint32_t rows = qdma.count >> 16;
    const uint32_t bytes = qdma.count & 0xFFFFu;
    if (rows < 1 || qdma.source == nullptr || qdma.destination == nullptr)
        return;
    const uint32_t dstStep = qdma.index >> 16;
    const uint32_t srcStep = qdma.index & 0xFFFFu;
    auto* d = static_cast<uint8_t*>(qdma.destination);
    auto* s = static_cast<const uint8_t*>(qdma.source);
    const uintptr_t sa = reinterpret_cast<uintptr_t>(s), da = reinterpret_cast<uintptr_t>(d);
    const uintptr_t sEnd = sa + (uintptr_t) (rows - 1) * srcStep + bytes;
    const uintptr_t dEnd = da + (uintptr_t) (rows - 1) * dstStep + bytes;
    prefetchFollowing(sa, sEnd, da, dEnd);
    if (rows == 1)
    {
        std::memmove(d, s, bytes);
        return;
    }
    // Source and destination apart: a fill from one word, or rows that lie back to back
    // on both sides, give the same bytes as the row-by-row copy in one go.
    if (sEnd <= da || dEnd <= sa)
    {
        if (srcStep == 0 && bytes == 4 && dstStep == 4)
        {
            uint32_t word;
            std::memcpy(&word, s, 4);
            uint32_t* out = reinterpret_cast<uint32_t*>(d);
            std::fill(out, out + rows, word);
            return;
        }
        if (srcStep == bytes && dstStep == bytes)
        {
            std::memcpy(d, s, (size_t) rows * bytes);
            return;
        }
        if (bytes == 4 && srcStep == 8 && dstStep == 4)
        {
            // One channel out of interleaved pairs (plain moves keep every bit): the loop
            // runs on vectors.
            const float* __restrict in = reinterpret_cast<const float*>(s);
            float* __restrict out = reinterpret_cast<float*>(d);
            if ((sa | da) % alignof(float) == 0)
            {
                for (uint32_t r = 0; r < rows; ++r)
                    out[r] = in[2 * r];
                return;
            }
        }
    }
    // Rows of one sample or one stereo pair are the common case: copy them without a call.
    auto rowsOf = [&](auto size)
    {
        for (uint32_t r = 0; r < rows; ++r)
            std::memmove(d + (size_t) r * dstStep, s + (size_t) r * srcStep, decltype(size)::value);
    };
    if (bytes == 4)
        rowsOf(std::integral_constant<size_t, 4> {});
    else if (bytes == 8)
        rowsOf(std::integral_constant<size_t, 8> {});
    else
        for (uint32_t r = 0; r < rows; ++r)
            std::memmove(d + (size_t) r * dstStep, s + (size_t) r * srcStep, bytes);
}

void PluginDSP::interleave(const float* left, const float* right, uint8_t* pairs, int n)
{
    tvqkernels::active().interleave(left, right, reinterpret_cast<float*>(pairs), n);
}

void PluginDSP::deinterleave(const uint8_t* pairs, float* left, float* right, int n)
{
    tvqkernels::active().deinterleave(reinterpret_cast<const float*>(pairs), left, right, n);
}

void PluginDSP::qdma_copy(const void* src, void* dst, uint32_t bytes)
{
    qdma_program(src, dst, 1, bytes);
    qdma_chk();
}
