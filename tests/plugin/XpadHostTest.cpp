// The X-PAD played from the host at 48 kHz through the whole processor: the kick sounds
// only while the transport plays and repeats on the strip's beat grid, and the roll
// reaches the engine's roll pad as start and stop.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/plugin/ShellTestSupport.h"

using namespace shelltest;
using namespace tvqrow;

namespace
{
// Renders n samples of silence in; returns the left output.
std::vector<float> render(ShellFixture& f, int n)
{
    std::vector<float> out;
    out.reserve((size_t) n);
    for (int done = 0; done < n; done += f.buffer.getNumSamples())
    {
        f.runBlock();
        for (int i = 0; i < f.buffer.getNumSamples(); ++i)
            out.push_back(f.buffer.getSample(0, i));
    }
    return out;
}

double rms(const std::vector<float>& x, size_t from, size_t to)
{
    double s = 0.0;
    for (size_t i = from; i < to && i < x.size(); ++i)
        s += (double) x[i] * x[i];
    return std::sqrt(s / (double) std::max<size_t>(1, to - from));
}

void setRaw(ShellFixture& f, int row, int raw)
{
    f.manager().setParameter(row, f.manager().getElement(row)->getParameterFloat(raw), false);
}
} // namespace

TEST(XpadHost, KickFromTheHostSoundsWhilePlayingAndIsIgnoredWhileStopped)
{
    struct Case { bool playing; bool sounds; };
    for (const auto& c : { Case { true, true }, Case { false, false } })
    {
        ShellFixture f;
        setRaw(f, AutoButton, 0);
        f.setTransport(c.playing);
        render(f, 4800);
        f.automate(KickButton, 1.0f);
        f.automate(KickButton, 0.0f);
        const auto out = render(f, 9600);
        const double level = rms(out, 0, 4800);
        if (c.sounds)
            EXPECT_GT(level, 0.01) << "playing";
        else
            EXPECT_LT(level, 1e-6) << "stopped";
    }
}

TEST(XpadHost, KickOnTheStripRepeatsOnEveryBeatAt120Bpm)
{
    ShellFixture f;
    setRaw(f, AutoButton, 0);   // the internal tempo, 120 BPM: a beat is 24000 samples
    f.setTransport(true);
    setRaw(f, KickButton, 1);
    setRaw(f, KickButton, 0);
    setRaw(f, XpadDspPosition, 3);   // 1 beat
    setRaw(f, XpadTouch, 1);
    const auto out = render(f, 4 * 24000);
    // Each beat starts loud and has faded by its end.
    for (int beat = 0; beat < 4; ++beat)
    {
        const size_t start = (size_t) beat * 24000;
        const double head = rms(out, start, start + 2400);
        const double tail = rms(out, start + 19200, start + 24000);
        EXPECT_GT(head, 0.01) << beat;
        EXPECT_GT(head, 10.0 * tail) << beat;
    }
}

TEST(XpadHost, RollReachesTheEnginesRollPadAsStartAndStop)
{
    ShellFixture f;
    f.buffer.setSize(2, 32);   // one engine frame per block
    setRaw(f, AutoButton, 0);
    f.setTransport(true);
    setRaw(f, RollButton, 1);
    setRaw(f, RollButton, 0);
    setRaw(f, XpadDspPosition, 2);
    setRaw(f, XpadTouch, 1);
    EXPECT_EQ(f.processor->getEngine().xpad.rollActive, 0);
    f.runBlock();
    EXPECT_EQ(f.processor->getEngine().xpad.rollActive, 1);   // started in the touch frame
    for (int frame = 0; frame < 800; ++frame)
        f.runBlock();
    EXPECT_EQ(f.processor->getEngine().xpad.rollActive, 1);   // repeating while touched
    setRaw(f, XpadTouch, 0);
    for (int frame = 0; frame < 40; ++frame)
        f.runBlock();
    EXPECT_EQ(f.processor->getEngine().xpad.rollActive, 0);   // stopped on release
}
