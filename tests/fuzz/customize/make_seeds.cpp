// Writes the seed corpus of the two fuzzers: make_seeds <qcf dir> <wav dir>.
#include <cstdio>
#include <fstream>
#include <string>

#include "tests/plugin/CustomizeFixtures.h"

using namespace fixtures;

namespace
{
void write(const std::string& path, const std::string& text)
{
    // Binary mode keeps the bytes as given on every platform. The temporary stream closes at the
    // end of the statement, and it creates the file but not its directory.
    std::ofstream(path, std::ios::binary) << text;
}
void write(const std::string& path, const Bytes& b)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), (std::streamsize) b.size());
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: make_seeds <qcf dir> <wav dir>\n");
        return 2;
    }
    const std::string qcf = argv[1], wav = argv[2];
    write(qcf + "/full.qcf", qcfFile(fullDocumentBody()));
    // Sub1MinSld at 5 lies above Sub1MaxSld at 1, so the pair arrives in reverse order.
    write(qcf + "/noise11.qcf", qcfFile("", element("SceneFx", element("Noise", value("Sub1MinSld", 5) + value("Sub1MaxSld", 1))), true));
    write(qcf + "/sampler.qcf", qcfFile(samplerSection({ { 1, 1, "/x/a.wav", 10, 20, true }, { 4, 4, "C:\\b.wav" } })));
    // Entity a is defined as a reference to itself, so expanding it without a limit would never
    // end.
    write(qcf + "/entity.qcf", "<?xml version=\"1.0\"?><!DOCTYPE a [<!ENTITY a \"&a;\">]>" + qcfDocument("1.0", "&a;"));

    auto ramp = [](uint32_t i, uint16_t c) { return (int32_t) (i * 97 + c * 13); };
    write(wav + "/pcm16_mono.wav", pcmWav(16, 1, 48000, 64, ramp));
    write(wav + "/pcm24_stereo_44k.wav", pcmWav(24, 2, 44100, 300, ramp));
    // ramp already gives 194 at i = 2, too large for a signed 8-bit sample; this one stays within
    // -100..99.
    write(wav + "/pcm8_96k.wav", pcmWav(8, 1, 96000, 64, [](uint32_t i, uint16_t) { return (int32_t) (i % 200) - 100; }));
    write(wav + "/pcm32_4ch.wav", pcmWav(32, 4, 48000, 16, ramp));
    WavSpec f;
    f.format = 3;
    f.bits = 32;
    f.channels = 2;
    f.rate = 32000;
    // With two channels, the 64 values make 32 frames, rising from 0 to 63/64.
    for (int i = 0; i < 64; ++i) putFloat(f.data, (float) i / 64.0f);
    write(wav + "/float_32k.wav", makeWav(f));
    // The copy keeps the float samples, channels and rate; format 0xFFFE moves the real format
    // code, 3 for float, into subFormat.
    WavSpec x = f;
    x.format = 0xFFFE;
    x.subFormat = 3;
    x.tvq1 = true;
    x.tempo = 12800;
    x.loop = 1;
    write(wav + "/extensible_tvq1.wav", makeWav(x));
    WavSpec r;
    r.rf64 = true;
    for (int i = 0; i < 64; ++i) putPcm(r.data, 16, i * 100);
    write(wav + "/rf64.wav", makeWav(r));
    return 0;
}
