// The panel background: the unit's body, the top bar, and everything printed or cut into
// the body under the controls (wells, scales, slots, label windows, legends), placed
// from the layout table so that it sits exactly under each child.
#include "tools/skingen/Art.h"

#include "skins/SkinLayout.h"

#include <cmath>
#include <map>

namespace art
{
namespace
{
constexpr float kPi = juce::MathConstants<float>::pi;
constexpr int W = gcSkinPanelWidth, H = gcSkinPanelHeight;
constexpr float kTopBar = 98.0f; // bottom of the top bar

juce::Rectangle<float> box(const char* name)
{
    const auto* e = findSkinLayout(name);
    jassert(e != nullptr);
    return { (float) e->x, (float) e->y, (float) e->w, (float) e->h };
}

juce::Point<float> centreOf(const char* name) { return box(name).getCentre(); }

//==== body texture
void paintBody(juce::Image& img, const Palette& p)
{
    juce::Image::BitmapData bd(img, juce::Image::BitmapData::readWrite);
    Rng rng(p.brushed ? 7700u : 1700u);
    std::vector<float> rowTone((size_t) H);
    for (auto& t : rowTone)
        t = rng.signedUniform();
    // streaks: per row a smooth random curve along x, knots every 32 px
    const int knots = W / 32 + 2;
    std::vector<float> knot((size_t) knots);
    for (int y = 0; y < H; ++y)
    {
        for (auto& k : knot)
            k = rng.signedUniform();
        for (int x = 0; x < W; ++x)
        {
            const float fx = (float) x / 32.0f;
            const int i = (int) fx;
            const float t = fx - (float) i, s = t * t * (3.0f - 2.0f * t);
            const float streak = knot[(size_t) i] * (1.0f - s) + knot[(size_t) i + 1] * s;
            // large, soft light falloff from the upper left
            const float dx = (float) x / (float) W, dy = (float) y / (float) H;
            const float light = 1.0f - 0.07f * (dx * 0.6f + dy);
            float r = p.body.getFloatRed() * 255.0f, g = p.body.getFloatGreen() * 255.0f,
                  b = p.body.getFloatBlue() * 255.0f;
            float delta = 0.0f;
            if (p.brushed)
                delta = rowTone[(size_t) y] * 5.0f + streak * 3.0f;
            auto q = [&](float v) { return (juce::uint8) juce::jlimit(0, 255, (int) std::lround(v * light + delta)); };
            auto* px = (juce::PixelARGB*) bd.getPixelPointer(x, y);
            px->setARGB(255, q(r), q(g), q(b));
        }
    }
}

//==== printing helpers
juce::Font titleFont() { return condensed(10.0f); }

void sectionTitle(juce::Graphics& g, const Palette& p, const juce::String& title, float x, float y, float x1)
{
    auto f = titleFont().withExtraKerningFactor(0.16f);
    const float tw = f.getStringWidthFloat(title);
    text(g, title, { x, y - 6.0f, tw + 4.0f, 12.0f }, titleFont(), p.ink, juce::Justification::centredLeft, 0.16f);
    g.setColour(p.inkSoft.withAlpha(0.8f));
    g.fillRect(juce::Rectangle<float>(x + tw + 8.0f, y - 0.5f, x1 - x - tw - 8.0f, 1.0f));
}

void legendAt(juce::Graphics& g, const Palette& p, const juce::String& s, juce::Rectangle<float> r, float size = 8.5f,
              juce::Justification j = juce::Justification::centred)
{
    text(g, s, r, condensed(size), p.ink, j, 0.1f);
}

void engrave(juce::Graphics& g, const Palette& p, juce::Line<float> line)
{
    g.setColour(juce::Colours::black.withAlpha(p.skin == Skin::Black ? 0.5f : 0.22f));
    g.drawLine(line, 1.0f);
    g.setColour(p.bodyHigh.withAlpha(0.5f));
    g.drawLine(line.getStartX() + 1.0f, line.getStartY() + 1.0f, line.getEndX() + 1.0f, line.getEndY() + 1.0f, 1.0f);
}

void screw(juce::Graphics& g, const Palette& p, float x, float y)
{
    juce::Path head;
    head.addEllipse(x - 5.0f, y - 5.0f, 10.0f, 10.0f);
    softShape(g, W, H, head, juce::Colours::black.withAlpha(0.5f), 2, { 0.5f, 1.0f });
    juce::ColourGradient grad(juce::Colour(200, 202, 206), x - 3.0f, y - 3.0f, juce::Colour(90, 92, 96), x + 4.0f, y + 4.0f,
                              false);
    if (p.skin == Skin::Black)
        grad = juce::ColourGradient(juce::Colour(90, 92, 96), x - 3.0f, y - 3.0f, juce::Colour(30, 30, 32), x + 4.0f,
                                    y + 4.0f, false);
    g.setGradientFill(grad);
    g.fillPath(head);
    g.setColour(juce::Colours::black.withAlpha(0.6f));
    g.strokePath(head, juce::PathStrokeType(0.7f));
    // cross recess
    g.setColour(juce::Colours::black.withAlpha(0.55f));
    g.drawLine(x - 2.8f, y - 2.8f, x + 2.8f, y + 2.8f, 1.2f);
    g.drawLine(x - 2.8f, y + 2.8f, x + 2.8f, y - 2.8f, 1.2f);
}

//==== under the controls
void keyWell(juce::Graphics& g, const Palette& p, juce::Rectangle<float> keyRect, float corner)
{
    well(g, roundRect(keyRect.expanded(1.5f), corner + 1.5f), p, 0.8f);
}

// The visible cap of each key image is inset from its box; the well follows the cap.
void keyWellFor(juce::Graphics& g, const Palette& p, const char* name, float corner = 3.0f)
{
    auto b = box(name);
    keyWell(g, p, { b.getX() + 1.5f, b.getY() + 1.0f, b.getWidth() - 3.0f, b.getHeight() - 2.5f }, corner);
}

void roundWell(juce::Graphics& g, const Palette& p, juce::Point<float> c, float r)
{
    juce::Path path;
    path.addEllipse(c.x - r, c.y - r, r * 2.0f, r * 2.0f);
    well(g, path, p, 1.0f);
}

// Scale ticks around a knob, over the sweep from `startDeg` to `endDeg` (clockwise, 0 up).
void knobScale(juce::Graphics& g, const Palette& p, juce::Point<float> c, float r0, float startDeg, float endDeg,
               int ticks, bool centreMark)
{
    for (int i = 0; i < ticks; ++i)
    {
        const float deg = startDeg + (endDeg - startDeg) * (float) i / (float) (ticks - 1);
        const float a = deg * kPi / 180.0f;
        const bool major = i == 0 || i == ticks - 1 || (centreMark && i == ticks / 2);
        const float len = major ? 5.0f : 3.0f;
        const juce::Point<float> dir(std::sin(a), -std::cos(a));
        g.setColour(major ? p.ink : p.inkSoft);
        g.drawLine({ c + dir * r0, c + dir * (r0 + len) }, major ? 1.4f : 1.0f);
    }
    // a thin arc joining the ticks
    juce::Path arc;
    arc.addCentredArc(c.x, c.y, r0 - 1.5f, r0 - 1.5f, 0.0f, startDeg * kPi / 180.0f, endDeg * kPi / 180.0f, true);
    g.setColour(p.inkSoft.withAlpha(0.6f));
    g.strokePath(arc, juce::PathStrokeType(0.7f));
}

void bezel(juce::Graphics& g, juce::Rectangle<float> r, float corner, juce::Colour fill)
{
    auto shape = roundRect(r, corner);
    g.setColour(fill);
    g.fillPath(shape);
    g.setColour(juce::Colours::black);
    g.strokePath(shape, juce::PathStrokeType(1.0f));
    g.setColour(juce::Colours::white.withAlpha(0.12f));
    g.strokePath(shape, juce::PathStrokeType(0.8f), juce::AffineTransform::translation(0.0f, 1.0f));
}

void slot(juce::Graphics& g, const Palette& p, juce::Rectangle<float> r)
{
    // the channel the cap slides in, a little longer than its travel
    auto channel = juce::Rectangle<float>(r.getX() - 2.0f, r.getCentreY() - 4.0f, r.getWidth() + 4.0f, 8.0f);
    well(g, roundRect(r.expanded(2.0f, 1.5f), 4.0f), p, 0.6f);
    g.setColour(juce::Colour(8, 8, 9));
    g.fillRoundedRectangle(channel, 3.0f);
}

//==== the top bar
void topBar(juce::Graphics& g, const Palette& p, bool linkOff)
{
    juce::Rectangle<float> bar(0.0f, 0.0f, (float) W, kTopBar);
    juce::ColourGradient grad(p.topBar.brighter(0.10f), 0.0f, 0.0f, p.topBar.darker(0.25f), 0.0f, kTopBar, false);
    g.setGradientFill(grad);
    g.fillRect(bar);
    g.setColour(juce::Colours::black.withAlpha(0.7f));
    g.fillRect(0.0f, kTopBar - 1.0f, (float) W, 1.0f);
    // recessed trays behind the keys
    auto trayOf = [](juce::Rectangle<float> r) { return r; };
    auto tray = [&](juce::Rectangle<float> r) {
        auto s = roundRect(r, 7.0f);
        g.setColour(juce::Colours::black.withAlpha(0.35f));
        g.fillPath(s);
        g.setColour(juce::Colours::black.withAlpha(0.6f));
        g.strokePath(s, juce::PathStrokeType(1.0f));
        g.setColour(juce::Colours::white.withAlpha(0.07f));
        g.strokePath(s, juce::PathStrokeType(0.8f), juce::AffineTransform::translation(0.0f, 1.0f));
    };
    (void) trayOf;
    auto link = box("LINK OFF");
    tray({ link.getX() + 3.0f, 8.0f, link.getWidth() - 6.0f, 56.0f });
    auto load = box("LOAD"), connect = box("CONNECT");
    tray({ load.getX() + 3.0f, 17.0f, connect.getRight() - load.getX() - 6.0f, 64.0f });

    // the link indicator beside LINK OFF: lit while the link is given up
    const juce::Point<float> lamp(38.0f, 24.0f);
    juce::Path lampPath;
    lampPath.addEllipse(lamp.x - 5.0f, lamp.y - 5.0f, 10.0f, 10.0f);
    g.setColour(juce::Colours::black);
    g.fillEllipse(lamp.x - 6.5f, lamp.y - 6.5f, 13.0f, 13.0f);
    if (linkOff)
    {
        glow(g, W, H, lampPath, fixed::tempoRed, 6, 1.0f);
        g.setColour(fixed::tempoRed);
        g.fillPath(lampPath);
        g.setColour(juce::Colours::white.withAlpha(0.6f));
        g.fillEllipse(lamp.x - 2.5f, lamp.y - 2.5f, 3.5f, 3.5f);
    }
    else
    {
        g.setColour(juce::Colour(58, 26, 22));
        g.fillPath(lampPath);
    }
    text(g, "LINK", { 8.0f, 36.0f, 60.0f, 12.0f }, condensed(10.0f), juce::Colour(200, 202, 206),
         juce::Justification::centred, 0.14f);
    if (linkOff)
        litText(g, W, H, "OFF", { 8.0f, 48.0f, 60.0f, 12.0f }, condensed(10.0f), fixed::tempoRed, 0.8f,
                juce::Justification::centred, 0.14f);
    else
        text(g, "OFF", { 8.0f, 48.0f, 60.0f, 12.0f }, condensed(10.0f), juce::Colour(88, 90, 94),
             juce::Justification::centred, 0.14f);

    // the name plate
    text(g, "TVQ-7700", { 188.0f, 18.0f, 300.0f, 40.0f }, bold(34.0f), juce::Colour(232, 233, 236),
         juce::Justification::centredLeft, 0.02f);
    text(g, "P L U G - I N", { 190.0f, 60.0f, 300.0f, 14.0f }, condensed(11.0f), juce::Colour(150, 152, 158),
         juce::Justification::centredLeft, 0.1f);
    // a stripe in the skin's light colour under the name
    g.setColour(p.lit.withAlpha(0.85f));
    g.fillRect(juce::Rectangle<float>(190.0f, 78.0f, 180.0f, 2.0f));
    g.setColour(p.half.withAlpha(0.6f));
    g.fillRect(juce::Rectangle<float>(372.0f, 78.0f, 40.0f, 2.0f));
}

//==== the whole panel
juce::Image paintPanel(const Palette& p, bool linkOff)
{
    auto img = newImage(W, H);
    paintBody(img, p);
    juce::Graphics g(img);
    topBar(g, p, linkOff);

    // the body's top edge under the bar, and its side walls
    g.setColour(p.bodyHigh.withAlpha(0.9f));
    g.fillRect(0.0f, kTopBar, (float) W, 1.0f);
    juce::ColourGradient edgeShadow(juce::Colours::black.withAlpha(0.25f), 0.0f, kTopBar + 1.0f,
                                    juce::Colours::transparentBlack, 0.0f, kTopBar + 8.0f, false);
    g.setGradientFill(edgeShadow);
    g.fillRect(0.0f, kTopBar + 1.0f, (float) W, 8.0f);
    for (float x : { 0.0f, (float) W - 4.0f })
    {
        juce::ColourGradient side(juce::Colours::black.withAlpha(x == 0.0f ? 0.18f : 0.0f), x, 0.0f,
                                  juce::Colours::black.withAlpha(x == 0.0f ? 0.0f : 0.22f), x + 4.0f, 0.0f, false);
        g.setGradientFill(side);
        g.fillRect(x, kTopBar, 4.0f, (float) H - kTopBar);
    }
    for (auto c : { juce::Point<float>(13.0f, 112.0f), { 1003.0f, 112.0f }, { 13.0f, 553.0f }, { 1003.0f, 553.0f } })
        screw(g, p, c.x, c.y);

    // section titles and dividers
    sectionTitle(g, p, "LEVEL", 28.0f, 122.0f, 346.0f);
    sectionTitle(g, p, "TEMPO", 362.0f, 122.0f, 590.0f);
    sectionTitle(g, p, "SCENE FX", 604.0f, 122.0f, 838.0f);
    sectionTitle(g, p, "RELEASE FX", 854.0f, 122.0f, 996.0f);
    sectionTitle(g, p, "ROUTING", 28.0f, 234.0f, 124.0f);
    sectionTitle(g, p, "ISOLATE FX", 142.0f, 234.0f, 588.0f);
    sectionTitle(g, p, "X-PAD", 28.0f, 382.0f, 110.0f);
    engrave(g, p, { 354.0f, 116.0f, 354.0f, 220.0f });
    engrave(g, p, { 597.0f, 116.0f, 597.0f, 366.0f });
    engrave(g, p, { 846.0f, 116.0f, 846.0f, 372.0f });
    engrave(g, p, { 134.0f, 230.0f, 134.0f, 366.0f });
    engrave(g, p, { 22.0f, 226.0f, 592.0f, 226.0f });
    engrave(g, p, { 22.0f, 372.0f, 160.0f, 372.0f });
    engrave(g, p, { 846.0f, 378.0f, 998.0f, 378.0f });
    engrave(g, p, { 22.0f, 526.0f, 998.0f, 526.0f });
    text(g, "TVQ-7700 Plug-in", { 760.0f, 533.0f, 230.0f, 14.0f }, condensed(9.0f), p.inkSoft,
         juce::Justification::centredRight, 0.14f);

    //==== level meters
    for (const char* m : { "InLevelMeter", "OutLevelMeter" })
    {
        auto b = box(m);
        bezel(g, b.expanded(2.5f), 3.0f, juce::Colour(8, 8, 9));
    }
    legendAt(g, p, "INPUT", box("InLevelMeter").withX(60.0f).withWidth(78.0f), 9.0f, juce::Justification::centredRight);
    legendAt(g, p, "OUTPUT", box("OutLevelMeter").withX(60.0f).withWidth(78.0f), 9.0f, juce::Justification::centredRight);
    {
        // a tick at every level step between the two meters, the red zone marked
        const auto in = box("InLevelMeter"), out = box("OutLevelMeter");
        const float y0 = in.getBottom() + 5.0f, y1 = out.getY() - 5.0f;
        for (int i = 0; i <= 11; ++i)
        {
            const float x = in.getX() + 16.0f * (float) i;
            g.setColour(i >= 9 ? juce::Colour(220, 70, 56) : p.inkSoft);
            g.drawLine(x, y0, x, y0 + 3.0f, 1.0f);
            g.drawLine(x, y1 - 3.0f, x, y1, 1.0f);
        }
        text(g, "PEAK", { in.getX() + 144.0f, y0 + 3.0f, 32.0f, y1 - y0 - 6.0f }, condensed(7.5f),
             juce::Colour(220, 70, 56), juce::Justification::centred, 0.1f);
        legendAt(g, p, "SIGNAL", { in.getX(), y0 + 3.0f, 48.0f, y1 - y0 - 6.0f }, 7.5f, juce::Justification::centredLeft);
    }

    //==== tempo
    keyWellFor(g, p, "BeatFollowingButton");
    keyWellFor(g, p, "AutoButton");
    keyWellFor(g, p, "NudgeButton", 5.0f);
    {
        auto t = box("TapButton");
        roundWell(g, p, { t.getCentreX(), t.getCentreY() - 0.5f }, 17.5f);
        auto seg = box("7SegLed");
        bezel(g, seg.expanded(4.0f), 4.0f, juce::Colour(6, 4, 4));
        legendAt(g, p, "BPM", { seg.getX(), seg.getY() - 16.0f, seg.getWidth(), 10.0f }, 9.0f);
        auto n = box("NudgeButton");
        legendAt(g, p, "NUDGE", { n.getX(), n.getBottom() + 2.0f, n.getWidth(), 9.0f }, 8.0f);
    }

    //==== routing and Isolate FX
    for (const char* k : { "InputButton", "X-PADButton", "IsolatorButton", "Shave/AddButton", "Trans/RollButton",
                           "Gate/CompButton" })
        keyWellFor(g, p, k);
    {
        auto in = box("InputButton"), xp = box("X-PADButton");
        legendAt(g, p, "TO FX", { in.getX(), in.getBottom() + 4.0f, in.getWidth(), 10.0f }, 8.0f);
        legendAt(g, p, "TO FX", { xp.getX(), xp.getY() - 15.0f, xp.getWidth(), 10.0f }, 8.0f);
        // a flow arrow between them
        const float cx = in.getCentreX();
        g.setColour(p.inkSoft);
        g.drawLine(cx, in.getBottom() + 17.0f, cx, xp.getY() - 19.0f, 1.0f);
        juce::Path head;
        head.addTriangle(cx - 3.0f, xp.getY() - 23.0f, cx + 3.0f, xp.getY() - 23.0f, cx, xp.getY() - 18.0f);
        g.fillPath(head);
        auto shave = box("Shave/AddButton"), trans = box("Trans/RollButton");
        legendAt(g, p, "MODE", { shave.getRight(), shave.getY(), trans.getX() - shave.getRight(), shave.getHeight() }, 9.0f);
    }
    const char* isoKnobs[] = { "IsolateLowRotary", "IsolateMidRotary", "IsolateHiRotary" };
    const char* isoNames[] = { "LOW", "MID", "HI" };
    const char* isoMin[] = { "IsoLowMinLabel", "IsoMidMinLabel", "IsoHiMinLabel" };
    const char* isoMax[] = { "IsoLowMaxLabel", "IsoMidMaxLabel", "IsoHiMaxLabel" };
    for (int i = 0; i < 3; ++i)
    {
        const auto c = centreOf(isoKnobs[i]);
        roundWell(g, p, c, 32.5f);
        knobScale(g, p, c, 36.0f, 216.0f, 504.0f, 11, true);
        auto mn = box(isoMin[i]), mx = box(isoMax[i]);
        legendAt(g, p, isoNames[i], { mn.getRight(), mn.getY(), mx.getX() - mn.getRight(), mn.getHeight() }, 9.5f);
    }

    //==== X-PAD
    for (const char* k : { "RollButton", "KickButton", "SnareButton", "ClapButton", "HihatButton", "4BeatButton" })
        keyWellFor(g, p, k);
    keyWellFor(g, p, "BankButton");
    for (const char* k : { "DeleteButton", "MuteButton" })
        keyWellFor(g, p, k, 2.5f);
    for (const char* k : { "Bank1Led", "Bank2Led", "Bank3Led", "Bank4Led" })
        keyWellFor(g, p, k, 2.5f);
    {
        auto hold = box("HoldButton");
        const juce::Point<float> c(hold.getCentreX(), hold.getCentreY() - 0.5f);
        roundWell(g, p, c, 18.0f);
        // the unlit translucent collar of the HOLD key
        juce::Path ring;
        ring.addEllipse(c.x - 17.0f, c.y - 17.0f, 34.0f, 34.0f);
        juce::Path hole;
        hole.addEllipse(c.x - 14.0f, c.y - 14.0f, 28.0f, 28.0f);
        ring.addPath(hole);
        ring.setUsingNonZeroWinding(false);
        g.setColour(p.body.interpolatedWith(juce::Colours::black, 0.25f).withAlpha(0.9f));
        g.fillPath(ring);

        auto strip = box("XpadControl");
        bezel(g, strip.expanded(3.0f), 5.0f, juce::Colour(10, 10, 11));
        legendAt(g, p, "TOUCH  STRIP", { strip.getX(), strip.getBottom() + 5.0f, strip.getWidth(), 10.0f }, 8.0f);

        auto lvl = centreOf("X-PADLevelRotary");
        roundWell(g, p, lvl, 18.5f);
        knobScale(g, p, lvl, 21.5f, 210.0f, 510.0f, 11, true);
        legendAt(g, p, "LEVEL", { lvl.x - 30.0f, lvl.y - 38.0f, 60.0f, 10.0f }, 9.0f);
        auto pitch = centreOf("PitchRotary");
        roundWell(g, p, pitch, 24.0f);
        knobScale(g, p, pitch, 27.0f, 210.0f, 510.0f, 11, true);
        legendAt(g, p, "PITCH", { pitch.x - 30.0f, pitch.y - 41.0f, 60.0f, 10.0f }, 9.0f);

        auto bank = box("BankButton");
        legendAt(g, p, "SHIFT", { bank.getX() - 8.0f, bank.getBottom() + 3.0f, bank.getWidth() + 16.0f, 9.0f }, 7.5f);
        auto four = box("4BeatButton");
        legendAt(g, p, "OVER", { four.getX() - 34.0f, four.getY() + 2.0f, 30.0f, 10.0f }, 7.5f,
                 juce::Justification::centredRight);
        legendAt(g, p, "DUB", { four.getX() - 34.0f, four.getY() + 12.0f, 30.0f, 10.0f }, 7.5f,
                 juce::Justification::centredRight);
    }

    //==== Scene FX: the track the ten keys stand in, the dish of the LED ring
    {
        const juce::Point<float> c((float) gcSceneCentreX, (float) gcSceneCentreY);
        juce::Path track;
        track.addEllipse(c.x - 136.0f, c.y - 136.0f, 272.0f, 272.0f);
        juce::Path inner;
        inner.addEllipse(c.x - 101.0f, c.y - 101.0f, 202.0f, 202.0f);
        track.addPath(inner);
        track.setUsingNonZeroWinding(false);
        well(g, track, p, 0.7f);
        juce::Path dish;
        dish.addEllipse(c.x - 78.0f, c.y - 78.0f, 156.0f, 156.0f);
        g.setColour(juce::Colours::black.withAlpha(p.skin == Skin::Black ? 0.25f : 0.10f));
        g.fillPath(dish);
        g.setColour(juce::Colours::black.withAlpha(0.35f));
        g.strokePath(dish, juce::PathStrokeType(1.0f));
        g.setColour(p.bodyHigh.withAlpha(0.4f));
        g.strokePath(dish, juce::PathStrokeType(0.8f), juce::AffineTransform::translation(0.5f, 1.0f));
        for (const char* k : { "Sub1Rotary", "Sub2Rotary" })
        {
            const auto kc = centreOf(k);
            roundWell(g, p, kc, 24.0f);
            knobScale(g, p, kc, 27.0f, 210.0f, 510.0f, 11, true);
        }
        const auto s1 = centreOf("Sub1Rotary"), s2 = centreOf("Sub2Rotary");
        legendAt(g, p, "SUB 1", { s1.x + 26.0f, s1.y - 30.0f, 40.0f, 10.0f }, 9.0f, juce::Justification::centredLeft);
        legendAt(g, p, "SUB 2", { s2.x - 66.0f, s2.y - 30.0f, 40.0f, 10.0f }, 9.0f, juce::Justification::centredRight);
    }

    //==== Release FX
    {
        auto setting = box("SettingSwitch");
        slot(g, p, setting);
        legendAt(g, p, "DEFAULT", { setting.getX() - 14.0f, setting.getY() - 13.0f, 40.0f, 10.0f }, 8.0f,
                 juce::Justification::centredLeft);
        legendAt(g, p, "USER", { setting.getRight() - 26.0f, setting.getY() - 13.0f, 30.0f, 10.0f }, 8.0f,
                 juce::Justification::centredRight);
        auto release = box("ReleaseSwitch");
        slot(g, p, release);
        legendAt(g, p, "TYPE", { release.getX() - 44.0f, release.getY(), 38.0f, release.getHeight() }, 8.5f,
                 juce::Justification::centredRight);
        for (int i = 0; i < 3; ++i)
        {
            const float x = release.getX() + 14.0f + 6.0f * (float) i;
            g.setColour(p.ink);
            g.fillEllipse(x - 1.2f, release.getY() - 6.0f, 2.4f, 2.4f);
        }
        auto led = box("ReleaseLed"), lev = box("ReleaseLever");
        well(g, roundRect({ led.getX() - 3.0f, led.getY() - 3.0f, lev.getRight() - led.getX() + 6.0f, 67.0f }, 6.0f), p,
             0.8f);
        legendAt(g, p, "PULL", { lev.getRight() + 2.0f, lev.getY() + 26.0f, 34.0f, 10.0f }, 8.0f);
        juce::Path arrow;
        const float ax = lev.getRight() + 19.0f;
        arrow.addTriangle(ax - 3.5f, lev.getY() + 44.0f, ax + 3.5f, lev.getY() + 44.0f, ax, lev.getY() + 50.0f);
        g.setColour(p.ink);
        g.drawLine(ax, lev.getY() + 38.0f, ax, lev.getY() + 45.0f, 1.2f);
        g.fillPath(arrow);
    }

    //==== label windows: every label is drawn in white, so each sits on a dark plate
    for (const auto& r : labelWindows(false))
        labelPlate(g, r);
    return img;
}
} // namespace

std::vector<juce::Rectangle<float>> labelWindows(bool onSceneLabelLine)
{
    const auto line = box("SceneLabelLine");
    std::vector<juce::Rectangle<float>> windows;
    for (const auto& e : gcSkinLayout)
    {
        const juce::String name(e.name);
        // "RollLabel" never shows a text: no empty window above ROLL
        if (!name.endsWith("Label") || name == "RollLabel")
            continue;
        const auto b = box(e.name);
        if (line.contains(b) != onSceneLabelLine)
            continue;
        auto r = b.expanded(2.0f);
        // Sub 1's name box starts a pixel right of DELETE: its window grows right, up
        // and down only, and keeps clear of the key.
        if (name == "Sub1ParaLabel")
            r.setLeft(b.getX());
        // overlapping label boxes share one window
        for (auto q = windows.begin(); q != windows.end();)
            if (q->intersects(r))
            {
                r = r.getUnion(*q);
                q = windows.erase(q);
            }
            else
                ++q;
        windows.push_back(r);
    }
    return windows;
}

const juce::Image& background(const Palette& p)
{
    static std::map<int, juce::Image> cache;
    auto& img = cache[(int) p.skin];
    if (!img.isValid())
        img = paintPanel(p, false);
    return img;
}

void registerPanel()
{
    painters()["1000"] = [](const Palette& p) { return background(p).createCopy(); };
    painters()["1001"] = [](const Palette& p) { return paintPanel(p, true); };
}
} // namespace art
