// Bit-exact output of the whole engine for a table of settings. Speed work on the
// engine must leave every output sample as it was; each case renders three seconds of
// a fixed test signal and compares a 64-bit hash of the output bits with the stored one.
//
// When a change is meant to alter the sound, run
//   ./tvq_dsp_tests --gtest_filter='EngineGolden.*'
// and copy the printed "got" values of the cases it changed into the table.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>
#include <algorithm>

#include "tests/dsp/EngineHarness.h"
#include "dsp/c_src.h"
#include "dsp/kernels/KernelDispatch.h"

namespace
{
constexpr int kFrames = 4500;   // three seconds at 48 kHz

// Sines, a kick-like burst every half second, white noise and a silent stretch from
// 1.5 s to 2 s, all from integer arithmetic and fixed float steps.
void testSignal(long n, float& l, float& r)
{
    if (n >= 72000 && n < 96000) { l = r = 0.0f; return; }
    static uint32_t seed = 1;
    if (n == 0) seed = 1;
    seed = seed * 1664525u + 1013904223u;
    const float noise = (float) (int32_t) seed * (1.0f / 2147483648.0f);
    const double t = (double) n / 48000.0;
    const long inBeat = n % 24000;
    const double kick = inBeat < 4800 ? std::exp(-(double) inBeat / 900.0) * std::sin(2.0 * 3.14159265358979 * 55.0 * t) : 0.0;
    l = (float) (0.3 * std::sin(2.0 * 3.14159265358979 * 220.0 * t) + 0.5 * kick) + 0.05f * noise;
    r = (float) (0.3 * std::sin(2.0 * 3.14159265358979 * 3300.0 * t) + 0.5 * kick) - 0.05f * noise;
}

struct GoldenCase
{
    const char* name;
    uint64_t hash;
    bool routed;   // input routed through the FX bus
    std::function<void(EngineHarness&, int frame)> drive;   // sets words before each frame
};

uint64_t renderHash(const GoldenCase& c)
{
    EngineHarness h;
    uint64_t hash = 1469598103934665603ull;
    auto mix = [&hash](float v) {
        uint32_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        for (int b = 0; b < 4; ++b) { hash ^= (bits >> (8 * b)) & 0xffu; hash *= 1099511628211ull; }
    };
    for (int f = 0; f < kFrames; ++f)
    {
        float l[kDspFrame], r[kDspFrame], ol[kDspFrame], orr[kDspFrame];
        for (int i = 0; i < kDspFrame; ++i) testSignal((long) f * kDspFrame + i, l[i], r[i]);
        if (c.routed) h.set(cmdw::InputButton, 1);
        for (int k = 0; k < cmdw::kIsoCustomCount; ++k) h.set(cmdw::IsoCustom + k, 3);
        c.drive(h, f);
        if (f % 375 == 0) h.set(cmdw::SixteenthTick, 1);
        h.frame(l, r, ol, orr);
        for (int i = 0; i < kDspFrame; ++i) { mix(ol[i]); mix(orr[i]); }
    }
    return hash;
}

auto isolate(uint16_t mode, uint16_t hi, uint16_t mid, uint16_t low)
{
    return [=](EngineHarness& h, int) {
        h.set(cmdw::IsoSelect, mode);
        h.set(cmdw::IsoHi, hi);
        h.set(cmdw::IsoMid, mid);
        h.set(cmdw::IsoLow, low);
    };
}

auto scene(uint16_t effect)
{
    return [=](EngineHarness& h, int f) {
        h.set(cmdw::SceneSelect, effect);
        h.set(cmdw::SceneVolume, f < 3000 ? 220 : 0);
        h.set(cmdw::Sub1, 90);
        h.set(cmdw::Sub2, 160);
    };
}

auto release(uint16_t effect)
{
    return [=](EngineHarness& h, int f) {
        h.set(cmdw::ReleaseSelect, effect);
        if (f >= 600 && f < 2400) h.set(cmdw::ReleaseLever, 60 * 85);
        if (f == 2400) { h.set(cmdw::ReleaseLever, 0); h.set(cmdw::LeverReleased, 1); }
    };
}

auto pads(uint16_t bank)
{
    return [=](EngineHarness& h, int f) {
        h.set(cmdw::SamplerBank, bank);
        for (int k = 0; k < 4; ++k)
            if (f == 100 + 400 * k || f == 2500 + 300 * k) h.set(cmdw::Pad1 + k, cmdw::kPadPress);
        if (f == 3200) { h.set(cmdw::Roll, cmdw::kPadPress); }
    };
}

const GoldenCase kCases[] = {
    { "idle", 0xbd5682e74bb8d222ull, false, [](EngineHarness&, int) {} },
    { "routed, nothing selected", 0xbd5682e74bb8d222ull, true, [](EngineHarness&, int) {} },
    { "isolator at rest", 0x54fe66d9bf5312a7ull, true, isolate(1, 128, 128, 128) },
    { "shave/add at rest", 0xa72d227dff6251c9ull, true, isolate(2, 128, 128, 128) },
    { "trans/roll at rest", 0xffa5b7fba58e5286ull, true, isolate(3, 128, 128, 128) },
    { "gate/comp at rest", 0xffa5b7fba58e5286ull, true, isolate(4, 128, 128, 128) },
    { "isolator turned", 0x52302cde048403cdull, true, isolate(1, 0, 200, 255) },
    { "shave/add turned", 0x818e70bb7f9a02caull, true, isolate(2, 20, 230, 255) },
    { "trans/roll turned", 0x0757db56d8dc3454ull, true, isolate(3, 255, 40, 210) },
    { "gate/comp turned", 0x97310182dfa47359ull, true, isolate(4, 10, 250, 60) },
    { "scene 1", 0xa77ef3687f929a35ull, true, scene(1) },
    { "scene 2", 0x88c49a2c9ef5fa24ull, true, scene(2) },
    { "scene 3", 0xcba7063f7d7f3143ull, true, scene(3) },
    { "scene 4", 0xd6775994e18d8866ull, true, scene(4) },
    { "scene 5", 0xa39abb9b97c524dcull, true, scene(5) },
    { "scene 6", 0x99ea27fd6919d342ull, true, scene(6) },
    { "scene 7", 0x23a4b01e6b62979full, true, scene(7) },
    { "scene 8", 0x69625eed16b76e9bull, true, scene(8) },
    { "scene 9", 0x03c55a4201a508ecull, true, scene(9) },
    { "scene 10", 0xcfd09b762415e0e0ull, true, scene(10) },
    { "release echo", 0xa2ea2b019f4e5049ull, true, release(1) },
    { "release vinyl brake", 0xb64ed7928c3b2731ull, true, release(2) },
    { "release back spin", 0xad2b98098b925bd8ull, true, release(3) },
    { "x-pad voices", 0x577aa24fa15e67d3ull, true, pads(0) },
    { "everything at once", 0x98b2d310a7330b09ull, true,
      [](EngineHarness& h, int f) {
          isolate(4, 10, 250, 60)(h, f);
          scene(5)(h, f);
          release(1)(h, f);
          pads(0)(h, f);
      } },
};

void expectStoredEngineBits()
{
    for (const GoldenCase& c : kCases)
    {
        const uint64_t got = renderHash(c);
        char text[32];
        std::snprintf(text, sizeof text, "0x%016llxull", (unsigned long long) got);
        EXPECT_EQ(got, c.hash) << c.name << ": got " << text;
    }
}

// The converters run on either side of the engine; their output bits are pinned the same
// way, for both directions and for blocks of uneven length.
void expectStoredConverterBits()
{
    struct Case { int from, to; uint64_t hash; };
    const Case cases[] = { { 44100, 48000, 0x0e6af5951ec9eceaull }, { 48000, 44100, 0x71eca05771751031ull },
                           { 96000, 48000, 0xb25c6ac166c74ffaull }, { 22000, 48000, 0xd13a5fda8485152bull } };
    for (const Case& c : cases)
    {
        c_src src;
        ASSERT_EQ(src.init(c.from, c.to, 0.9f), 1);
        std::vector<float> in(3 * 4096), out((size_t) src.maxOutputFor(4096) + 8);
        for (size_t i = 0; i < in.size(); ++i)
        {
            float r;
            testSignal((long) i * 7, in[i], r);
        }
        uint64_t hash = 1469598103934665603ull;
        size_t at = 0;
        for (int len : { 1, 5, 512, 333, 4096, 64, 2000, 17, 256, 257 })
        {
            len = (int) std::min<size_t>((size_t) len, in.size() - at);
            int got = 0;
            src.convert(len, in.data() + at, out.data(), &got);
            at += (size_t) len;
            for (int i = 0; i < got; ++i)
            {
                uint32_t bits;
                std::memcpy(&bits, &out[(size_t) i], sizeof bits);
                for (int b = 0; b < 4; ++b) { hash ^= (bits >> (8 * b)) & 0xffu; hash *= 1099511628211ull; }
            }
        }
        char text[32];
        std::snprintf(text, sizeof text, "0x%016llxull", (unsigned long long) hash);
        EXPECT_EQ(hash, c.hash) << c.from << " -> " << c.to << ": got " << text;
    }
}

// Kernel build switched for the lifetime of the object, the previous one restored after.
struct KernelPath
{
    tvqkernels::Path before = tvqkernels::activePath();
    bool available;
    explicit KernelPath(tvqkernels::Path p) : available(tvqkernels::usePath(p)) {}
    ~KernelPath() { tvqkernels::usePath(before); }
};
} // namespace

