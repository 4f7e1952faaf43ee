// The scripted demo performance played through the built bundles: each section changes
// the sound the way it should, and the picture of the render is written.
#include <gtest/gtest.h>

#include "tests/host/DemoPerformance.h"
#include "tests/host/HostKit.h"

namespace
{
using hostkit::Format;

const demo::Section& sectionNamed(const demo::Script& s, const char* name)
{
    for (const auto& sec : s.sections)
        if (sec.name == name)
            return sec;
    ADD_FAILURE() << "no section " << name;
    return s.sections.front();
}

double ratioDb(double out, double in) { return 10.0 * std::log10((out + 1e-12) / (in + 1e-12)); }

// Energy of the band summed over the off-beats (beats 2 and 4, where the input has no
// hit) in [hit, to), each window `length` seconds from the beat; `hit` is a hit's time.
double offBeatEnergy(const std::vector<float>& x, double rate, double hit, double to, double length,
                     double lo, double hi)
{
    double sum = 0.0;
    for (double beat = hit + demo::kBeatSeconds; beat + length <= to; beat += 2.0 * demo::kBeatSeconds)
        sum += demo::bandEnergy(x, rate, beat + 0.01, beat + length, lo, hi);
    return sum;
}

// How much the level of a band moves: the loudest over the quietest 1/8-beat window.
double levelSwingDb(const std::vector<float>& x, double rate, double from, double to, double lo, double hi)
{
    const double w = demo::kBeatSeconds / 8.0;
    double most = 0.0, least = 1e30;
    for (double t = from; t + w <= to; t += w)
    {
        const double e = demo::bandEnergy(x, rate, t, t + w, lo, hi);
        most = std::max(most, e);
        least = std::min(least, e);
    }
    return ratioDb(most, least);
}

class HostedDemo : public ::testing::TestWithParam<Format>
{
};

TEST_P(HostedDemo, EachSectionChangesTheSoundAsItShould)
{
    const double rate = 44100.0;
    juce::String error;
    auto loaded = hostkit::load(GetParam(), hostkit::bundlePath(GetParam()), rate, 512, error);
    ASSERT_NE(loaded.instance, nullptr) << error;
    const auto script = demo::makeScript();
    const auto r = demo::play(*loaded.instance, script, rate, 512);
    const auto latency = (size_t) loaded.instance->getLatencySamples();
    loaded.instance->releaseResources();
    EXPECT_EQ(r.missingParameters, 0);
    const auto& in = r.inLeft;
    const auto& out = r.outLeft;

    for (float v : out)
        ASSERT_TRUE(std::isfinite(v));

    // Dry at the start: what goes in comes out (a frame and the converters later).
    const auto& dry = script.sections.front();
    EXPECT_NEAR(ratioDb(demo::bandEnergy(out, rate, dry.start + 0.2, dry.end, 0, 0),
                        demo::bandEnergy(in, rate, dry.start + 0.2, dry.end, 0, 0)), 0.0, 0.5);

    // Isolator: the low band is gone while the knob is down, the chord stays.
    const auto& iso = sectionNamed(script, "Isolator");
    const double cutFrom = iso.start + 0.8, cutTo = iso.end - 1.0;
    EXPECT_LT(ratioDb(demo::bandEnergy(out, rate, cutFrom, cutTo, 0, 120), demo::bandEnergy(in, rate, cutFrom, cutTo, 0, 120)), -12.0);
    EXPECT_NEAR(ratioDb(demo::bandEnergy(out, rate, cutFrom, cutTo, 400, 800), demo::bandEnergy(in, rate, cutFrom, cutTo, 400, 800)), 0.0, 3.0);

    // Scene echo: each hit comes back one beat later, on the beats where the input is quiet.
    const auto& echo = sectionNamed(script, "Scene Echo");
    EXPECT_GT(ratioDb(offBeatEnergy(out, rate, echo.start + 1.0, echo.end - 0.6, 0.1, 1500, 6000),
                      offBeatEnergy(in, rate, echo.start + 1.0, echo.end - 0.6, 0.1, 1500, 6000)), 10.0);

    // Scene reverb: the hits ring on into the off-beats.
    const auto& rev = sectionNamed(script, "Scene Reverb");
    EXPECT_GT(ratioDb(offBeatEnergy(out, rate, rev.start + 1.0, rev.end - 1.0, 0.4, 1500, 6000),
                      offBeatEnergy(in, rate, rev.start + 1.0, rev.end - 1.0, 0.4, 1500, 6000)), 10.0);

    // Trans/Roll: the steady chord is chopped on the beat grid while the mid knob is down.
    const auto& trans = sectionNamed(script, "Trans/Roll");
    const double gateFrom = trans.start + 0.4, gateTo = trans.start + 4.0 * demo::kBeatSeconds;
    EXPECT_LT(levelSwingDb(in, rate, gateFrom, gateTo, 400, 800), 3.0);
    EXPECT_GT(levelSwingDb(out, rate, gateFrom, gateTo, 400, 800), 6.0);

    // X-PAD: the kick on the strip adds kicks on the off-beats, where the input had none.
    const auto& pad = sectionNamed(script, "X-PAD");
    const double padTo = pad.start + 4.0 * demo::kBeatSeconds;
    EXPECT_GT(ratioDb(offBeatEnergy(out, rate, pad.start, padTo, 0.15, 0, 150),
                      offBeatEnergy(in, rate, pad.start, padTo, 0.15, 0, 150)), 10.0);

    // X-PAD ROLL: the strip touched on the beat with ROLL lit repeats what came in from
    // that moment, the kick on the beat, every roll length until the finger leaves. Each
    // repeat is a fresh onset in the low band, about as loud as the kick, and halfway
    // through a repeat the band only decays; the input has onsets only at its own kicks.
    const double rollFrom = pad.start + 4.0 * demo::kBeatSeconds, rollTo = pad.end - 0.1;
    const double rollLength = demo::kRollBeats * demo::kBeatSeconds, shift = (double) latency / rate;
    const auto head = [&](const std::vector<float>& x, double t) {
        return demo::bandEnergy(x, rate, t + shift, t + shift + 0.03, 0, 150);
    };
    const auto onsetDb = [&](const std::vector<float>& x, double t) {
        return ratioDb(head(x, t), demo::bandEnergy(x, rate, t + shift - 0.03, t + shift, 0, 150));
    };
    const double kick = demo::bandEnergy(in, rate, rollFrom, rollFrom + 0.03, 0, 150);
    int slots = 0, repeats = 0;
    for (double t = rollFrom + rollLength; t + rollLength <= rollTo + 1e-9; t += rollLength)
    {
        if (std::fmod(t + 1e-6, 2.0 * demo::kBeatSeconds) < 1e-3)
            continue;   // one of the input's own kicks
        ++slots;
        EXPECT_LT(onsetDb(in, t), 3.0) << "the input has an onset at " << t << " s";
        const bool repeated = onsetDb(out, t) > 6.0 && ratioDb(head(out, t), kick) > -6.0;
        repeats += repeated ? 1 : 0;
        EXPECT_TRUE(repeated) << "no repeat at " << t << " s: onset " << onsetDb(out, t) << " dB, "
                              << ratioDb(head(out, t), kick) << " dB against the kick";
        EXPECT_LT(onsetDb(out, t + rollLength / 2.0), 0.0) << "an onset halfway through the repeat at " << t << " s";
    }
    EXPECT_GE(slots, 10);
    EXPECT_EQ(repeats, slots) << "repeats heard at the roll's interval";

    // Release FX: while the lever brakes the sound it is no longer the dry input
    // (compared with the input delayed by the plug-in's latency).
    const auto& rel = sectionNamed(script, "Release FX");
    const double relFrom = rel.start + demo::kBeatSeconds + 0.2, relTo = relFrom + 2.0 * demo::kBeatSeconds;
    std::vector<float> diff(out.size());
    for (size_t i = 0; i < out.size(); ++i)
        diff[i] = out[i] - (i >= latency ? in[i - latency] : 0.0f);
    EXPECT_GT(ratioDb(demo::bandEnergy(diff, rate, relFrom, relTo, 0, 0), demo::bandEnergy(in, rate, relFrom, relTo, 0, 0)), -6.0);

    // And the picture of it.
    const auto png = juce::File::createTempFile(".png");
    ASSERT_TRUE(demo::writePicture(r, script, png));
    const auto image = juce::ImageFileFormat::loadFrom(png);
    png.deleteFile();
    EXPECT_EQ(image.getWidth(), 1600);
    EXPECT_GT(image.getHeight(), 500);
}

INSTANTIATE_TEST_SUITE_P(Formats, HostedDemo, ::testing::Values(Format::VST3, Format::LV2),
                         [](const auto& test) { return std::string(hostkit::formatName(test.param)); });
} // namespace
