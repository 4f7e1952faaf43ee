// The test host: runs its tests, or with `render` processes a demo signal through an
// installed plug-in bundle and writes the result as a WAV file.
#include <gtest/gtest.h>

#include "HostKit.h"

namespace
{
class JuceEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { init = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
    void TearDown() override { init.reset(); }

private:
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> init;
};

// A short beat: a kick on every quarter at 120 BPM under a sustained two-tone chord.
void makeDemo(std::vector<float>& l, std::vector<float>& r, double rate, double seconds)
{
    const size_t n = (size_t) (rate * seconds);
    l.assign(n, 0.0f);
    r.assign(n, 0.0f);
    const double beat = rate * 0.5;
    for (size_t i = 0; i < n; ++i)
    {
        const double t = (double) i / rate;
        const double inBeat = std::fmod((double) i, beat) / rate;
        const double kick = std::exp(-inBeat * 18.0) * std::sin(2.0 * M_PI * (50.0 + 120.0 * std::exp(-inBeat * 40.0)) * inBeat);
        const double pad = 0.12 * std::sin(2.0 * M_PI * 220.0 * t) + 0.08 * std::sin(2.0 * M_PI * 330.0 * t + 0.3);
        l[i] = (float) (0.6 * kick + pad);
        r[i] = (float) (0.6 * kick + pad * 0.9);
    }
}

int render(int argc, char** argv)
{
    // tvq_host render <VST3|LV2> <bundle path> <output.wav> [Name=value ...]
    if (argc < 5)
    {
        std::fprintf(stderr, "usage: tvq_host render <VST3|LV2> <bundle> <out.wav> [Name=value ...]\n");
        return 2;
    }
    juce::ScopedJuceInitialiser_GUI init;
    const auto format = juce::String(argv[2]) == "LV2" ? hostkit::Format::LV2 : hostkit::Format::VST3;
    const double rate = 44100.0;
    juce::String error;
    auto loaded = hostkit::load(format, argv[3], rate, 512, error);
    if (loaded.instance == nullptr)
    {
        std::fprintf(stderr, "could not load %s: %s\n", argv[3], error.toRawUTF8());
        return 1;
    }
    for (int i = 5; i < argc; ++i)
    {
        const juce::String setting(argv[i]);
        auto* p = hostkit::findParameter(*loaded.instance, setting.upToFirstOccurrenceOf("=", false, false));
        if (p != nullptr)
            p->setValueNotifyingHost(setting.fromFirstOccurrenceOf("=", false, false).getFloatValue());
        else
            std::fprintf(stderr, "no parameter named %s\n", setting.toRawUTF8());
    }
    std::vector<float> l, r;
    makeDemo(l, r, rate, 8.0);
    hostkit::process(*loaded.instance, l, r, { 512 });
    loaded.instance->releaseResources();

    juce::File out(juce::File::getCurrentWorkingDirectory().getChildFile(argv[4]));
    out.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::FileOutputStream> stream(out.createOutputStream());
    if (stream == nullptr)
        return 1;
    std::unique_ptr<juce::AudioFormatWriter> writer(wav.createWriterFor(stream.get(), rate, 2, 24, {}, 0));
    if (writer == nullptr)
        return 1;
    stream.release();
    const float* chans[2] = { l.data(), r.data() };
    writer->writeFromFloatArrays(chans, 2, (int) l.size());
    std::printf("%s: %s processed 8 s of audio into %s\n", loaded.description.name.toRawUTF8(),
                argv[2], out.getFullPathName().toRawUTF8());
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::string(argv[1]) == "render")
        return render(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new JuceEnvironment());
    return RUN_ALL_TESTS();
}
