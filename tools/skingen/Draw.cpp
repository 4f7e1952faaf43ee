/*
 * Provides the shared drawing toolkit for painted skin images: colour sets, fonts, image
 * allocation, blurred layers and finished surfaces such as key caps and wells. Soft effects follow
 * one path: a shape is painted on a blank layer as large as the target, the layer's pixels are
 * blurred in place, and the result is composited at the origin beneath the sharp drawing that
 * follows. The fonts are shared state, so loadFonts has to succeed before text is drawn with them.
 * The painter table is shared as well and is filled by id through painters().
 */
#include "tools/skingen/Art.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

namespace art
{
// The palettes are function-local statics, so callers may keep the returned reference while the
// program runs.
const Palette& palette(Skin skin)
{
    static const Palette black { Skin::Black,
                                 juce::Colour(34, 35, 38),
                                 juce::Colour(20, 20, 22),
                                 juce::Colour(70, 72, 76),
                                 juce::Colour(214, 216, 220),
                                 juce::Colour(128, 130, 136),
                                 juce::Colour(16, 16, 18),
                                 juce::Colour(93, 252, 99),
                                 juce::Colour(162, 192, 155),
                                 juce::Colour(138, 137, 142),
                                 false };
    static const Palette white { Skin::White,
                                 juce::Colour(236, 236, 233),
                                 juce::Colour(204, 204, 200),
                                 juce::Colour(255, 255, 255),
                                 juce::Colour(40, 41, 44),
                                 juce::Colour(120, 121, 124),
                                 juce::Colour(58, 59, 62),
                                 juce::Colour(93, 252, 99),
                                 juce::Colour(162, 192, 155),
                                 juce::Colour(138, 137, 142),
                                 false };
    static const Palette platinum { Skin::Platinum,
                                    juce::Colour(186, 189, 194),
                                    juce::Colour(150, 153, 158),
                                    juce::Colour(232, 234, 238),
                                    juce::Colour(30, 32, 36),
                                    juce::Colour(92, 95, 100),
                                    juce::Colour(48, 50, 54),
                                    juce::Colour(96, 189, 255),
                                    juce::Colour(111, 138, 169),
                                    juce::Colour(138, 137, 142),
                                    true };
    switch (skin)
    {
        case Skin::White: return white;
        case Skin::Platinum: return platinum;
        // Black leaves the switch for the final return, which also catches a value outside the
        // enum, so there is a palette for any input.
        case Skin::Black: break;
    }
    return black;
}

//==== fonts
namespace
{
// Written by loadFonts and read by sans, bold and condensed, which do not check whether it has
// been filled.
Fonts gFonts;

// Throws with the file's path instead of returning null, so a missing, unreadable, empty or
// malformed font stops the load here and not later as wrong lettering.
juce::Typeface::Ptr loadTypeface(const juce::File& file)
{
    juce::MemoryBlock data;
    if (!file.existsAsFile() || !file.loadFileAsData(data) || data.getSize() == 0)
        throw std::runtime_error("font file missing: " + file.getFullPathName().toStdString());
    auto tf = juce::Typeface::createSystemTypefaceFor(data.getData(), data.getSize());
    if (tf == nullptr)
        throw std::runtime_error("font file does not load: " + file.getFullPathName().toStdString());
    return tf;
}
} // namespace

// The three faces are assigned one after another. If the second file throws, the first face is
// already replaced while the other two keep their earlier values.
void loadFonts(const juce::File& sansFile, const juce::File& sansBoldFile, const juce::File& condBoldFile)
{
    gFonts.sans = loadTypeface(sansFile);
    gFonts.sansBold = loadTypeface(sansBoldFile);
    gFonts.condBold = loadTypeface(condBoldFile);
}

juce::Font sans(float height) { return juce::Font(gFonts.sans).withHeight(height); }
juce::Font bold(float height) { return juce::Font(gFonts.sansBold).withHeight(height); }
juce::Font condensed(float height) { return juce::Font(gFonts.condBold).withHeight(height); }

//==== images
juce::Image newImage(int w, int h, bool alpha)
{
    // A software image, so that drawing never depends on a display.
    return juce::Image(alpha ? juce::Image::ARGB : juce::Image::RGB, w, h, true, juce::SoftwareImageType());
}

namespace
{
void boxPass(std::vector<float>& buf, int w, int h, int radius, bool horizontal)
{
    // Results wait here until the line is done, because the running sum still has to subtract
    // original samples behind the current position. Writing straight into buf would subtract
    // blurred values instead.
    std::vector<float> line((size_t) std::max(w, h));
    const int n = horizontal ? w : h;
    const int lines = horizontal ? h : w;
    // The divisor is the full window even at the borders, where samples outside the image count as
    // zero, so content touching an edge fades there.
    const float scale = 1.0f / float(2 * radius + 1);
    for (int c = 0; c < 4; ++c)
        for (int l = 0; l < lines; ++l)
        {
            auto at = [&](int i) -> float& {
                return horizontal ? buf[((size_t) l * (size_t) w + (size_t) i) * 4 + (size_t) c]
                                  : buf[((size_t) i * (size_t) w + (size_t) l) * 4 + (size_t) c];
            };
            float sum = 0.0f;
            for (int i = -radius; i <= radius; ++i)
                sum += (i >= 0 && i < n) ? at(i) : 0.0f;
            for (int i = 0; i < n; ++i)
            {
                line[(size_t) i] = sum * scale;
                const int out = i - radius, in = i + radius + 1;
                if (out >= 0) sum -= at(out);
                if (in < n) sum += at(in);
            }
            for (int i = 0; i < n; ++i)
                at(i) = line[(size_t) i];
        }
}
} // namespace

// Blurs in place with three rounds of horizontal and vertical box passes, which come close to a
// Gaussian. The image must be ARGB, since its pixels are accessed as PixelARGB. A radius of zero
// or less leaves it untouched.
void blur(juce::Image& img, int radius)
{
    if (radius <= 0)
        return;
    const int w = img.getWidth(), h = img.getHeight();
    std::vector<float> buf((size_t) w * (size_t) h * 4);
    {
        juce::Image::BitmapData bd(img, juce::Image::BitmapData::readOnly);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                auto* px = (const juce::PixelARGB*) bd.getPixelPointer(x, y);
                float* d = &buf[((size_t) y * (size_t) w + (size_t) x) * 4];
                // PixelARGB holds premultiplied colour, so the channels can be averaged
                // independently without transparent pixels bleeding dark fringes into the shape.
                d[0] = px->getAlpha();
                d[1] = px->getRed();
                d[2] = px->getGreen();
                d[3] = px->getBlue();
            }
    }
    // The box radius is half the requested one, by integer division and at least 1: 2 and 3 both
    // give 1, 5 gives 2, 8 gives 4. Three rounds spread a pixel by up to three times that, so 8
    // reaches 12 pixels.
    const int r = std::max(1, radius / 2);
    for (int pass = 0; pass < 3; ++pass)
    {
        boxPass(buf, w, h, r, true);
        boxPass(buf, w, h, r, false);
    }
    juce::Image::BitmapData bd(img, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            const float* s = &buf[((size_t) y * (size_t) w + (size_t) x) * 4];
            auto q = [](float v) { return (juce::uint8) juce::jlimit(0, 255, (int) std::lround(v)); };
            const auto a = q(s[0]);
            auto* px = (juce::PixelARGB*) bd.getPixelPointer(x, y);
            // A premultiplied channel may not exceed its alpha. Float error in the running sums
            // could round one above it, hence the cap.
            px->setARGB(a, std::min(a, q(s[1])), std::min(a, q(s[2])), std::min(a, q(s[3])));
        }
}

