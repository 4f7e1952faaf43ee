// Displays, knobs and performance controls: seven-segment digits, level meters, the
// release step LED and lever, the X-PAD strip, slide-switch caps, knobs, the Scene LED ring.
#include "tools/skingen/Art.h"

#include "skins/SkinLayout.h"

#include <cmath>

namespace art
{
namespace
{
constexpr float kPi = juce::MathConstants<float>::pi;

// Registering an id twice replaces the earlier painter without notice.
void add(const std::string& id, Painter painter) { painters()[id] = std::move(painter); }

//==== seven-segment digits, 20 x 28 cells that butt together
const juce::Colour kCellBack(16, 8, 8);
// Unlit segments are drawn in this colour, so the whole figure stays faintly visible behind a
// digit.
const juce::Colour kGhost(44, 17, 15);

// Segment polygons a..g of a slanted digit.
juce::Path segment(int s)
{
    const float x0 = 5.0f, x1 = 15.0f, y0 = 4.0f, ym = 14.0f, y1 = 24.0f, t = 2.4f, gap = 0.6f;
    // Shears around the middle line: at y 4 a point moves right by 0.9, at y 14 it stays, at y 24
    // it moves left by 0.9. Every corner goes through this, so the bars lean together and their
    // joints still meet.
    auto slant = [](float x, float y) { return juce::Point<float>(x + (14.0f - y) * 0.09f, y); };
    juce::Path p;
    auto horiz = [&](float y) {
        // The gap draws each tip back 0.6 from the shared corner, which keeps neighbouring bars
        // apart. The top bar thus runs from 5.6 to 14.4 before the slant.
        const float l = x0 + gap, r = x1 - gap;
        p.startNewSubPath(slant(l, y));
        p.lineTo(slant(l + t * 0.5f, y - t * 0.5f));
        p.lineTo(slant(r - t * 0.5f, y - t * 0.5f));
        p.lineTo(slant(r, y));
        p.lineTo(slant(r - t * 0.5f, y + t * 0.5f));
        p.lineTo(slant(l + t * 0.5f, y + t * 0.5f));
        p.closeSubPath();
    };
    auto vert = [&](float x, float ya, float yb) {
        const float a = ya + gap, b = yb - gap;
        p.startNewSubPath(slant(x, a));
        p.lineTo(slant(x + t * 0.5f, a + t * 0.5f));
        p.lineTo(slant(x + t * 0.5f, b - t * 0.5f));
        p.lineTo(slant(x, b));
        p.lineTo(slant(x - t * 0.5f, b - t * 0.5f));
        p.lineTo(slant(x - t * 0.5f, a + t * 0.5f));
        p.closeSubPath();
    };
    switch (s)
    {
        case 0: horiz(y0); break;
        case 1: vert(x1, y0, ym); break;
        case 2: vert(x1, ym, y1); break;
        case 3: horiz(y1); break;
        case 4: vert(x0, ym, y1); break;
        case 5: vert(x0, y0, ym); break;
        default: horiz(ym); break;
    }
    return p;
}

// Draws unlit segments at once but collects the lit ones in a single path, so one glow covers them
// all and falls over the unlit bars too. A mask of 0 shows only the unlit figure, and bits above 6
// have no effect.
juce::Image sevenSegment(int mask)
{
    const int w = 20, h = 28;
    auto img = newImage(w, h);
    juce::Graphics g(img);
    juce::ColourGradient back(kCellBack.brighter(0.12f), 0.0f, 0.0f, kCellBack.darker(0.3f), 0.0f, (float) h, false);
    g.setGradientFill(back);
    g.fillAll();
    juce::Path lit;
    for (int s = 0; s < 7; ++s)
    {
        auto seg = segment(s);
        if (mask & (1 << s))
            lit.addPath(seg);
        else
        {
            g.setColour(kGhost);
            g.fillPath(seg);
        }
    }
    // With no lit segments there is nothing to glow, so the layer and its blur are skipped.
    if (!lit.isEmpty())
    {
        glow(g, w, h, lit, fixed::tempoRed, 3, 0.8f);
        g.setColour(fixed::tempoRed);
        g.fillPath(lit);
        g.setColour(juce::Colour(255, 170, 150).withAlpha(0.55f));
        g.strokePath(lit, juce::PathStrokeType(0.5f));
    }
    // a faint horizontal sheen of the window glass
    g.setColour(juce::Colours::white.withAlpha(0.035f));
    g.fillRect(0, 0, w, 11);
    return img;
}

// Indexed by digit, with bit s lighting segment s. For 2 the mask 0x5b sets bits 0, 1, 3, 4 and 6:
// top, upper right, bottom, lower left and middle.
constexpr int kDigitMasks[10] = { 0x3f, 0x06, 0x5b, 0x4f, 0x66, 0x6d, 0x7d, 0x07, 0x7f, 0x6f };

//==== level meter: 11 segments on a 16 px pitch from x 0; column 176 is never lit
juce::Colour meterColour(int segment)
{
    if (segment >= 9) return juce::Colour(255, 58, 46);
    if (segment >= 7) return juce::Colour(255, 206, 60);
    return juce::Colour(72, 232, 96);
}

// The lit and unlit images use the same rectangles, so one can stand in for the other, whole or in
// part, without the segments shifting. Segment i covers x from 16 i + 1.5 to 16 i + 14.5, so the
// last one ends at 174.5 in a 177 pixel image.
juce::Image meter(bool lit)
{
    const int w = 177, h = 12;
    auto img = newImage(w, h);
    juce::Graphics g(img);
    g.setColour(juce::Colour(10, 10, 11));
    g.fillAll();
    for (int i = 0; i < 11; ++i)
    {
        juce::Rectangle<float> r(16.0f * (float) i + 1.5f, 2.5f, 13.0f, 7.0f);
        const auto c = meterColour(i);
        if (lit)
        {
            // Each segment has a glow of its own because the colour changes along the meter.
            glow(g, w, h, roundRect(r, 1.0f), c, 2, 0.6f);
            g.setColour(c);
            g.fillRoundedRectangle(r, 1.0f);
            g.setColour(juce::Colours::white.withAlpha(0.35f));
            g.fillRect(r.withHeight(2.0f).reduced(1.0f, 0.0f).translated(0.0f, 1.0f));
        }
        else
        {
            // Keeps a fifth of the lit colour and takes the rest from the background: green 72,
            // 232, 96 dims to about 22, 54, 28, so the zones can still be told apart when dark.
            g.setColour(c.interpolatedWith(juce::Colour(10, 10, 11), 0.8f));
            g.fillRoundedRectangle(r, 1.0f);
        }
    }
    return img;
}

//==== release step LED: three lamps, lit from the top as the lever goes down
juce::Image stepLed(const Palette& p, int step)
{
    const int w = 7, h = 64;
    auto img = newImage(w, h);
    juce::Graphics g(img);
    juce::Rectangle<float> housing(0.0f, 0.0f, 7.0f, 64.0f);
    g.setColour(p.bodyShade);
    g.fillRoundedRectangle(housing, 2.0f);
    g.setColour(p.bodyHigh.withAlpha(0.5f));
    g.drawRoundedRectangle(housing.reduced(0.5f), 2.0f, 0.7f);
    for (int i = 0; i < 3; ++i)
    {
        juce::Rectangle<float> lamp(1.5f, 14.0f + 16.0f * (float) i, 4.0f, 11.0f);
        if (i < step)
        {
            glow(g, w, h, roundRect(lamp, 1.5f), p.lit, 2, 0.7f);
            g.setColour(p.lit);
            g.fillRoundedRectangle(lamp, 1.5f);
            g.setColour(juce::Colours::white.withAlpha(0.5f));
            g.fillRect(lamp.reduced(1.2f, 2.5f));
        }
        else
        {
            g.setColour(juce::Colour(20, 24, 22));
            g.fillRoundedRectangle(lamp, 1.5f);
            g.setColour(p.lit.withAlpha(0.12f));
            g.drawRoundedRectangle(lamp, 1.5f, 0.6f);
        }
    }
    return img;
}

//==== release lever: a spring-back handle in a slotted plate
juce::Image lever(const Palette& p, int position)
{
    const int w = 58, h = 68;
    auto img = newImage(w, h);
    juce::Graphics g(img);
    juce::Rectangle<float> plate(9.0f, 0.5f, 40.0f, 60.0f);
    auto plateShape = roundRect(plate, 6.0f);
    softShape(g, w, h, plateShape, juce::Colours::black.withAlpha(0.45f), 2, { 0.0f, 1.0f });
    juce::ColourGradient pg(p.body.brighter(0.15f), 0.0f, 0.0f, p.body.darker(0.12f), 0.0f, (float) h, false);
    g.setGradientFill(pg);
    g.fillPath(plateShape);
    g.setColour(p.bodyHigh.withAlpha(0.7f));
    g.strokePath(plateShape, juce::PathStrokeType(0.8f), juce::AffineTransform::translation(0.0f, 0.6f));
    g.setColour(juce::Colours::black.withAlpha(0.5f));
    g.strokePath(plateShape, juce::PathStrokeType(0.8f));
    // the slot
    juce::Rectangle<float> slot(25.5f, 5.0f, 7.0f, 52.0f);
    g.setColour(juce::Colour(8, 8, 9));
    g.fillRoundedRectangle(slot, 3.5f);
    g.setColour(p.bodyHigh.withAlpha(0.4f));
    g.drawRoundedRectangle(slot.translated(0.0f, 0.8f), 3.5f, 0.6f);

    // handle centre at rest and in the three pulled zones (43-50, 51-59, 60-68)
    const float centres[4] = { 12.0f, 46.5f, 55.0f, 61.5f };
    const float cy = centres[position];
    // the spring, stretched from the top of the slot down to the handle
    if (position > 0)
    {
        juce::Path spring;
        // The spring ends 1 pixel below the handle's upper edge, and the handle drawn later hides
        // the join.
        const float top = 7.0f, bottom = cy - 5.0f;
        // The number of turns is fixed, so pulling widens the pitch instead of adding coils: the
        // 14 strokes drop about 2.5 pixels each at position 1 and about 3.5 at position 3.
        const int turns = 7;
        spring.startNewSubPath(29.0f, top);
        for (int i = 1; i <= turns * 2; ++i)
            spring.lineTo(i % 2 ? 31.5f : 26.5f, top + (bottom - top) * (float) i / (float) (turns * 2));
        g.setColour(juce::Colour(150, 152, 158));
        g.strokePath(spring, juce::PathStrokeType(0.9f));
    }
    juce::Rectangle<float> grip(6.0f, cy - 6.0f, 46.0f, 12.0f);
    auto gripShape = roundRect(grip, 6.0f);
    softShape(g, w, h, gripShape, juce::Colours::black.withAlpha(0.6f), 3, { 0.0f, 2.0f });
    juce::ColourGradient hg(juce::Colour(74, 76, 80), 0.0f, grip.getY(), juce::Colour(18, 18, 20), 0.0f, grip.getBottom(),
                            false);
    g.setGradientFill(hg);
    g.fillPath(gripShape);
    for (int i = 0; i < 6; ++i)
    {
        // Each grip line is a dark stroke with a faint light one a pixel to its right, which reads
        // as a groove.
        const float x = 16.0f + 5.2f * (float) i;
        g.setColour(juce::Colours::black.withAlpha(0.5f));
        g.drawLine(x, grip.getY() + 3.0f, x, grip.getBottom() - 3.0f, 1.0f);
        g.setColour(juce::Colours::white.withAlpha(0.10f));
        g.drawLine(x + 1.0f, grip.getY() + 3.0f, x + 1.0f, grip.getBottom() - 3.0f, 0.6f);
    }
    g.setColour(juce::Colours::white.withAlpha(0.22f));
    g.drawRoundedRectangle(grip.reduced(0.8f).translated(0.0f, 0.3f), 5.0f, 0.7f);
    g.setColour(juce::Colours::black.withAlpha(0.7f));
    g.strokePath(gripShape, juce::PathStrokeType(0.8f));
    return img;
}

//==== X-PAD strip: five cells of 36 px on a 38 px pitch; the label band y 15-28 stays dark
const juce::Colour kStripFrame(10, 10, 11);

// Sets how strongly a cell is lit. Held only warms the outline and the lamp, Current adds a bright
// outline and a glowing lamp, and Sounding turns the whole face amber as well.
enum class Cell { Normal, Held, Current, Sounding };

// Here x is the cell's left edge, while w and h describe the whole canvas, because glow needs a
// layer in the canvas's coordinates. Callers must pass the image size and not the cell size, or
// the halo would be cut off.
void stripCell(juce::Graphics& g, int w, int h, float x, Cell cell, int number)
{
    const auto amber = fixed::sceneAmber;
    juce::Rectangle<float> r(x + 0.5f, 0.5f, 35.0f, 39.0f);
    auto shape = roundRect(r, 3.0f);
    juce::Colour top(44, 45, 49), bottom(24, 25, 27);
    if (cell == Cell::Sounding)
    {
        top = amber.brighter(0.2f);
        bottom = amber.darker(0.5f);
    }
    juce::ColourGradient face(top, 0.0f, r.getY(), bottom, 0.0f, r.getBottom(), false);
    g.setGradientFill(face);
    g.fillPath(shape);
    if (cell == Cell::Current || cell == Cell::Sounding)
    {
        g.setColour(amber.withAlpha(cell == Cell::Sounding ? 1.0f : 0.85f));
        g.strokePath(roundRect(r.reduced(0.7f), 2.5f), juce::PathStrokeType(1.2f));
    }
    else if (cell == Cell::Held)
    {
        g.setColour(amber.withAlpha(0.35f));
        g.strokePath(roundRect(r.reduced(0.7f), 2.5f), juce::PathStrokeType(0.8f));
    }
    else
    {
        g.setColour(juce::Colours::white.withAlpha(0.08f));
        g.strokePath(roundRect(r.reduced(0.7f), 2.5f), juce::PathStrokeType(0.7f));
    }
    // label window for the pad text
    juce::Rectangle<float> band(x + 2.0f, 15.0f, 32.0f, 13.0f);
    g.setColour(juce::Colour(8, 8, 9));
    g.fillRoundedRectangle(band, 2.0f);
    g.setColour(juce::Colours::black);
    g.drawRoundedRectangle(band, 2.0f, 0.7f);
    // zone number
    const auto numberColour = cell == Cell::Sounding ? juce::Colour(40, 16, 0) : juce::Colour(120, 122, 128);
    text(g, juce::String(number), { x, 2.0f, 36.0f, 11.0f }, bold(8.0f), numberColour);
    // lamp line under the label
    juce::Rectangle<float> lamp(x + 6.0f, 32.0f, 24.0f, 2.5f);
    if (cell == Cell::Normal)
        g.setColour(juce::Colour(54, 36, 20));
    else if (cell == Cell::Held)
        g.setColour(amber.interpolatedWith(juce::Colour(54, 36, 20), 0.45f));
    else
    {
        // Only the two active states glow. A sounding lamp gets a white halo and a pale warm fill,
        // which keeps it distinct from the amber face around it.
        glow(g, w, h, roundRect(lamp, 1.2f), cell == Cell::Sounding ? juce::Colours::white : amber, 2, 0.8f);
        g.setColour(cell == Cell::Sounding ? juce::Colour(255, 236, 200) : amber);
    }
    g.fillRoundedRectangle(lamp, 1.2f);
}

// The fifth cell starts at 38 x 4 = 152 and ends at 188, exactly the image width. All five cells
// share one state; a pad that differs from the rest comes from currentPad.
juce::Image strip(bool held)
{
    const int w = 188, h = 40;
    auto img = newImage(w, h);
    juce::Graphics g(img);
    g.setColour(kStripFrame);
    g.fillAll();
    for (int k = 0; k < 5; ++k)
        stripCell(g, w, h, 38.0f * (float) k, held ? Cell::Held : Cell::Normal, k + 1);
    return img;
}

// The current pad is drawn in place of its cell, so it carries no zone number of its own
// (the same image serves all five cells); it shows a lit dot instead.
juce::Image currentPad(bool sounding)
{
    const int w = 36, h = 40;
    auto img = newImage(w, h);
    juce::Graphics g(img);
    // The 0 is only a placeholder that stripCell needs; the patch drawn next hides it.
    stripCell(g, w, h, 0.0f, sounding ? Cell::Sounding : Cell::Current, 0);
    // cover the zone number with a lamp dot
    juce::Rectangle<float> numberArea(9.0f, 2.0f, 18.0f, 11.0f);
    // Repeats the colours and the 0.5 to 39.5 span of the face gradient in stripCell, so the patch
    // merges with the cell. Changing the face there without changing it here would make a
    // rectangle show.
    juce::ColourGradient face(sounding ? fixed::sceneAmber.brighter(0.2f) : juce::Colour(44, 45, 49), 0.0f, 0.5f,
                              sounding ? fixed::sceneAmber.darker(0.5f) : juce::Colour(24, 25, 27), 0.0f, 39.5f, false);
    g.setGradientFill(face);
    g.fillRect(numberArea);
    auto dot = juce::Rectangle<float>(15.0f, 5.0f, 6.0f, 6.0f);
    juce::Path dp;
    dp.addEllipse(dot);
    glow(g, w, h, dp, sounding ? juce::Colours::white : fixed::sceneAmber, 2, 0.8f);
    g.setColour(sounding ? juce::Colours::white : fixed::sceneAmber);
    g.fillEllipse(dot);
    return img;
}

// Drawn over every pad at x = 38 k - 2: the divider of the gap before the pad and the
// gloss of the strip's top surface.
juce::Image padOverlay()
{
    const int w = 36, h = 40;
    auto img = newImage(w, h);
    juce::Graphics g(img);
    g.setColour(juce::Colours::black.withAlpha(0.6f));
    g.fillRect(0, 2, 2, 36);
    // The gloss has faded out by y 13, above the label band that begins at 15, so it does not veil
    // the pad text.
    juce::ColourGradient gloss(juce::Colours::white.withAlpha(0.10f), 0.0f, 1.0f, juce::Colours::transparentWhite, 0.0f,
                               13.0f, false);
    g.setGradientFill(gloss);
    g.fillRoundedRectangle({ 3.5f, 1.0f, 31.0f, 12.0f }, 2.5f);
    g.setColour(juce::Colours::white.withAlpha(0.16f));
    g.drawLine(5.0f, 1.4f, 33.0f, 1.4f, 0.6f);
    return img;
}

//==== slide-switch caps
juce::Image slideCap(int w, int h)
{
    auto img = newImage(w, h);
    juce::Graphics g(img);
    // Leaves 1 pixel free at the left, right and top and 2 at the bottom, where the shadow falls.
    // A 30 x 20 image holds a 28 x 17 cap.
    juce::Rectangle<float> r(1.0f, 1.0f, (float) w - 2.0f, (float) h - 3.0f);
    auto shape = roundRect(r, 2.5f);
    softShape(g, w, h, shape, juce::Colours::black.withAlpha(0.6f), 2, { 0.0f, 1.5f });
    juce::ColourGradient grad(juce::Colour(78, 80, 84), 0.0f, r.getY(), juce::Colour(20, 20, 22), 0.0f, r.getBottom(), false);
    g.setGradientFill(grad);
    g.fillPath(shape);
    const float cx = r.getCentreX();
    for (int i = -3; i <= 3; ++i)
    {
        // The middle rib is left out to make room for the white index line.
        if (i == 0)
            continue;
        const float x = cx + 3.0f * (float) i;
        g.setColour(juce::Colours::black.withAlpha(0.55f));
        g.drawLine(x, r.getY() + 3.0f, x, r.getBottom() - 3.0f, 1.0f);
        g.setColour(juce::Colours::white.withAlpha(0.12f));
        g.drawLine(x + 1.0f, r.getY() + 3.0f, x + 1.0f, r.getBottom() - 3.0f, 0.6f);
    }
    g.setColour(juce::Colour(236, 236, 236));
    g.fillRect(juce::Rectangle<float>(cx - 0.8f, r.getY() + 2.0f, 1.6f, r.getHeight() - 4.0f));
    g.setColour(juce::Colours::white.withAlpha(0.25f));
    g.drawRoundedRectangle(r.reduced(0.7f).translated(0.0f, 0.3f), 2.0f, 0.6f);
    g.setColour(juce::Colours::black.withAlpha(0.8f));
    g.strokePath(shape, juce::PathStrokeType(0.8f));
    return img;
}

//==== knobs: body (turned), fixed highlight, turning pointer; angle 0 points up
struct KnobGeometry
{
    int size;
    float skirt; // outer radius
    float cap;   // radius of the top cap
    int ribs;
};
const KnobGeometry kLarge { 64, 30.0f, 21.5f, 40 };
const KnobGeometry kSmall { 44, 20.5f, 14.5f, 30 };
const KnobGeometry kLevel { 34, 15.5f, 11.0f, 24 };

// Contains only what may turn with the knob, so there is no directional light here; that belongs
// to knobHighlight. Everything is centred in a square image, so turning it about the middle does
// not make it wobble.
juce::Image knobBody(const KnobGeometry& k)
{
    const int s = k.size;
    const float c = (float) s * 0.5f;
    auto img = newImage(s, s);
    juce::Graphics g(img);
    // knurled skirt: alternating ribs, drawn as thin wedges so that they turn with the knob
    juce::Path skirt;
    skirt.addEllipse(c - k.skirt, c - k.skirt, k.skirt * 2.0f, k.skirt * 2.0f);
    g.setColour(juce::Colour(22, 22, 24));
    g.fillPath(skirt);
    for (int i = 0; i < k.ribs; ++i)
    {
        // The angle in the middle of rib i. Each wedge extends 0.45 of half the pitch to either
        // side: with 40 ribs the pitch is 9 degrees and a rib takes about 4, leaving about 5 of
        // dark skirt between ribs.
        const float a = 2.0f * kPi * (float) i / (float) k.ribs;
        juce::Path rib;
        // The last argument is the inner radius as a fraction of the outer one. It starts the ribs
        // 1.5 pixels outside the cap, at 23 / 30 for the large knob.
        rib.addPieSegment(c - k.skirt, c - k.skirt, k.skirt * 2.0f, k.skirt * 2.0f, a - kPi / (float) k.ribs * 0.45f,
                          a + kPi / (float) k.ribs * 0.45f, (k.cap + 1.5f) / k.skirt);
        g.setColour(juce::Colour(44, 45, 48));
        g.fillPath(rib);
    }
    g.setColour(juce::Colours::black.withAlpha(0.8f));
    g.strokePath(skirt, juce::PathStrokeType(1.0f));
    // cap with a turned (concentric) finish: symmetric, so it may rotate freely
    juce::Path capPath;
    capPath.addEllipse(c - k.cap, c - k.cap, k.cap * 2.0f, k.cap * 2.0f);
    juce::ColourGradient capGrad(juce::Colour(62, 63, 67), c, c, juce::Colour(36, 37, 40), c + k.cap, c, true);
    g.setGradientFill(capGrad);
    g.fillPath(capPath);
    for (float r = 2.0f; r < k.cap - 1.0f; r += 1.3f)
    {
        // The sine varies the rings so they look machined and not evenly striped. The alpha stays
        // between 0.005 and 0.045, so it cannot go negative.
        g.setColour(juce::Colours::white.withAlpha(0.025f + 0.02f * std::sin(r * 2.3f)));
        g.drawEllipse(c - r, c - r, r * 2.0f, r * 2.0f, 0.6f);
    }
    g.setColour(juce::Colours::black.withAlpha(0.7f));
    g.strokePath(capPath, juce::PathStrokeType(1.0f));
    return img;
}

// Highlight of a light from the upper left; it stays put while the knob turns.
juce::Image knobHighlight(const KnobGeometry& k)
{
    const int s = k.size;
    const float c = (float) s * 0.5f;
    auto img = newImage(s, s);
    juce::Graphics g(img);
    juce::Path capPath;
    capPath.addEllipse(c - k.cap, c - k.cap, k.cap * 2.0f, k.cap * 2.0f);
    g.saveState();
    // Both gradients reach past the cap, so the clip holds them to its disc and off the skirt.
    g.reduceClipRegion(capPath);
    juce::ColourGradient spec(juce::Colours::white.withAlpha(0.28f), c - k.cap * 0.45f, c - k.cap * 0.55f,
                              juce::Colours::transparentWhite, c + k.cap * 0.3f, c + k.cap * 0.4f, true);
    g.setGradientFill(spec);
    g.fillPath(capPath);
    // This gradient is radial around the knob's centre, so it darkens the rim evenly although its
    // end point lies to the lower right. That point is about 1.27 cap radii away, so the shade
    // reaches only about 0.27 alpha at the edge.
    juce::ColourGradient shade(juce::Colours::transparentBlack, c, c, juce::Colours::black.withAlpha(0.35f), c + k.cap * 0.9f,
                               c + k.cap * 0.9f, true);
    g.setGradientFill(shade);
    g.fillPath(capPath);
    g.restoreState();
    // rim light on the skirt's upper edge
    juce::Path rim;
    // The arc runs from -2.2 to 0.6 radians, measured clockwise from straight up, which is about
    // -126 to 34 degrees. Its middle, near -46, matches the light from the upper left.
    rim.addCentredArc(c, c, k.skirt - 0.6f, k.skirt - 0.6f, 0.0f, -2.2f, 0.6f, true);
    g.setColour(juce::Colours::white.withAlpha(0.22f));
    g.strokePath(rim, juce::PathStrokeType(1.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    return img;
}

// The pointer line on the cap and the index notch on the skirt, pointing straight up.
juce::Image knobPointer(const KnobGeometry& k)
{
    const int s = k.size;
    const float c = (float) s * 0.5f;
    auto img = newImage(s, s);
    juce::Graphics g(img);
    const float width = k.size >= 64 ? 3.0f : 2.4f;
    juce::Path line;
    // On the large knob the line starts at y 12.5, 2 pixels inside the cap, and ends near 25.8,
    // short of the centre at 32.
    line.addRoundedRectangle(c - width * 0.5f, c - k.cap + 2.0f, width, k.cap * 0.62f, width * 0.5f);
    g.setColour(juce::Colours::black.withAlpha(0.5f));
    g.fillPath(line, juce::AffineTransform::translation(0.0f, 0.7f));
    g.setColour(juce::Colour(244, 244, 240));
    g.fillPath(line);
    juce::Path notch;
    // The notch fills the ring between skirt and cap with small margins: y 2.8 to 10.1 on the
    // large knob, whose cap begins at 10.5. The skirt has to exceed the cap by more than 1.2
    // pixels for it to have any height.
    notch.addRectangle(c - 0.8f, c - k.skirt + 0.8f, 1.6f, k.skirt - k.cap - 1.2f);
    g.setColour(juce::Colour(200, 200, 196));
    g.fillPath(notch);
    return img;
}

// Shadow of the Scene knob: the knob occupies (2, 2, 64, 64) of this image.
juce::Image sceneShadow()
{
    const int s = 84;
    auto img = newImage(s, s);
    juce::Graphics g(img);
    juce::Path disk;
    // The knob's centre lies at 34, 34; the disc is moved 4 right and 5 down from it, away from
    // the upper left light. It ends at 69 and 70, and the blur adds up to 12 pixels, which still
    // fits the 84 pixel image.
    disk.addEllipse(34.0f + 4.0f - 31.0f, 34.0f + 5.0f - 31.0f, 62.0f, 62.0f);
    softShape(g, s, s, disk, juce::Colours::black.withAlpha(0.6f), 8);
    return img;
}

//==== Scene LED ring: 25 segments along the knob's sweep (216 to 504 degrees)
enum class RingLook { Off, UpperMax, UpperMin, LowerMax, LowerMin };

// The bezel and the unlit segments go straight into the image, while lit segments gather on a
// layer of their own. That layer is then used twice, blurred as a halo and sharp on top.
juce::Image sceneRing(RingLook look)
{
    const int s = 150;
    const float c = 75.0f;
    auto img = newImage(s, s);
    juce::Graphics g(img);
    // smoked bezel carrying the segments
    const float start = 216.0f * kPi / 180.0f, end = 504.0f * kPi / 180.0f;
    juce::Path bezel;
    bezel.addCentredArc(c, c, 66.0f, 66.0f, 0.0f, start - 0.16f, end + 0.16f, true);
    g.setColour(juce::Colour(10, 10, 11).withAlpha(0.92f));
    g.strokePath(bezel, juce::PathStrokeType(15.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    g.setColour(juce::Colours::white.withAlpha(0.08f));
    juce::Path bezelEdge;
    bezelEdge.addCentredArc(c, c, 73.2f, 73.2f, 0.0f, start - 0.1f, end + 0.1f, true);
    g.strokePath(bezelEdge, juce::PathStrokeType(0.8f));

    const int n = 25;
    const auto amber = fixed::sceneAmber;
    juce::Path lit;
    auto litLayer = newImage(s, s);
    juce::Graphics lg(litLayer);
    for (int i = 0; i < n; ++i)
    {
        // The 25 segments leave 24 steps across 288 degrees, or 12 degrees each. Segment 12 falls
        // on 360, exactly at the top.
        const float a = start + (end - start) * (float) i / (float) (n - 1);
        juce::Path seg;
        seg.addCentredArc(c, c, 66.0f, 66.0f, 0.0f, a - 0.045f, a + 0.045f, true);
        auto stroked = juce::Path();
        // Turning the stroke into an outline allows the same shape to be filled on both the image
        // and the lit layer, so the two match exactly.
        juce::PathStrokeType(9.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt).createStrokedPath(stroked, seg);
        g.setColour(juce::Colour(52, 34, 18));
        g.fillPath(stroked);
        if (look == RingLook::Off)
            continue;
        // upper effects light the ring from the top, lower effects from the bottom
        const bool upper = look == RingLook::UpperMax || look == RingLook::UpperMin;
        // Height on the ring, from 1 at the top to 0 at the bottom. At the ends of the sweep it is
        // about 0.1, so an upper look fades from weight 1 at the top to about 0.32 there, while a
        // lower look rises from 0.25 to about 0.93.
        const float up = 0.5f + 0.5f * std::cos(a);
        const float weight = 0.25f + 0.75f * (upper ? up : 1.0f - up);
        // The Min looks keep the same distribution at 28 percent, so their brightest top segment
        // has an alpha of 0.28.
        const float level = (look == RingLook::UpperMax || look == RingLook::LowerMax) ? 1.0f : 0.28f;
        lg.setColour(amber.withMultipliedBrightness(1.0f).withAlpha(juce::jlimit(0.0f, 1.0f, weight * level)));
        lg.fillPath(stroked);
    }
    if (look != RingLook::Off)
    {
        // The blur works in place, so it runs on a copy and leaves the sharp segments intact for
        // the second draw.
        auto halo = litLayer.createCopy();
        blur(halo, 5);
        g.drawImageAt(halo, 0, 0);
        g.drawImageAt(litLayer, 0, 0);
    }
    return img;
}

// Under the Scene knob: the two label windows at the ends of the sweep and a marker.
juce::Image sceneLabelLine()
{
    const int w = 100, h = 35;
    auto img = newImage(w, h);
    juce::Graphics g(img);
    // the windows of the Scene knob's range labels, which stand on this image
    const auto* at = findSkinLayout("SceneLabelLine");
    for (const auto& r : labelWindows(true))
        labelPlate(g, r.translated((float) -at->x, (float) -at->y));
    // centre marker between them, under the knob, and the rule joining the two windows
    juce::Path tri;
    tri.addTriangle(50.0f, 12.0f, 46.5f, 18.0f, 53.5f, 18.0f);
    g.setColour(fixed::sceneAmber.withAlpha(0.9f));
    g.fillPath(tri);
    g.setColour(juce::Colour(12, 12, 14).withAlpha(0.85f));
    g.fillRoundedRectangle({ 38.0f, 20.5f, 24.0f, 2.0f }, 1.0f);
    return img;
}

//==== nudge percentage, cut from the finished background so that it blends in
juce::Image nudgePercent(const Palette& p)
{
    const auto* box = findSkinLayout("NudgePercent");
    // A clipped image refers to the pixels of its source; the copy detaches the crop from the
    // background.
    auto img = background(p).getClippedImage({ box->x, box->y, box->w, box->h }).createCopy();
    auto out = newImage(box->w, box->h);
    juce::Graphics g(out);
    g.drawImageAt(img, 0, 0);
    litText(g, box->w, box->h, "%", { 0.0f, 0.0f, (float) box->w, (float) box->h }, bold(11.0f), fixed::tempoRed, 0.9f);
    return out;
}
} // namespace

// Only fills the table; nothing is drawn until a painter is called. Painters that write text, such
// as the strip and the percent sign, use the shared fonts, so loadFonts has to run before they are
// called.
void registerIndicators()
{
    // Digits become ids 000 to 009 by zero padding. The lambda captures d by value because it
    // outlives the loop.
    for (int d = 0; d < 10; ++d)
        add(juce::String(d).paddedLeft('0', 3).toStdString(), [d](const Palette&) { return sevenSegment(kDigitMasks[d]); });
    // An empty mask gives a cell with all segments dark, and 0x40 below sets bit 6 alone, the
    // middle bar, for a dash.
    add("018", [](const Palette&) { return sevenSegment(0); });
    add("020", [](const Palette&) { return sevenSegment(0x40); });
    add("022", [](const Palette& p) { return nudgePercent(p); });
    add("030", [](const Palette&) { return meter(true); });
    add("031", [](const Palette&) { return meter(false); });
    // Ids 032 to 035 stand for steps 0 to 3, so the id minus 32 is the number of lit lamps.
    for (int s = 0; s < 4; ++s)
        add(juce::String(32 + s).paddedLeft('0', 3).toStdString(), [s](const Palette& p) { return stepLed(p, s); });
    add("036", [](const Palette&) { return strip(false); });
    add("037", [](const Palette&) { return strip(true); });
    add("038", [](const Palette&) { return currentPad(false); });
    add("039", [](const Palette&) { return currentPad(true); });
    add("160", [](const Palette&) { return padOverlay(); });
    add("040", [](const Palette&) { return slideCap(30, 20); });
    add("041", [](const Palette&) { return slideCap(28, 23); });
    // The suffix counts from 1 while the position counts from 0: 042_01 is the lever at rest and
    // 042_04 is fully pulled.
    for (int pos = 0; pos < 4; ++pos)
        add("042_0" + std::to_string(pos + 1), [pos](const Palette& p) { return lever(p, pos); });
    // Pointers and bodies alternate from 050 to 055, size by size, while the highlights follow
    // separately as 056 to 058. All three layers of a knob must use the same geometry to line up.
    add("050", [](const Palette&) { return knobPointer(kLarge); });
    add("051", [](const Palette&) { return knobBody(kLarge); });
    add("056", [](const Palette&) { return knobHighlight(kLarge); });
    add("052", [](const Palette&) { return knobPointer(kSmall); });
    add("053", [](const Palette&) { return knobBody(kSmall); });
    add("057", [](const Palette&) { return knobHighlight(kSmall); });
    add("054", [](const Palette&) { return knobPointer(kLevel); });
    add("055", [](const Palette&) { return knobBody(kLevel); });
    add("058", [](const Palette&) { return knobHighlight(kLevel); });
    add("059", [](const Palette&) { return sceneShadow(); });
    add("150", [](const Palette&) { return sceneRing(RingLook::LowerMax); });
    add("151", [](const Palette&) { return sceneRing(RingLook::LowerMin); });
    add("152", [](const Palette&) { return sceneRing(RingLook::UpperMax); });
    add("153", [](const Palette&) { return sceneRing(RingLook::UpperMin); });
    add("154", [](const Palette&) { return sceneRing(RingLook::Off); });
    add("161", [](const Palette&) { return sceneLabelLine(); });
}
} // namespace art
