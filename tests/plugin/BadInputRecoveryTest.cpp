// Huge and broken input: one block of FLT_MAX, infinities or NaN through each effect
// section in turn must leave the plug-in finite and bounded soon after the input is clean.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "tests/plugin/ShellTestSupport.h"

using namespace tvqrow;

namespace
{
constexpr int kBlock = 256;
// Twice the input's magnitude limit (+24 dB): an echo faithfully repeats a burst held at
// that limit a little louder, an overflowed loop puts out far more.
constexpr float kLimit = 32.0f;

struct Section
{
    const char* name;
    std::vector<std::pair<int, int>> raw;   // rows and raw values, in order
};

std::vector<Section> sections()
{
    const std::pair<int, int> bandsUp[] = { { IsoLowVolume, 255 }, { IsoMidVolume, 255 }, { IsoHiVolume, 255 } };
    std::vector<Section> s;
    for (const auto& [name, row] : std::vector<std::pair<const char*, int>> {
             { "Isolator", IsolatorButton }, { "CutAdd", CutAddButton }, { "TransRoll", TransRollButton },
             { "GateDrive", GateDriveButton } })
    {
        Section x { name, { { row, 1 } } };
        x.raw.insert(x.raw.end(), std::begin(bandsUp), std::end(bandsUp));
        s.push_back(x);
    }
    const char* scenes[] = { "BpfEcho", "Echo", "Noise", "SpiralUp", "ReverbUp",
                             "HpfEcho", "LpfEcho", "CrushEcho", "SpiralDown", "ReverbDown" };
    for (int k = 0; k < 10; ++k)
        s.push_back({ scenes[k], { { BpfEchoButton + k, 1 }, { SceneVolume, 255 } } });
    s.push_back({ "VinylBrake", { { VinylBrakeSwitch, 1 }, { ReleaseLever, 3 } } });
    s.push_back({ "ReleaseEcho", { { EchoSwitch, 1 }, { ReleaseLever, 3 } } });
    s.push_back({ "BackSpin", { { BackSpinSwitch, 1 }, { ReleaseLever, 3 } } });
    s.push_back({ "Roll", { { RollButton, 1 }, { XpadPosition, 3 }, { XpadTouch, 1 } } });
    return s;
}

struct Burst
{
    const char* name;
    float value;
    bool alternate;   // sign changes every sample
};

const Burst kBursts[] = {
    { "FLT_MAX", FLT_MAX, false },
    { "+-FLT_MAX", FLT_MAX, true },
    { "+Inf", std::numeric_limits<float>::infinity(), false },
    { "-Inf", -std::numeric_limits<float>::infinity(), false },
    { "NaN", std::numeric_limits<float>::quiet_NaN(), false },
    { "+-1e6", 1.0e6f, true },
};

struct Rig
{
    shelltest::ShellFixture f;
    long clock = 0;

    explicit Rig(double rate)
    {
        f.processor->prepareToPlay(rate, kBlock);
        f.buffer.setSize(2, kBlock);
        f.setTransport(true);
    }

    void set(int row, int raw)
    {
        ParameterManager& m = f.manager();
        m.setParameter(row, (float) raw / (float) m.getMaxParameter(row), false);
    }

    // One block: a clean sine, or the burst. Returns the largest output magnitude
    // (infinity when any sample is not finite).
    float block(const Burst* burst)
    {
        for (int ch = 0; ch < 2; ++ch)
        {
            float* d = f.buffer.getWritePointer(ch);
            for (int i = 0; i < kBlock; ++i)
            {
                if (burst != nullptr)
                    d[i] = burst->alternate && ((i + ch) & 1) ? -burst->value : burst->value;
                else
                    d[i] = 0.5f * (float) std::sin(0.03 * (double) (clock + i));
            }
        }
        clock += kBlock;
        f.processor->processBlock(f.buffer, f.midi);
        float peak = 0.0f;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < kBlock; ++i)
            {
                const float v = f.buffer.getSample(ch, i);
                if (! std::isfinite(v))
                    return std::numeric_limits<float>::infinity();
                peak = std::max(peak, std::abs(v));
            }
        return peak;
    }
    void blocks(int n)
    {
        for (int k = 0; k < n; ++k) block(nullptr);
    }
};
} // namespace

TEST(BadInput, EverySectionIsFiniteAndBoundedWithin250msOfCleanInputAfterABurst)
{
    // Every section at 48 kHz; through the converters, the sections with feedback memory.
    const char* converted[] = { "CutAdd", "Echo", "ReverbUp", "ReleaseEcho" };
    for (const double rate : { 48000.0, 44100.0 })
        for (const Section& section : sections())
        {
            if (rate != 48000.0 && std::none_of(std::begin(converted), std::end(converted),
                                                [&](const char* n) { return std::string(n) == section.name; }))
                continue;
            Rig run(rate);
            for (const auto& [row, raw] : section.raw)
                run.set(row, raw);
            run.blocks((int) (0.1 * rate) / kBlock);
            // One burst after the other, each followed by clean input.
            for (const Burst& burst : kBursts)
            {
                const std::string what = std::string(section.name) + " " + burst.name + " at " + std::to_string((int) rate);
                run.block(&burst);
                run.blocks((int) std::ceil(0.25 * rate / kBlock));
                // From 250 ms on, for half a second of clean input.
                float worst = 0.0f;
                for (int k = 0; k < (int) (0.5 * rate) / kBlock; ++k)
                    worst = std::max(worst, run.block(nullptr));
                EXPECT_LT(worst, kLimit) << what;
            }
        }
}