// Scales colour along with alpha because the pixels are premultiplied. At factor 0.8, ARGB 200,
// 200, 100, 0 becomes 160, 160, 80, 0; changing alpha alone would leave colour above it.
void scaleAlpha(juce::Image& img, float factor)
{
    juce::Image::BitmapData bd(img, juce::Image::BitmapData::readWrite);
    for (int y = 0; y < img.getHeight(); ++y)
        for (int x = 0; x < img.getWidth(); ++x)
        {
            auto* px = (juce::PixelARGB*) bd.getPixelPointer(x, y);
            auto f = [factor](juce::uint8 v) {
                return (juce::uint8) juce::jlimit(0, 255, (int) std::lround(float(v) * factor));
            };
            px->setARGB(f(px->getAlpha()), f(px->getRed()), f(px->getGreen()), f(px->getBlue()));
        }
}

// The w and h are those of the whole target canvas, not of the shape, since the layer shares the
// target's coordinates and is drawn at the origin. Blur that would pass the canvas edge is cut
// off.
void softShape(juce::Graphics& g, int w, int h, const juce::Path& shape, juce::Colour colour, int radius,
               juce::Point<float> offset)
{
    auto layer = newImage(w, h);
    {
        // The inner scope ends this Graphics before blur reads the layer's pixels directly.
        juce::Graphics lg(layer);
        lg.setColour(colour);
        lg.fillPath(shape, juce::AffineTransform::translation(offset));
    }
    blur(layer, radius);
    g.drawImageAt(layer, 0, 0);
}

