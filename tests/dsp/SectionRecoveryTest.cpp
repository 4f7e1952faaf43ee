// A section whose rings or feedback state have overflowed resets itself: with each
// section running in turn, its delay memory is filled with NaN, infinities or huge values
// and the engine is fed a frame of the same; within 250 ms of clean input the output is
// finite and bounded again.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "tests/dsp/EngineHarness.h"

namespace
{
constexpr float kBound = 32.0f;                 // twice the plug-in's input limit
constexpr int kSettleFrames = 48000 / 4 / 32;   // 250 ms

struct SectionCase
{
    const char* name;
    std::vector<std::pair<int, uint16_t>> words;
    uint32_t from, to;   // the section's delay memory
    bool roll = false;
};

std::vector<SectionCase> sectionCases()
{
    using namespace cmdw;
    std::vector<SectionCase> c;
    const char* iso[] = { "Isolator", "ShaveAdd", "TransRoll", "GateComp" };
    for (uint16_t m = 1; m <= 4; ++m)
        c.push_back({ iso[m - 1], { { IsoSelect, m }, { IsoHi, 255 }, { IsoMid, 255 }, { IsoLow, 255 } },
                      tvqmem::kIsolateArea, tvqmem::kReleaseWork });
    for (uint16_t s = 1; s <= 10; ++s)
        c.push_back({ "Scene", { { SceneSelect, s }, { SceneVolume, 255 }, { Sub1, 255 }, { Sub2, 255 } },
                      tvqmem::kSceneInputRing, tvqmem::kSpiralPitchRingEnd });
    const char* rel[] = { "ReleaseEcho", "VinylBrake", "BackSpin" };
    for (uint16_t r = 1; r <= 3; ++r)
        c.push_back({ rel[r - 1], { { ReleaseSelect, r }, { ReleaseLever, 255 } },
                      tvqmem::kReleaseWork, tvqmem::kReleaseRing + tvqmem::kReleaseRingBytes });
    c.push_back({ "Roll", {}, tvqmem::kRollRecordRing, tvqmem::kRollCopyBufferEnd, true });
    return c;
}

struct Poison
{
    const char* name;
    float value;
};
const Poison kPoisons[] = {
    { "NaN", std::numeric_limits<float>::quiet_NaN() },
    { "+Inf", std::numeric_limits<float>::infinity() },
    { "-FLT_MAX", -FLT_MAX },
    { "1e30", 1.0e30f },
};

struct Recovery
{
    EngineHarness h;
    long n = 0;

    // A frame of a sine (or of `bad`); the largest output magnitude, infinity when not finite.
    float frame(const float* bad = nullptr)
    {
        float inL[kDspFrame], inR[kDspFrame], outL[kDspFrame], outR[kDspFrame];
        for (int i = 0; i < kDspFrame; ++i)
            inL[i] = inR[i] = bad ? *bad : 0.5f * (float) std::sin(0.03 * (double) (n + i));
        n += kDspFrame;
        h.frame(inL, inR, outL, outR);
        float peak = 0.0f;
        for (int i = 0; i < kDspFrame; ++i)
        {
            if (! std::isfinite(outL[i]) || ! std::isfinite(outR[i]))
                return std::numeric_limits<float>::infinity();
            peak = std::max({ peak, std::abs(outL[i]), std::abs(outR[i]) });
        }
        return peak;
    }
};
} // namespace

TEST(SectionRecovery, AnOverflowedSectionIsFiniteAndBoundedWithin250msOfCleanInput)
{
    const std::vector<SectionCase> cases = sectionCases();
    for (size_t k = 0; k < cases.size(); ++k)
        for (const Poison& p : kPoisons)
        {
            const SectionCase& c = cases[k];
            const std::string what = std::string(c.name) + " (case " + std::to_string(k) + ") " + p.name;
            Recovery r;
            for (const auto& [word, value] : c.words)
                r.h.set(word, value);
            for (int f = 0; f < 300; ++f) r.frame();
            if (c.roll)
                r.h.set(cmdw::Roll, 0x01);
            float* m = r.h.dsp->memf(c.from);
            std::fill(m, m + (c.to - c.from) / sizeof(float), p.value);
            r.frame(&p.value);
            for (int f = 0; f < kSettleFrames; ++f) r.frame();
            float worst = 0.0f;
            for (int f = 0; f < 1500; ++f) worst = std::max(worst, r.frame());
            EXPECT_LT(worst, kBound) << what;
        }
}
