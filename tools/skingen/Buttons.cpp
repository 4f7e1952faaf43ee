// The panel's keys: backlit legend keys, the ROLL and sound pads, the Scene FX arc keys,
// the bank LEDs, and the body-coloured Tap, Bank and Nudge keys.
#include "tools/skingen/Art.h"

#include "skins/SkinLayout.h"

#include <cmath>

namespace art
{
namespace
{
// Off is not unlit: it still shows the half tone with a weak glow. Dark is the unlit grey, and
// Disabled the same grey, mostly transparent.
enum class Lamp { Bright, Off, Dark, Disabled };

// What a lamp state does to a key: the legend's colour and halo, and how far the light stains the
// rubber. A glowStrength of 0 means no halo, a tint of 0 an unchanged face.
struct Illumination
{
    juce::Colour legend;
    float glowStrength;
    float tint; // how much of the light colours the key face
    juce::Colour light;
};

// The look of a backlit legend in one state. `lit` and `half` are the light colours; dark
// and disabled keys use the fixed unlit grey.
Illumination illumination(Lamp lamp, juce::Colour lit, juce::Colour half)
{
    switch (lamp)
    {
        // A tint of 0.16 makes the face 16 % light colour and 84 % rubber.
        case Lamp::Bright: return { lit, 0.95f, 0.16f, lit };
        case Lamp::Off: return { half, 0.30f, 0.05f, half };
        case Lamp::Dark: return { fixed::legendDark, 0.0f, 0.0f, fixed::legendDark };
        case Lamp::Disabled: break;
    }
    // Disabled leaves the switch by its break and lands here, so there is a result on every path.
    return { fixed::legendDark.withAlpha(0.35f), 0.0f, 0.0f, fixed::legendDark };
}

// The half-lit tone of a fixed light colour, for keys whose art is the same in all skins.
juce::Colour halfOf(juce::Colour c) { return c.interpolatedWith(juce::Colour(150, 146, 144), 0.5f).darker(0.15f); }

// Fits one line of text into `width` by squeezing it, down to 70 %.
juce::Font fitted(juce::Font f, const juce::String& s, float width, float kerning = 0.0f)
{
    // Set before measuring, because the extra kerning is part of the width.
    f = f.withExtraKerningFactor(kerning);
    const float natural = f.getStringWidthFloat(s);
    // For a width of 42, text 50 wide is scaled to 0.84. Text 70 wide would need 0.6, gets the
    // floor of 0.7 and still comes out 49 wide, so long words need a smaller size instead.
    if (natural > width)
        f.setHorizontalScale(juce::jmax(0.7f, width / natural));
    return f;
}

// Draws up to two legend lines centred in `area`.
void legend(juce::Graphics& g, int w, int h, const juce::StringArray& lines, juce::Rectangle<float> area, float size,
            const Illumination& il, float kerning = 0.04f)
{
    // The block of lines is centred as a whole: two lines at size 7.5 have a pitch of 8.5, so the
    // block is 17 high and starts 8.5 above the centre.
    const float lineH = size + 1.0f;
    const float top = area.getCentreY() - lineH * (float) lines.size() * 0.5f;
    for (int i = 0; i < lines.size(); ++i)
    {
        juce::Rectangle<float> r(area.getX(), top + lineH * (float) i, area.getWidth(), lineH);
        // Each line is squeezed by itself, so a long word does not narrow the one above or below
        // it.
        auto f = fitted(condensed(size), lines[i], area.getWidth(), kerning);
        litText(g, w, h, lines[i], r, f, il.legend, il.glowStrength, juce::Justification::centred);
    }
}

// A rectangular rubber key with a backlit legend.
juce::Image legendKey(int w, int h, const juce::StringArray& lines, float size, Lamp lamp, bool down,
                      juce::Colour lit, juce::Colour half, float corner = 3.0f)
{
    auto img = newImage(w, h);
    juce::Graphics g(img);
    const auto il = illumination(lamp, lit, half);
    // The key is smaller than its image, with more room below (2.5 px) than above (1 px) for the
    // drop shadow and the pressed position. A 46 x 26 image holds a 43 x 22.5 key.
    juce::Rectangle<float> r(1.5f, 1.0f, (float) w - 3.0f, (float) h - 3.5f);
    auto shape = roundRect(r, corner);
    auto face = fixed::keyFace;
    // Done before the mix with the light; a disabled key has a tint of 0, so this darker face
    // comes through unchanged.
    if (lamp == Lamp::Disabled)
        face = face.darker(0.3f);
    face = face.interpolatedWith(il.light, il.tint);
    keyCap(g, w, h, shape, face, down);
    // The legend follows the cap, which sinks by one pixel when pressed.
    auto area = r.reduced(2.0f, 1.0f).translated(0.0f, down ? 1.0f : 0.0f);
    legend(g, w, h, lines, area, size, il);
    return img;
}

// A round key: HOLD, and the body-coloured Tap key.
juce::Path roundKeyShape(int w, int h, float radius)
{
    juce::Path p;
    // The circle sits half a pixel above the image's centre, leaving more room for the shadow:
    // with radius 16 in a 38 px image it spans 2.5 to 34.5 vertically.
    p.addEllipse((float) w * 0.5f - radius, (float) h * 0.5f - radius - 0.5f, radius * 2.0f, radius * 2.0f);
    return p;
}

juce::Image holdKey(const Palette& p, Lamp lamp, bool down)
{
    const int w = 38, h = 38;
    auto img = newImage(w, h);
    juce::Graphics g(img);
    const auto il = illumination(lamp, p.lit, p.half);
    if (lamp == Lamp::Bright)
    {
        // The translucent collar in the body's plastic glows around the lit key.
        juce::Path ring;
        // The collar is a 3 px band, 34 px across outside and 28 inside, about the same centre as
        // the key. The key drawn later is 26 across, which leaves a 1 px gap.
        ring.addEllipse(2.0f, 1.5f, 34.0f, 34.0f);
        juce::Path hole;
        hole.addEllipse(5.0f, 4.5f, 28.0f, 28.0f);
        ring.addPath(hole);
        // With the even-odd rule the inner ellipse is a hole; with non-zero winding both ellipses,
        // running the same way, would fill as one disc.
        ring.setUsingNonZeroWinding(false);
        const auto collar = p.body.interpolatedWith(p.lit, p.skin == Skin::Black ? 0.55f : 0.42f);
        // Painted before the collar and the key, so that both keep crisp edges on top of the haze.
        glow(g, w, h, ring, p.lit, 3, 0.55f);
        g.setColour(collar);
        g.fillPath(ring);
        g.setColour(juce::Colours::white.withAlpha(0.35f));
        g.strokePath(ring, juce::PathStrokeType(0.6f));
    }
    auto shape = roundKeyShape(w, h, 13.0f);
    keyCap(g, w, h, shape, fixed::keyFace.interpolatedWith(il.light, il.tint), down);
    auto area = shape.getBounds().reduced(2.0f).translated(0.0f, down ? 1.0f : 0.0f);
    legend(g, w, h, { "HOLD" }, area, 8.5f, il);
    return img;
}

// ROLL: a translucent key whose whole face is the light; its label is printed in black.
juce::Image rollKey(const Palette& p, Lamp lamp, bool down)
{
    const int w = 48, h = 26;
    auto img = newImage(w, h);
    juce::Graphics g(img);
    // Unlike the legend keys, the whole face takes the light colour instead of a tint of it. Any
    // state but Bright and Off gives the unlit grey. No legend is painted into this image.
    juce::Colour face = lamp == Lamp::Bright ? p.lit : lamp == Lamp::Off ? p.half : fixed::legendDark;
    juce::Rectangle<float> r(1.5f, 1.0f, 45.0f, 22.5f);
    auto shape = roundRect(r, 3.0f);
    if (lamp == Lamp::Bright)
        glow(g, w, h, shape, p.lit, 3, 0.6f);
    keyCap(g, w, h, shape, face.darker(0.05f), down, 0.45f);
    // light diffused from behind: brighter in the middle of the face
    auto inner = r.reduced(3.0f, 3.0f).translated(0.0f, down ? 1.0f : 0.0f);
    // The radial gradient ends at the corner of the inner rectangle, about 21 px from the middle,
    // so the white has faded to nothing only there and the nearer edges keep a little of it.
    juce::ColourGradient diffuse(juce::Colours::white.withAlpha(lamp == Lamp::Bright ? 0.32f : 0.16f), inner.getCentreX(),
                                 inner.getCentreY(), juce::Colours::transparentWhite, inner.getX(), inner.getY(), true);
    g.setGradientFill(diffuse);
    g.fillRoundedRectangle(inner, 2.0f);
    return img;
}

// The four sound pads: dark keys whose rim lights up; their label carries the colour.
juce::Image padKey(const Palette& p, Lamp lamp, bool down)
{
    const int w = 48, h = 26;
    auto img = newImage(w, h);
    juce::Graphics g(img);
    juce::Rectangle<float> r(1.5f, 1.0f, 45.0f, 22.5f);
    auto shape = roundRect(r, 3.0f);
    keyCap(g, w, h, shape, lamp == Lamp::Dark ? fixed::keyDark : fixed::keyFace.darker(0.2f), down);
    // Inset so that the line stays on the cap, and moved down with it when pressed.
    auto rim = r.reduced(1.6f).translated(0.0f, down ? 1.0f : 0.0f);
    if (lamp == Lamp::Bright)
    {
        juce::Path rimPath = roundRect(rim, 2.5f);
        // The rim gets a layer of its own so that it can be used twice: blurred as spilled light,
        // then sharp on top.
        auto layer = newImage(w, h);
        {
            // The inner scope ends this context before the layer's pixels are copied and blurred.
            juce::Graphics lg(layer);
            lg.setColour(p.lit);
            lg.strokePath(rimPath, juce::PathStrokeType(1.6f));
        }
        // A plain juce::Image copy shares its pixels, so blurring one would blur the sharp rim
        // too; createCopy gives separate ones.
        auto soft = layer.createCopy();
        blur(soft, 4);
        g.saveState();
        // Keeps the blurred light on the pad's face; without the clip it would spill past the
        // key's edge.
        g.reduceClipRegion(shape);
        g.drawImageAt(soft, 0, 0);
        g.restoreState();
        g.drawImageAt(layer, 0, 0);
    }
    else if (lamp == Lamp::Off)
    {
        g.setColour(p.half.withAlpha(0.55f));
        g.drawRoundedRectangle(rim, 2.5f, 1.0f);
    }
    else
    {
        // Dark pads keep a barely visible rim, so that the shape of the face still reads.
        g.setColour(juce::Colours::white.withAlpha(0.05f));
        g.drawRoundedRectangle(rim, 2.5f, 1.0f);
    }
    return img;
}

//==== Scene FX keys: annular sectors about the Scene knob, legends along the arc
struct SceneKey
{
    // The key's name in the skin layout, by which sceneKey finds its place on the panel.
    const char* child;
    const char* line1;
    // Empty for a key with a single line; sceneKey then leaves the line out, which keeps the first
    // one centred.
    const char* line2;
};
// The index is part of the image ids: entry 3, SPIRAL UP, becomes groups 073, 083 and 093.
// Reordering the table would put the art on the wrong keys.
const SceneKey kSceneKeys[10] = {
    { "BpfEchoButton", "BPF", "ECHO" },      { "JetEchoButton", "ECHO", "" },
    { "NoiseButton", "NOISE", "" },          { "SpiralUpButton", "SPIRAL", "UP" },
    { "ReverbUpButton", "REVERB", "UP" },    { "HpfEchoButton", "HPF", "ECHO" },
    { "LpfEchoButton", "LPF", "ECHO" },      { "CrushEchoButton", "CRUSH", "ECHO" },
    { "SpiralDownButton", "SPIRAL", "DOWN" }, { "ReverbDownButton", "REVERB", "DOWN" },
};

// Both Lit and Bright are amber; Bright has a paler legend, a stronger tint and an extra glow over
// the face.
enum class SceneLook { Lit, Bright, Dark };

// Draws key k as a slice of a ring about the Scene knob. Radius and angle are derived from the
// layout, so a key moved there gets matching art without any change here.
juce::Image sceneKey(int k, SceneLook look, bool down)
{
    const int w = 80, h = 80;
    // The layout has to know each child name in the table, since the box is read straight away.
    const auto* box = findSkinLayout(kSceneKeys[k].child);
    // The knob's centre in this image's own coordinates, usually outside the image: with a centre
    // at 500 and a box at 400, for example, it would be 100 in an 80 px image.
    const juce::Point<float> centre((float) (gcSceneCentreX - box->x), (float) (gcSceneCentreY - box->y));
    const juce::Point<float> mid(40.0f, 40.0f);
    const float radius = centre.getDistanceFrom(mid);
    // The arguments are swapped from the usual atan2 to match JUCE's arcs, where 0 points up and
    // angles grow clockwise: a key right above the knob gives 0, one to its right gives half pi.
    const float phi = std::atan2(mid.x - centre.x, centre.y - mid.y); // clockwise from up
    // Dividing a length by the radius gives an angle, so a key is 38 px long along its middle arc
    // at any distance. At a radius of 95 that is 0.2 radians to each side.
    const float halfArc = 19.0f / radius;
    const float rIn = radius - 12.5f, rOut = radius + 12.5f;

    // The outer arc runs forwards and the inner one backwards, joined by straight sides. With both
    // in the same direction the sides would cross.
    juce::Path sector;
    sector.addCentredArc(centre.x, centre.y, rOut, rOut, 0.0f, phi - halfArc, phi + halfArc, true);
    sector.addCentredArc(centre.x, centre.y, rIn, rIn, 0.0f, phi + halfArc, phi - halfArc, false);
    sector.closeSubPath();
    auto shape = sector.createPathWithRoundedCorners(3.5f);

    auto img = newImage(w, h);
    juce::Graphics g(img);
    const auto amber = fixed::sceneAmber;
    Illumination il;
    switch (look)
    {
        case SceneLook::Lit: il = { amber, 0.8f, 0.10f, amber }; break;
        case SceneLook::Bright: il = { amber.brighter(0.25f), 1.0f, 0.28f, amber }; break;
        case SceneLook::Dark: il = { fixed::legendDark, 0.0f, 0.0f, fixed::legendDark }; break;
    }
    keyCap(g, w, h, shape, fixed::keyFace.interpolatedWith(il.light, il.tint), down, 0.5f);
    if (look == SceneLook::Bright)
    {
        // The glow is confined to the key, so it brightens the face without lighting the panel
        // around it.
        g.saveState();
        g.reduceClipRegion(shape);
        glow(g, w, h, shape, amber, 6, 0.35f);
        g.restoreState();
    }

    // legend, upright on both arcs
    const bool lower = std::cos(phi) < 0.0f;
    // Below the knob, text turned by phi alone would be upside down. Straight down, phi is pi, and
    // the added pi makes a full turn, which is upright again.
    const float turn = lower ? phi + juce::MathConstants<float>::pi : phi;
    auto layer = newImage(w, h);
    {
        juce::Graphics lg(layer);
        // Rotation first, then the shift, so a pressed legend moves straight down the image and
        // not along its own slanted axis.
        lg.addTransform(juce::AffineTransform::rotation(turn, mid.x, mid.y)
                            .translated(0.0f, down ? 1.0f : 0.0f));
        juce::StringArray lines { kSceneKeys[k].line1 };
        if (*kSceneKeys[k].line2 != 0)
            lines.add(kSceneKeys[k].line2);
        // The legend is drawn flat here because its halo is made below from the finished, rotated
        // layer; keeping the strength would add a second one.
        Illumination flat = il;
        flat.glowStrength = 0.0f;
        legend(lg, w, h, lines, { mid.x - 18.0f, mid.y - 11.0f, 36.0f, 22.0f }, 8.0f, flat, 0.03f);
    }
    if (il.glowStrength > 0.0f)
    {
        // The halo is a blurred copy, faded by the glow strength and laid under the sharp legend.
        // Bright has a strength of 1 and keeps it in full.
        auto halo = layer.createCopy();
        blur(halo, 3);
        scaleAlpha(halo, il.glowStrength);
        g.drawImageAt(halo, 0, 0);
    }
    g.drawImageAt(layer, 0, 0);
    return img;
}

//==== bank LEDs: small lens keys carrying the bank number
enum class BankLook { Bright, Off, Dark, Disabled };

// The light fills the lens itself here, so the number is dark on a lit lens; only a disabled LED
// has a number lighter than its lens.
juce::Image bankLed(int bank, BankLook look, bool down)
{
    const int w = 21, h = 16;
    auto img = newImage(w, h);
    juce::Graphics g(img);
    juce::Rectangle<float> r(1.5f, 1.0f, 18.0f, 12.5f);
    auto shape = roundRect(r, 2.5f);
    const auto amber = fixed::sceneAmber;
    juce::Colour lens, number;
    float glowStrength = 0.0f;
    switch (look)
    {
        case BankLook::Bright:
            lens = amber;
            number = juce::Colour(60, 24, 0);
            glowStrength = 0.7f;
            break;
        case BankLook::Off:
            lens = halfOf(amber).darker(0.35f);
            number = juce::Colour(30, 20, 14);
            break;
        case BankLook::Dark:
            lens = juce::Colour(70, 66, 64);
            number = juce::Colour(24, 22, 22);
            break;
        case BankLook::Disabled:
            lens = juce::Colour(46, 46, 48);
            number = juce::Colour(80, 80, 84);
            break;
    }
    // Before the cap, so that the light shows only around its edge.
    if (glowStrength > 0.0f)
        glow(g, w, h, shape, amber, 2, glowStrength);
    keyCap(g, w, h, shape, lens, down, 0.5f);
    auto face = r.reduced(2.0f, 1.5f).translated(0.0f, down ? 1.0f : 0.0f);
    if (look == BankLook::Bright)
    {
        juce::ColourGradient hot(juce::Colours::white.withAlpha(0.45f), face.getCentreX(), face.getCentreY(),
                                 juce::Colours::transparentWhite, face.getX(), face.getY(), true);
        g.setGradientFill(hot);
        g.fillRoundedRectangle(face, 2.0f);
    }
    if (look == BankLook::Disabled)
    {
        // A thin stroke from bottom left to top right marks a bank that is not available; the
        // number is drawn afterwards and stays on top.
        g.setColour(juce::Colour(90, 90, 94));
        g.drawLine(face.getX() + 2.0f, face.getBottom() - 1.0f, face.getRight() - 2.0f, face.getY() + 1.0f, 0.8f);
    }
    text(g, juce::String(bank), face, bold(9.0f), number, juce::Justification::centred);
    return img;
}

//==== body-coloured keys
void bodyKeyFace(juce::Graphics& g, int w, int h, const juce::Path& shape, const Palette& p, bool down)
{
    // On the black skin the key is lifted 8 % towards white to stand out from the body; on the
    // others it has exactly the body's colour, with a lighter shadow on white.
    keyCap(g, w, h, shape, p.body.interpolatedWith(juce::Colours::white, p.skin == Skin::Black ? 0.08f : 0.0f), down,
           p.skin == Skin::White ? 0.35f : 0.55f);
    if (p.brushed)
    {
        // concentric satin finish of a turned metal cap
        g.saveState();
        g.reduceClipRegion(shape);
        const auto b = shape.getBounds();
        // Rings 1.5 px apart whose opacity swings between 0.01 and 0.07 with the sine, giving an
        // uneven sheen. The 32 px Tap key gets ten, the last at radius 14.5.
        for (float rr = 1.0f; rr < b.getWidth() * 0.5f; rr += 1.5f)
        {
            g.setColour(juce::Colours::white.withAlpha(0.04f + 0.03f * std::sin(rr * 1.7f)));
            g.drawEllipse(b.getCentreX() - rr, b.getCentreY() - rr + (down ? 1.0f : 0.0f), rr * 2.0f, rr * 2.0f, 0.6f);
        }
        g.restoreState();
    }
}

juce::Image tapKey(const Palette& p, bool down)
{
    const int w = 38, h = 38;
    auto img = newImage(w, h);
    juce::Graphics g(img);
    auto shape = roundKeyShape(w, h, 16.0f);
    bodyKeyFace(g, w, h, shape, p, down);
    auto area = shape.getBounds().translated(0.0f, down ? 1.0f : 0.0f);
    // Printed in the body's ink, not backlit, so there is no lamp state and no halo.
    text(g, "TAP", area, bold(10.0f), p.ink, juce::Justification::centred, 0.06f);
    return img;
}

juce::Image bankKey(const Palette& p, bool down)
{
    const int w = 26, h = 26;
    auto img = newImage(w, h);
    juce::Graphics g(img);
    juce::Rectangle<float> r(1.5f, 1.0f, 23.0f, 22.5f);
    auto shape = roundRect(r, 3.0f);
    bodyKeyFace(g, w, h, shape, p, down);
    auto area = r.translated(0.0f, down ? 1.0f : 0.0f);
    // removeFromTop cuts the upper 13 px off area itself, so area is not the whole key after this
    // line; the arrow is therefore placed from r.
    text(g, "BANK", area.removeFromTop(13.0f).translated(0.0f, 2.5f), fitted(condensed(7.5f), "BANK", 20.0f), p.ink);
    // a small shift arrow under the word
    juce::Path arrow;
    const float cx = r.getCentreX(), y0 = r.getY() + 15.0f + (down ? 1.0f : 0.0f);
    // The tip is at y0 - 1 and the base at y0 + 3, so the arrow points up.
    arrow.addTriangle(cx - 3.5f, y0 + 3.0f, cx + 3.5f, y0 + 3.0f, cx, y0 - 1.0f);
    g.setColour(p.ink);
    g.fillPath(arrow);
    return img;
}

// Nudge: a rocker with minus on the left half and plus on the right.
juce::Image nudgeKey(int side) // 0 rest, 1 left pressed, 2 right pressed
{
    const int w = 56, h = 26;
    auto img = newImage(w, h);
    juce::Graphics g(img);
    juce::Rectangle<float> r(1.5f, 1.0f, 53.0f, 22.5f);
    auto shape = roundRect(r, 5.0f);
    // The rocker does not use keyCap, as that would sink the whole key, while here only one half
    // goes down.
    softShape(g, w, h, shape, juce::Colours::black.withAlpha(0.55f), 2, { 0.0f, 1.2f });
    // A nearly black bed under both halves; it shows as a dark edge where the pressed half has
    // moved down.
    g.setColour(fixed::keyFace.darker(0.9f));
    g.fillPath(shape);
    for (int half = 0; half < 2; ++half)
    {
        const bool pressed = (side == 1 && half == 0) || (side == 2 && half == 1);
        // Each half draws the full-width face through a clip of its own side, so the outer corners
        // stay round and the halves meet squarely. The seam falls on a whole pixel: 1.5 + 26.5 =
        // 28.
        auto hr = half == 0 ? r.withWidth(r.getWidth() * 0.5f) : r.withTrimmedLeft(r.getWidth() * 0.5f);
        g.saveState();
        g.reduceClipRegion(hr.toNearestInt());
        auto face = r.reduced(1.0f).translated(0.0f, pressed ? 1.0f : 0.0f);
        juce::ColourGradient grad(fixed::keyFace.brighter(pressed ? 0.0f : 0.22f), 0.0f, face.getY(),
                                  fixed::keyFace.darker(pressed ? 0.35f : 0.12f), 0.0f, face.getBottom(), false);
        // the rocker tilts: the pressed half darkens towards its outer end
        if (pressed)
            grad = juce::ColourGradient(fixed::keyFace.darker(0.15f), r.getCentreX(), 0.0f,
                                        fixed::keyFace.darker(0.55f), half == 0 ? r.getX() : r.getRight(), 0.0f, false);
        g.setGradientFill(grad);
        g.fillRoundedRectangle(face, 4.0f);
        g.restoreState();
        // The signs sit in the middle of each half, at a quarter and three quarters of the width,
        // and sink with their own half only.
        const float cx = half == 0 ? r.getX() + r.getWidth() * 0.25f : r.getX() + r.getWidth() * 0.75f;
        const float cy = r.getCentreY() + (pressed ? 1.0f : 0.0f);
        g.setColour(juce::Colour(214, 216, 220));
        g.fillRect(juce::Rectangle<float>(cx - 4.5f, cy - 0.9f, 9.0f, 1.8f));
        // The horizontal bar is common to both signs; the upright one makes the right-hand sign a
        // plus.
        if (half == 1)
            g.fillRect(juce::Rectangle<float>(cx - 0.9f, cy - 4.5f, 1.8f, 9.0f));
    }
    g.setColour(juce::Colours::black.withAlpha(0.7f));
    // The groove between the halves, drawn over both faces after the clips are gone.
    g.drawLine(r.getCentreX(), r.getY() + 2.0f, r.getCentreX(), r.getBottom() - 1.0f, 1.2f);
    g.setColour(juce::Colours::white.withAlpha(0.14f));
    g.drawRoundedRectangle(r.reduced(1.0f).translated(0.0f, 0.5f), 4.0f, 0.7f);
    g.setColour(juce::Colours::black.withAlpha(0.55f));
    g.strokePath(shape, juce::PathStrokeType(0.8f));
    return img;
}

// Buttons take clicks wherever their image is not fully transparent: the faint fringe of
// a soft shadow is cleared so that only the visible key catches them.
juce::Image clearFaintFringe(juce::Image img)
{
    // Works in place: the by-value juce::Image shares its pixels with the caller's. The cast below
    // needs a 32-bit ARGB image, which is what newImage is asked for by default.
    juce::Image::BitmapData bd(img, juce::Image::BitmapData::readWrite);
    for (int y = 0; y < img.getHeight(); ++y)
        for (int x = 0; x < img.getWidth(); ++x)
        {
            auto* px = (juce::PixelARGB*) bd.getPixelPointer(x, y);
            // The limit is on a scale of 255: a pixel of alpha 15 is cleared, one of 16 stays. The
            // colour goes to 0 as well, as premultiplied pixels require.
            if (px->getAlpha() < 16)
                px->setARGB(0, 0, 0, 0);
        }
    return img;
}

// The way into the painter table for these keys, so each of their images has its fringe cleared.
// An id registered twice keeps the later painter.
void add(const std::string& id, Painter painter)
{
    // The painter is captured by value because it runs long after the registering function has
    // returned.
    painters()[id] = [painter](const Palette& p) { return clearFaintFringe(painter(p)); };
}

// Registers the _01 (normal) and _02 (down) images of a group.
void addPair(int group, std::function<juce::Image(const Palette&, bool down)> f)
{
    // Groups are padded to three digits: 60 gives 060_01 and 060_02, 101 gives 101_01 and 101_02.
    const auto base = juce::String(group).paddedLeft('0', 3).toStdString();
    add(base + "_01", [f](const Palette& p) { return f(p, false); });
    add(base + "_02", [f](const Palette& p) { return f(p, true); });
}
} // namespace

// Only fills the table; nothing is drawn until a painter is called with a palette. The lambdas
// capture by value, since the locals here are gone by then. Group numbers must stay as they are,
// because images are looked up by them.
void registerButtons()
{
    // tempo keys: the same in every skin, lit in the display's red
    const auto red = fixed::tempoRed, redHalf = halfOf(fixed::tempoRed);
    // The first number is added to the group: AUTO uses 101 to 103 and QUANTIZE 104 to 106, for
    // Bright, Off and Dark.
    const std::pair<int, Lamp> tempoStates[] = { { 0, Lamp::Bright }, { 1, Lamp::Off }, { 2, Lamp::Dark } };
    for (const auto& state : tempoStates)
    {
        const int offset = state.first;
        const Lamp lamp = state.second;
        // The palette is left unnamed on purpose: shared images must look the same whichever skin
        // is passed.
        addPair(101 + offset, [=](const Palette&, bool d) { return legendKey(48, 28, { "AUTO" }, 9.0f, lamp, d, red, redHalf); });
        addPair(104 + offset, [=](const Palette&, bool d) {
            return legendKey(58, 28, { "QUANTIZE" }, 8.5f, lamp, d, red, redHalf);
        });
    }

    // routing and Isolate FX mode keys, lit in the skin's colours
    struct Mode
    {
        // Group numbers, not lamp states: the first group shows the key lit, the other dark.
        int lit, dark;
        juce::StringArray lines;
    };
    // These keys have no half-lit state, so the number between the two groups, such as 111, is not
    // registered here.
    const Mode modes[] = { { 110, 112, { "ISOLATOR" } },
                           { 113, 115, { "SHAVE", "ADD" } },
                           { 116, 118, { "TRANS", "ROLL" } },
                           { 119, 121, { "GATE", "COMP" } } };
    for (const auto& m : modes)
    {
        auto lines = m.lines;
        // Two lines at 7.5 take 17 px of the 20.5 px legend area; a single line can be a little
        // larger.
        const float size = lines.size() > 1 ? 7.5f : 8.0f;
        addPair(m.lit, [=](const Palette& p, bool d) { return legendKey(46, 26, lines, size, Lamp::Bright, d, p.lit, p.half); });
        addPair(m.dark, [=](const Palette& p, bool d) { return legendKey(46, 26, lines, size, Lamp::Dark, d, p.lit, p.half); });
    }
    const std::pair<int, const char*> routes[] = { { 122, "INPUT" }, { 125, "X-PAD" } };
    for (auto [group, word] : routes)
    {
        // A lambda cannot capture a structured binding before C++20, so the word is copied into an
        // ordinary local.
        const juce::String name(word);
        addPair(group, [=](const Palette& p, bool d) { return legendKey(46, 26, { name }, 8.5f, Lamp::Bright, d, p.lit, p.half); });
        // Three groups in a row for each key: INPUT is 122 bright, 123 half-lit and 124 dark,
        // X-PAD 125 to 127.
        addPair(group + 1, [=](const Palette& p, bool d) { return legendKey(46, 26, { name }, 8.5f, Lamp::Off, d, p.lit, p.half); });
        addPair(group + 2, [=](const Palette& p, bool d) { return legendKey(46, 26, { name }, 8.5f, Lamp::Dark, d, p.lit, p.half); });
    }

    // ROLL and the sound pads
    addPair(130, [](const Palette& p, bool d) { return rollKey(p, Lamp::Bright, d); });
    addPair(131, [](const Palette& p, bool d) { return rollKey(p, Lamp::Off, d); });
    addPair(132, [](const Palette& p, bool d) { return rollKey(p, Lamp::Dark, d); });
    addPair(133, [](const Palette& p, bool d) { return padKey(p, Lamp::Bright, d); });
    addPair(134, [](const Palette& p, bool d) { return padKey(p, Lamp::Off, d); });
    addPair(135, [](const Palette& p, bool d) { return padKey(p, Lamp::Dark, d); });

    // overdub column
    const Lamp three[] = { Lamp::Bright, Lamp::Off, Lamp::Dark };
    for (int i = 0; i < 3; ++i)
    {
        const Lamp lamp = three[i];
        addPair(136 + i, [=](const Palette& p, bool d) { return legendKey(28, 26, { "4", "BEAT" }, 7.5f, lamp, d, p.lit, p.half); });
        addPair(139 + i, [=](const Palette& p, bool d) { return holdKey(p, lamp, d); });
        addPair(142 + i, [=](const Palette& p, bool d) { return legendKey(56, 16, { "DELETE" }, 8.0f, lamp, d, p.lit, p.half, 2.5f); });
        // MUTE starts at 146, not 145, because DELETE has a fourth, disabled group at 145; the
        // disabled MUTE follows at 149.
        addPair(146 + i, [=](const Palette& p, bool d) { return legendKey(48, 16, { "MUTE" }, 8.0f, lamp, d, p.lit, p.half, 2.5f); });
    }
    addPair(145, [](const Palette& p, bool d) { return legendKey(56, 16, { "DELETE" }, 8.0f, Lamp::Disabled, d, p.lit, p.half, 2.5f); });
    addPair(149, [](const Palette& p, bool d) { return legendKey(48, 16, { "MUTE" }, 8.0f, Lamp::Disabled, d, p.lit, p.half, 2.5f); });

    // Scene FX keys: 07k lit, 08k bright, 09k dark
    for (int k = 0; k < 10; ++k)
    {
        addPair(70 + k, [k](const Palette&, bool d) { return sceneKey(k, SceneLook::Lit, d); });
        addPair(80 + k, [k](const Palette&, bool d) { return sceneKey(k, SceneLook::Bright, d); });
        addPair(90 + k, [k](const Palette&, bool d) { return sceneKey(k, SceneLook::Dark, d); });
    }

    // bank LEDs
    for (int n = 1; n <= 4; ++n)
    {
        // Six ids for each bank, normal and down for three looks: bank 2 has 186 and 187 bright,
        // 188 and 189 half-lit, 190 and 191 dark.
        const int b = 180 + 6 * (n - 1);
        const std::pair<int, BankLook> looks[] = { { 0, BankLook::Bright }, { 2, BankLook::Off }, { 4, BankLook::Dark } };
        for (const auto& entry : looks)
        {
            const int offset = entry.first;
            const BankLook look = entry.second;
            // LED ids are bare numbers without the _01 and _02 endings, so addPair does not fit.
            add(juce::String(b + offset).toStdString(), [=](const Palette&) { return bankLed(n, look, false); });
            add(juce::String(b + offset + 1).toStdString(), [=](const Palette&) { return bankLed(n, look, true); });
        }
        // A disabled LED has no pressed image: one id for each bank, 205 to 208.
        add(juce::String(204 + n).toStdString(), [=](const Palette&) { return bankLed(n, BankLook::Disabled, false); });
    }

    // body-coloured keys
    addPair(60, [](const Palette& p, bool d) { return tapKey(p, d); });
    addPair(61, [](const Palette& p, bool d) { return bankKey(p, d); });
    // The rocker needs three images, at rest and pressed on either side, so they are added one by
    // one.
    add("062_01", [](const Palette&) { return nudgeKey(0); });
    add("062_02", [](const Palette&) { return nudgeKey(1); });
    add("062_03", [](const Palette&) { return nudgeKey(2); });
}
} // namespace art
