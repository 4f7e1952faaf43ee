// The factory customize settings, always in force: no customize file can be read, so a
// load or a saved file fails (1003) and the state saves empty path, folder and text.
#include "customize/CustomizeSource.h"

#include <algorithm>
#include <cstring>

namespace
{
// Positions in the flat customize index.
constexpr int isolateIndex(int effect, int column) { return effect * 8 + column - 1; }
constexpr int sceneIndex(int effect, int column) { return 32 + effect * 12 + column - 1; }
constexpr int releaseIndex(int effect, int column) { return 152 + effect * 7 + column - 1; }

void fillFactoryValues(int32_t* v)
{
    std::fill(v, v + tvqcustomize::kNumValues, 0);

    // Isolator ranges.
    const int isolator[6] = { 3, 2, 3, 2, 3, 2 };
    for (int c = 1; c <= 6; ++c)
        v[isolateIndex(0, c)] = isolator[c - 1];

    // Scene FX: 0 BpfEcho, 1 Echo, 2 Noise, 3 SpiralUp, 4 ReverbUp, 5 HpfEcho, 6 LpfEcho,
    // 7 CrushEcho, 8 SpiralDown, 9 ReverbDown.
    for (int f : { 0, 1, 3, 5, 6, 7, 8 })
        for (int c = 2; c <= 5; ++c)
            v[sceneIndex(f, c)] = c;   // echo times 2, 3, 4, 5
    for (int f : { 0, 2, 5, 6 })
    {
        v[sceneIndex(f, 7)] = 1;
        v[sceneIndex(f, 8)] = 2;
    }
    v[sceneIndex(1, 1)] = 1;
    v[sceneIndex(9, 12)] = 1;

    // Release FX: 0 VinylBrake, 1 Echo, 2 BackSpin.
    const int vinyl[3] = { 8, 5, 2 }, echo[4] = { 5, 3, 2, 1 }, back[3] = { 5, 3, 2 };
    for (int c = 1; c <= 3; ++c)
    {
        v[releaseIndex(0, c)] = vinyl[c - 1];
        v[releaseIndex(2, c)] = back[c - 1];
    }
    for (int c = 1; c <= 4; ++c)
        v[releaseIndex(1, c)] = echo[c - 1];

    // X-PAD: Osc gains, decays and envelopes of the four drums; pitch range; positions.
    for (int d = 0; d < 4; ++d)
    {
        v[196 + d * 3] = 3;
        v[197 + d * 3] = 1;
        v[198 + d * 3] = 0;
    }
    v[234] = 11;
    v[235] = 11;
    const int positions[5] = { 12, 14, 0, 3, 5 };
    std::copy(positions, positions + 5, v + 268);
}

class FactoryCustomize final : public CustomizeSource
{
public:
    FactoryCustomize() { fillFactoryValues(factory); }

    void getFactoryValues(int32_t* out) const override
    {
        std::memcpy(out, factory, sizeof(factory));
    }
    void getValues(int32_t* out) const override { getFactoryValues(out); }

    int ReadCutomizeFile() override { return 1003; }
    int ReadCutomizeFile(const juce::String&, const juce::String&, const juce::String&) override
    {
        return 1003;
    }

    juce::String getQcfPath() const override { return {}; }
    juce::String getSamplerFolder() const override { return {}; }
    juce::String getQcfTextInForce() const override { return {}; }

    void SetSamplerBankAddressInfo(unsigned, float*, unsigned, float** const*, float** const*) override {}
    bool getEachSlotEnableState(int, int) const override { return false; }
    SamplerSlotInfo getSlotInfo(int, int) const override { return {}; }

private:
    int32_t factory[tvqcustomize::kNumValues] {};
};
} // namespace

std::unique_ptr<CustomizeSource> createCustomizeSource()
{
    return std::make_unique<FactoryCustomize>();
}