// Works as softShape does, with strength applied after the blur. It paints only the halo, so
// callers fill the sharp shape afterwards.
void glow(juce::Graphics& g, int w, int h, const juce::Path& shape, juce::Colour colour, int radius, float strength)
{
    auto layer = newImage(w, h);
    {
        juce::Graphics lg(layer);
        lg.setColour(colour);
        lg.fillPath(shape);
    }
    blur(layer, radius);
    scaleAlpha(layer, strength);
    g.drawImageAt(layer, 0, 0);
}

juce::Path roundRect(juce::Rectangle<float> r, float corner)
{
    juce::Path p;
    p.addRoundedRectangle(r, corner);
    return p;
}

// Layers a cap from back to front: shadow, dark skirt, lit face, rim light, outline. Pressing
// moves the cap down 1 pixel while the shadow shrinks to 60 percent of its alpha and a 0.5 pixel
// drop, so the key seems closer to the panel.
void keyCap(juce::Graphics& g, int w, int h, const juce::Path& shape, juce::Colour face, bool pressed,
            float shadowAlpha)
{
    const auto b = shape.getBounds();
    const float sink = pressed ? 1.0f : 0.0f;
    // drop shadow
    softShape(g, w, h, shape, juce::Colours::black.withAlpha(pressed ? shadowAlpha * 0.6f : shadowAlpha), 2,
              { 0.0f, pressed ? 0.5f : 1.2f });
    juce::Path cap(shape);
    cap.applyTransform(juce::AffineTransform::translation(0.0f, sink));
    // skirt: the darker side wall of the cap
    g.setColour(face.darker(0.9f));
    g.fillPath(cap);
    // face, slightly inset, lit from above
    juce::Path top(cap);
    const float inset = 1.0f;
    // Scaling pivots on the top centre, and the next step moves the face down half a pixel. A 40 x
    // 20 shape gets a 38 x 17.5 face, leaving 1 pixel at each side, 0.5 above and 2 below, where
    // the skirt shows. The shape must be wider than 2 and taller than 2.5 pixels for both factors
    // to stay positive.
    top.applyTransform(juce::AffineTransform::scale((b.getWidth() - 2 * inset) / b.getWidth(),
                                                    (b.getHeight() - 2 * inset - 0.5f) / b.getHeight(),
                                                    b.getCentreX(), b.getY() + sink));
    top.applyTransform(juce::AffineTransform::translation(0.0f, inset * 0.5f));
    juce::ColourGradient grad(face.brighter(pressed ? 0.05f : 0.22f), b.getCentreX(), b.getY() + sink,
                              face.darker(pressed ? 0.25f : 0.12f), b.getCentreX(), b.getBottom() + sink, false);
    g.setGradientFill(grad);
    g.fillPath(top);
    // edge highlight along the top rim
    g.saveState();
    // The stroke is shifted down 0.6, so its lower run falls outside the face and this clip
    // removes it, leaving light on the upper rim only.
    g.reduceClipRegion(top);
    g.setColour(juce::Colours::white.withAlpha(pressed ? 0.06f : 0.14f));
    g.strokePath(top, juce::PathStrokeType(1.0f), juce::AffineTransform::translation(0.0f, 0.6f));
    g.restoreState();
    g.setColour(juce::Colours::black.withAlpha(0.55f));
    g.strokePath(cap, juce::PathStrokeType(0.8f));
}

