// The test host: runs its tests, or with `render` plays the scripted demo performance
// through an installed plug-in bundle and writes the result as a WAV file and a picture.
// `state` and `repeats` serve the jalv transport check (tests/host/jalv_transport_check.sh):
// a state folder for jalv, and the spacing of the repeats in a recording. `replay` plays
// a block script through the VST3 bundle (the reference render of the Ardour export test).
#include <gtest/gtest.h>

#include "tests/host/DemoPerformance.h"
#include "tests/HeadlessDisplay.h"
#include "tests/host/HostKit.h"
#include "tests/host/Vst3DirectHost.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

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

bool writeWav(const juce::File& out, const std::vector<float>& l, const std::vector<float>& r, double rate)
{
    out.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::FileOutputStream> stream(out.createOutputStream());
    if (stream == nullptr)
        return false;
    std::unique_ptr<juce::AudioFormatWriter> writer(wav.createWriterFor(stream.get(), rate, 2, 24, {}, 0));
    if (writer == nullptr)
        return false;
    stream.release();
    const float* chans[2] = { l.data(), r.data() };
    return writer->writeFromFloatArrays(chans, 2, (int) l.size());
}

int render(int argc, char** argv)
{
    // tvq_host render <VST3|LV2> <bundle path> <output.wav> [Name=value ...]
    // Plays the scripted performance through the bundle; writes the WAV and, beside it,
    // a PNG of input and output.
    const juce::String formatArg = argc > 2 ? argv[2] : "";
    if (argc < 5 || (formatArg != "VST3" && formatArg != "LV2"))
    {
        std::fprintf(stderr, "usage: tvq_host render <VST3|LV2> <bundle> <out.wav> [Name=value ...]\n");
        return 2;
    }
    juce::ScopedJuceInitialiser_GUI init;
    const auto format = formatArg == "LV2" ? hostkit::Format::LV2 : hostkit::Format::VST3;
    const double rate = 44100.0;
    const int block = 512;
    juce::String error;
    const auto bundle = juce::File::getCurrentWorkingDirectory().getChildFile(argv[3]).getFullPathName();
    auto loaded = hostkit::load(format, bundle, rate, block, error);
    if (loaded.instance == nullptr)
    {
        std::fprintf(stderr, "could not load %s: %s\n", bundle.toRawUTF8(), error.toRawUTF8());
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
    const auto script = demo::makeScript();
    const auto result = demo::play(*loaded.instance, script, rate, block);
    loaded.instance->releaseResources();
    if (result.missingParameters > 0)
    {
        std::fprintf(stderr, "%d steps of the performance name a parameter the plug-in does not have\n",
                     result.missingParameters);
        return 1;
    }

    const juce::File out(juce::File::getCurrentWorkingDirectory().getChildFile(argv[4]));
    const juce::File picture = out.withFileExtension("png");
    if (! writeWav(out, result.outLeft, result.outRight, rate) || ! demo::writePicture(result, script, picture))
    {
        std::fprintf(stderr, "could not write %s or %s\n", out.getFullPathName().toRawUTF8(),
                     picture.getFullPathName().toRawUTF8());
        return 1;
    }
    std::printf("%s (%s, %s) played a %.0f s performance into %s\n  sections:", loaded.description.name.toRawUTF8(),
                argv[2], bundle.toRawUTF8(), script.seconds, out.getFullPathName().toRawUTF8());
    for (const auto& s : script.sections)
        std::printf(" %s %.0f-%.0f s;", s.name.toRawUTF8(), s.start, s.end);
    std::printf("\n  picture: %s\n", picture.getFullPathName().toRawUTF8());
    return 0;
}

int saveState(int argc, char** argv)
{
    // tvq_host state <LV2 bundle> <folder> [Name=value ...]
    // Saves the LV2 plug-in's state with those parameter values as a state folder that
    // jalv loads (`jalv -l <folder>`): state.ttl and its manifest.
    if (argc < 4)
    {
        std::fprintf(stderr, "usage: tvq_host state <LV2 bundle> <folder> [Name=value ...]\n");
        return 2;
    }
    juce::ScopedJuceInitialiser_GUI init;
    juce::String error;
    const auto bundle = juce::File::getCurrentWorkingDirectory().getChildFile(argv[2]).getFullPathName();
    auto loaded = hostkit::load(hostkit::Format::LV2, bundle, 48000.0, 256, error);
    if (loaded.instance == nullptr)
    {
        std::fprintf(stderr, "could not load %s: %s\n", bundle.toRawUTF8(), error.toRawUTF8());
        return 1;
    }
    for (int i = 4; i < argc; ++i)
    {
        const juce::String setting(argv[i]);
        auto* p = hostkit::findParameter(*loaded.instance, setting.upToFirstOccurrenceOf("=", false, false));
        if (p == nullptr)
        {
            std::fprintf(stderr, "no parameter named %s\n", setting.toRawUTF8());
            return 1;
        }
        p->setValueNotifyingHost(setting.fromFirstOccurrenceOf("=", false, false).getFloatValue());
    }
    // The values reach the plug-in with the next block.
    juce::AudioBuffer<float> buffer(2, 256);
    juce::MidiBuffer midi;
    buffer.clear();
    loaded.instance->processBlock(buffer, midi);
    juce::MemoryBlock state;
    loaded.instance->getStateInformation(state);
    loaded.instance->releaseResources();

    // JUCE's host names the state <URI/savedState>; a state file describes itself (<>).
    auto text = state.toString();
    const juce::String subject = juce::String("<") + TVQ_LV2_URI + "/savedState>";
    if (! text.startsWith(subject))
    {
        std::fprintf(stderr, "the host's state does not start with %s\n", subject.toRawUTF8());
        return 1;
    }
    text = "<>" + text.substring(subject.length());
    const juce::String prefixes = "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
                                  "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
                                  "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
                                  "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n\n";
    const juce::File folder(juce::File::getCurrentWorkingDirectory().getChildFile(argv[3]));
    if (! folder.createDirectory()
        || ! folder.getChildFile("state.ttl").replaceWithText(prefixes + text)
        || ! folder.getChildFile("manifest.ttl")
                 .replaceWithText(prefixes + "<state.ttl>\n\ta pset:Preset ;\n\tlv2:appliesTo <" + TVQ_LV2_URI
                                  + "> ;\n\trdfs:seeAlso <state.ttl> .\n"))
    {
        std::fprintf(stderr, "could not write %s\n", folder.getFullPathName().toRawUTF8());
        return 1;
    }
    return 0;
}

int repeatSpacing(int argc, char** argv)
{
    // tvq_host repeats <file.wav | file.raw> [<from s> <to s>]
    // Prints the number of repeats of the sounds in the file's first channel (a .raw file:
    // mono 32-bit floats at 48 kHz), between the two times when given, and their median
    // spacing in milliseconds (hostkit::repeatTimes).
    if (argc != 3 && argc != 5)
    {
        std::fprintf(stderr, "usage: tvq_host repeats <file.wav | file.raw> [<from s> <to s>]\n");
        return 2;
    }
    const juce::File file(juce::File::getCurrentWorkingDirectory().getChildFile(argv[2]));
    std::vector<float> x;
    double rate = 48000.0;
    if (file.hasFileExtension("raw"))
    {
        juce::MemoryBlock bytes;
        if (! file.loadFileAsData(bytes) || bytes.getSize() % sizeof(float) != 0)
        {
            std::fprintf(stderr, "could not read %s as 32-bit floats\n", file.getFullPathName().toRawUTF8());
            return 1;
        }
        x.resize(bytes.getSize() / sizeof(float));
        std::memcpy(x.data(), bytes.getData(), bytes.getSize());
    }
    else
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> reader(wav.createReaderFor(file.createInputStream().release(), true));
        if (reader == nullptr || reader->lengthInSamples <= 0)
        {
            std::fprintf(stderr, "could not read %s\n", file.getFullPathName().toRawUTF8());
            return 1;
        }
        juce::AudioBuffer<float> audio((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read(&audio, 0, (int) reader->lengthInSamples, 0, true, true);
        x.assign(audio.getReadPointer(0), audio.getReadPointer(0) + audio.getNumSamples());
        rate = reader->sampleRate;
    }
    size_t from = 0, to = x.size();
    if (argc == 5)
    {
        const double a = std::atof(argv[3]), b = std::atof(argv[4]);
        if (! (a >= 0.0 && b > a && b * rate <= (double) x.size()))
        {
            std::fprintf(stderr, "%s..%s s is not inside the file's %.3f s\n", argv[3], argv[4], (double) x.size() / rate);
            return 1;
        }
        from = (size_t) (a * rate);
        to = (size_t) (b * rate);
    }
    const auto at = hostkit::repeatTimes(x, from, to, rate);
    std::printf("%zu repeats, median spacing %.1f ms\n", at.size(), hostkit::medianSpacingMs(at, rate));
    return 0;
}
bool readBytes(const char* path, std::vector<uint8_t>& out)
{
    std::ifstream in(path, std::ios::binary);
    if (! in)
        return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

int replay(int argc, char** argv)
{
    // tvq_host replay <VST3 bundle> <component state> <script> <input.raw> <output.raw>
    // Plays the script's blocks through the bundle's audio component alone
    // (tests/host/Vst3DirectHost.h), in place, and writes what it put out. The script's
    // first line is "rate <Hz> block <largest block> offline <0|1>", then one line a block:
    // "<frames> <sample> <playing 0|1> <ppq> <bar start ppq> <bpm> [<parameter id>=<value> ...]",
    // the values reaching the plug-in at the block's start. Audio files are 32-bit floats,
    // each block's left samples, then its right ones.
    if (argc != 7)
    {
        std::fprintf(stderr, "usage: tvq_host replay <VST3 bundle> <component state> <script> <input.raw> <output.raw>\n");
        return 2;
    }
    std::vector<uint8_t> state, input;
    std::ifstream script(argv[4]);
    if (! readBytes(argv[3], state) || ! readBytes(argv[5], input) || ! script)
    {
        std::fprintf(stderr, "cannot read %s, %s or %s\n", argv[3], argv[4], argv[5]);
        return 2;
    }
    std::string word[4];
    double rate = 0.0;
    int block = 0, offline = 0;
    std::string header;
    std::getline(script, header);
    std::istringstream head(header);
    head >> word[0] >> rate >> word[1] >> block >> word[2] >> offline;
    if (! head || word[0] != "rate" || word[1] != "block" || word[2] != "offline" || ! (rate >= 8000.0 && rate <= 384000.0)
        || block < 1 || block > 65536 || (offline != 0 && offline != 1))
    {
        std::fprintf(stderr, "%s: the first line is not \"rate <Hz> block <frames> offline <0|1>\"\n", argv[4]);
        return 2;
    }

    vst3direct::Host host;
    std::string error;
    const auto bundle = juce::File::getCurrentWorkingDirectory().getChildFile(argv[2]).getFullPathName().toStdString();
    if (! host.load(bundle, TVQ_PLUGIN_NAME, rate, block, state, error))
    {
        std::fprintf(stderr, "could not load %s: %s\n", bundle.c_str(), error.c_str());
        return 1;
    }
    std::vector<float> left((size_t) block), right((size_t) block), output;
    output.reserve(input.size() / sizeof(float));
    size_t at = 0;
    int lineNumber = 1;
    for (std::string line; std::getline(script, line);)
    {
        ++lineNumber;
        std::istringstream fields(line);
        int frames = 0, playing = 0;
        long long sample = 0;
        vst3direct::Transport t;
        fields >> frames >> sample >> playing >> t.ppq >> t.barStartPpq >> t.bpm;
        if (! fields || frames < 1 || frames > block || (playing != 0 && playing != 1) || ! std::isfinite(t.ppq)
            || ! std::isfinite(t.barStartPpq) || ! (t.bpm > 0.0 && t.bpm < 1000.0))
        {
            std::fprintf(stderr, "%s:%d: not a block line: %s\n", argv[4], lineNumber, line.c_str());
            return 2;
        }
        t.sample = sample;
        t.playing = playing == 1;
        for (std::string change; fields >> change;)
        {
            const auto eq = change.find('=');
            char* end = nullptr;
            const unsigned long id = eq == std::string::npos ? 0 : std::strtoul(change.c_str(), &end, 10);
            const double value = eq == std::string::npos ? NAN : std::strtod(change.c_str() + eq + 1, nullptr);
            if (eq == std::string::npos || end != change.c_str() + eq || id > 0xffffffffUL || ! (value >= 0.0 && value <= 1.0))
            {
                std::fprintf(stderr, "%s:%d: not a <parameter id>=<value in 0..1>: %s\n", argv[4], lineNumber, change.c_str());
                return 2;
            }
            host.setParameter((uint32_t) id, value);
        }
        const size_t bytes = 2 * (size_t) frames * sizeof(float);
        if (input.size() - at < bytes)
        {
            std::fprintf(stderr, "%s ends before the block of line %d\n", argv[5], lineNumber);
            return 2;
        }
        std::memcpy(left.data(), input.data() + at, bytes / 2);
        std::memcpy(right.data(), input.data() + at + bytes / 2, bytes / 2);
        at += bytes;
        host.process(left.data(), right.data(), frames, t, offline == 1);
        output.insert(output.end(), left.begin(), left.begin() + frames);
        output.insert(output.end(), right.begin(), right.begin() + frames);
    }
    if (at != input.size())
    {
        std::fprintf(stderr, "%s holds %zu bytes after the script's last block\n", argv[5], input.size() - at);
        return 2;
    }
    std::ofstream out(argv[6], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(output.data()), (std::streamsize) (output.size() * sizeof(float)));
    if (! out)
    {
        std::fprintf(stderr, "could not write %s\n", argv[6]);
        return 1;
    }
    std::printf("%s (%s) played %d blocks, %zu frames, into %s\n", TVQ_PLUGIN_NAME, host.modulePath().c_str(),
                lineNumber - 1, output.size() / 2, argv[6]);
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    stayOffEveryDisplay();   // its editors are painted, never shown; render shows nothing
    if (argc > 1 && std::string(argv[1]) == "render")
        return render(argc, argv);
    if (argc > 1 && std::string(argv[1]) == "state")
        return saveState(argc, argv);
    if (argc > 1 && std::string(argv[1]) == "repeats")
        return repeatSpacing(argc, argv);
    if (argc > 1 && std::string(argv[1]) == "replay")
        return replay(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new JuceEnvironment());
    return RUN_ALL_TESTS();
}