TEST(EngineGolden, EveryCaseRendersTheStoredOutputBits)
{
    expectStoredEngineBits();
}

TEST(EngineGolden, ConverterRendersTheStoredOutputBits)
{
    expectStoredConverterBits();
}

// The baseline and the x86-64-v3 builds of the hot kernels give the same bits.
TEST(EngineGolden, BothKernelBuildsRenderTheStoredOutputBits)
{
    for (const tvqkernels::Path p : { tvqkernels::Path::Baseline, tvqkernels::Path::X86_64_V3 })
    {
        const KernelPath path(p);
        if (! path.available)
        {
            ASSERT_EQ(p, tvqkernels::Path::X86_64_V3);
            std::printf("this processor has no x86-64-v3: only the baseline build was checked\n");
            continue;
        }
        SCOPED_TRACE(p == tvqkernels::Path::Baseline ? "baseline build" : "x86-64-v3 build");
        ASSERT_EQ(tvqkernels::activePath(), p);
        expectStoredEngineBits();
        expectStoredConverterBits();
    }
}

// The start-up choice: the v3 build wherever the processor has it, unless the
// environment asks for the baseline.
TEST(EngineGolden, TheV3BuildIsChosenWhereTheProcessorHasIt)
{
    const char* env = std::getenv("TVQ_ENGINE_BASELINE");
    const bool forced = env != nullptr && *env != '\0' && std::strcmp(env, "0") != 0;
    const bool v3 = tvqkernels::v3Available() && ! forced;
    EXPECT_EQ(tvqkernels::activePath(), v3 ? tvqkernels::Path::X86_64_V3 : tvqkernels::Path::Baseline);
}