// Depth scales the alpha of the shadow, the outline and the lower light together; at 0 only the
// flat fill remains.
void well(juce::Graphics& g, const juce::Path& shape, const Palette& p, float depth)
{
    const auto b = shape.getBounds();
    g.setColour(p.bodyShade.withAlpha(1.0f));
    g.fillPath(shape);
    // inner shadow from the top edge, light catching the bottom edge
    g.saveState();
    // The gradient is filled over the bounding box, so the clip is what keeps it inside a rounded
    // or irregular shape. It fades out 6 pixels below the top.
    g.reduceClipRegion(shape);
    juce::ColourGradient grad(juce::Colours::black.withAlpha(0.35f * depth), b.getCentreX(), b.getY(),
                              juce::Colours::transparentBlack, b.getCentreX(), b.getY() + 6.0f, false);
    g.setGradientFill(grad);
    g.fillRect(b);
    g.restoreState();
    g.setColour(juce::Colours::black.withAlpha(0.45f * depth));
    g.strokePath(shape, juce::PathStrokeType(1.0f));
    g.setColour(p.bodyHigh.withAlpha(0.45f * depth));
    g.strokePath(shape, juce::PathStrokeType(0.8f), juce::AffineTransform::translation(0.0f, 1.0f));
}

void labelPlate(juce::Graphics& g, juce::Rectangle<float> r)
{
    auto plateShape = roundRect(r, 2.5f);
    g.setColour(fixed::plate);
    g.fillPath(plateShape);
    g.saveState();
    g.reduceClipRegion(plateShape);
    juce::ColourGradient grad(juce::Colours::black.withAlpha(0.6f), r.getX(), r.getY(), juce::Colours::transparentBlack,
                              r.getX(), r.getY() + 4.0f, false);
    g.setGradientFill(grad);
    g.fillRect(r);
    g.restoreState();
    g.setColour(juce::Colours::white.withAlpha(0.10f));
    // The light rim sits 0.8 lower and goes down before the dark outline, which then covers their
    // overlap and leaves light showing below the bottom edge.
    g.drawRoundedRectangle(r.translated(0.0f, 0.8f), 2.5f, 0.8f);
    g.setColour(juce::Colours::black.withAlpha(0.8f));
    g.drawRoundedRectangle(r, 2.5f, 0.8f);
}

void text(juce::Graphics& g, const juce::String& s, juce::Rectangle<float> r, const juce::Font& f, juce::Colour c,
          juce::Justification j, float kerning)
{
    g.setColour(c);
    // A kerning of 0 passes the font through unchanged, keeping any spacing it already carries.
    g.setFont(kerning != 0.0f ? f.withExtraKerningFactor(kerning) : f);
    g.drawText(s, r, j, false);
}

// The text is drawn once into a layer for the halo and again sharply on top, with the same
// rectangle, font and kerning so the two line up. A strength of zero or less skips the layer.
void litText(juce::Graphics& g, int w, int h, const juce::String& s, juce::Rectangle<float> r, const juce::Font& f,
             juce::Colour c, float glowStrength, juce::Justification j, float kerning)
{
    if (glowStrength > 0.0f)
    {
        auto layer = newImage(w, h);
        {
            juce::Graphics lg(layer);
            text(lg, s, r, f, c, j, kerning);
        }
        blur(layer, 3);
        scaleAlpha(layer, glowStrength);
        g.drawImageAt(layer, 0, 0);
    }
    text(g, s, r, f, c, j, kerning);
}

// The table is created on the first call, so registration does not depend on the order in which
// globals are initialised. Every caller gets the same map by reference.
std::map<std::string, Painter>& painters()
{
    static std::map<std::string, Painter> table;
    return table;
}
} // namespace art
