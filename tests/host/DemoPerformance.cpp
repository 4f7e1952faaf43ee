#include "tests/host/DemoPerformance.h"

#include "tests/host/HostKit.h"

#include <cmath>

namespace demo
{
namespace
{
// The bar-aligned plan of the performance, in beats (four to a bar).
constexpr double kBar = 4.0 * kBeatSeconds;

// A button the host holds on (a mode, an effect) from one time to another.
void hold(Script& s, double from, double to, const char* button)
{
    s.steps.push_back({ from, button, 1.0f });
    s.steps.push_back({ to, button, 0.0f });
}

// A momentary press (the X-PAD sounds).
void press(Script& s, double at, const char* button)
{
    s.steps.push_back({ at, button, 1.0f });
    s.steps.push_back({ at + 0.05, button, 0.0f });
}

// A knob moved by hand: many small steps from one value to another.
void sweep(Script& s, double from, double to, const char* knob, float a, float b)
{
    const int n = std::max(1, (int) ((to - from) / 0.02));
    for (int i = 0; i <= n; ++i)
        s.steps.push_back({ from + (to - from) * i / n, knob, a + (b - a) * (float) i / (float) n });
}

// A host value for a row of `positions` + 1 settings (0..positions).
float position(int p, int positions) { return (float) p / (float) positions; }
} // namespace

Script makeScript()
{
    Script s;
    double t = 0.0;
    auto section = [&](const char* name, double bars) {
        s.sections.push_back({ name, t, t + bars * kBar });
        t += bars * kBar;
        return s.sections.back();
    };

    section("dry", 1);

    // Isolator: the low band pulled out for a bar and brought back.
    auto iso = section("Isolator", 2);
    hold(s, iso.start, iso.end - 0.1, "IsolatorButton");
    sweep(s, iso.start + 0.1, iso.start + 0.6, "IsoLowVolume", 0.5f, 0.0f);
    sweep(s, iso.end - 0.8, iso.end - 0.2, "IsoLowVolume", 0.0f, 0.5f);

    // Scene FX echo: the knob turned up for the echoes, then down again.
    auto echo = section("Scene Echo", 2);
    s.steps.push_back({ echo.start, "Sub1Volume", 1.0f });
    hold(s, echo.start, echo.end - 0.1, "EchoButton");
    sweep(s, echo.start + 0.05, echo.start + 0.5, "SceneVolume", 0.0f, 0.8f);
    sweep(s, echo.end - 0.6, echo.end - 0.2, "SceneVolume", 0.8f, 0.0f);

    // Scene FX reverb swept up and down.
    auto rev = section("Scene Reverb", 2);
    hold(s, rev.start, rev.end - 0.1, "ReverbUpButton");
    sweep(s, rev.start + 0.05, rev.start + 1.5, "SceneVolume", 0.0f, 1.0f);
    sweep(s, rev.end - 1.5, rev.end - 0.2, "SceneVolume", 1.0f, 0.0f);

    // Trans/Roll: the mid band gated on the beat grid, then rolled.
    auto trans = section("Trans/Roll", 2);
    hold(s, trans.start, trans.end - 0.1, "TransRollButton");
    sweep(s, trans.start + 0.05, trans.start + 0.3, "IsoMidVolume", 0.5f, 0.0f);
    sweep(s, trans.start + kBar, trans.start + kBar + 0.3, "IsoMidVolume", 0.0f, 1.0f);
    sweep(s, trans.end - 0.4, trans.end - 0.2, "IsoMidVolume", 1.0f, 0.5f);

    // X-PAD: the kick on the strip at one beat for a bar, then a ROLL of the input. The
    // finger leaves the strip and the kick rings out; ROLL is chosen; the strip is touched
    // on the beat at the quarter-beat position (the touch lands with the block before the
    // line, and Quantize, on by default, starts the roll on the line), so the kick on
    // that beat repeats every quarter beat until the finger leaves.
    auto pad = section("X-PAD", 2);
    press(s, pad.start, "KickButton");
    s.steps.push_back({ pad.start + 0.05, "XpadPosition", position(3, 5) });
    s.steps.push_back({ pad.start + 0.05, "XpadTouch", 1.0f });
    s.steps.push_back({ pad.start + kBar - 0.2, "XpadTouch", 0.0f });
    press(s, pad.start + kBar - 0.15, "RollButton");
    s.steps.push_back({ pad.start + kBar, "XpadPosition", position(kRollPosition + 1, 5) });
    s.steps.push_back({ pad.start + kBar, "XpadTouch", 1.0f });
    s.steps.push_back({ pad.end - 0.1, "XpadTouch", 0.0f });
    s.steps.push_back({ pad.end - 0.1, "XpadPosition", 0.0f });

    // Release FX: the vinyl brake chosen, the lever pulled for a beat and let go.
    auto rel = section("Release FX", 2);
    s.steps.push_back({ rel.start, "VinylBrakeSwitch", 1.0f });
    s.steps.push_back({ rel.start + kBeatSeconds, "ReleaseLever", position(3, 3) });
    s.steps.push_back({ rel.start + 2.0 * kBeatSeconds, "ReleaseLever", 0.0f });

    section("dry", 1);
    s.seconds = t;
    std::stable_sort(s.steps.begin(), s.steps.end(), [](const Step& a, const Step& b) { return a.seconds < b.seconds; });
    return s;
}

void makeInput(std::vector<float>& l, std::vector<float>& r, double rate, double seconds)
{
    const size_t n = (size_t) (rate * seconds);
    l.assign(n, 0.0f);
    r.assign(n, 0.0f);
    const double twoBeats = 2.0 * kBeatSeconds;
    uint32_t noise = 12345u;
    for (size_t i = 0; i < n; ++i)
    {
        const double t = (double) i / rate;
        const double inHit = std::fmod(t, twoBeats);
        const double kick = std::exp(-inHit * 18.0)
                            * std::sin(2.0 * juce::MathConstants<double>::pi * (50.0 + 120.0 * std::exp(-inHit * 40.0)) * inHit);
        // A short noise burst with each kick: the highs above the chord that echoes and
        // reverbs carry into the quiet beats.
        noise = noise * 1664525u + 1013904223u;
        const double burst = std::exp(-inHit * 60.0) * ((double) (noise >> 8) / 8388608.0 - 1.0);
        const double chord = 0.10 * std::sin(2.0 * juce::MathConstants<double>::pi * 440.0 * t)
                             + 0.07 * std::sin(2.0 * juce::MathConstants<double>::pi * 660.0 * t + 0.3);
        l[i] = (float) (0.6 * kick + 0.25 * burst + chord);
        r[i] = (float) (0.6 * kick + 0.25 * burst + chord * 0.9);
    }
}

Render play(juce::AudioPluginInstance& plugin, const Script& script, double rate, int block)
{
    Render out;
    out.rate = rate;
    makeInput(out.inLeft, out.inRight, rate, script.seconds);
    out.outLeft = out.inLeft;
    out.outRight = out.inRight;

    hostkit::PlayingTransport transport(rate, kBpm);
    plugin.setPlayHead(&transport);
    // The performance is rendered into a file as fast as the machine goes: an offline
    // render, as a host's bounce tells its plug-ins.
    plugin.setNonRealtime(true);
    const int channels = std::max(plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels());
    juce::AudioBuffer<float> buffer(channels, block);
    juce::MidiBuffer midi;
    size_t next = 0;
    const size_t total = out.inLeft.size();
    for (size_t pos = 0; pos < total; pos += (size_t) block)
    {
        const int n = (int) std::min<size_t>((size_t) block, total - pos);
        // Automation lands at the block it falls in, as in a host.
        const double blockEnd = (double) (pos + (size_t) n) / rate;
        for (; next < script.steps.size() && script.steps[next].seconds < blockEnd; ++next)
        {
            const auto& step = script.steps[next];
            juce::AudioProcessorParameter* param = nullptr;
            for (auto* p : plugin.getParameters())
                if (p->getName(256) == step.parameter)
                    param = p;
            if (param == nullptr)
            {
                ++out.missingParameters;
                continue;
            }
            param->beginChangeGesture();
            param->setValueNotifyingHost(step.value);
            param->endChangeGesture();
        }
        buffer.setSize(channels, n, false, false, true);
        buffer.copyFrom(0, 0, out.outLeft.data() + pos, n);
        if (channels > 1)
            buffer.copyFrom(1, 0, out.outRight.data() + pos, n);
        transport.sample = (juce::int64) pos;
        plugin.processBlock(buffer, midi);
        std::copy(buffer.getReadPointer(0), buffer.getReadPointer(0) + n, out.outLeft.begin() + (long) pos);
        std::copy(buffer.getReadPointer(channels > 1 ? 1 : 0), buffer.getReadPointer(channels > 1 ? 1 : 0) + n,
                  out.outRight.begin() + (long) pos);
    }
    plugin.setPlayHead(nullptr);
    return out;
}

double bandEnergy(const std::vector<float>& x, double rate, double from, double to, double lo, double hi)
{
    juce::IIRFilter high[2], low[2];
    for (auto& f : high)
        f.setCoefficients(lo > 0.0 ? juce::IIRCoefficients::makeHighPass(rate, lo) : juce::IIRCoefficients());
    for (auto& f : low)
        f.setCoefficients(hi > 0.0 ? juce::IIRCoefficients::makeLowPass(rate, hi) : juce::IIRCoefficients());
    // Filter from a little before `from` so the filters have settled.
    const size_t a = (size_t) std::max(0.0, (from - 0.05) * rate), s = (size_t) std::max(0.0, from * rate);
    const size_t e = std::min(x.size(), (size_t) (to * rate));
    double sum = 0.0;
    for (size_t i = a; i < e; ++i)
    {
        float v = x[i];
        for (int k = 0; k < 2; ++k)
        {
            if (lo > 0.0)
                v = high[k].processSingleSampleRaw(v);
            if (hi > 0.0)
                v = low[k].processSingleSampleRaw(v);
        }
        if (i >= s)
            sum += (double) v * v;
    }
    return sum / (double) std::max<size_t>(1, e - s);
}

namespace
{
// Dark blue through red to pale yellow: quiet to loud.
juce::Colour heat(float level)
{
    static const juce::Colour stops[] = { juce::Colour(0xff000010), juce::Colour(0xff30106a), juce::Colour(0xffb02a5a),
                                          juce::Colour(0xfff0702a), juce::Colour(0xfffff0a0) };
    const float x = juce::jlimit(0.0f, 0.9999f, level) * 4.0f;
    const int i = (int) x;
    return stops[i].interpolatedWith(stops[i + 1], x - (float) i);
}

void drawWave(juce::Graphics& g, juce::Rectangle<int> box, const std::vector<float>& x, juce::Colour c)
{
    g.setColour(juce::Colour(0xff101418));
    g.fillRect(box);
    g.setColour(c);
    const int w = box.getWidth();
    const size_t per = std::max<size_t>(1, x.size() / (size_t) w);
    for (int px = 0; px < w; ++px)
    {
        float lo = 0.0f, hi = 0.0f;
        for (size_t i = (size_t) px * per; i < std::min(x.size(), (size_t) (px + 1) * per); ++i)
        {
            lo = std::min(lo, x[i]);
            hi = std::max(hi, x[i]);
        }
        const float mid = (float) box.getCentreY(), half = (float) box.getHeight() * 0.5f;
        g.drawVerticalLine(box.getX() + px, mid - juce::jlimit(0.0f, 1.0f, hi) * half, mid - juce::jlimit(-1.0f, 0.0f, lo) * half + 1.0f);
    }
}

void drawSpectrogram(juce::Graphics& g, juce::Rectangle<int> box, const std::vector<float>& x, double rate)
{
    constexpr int order = 11, size = 1 << order;
    juce::dsp::FFT fft(order);
    juce::dsp::WindowingFunction<float> window((size_t) size, juce::dsp::WindowingFunction<float>::hann);
    std::vector<float> frame((size_t) size * 2);
    juce::Image img(juce::Image::RGB, box.getWidth(), box.getHeight(), true);
    const double maxHz = 8000.0, minHz = 30.0;
    for (int px = 0; px < box.getWidth(); ++px)
    {
        const size_t centre = (size_t) ((double) px / box.getWidth() * (double) x.size());
        std::fill(frame.begin(), frame.end(), 0.0f);
        for (int i = 0; i < size; ++i)
        {
            const long k = (long) centre - size / 2 + i;
            frame[(size_t) i] = (k >= 0 && k < (long) x.size()) ? x[(size_t) k] : 0.0f;
        }
        window.multiplyWithWindowingTable(frame.data(), (size_t) size);
        fft.performFrequencyOnlyForwardTransform(frame.data());
        for (int py = 0; py < box.getHeight(); ++py)
        {
            // Frequency on a log scale, low at the bottom.
            const double hz = minHz * std::pow(maxHz / minHz, 1.0 - (double) py / (box.getHeight() - 1));
            const int bin = juce::jlimit(0, size / 2 - 1, (int) std::lround(hz / rate * size));
            const float db = juce::Decibels::gainToDecibels(frame[(size_t) bin] / (size * 0.25f), -90.0f);
            img.setPixelAt(px, py, heat((db + 90.0f) / 90.0f));
        }
    }
    g.drawImageAt(img, box.getX(), box.getY());
}
} // namespace

bool writePicture(const Render& render, const Script& script, const juce::File& png)
{
    const int width = 1600, label = 28, wave = 110, spec = 180, gap = 22;
    const int height = label + 2 * (gap + wave + spec);
    juce::Image img(juce::Image::RGB, width, height, true);
    juce::Graphics g(img);
    g.fillAll(juce::Colour(0xff1c2026));
    const double seconds = (double) render.inLeft.size() / render.rate;
    auto xOf = [&](double t) { return (int) std::lround(t / seconds * width); };

    int y = label;
    for (int which = 0; which < 2; ++which)
    {
        const auto& x = which == 0 ? render.inLeft : render.outLeft;
        g.setColour(juce::Colours::white);
        g.setFont(juce::Font(14.0f, juce::Font::bold));
        g.drawText(which == 0 ? "input: waveform and spectrogram (30 Hz - 8 kHz, log)" : "output: waveform and spectrogram (30 Hz - 8 kHz, log)",
                   8, y + 2, width - 16, gap - 4, juce::Justification::centredLeft);
        y += gap;
        drawWave(g, { 0, y, width, wave }, x, which == 0 ? juce::Colour(0xff7fb4e0) : juce::Colour(0xfff0a860));
        y += wave;
        drawSpectrogram(g, { 0, y, width, spec }, x, render.rate);
        y += spec;
    }
    // The sections: boundaries through every strip and their names on top.
    g.setFont(juce::Font(15.0f, juce::Font::bold));
    for (const auto& s : script.sections)
    {
        const int a = xOf(s.start), b = xOf(s.end);
        g.setColour(juce::Colours::white.withAlpha(0.55f));
        g.drawVerticalLine(a, 0.0f, (float) height);
        g.setColour(juce::Colours::white);
        g.drawText(s.name, a + 4, 4, b - a - 8, label - 8, juce::Justification::centred);
    }
    png.deleteFile();
    std::unique_ptr<juce::FileOutputStream> stream(png.createOutputStream());
    if (stream == nullptr)
        return false;
    juce::PNGImageFormat format;
    return format.writeImageToStream(img, *stream);
}
} // namespace demo
