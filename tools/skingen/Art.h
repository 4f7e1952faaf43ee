#pragma once
// Shared drawing kit of the panel artwork generator: skin palettes, the legend fonts,
// seeded noise, blur and the few shapes (key caps, wells, plates, glows) that every
// painter is built from.
#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace art
{
enum class Skin { Black = 0, White = 1, Platinum = 2 };

// Colours of one skin. The lit, half and dark colours are the skin's text colour set;
// everything else describes the body and its print.
struct Palette
{
    Skin skin;
    juce::Colour body;       // main surface of the unit
    juce::Colour bodyShade;  // recesses and wells cut into the body
    juce::Colour bodyHigh;   // bevel highlights on the body
    juce::Colour ink;        // printed legends
    juce::Colour inkSoft;    // secondary print: scales, frames
    juce::Colour topBar;     // the darker strip that carries the top-bar keys
    juce::Colour lit;        // textColourBright
    juce::Colour half;       // textColourHarf
    juce::Colour dark;       // textColourDark
    bool brushed;            // brushed-metal texture on the body
};

const Palette& palette(Skin skin);

// Colours of the art that is the same in every skin.
namespace fixed
{
inline const juce::Colour tempoRed { 255, 62, 44 };    // seven-segment display, AUTO, QUANTIZE
inline const juce::Colour sceneAmber { 255, 150, 40 }; // Scene FX keys and ring, bank LEDs, X-PAD strip
inline const juce::Colour keyFace { 40, 41, 44 };      // rubber key caps
inline const juce::Colour keyDark { 24, 25, 27 };
inline const juce::Colour legendDark { 138, 137, 142 }; // unlit legends on keys
inline const juce::Colour plate { 12, 12, 14 };         // label windows
} // namespace fixed

//==== fonts: loaded from the Debian font files given on the command line
struct Fonts
{
    juce::Typeface::Ptr sans, sansBold, condBold;
};
void loadFonts(const juce::File& sans, const juce::File& sansBold, const juce::File& condBold);
juce::Font sans(float height);
juce::Font bold(float height);
juce::Font condensed(float height);

//==== deterministic noise
struct Rng
{
    explicit Rng(uint32_t seed) : state(seed * 2654435761u + 0x9e3779b9u) {}
    uint32_t next()
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
    float uniform() { return float(next() >> 8) * (1.0f / 16777216.0f); } // [0, 1)
    float signedUniform() { return uniform() * 2.0f - 1.0f; }              // [-1, 1)
    uint32_t state;
};

//==== image helpers
juce::Image newImage(int w, int h, bool alpha = true);
// Separable box blur, run three times (close to a gaussian); works on premultiplied ARGB.
void blur(juce::Image& img, int radius);
// Multiplies the alpha of every pixel (premultiplied, so the colour too).
void scaleAlpha(juce::Image& img, float factor);
// Paints `shape` filled with `colour` into a layer, blurs it and draws it onto g.
void softShape(juce::Graphics& g, int w, int h, const juce::Path& shape, juce::Colour colour, int radius,
               juce::Point<float> offset = {});
// A glow of `colour` around the path, like light spilling from a lamp.
void glow(juce::Graphics& g, int w, int h, const juce::Path& shape, juce::Colour colour, int radius, float strength);

//==== shapes
juce::Path roundRect(juce::Rectangle<float> r, float corner);

// A rubber key cap: soft drop shadow, body gradient, edge highlight. `pressed` sinks it
// by a pixel and flattens the shadow.
void keyCap(juce::Graphics& g, int w, int h, const juce::Path& shape, juce::Colour face, bool pressed,
            float shadowAlpha = 0.55f);
// A recess cut into the body under a control.
void well(juce::Graphics& g, const juce::Path& shape, const Palette& p, float depth = 1.0f);
// A dark window under a text label (the labels are drawn in white in every skin).
void labelPlate(juce::Graphics& g, juce::Rectangle<float> r);

// Text helpers; `kerning` is JUCE's extra kerning factor.
void text(juce::Graphics& g, const juce::String& s, juce::Rectangle<float> r, const juce::Font& f, juce::Colour c,
          juce::Justification j = juce::Justification::centred, float kerning = 0.0f);
// Text with a soft halo, for backlit legends.
void litText(juce::Graphics& g, int w, int h, const juce::String& s, juce::Rectangle<float> r, const juce::Font& f,
             juce::Colour c, float glowStrength, juce::Justification j = juce::Justification::centred,
             float kerning = 0.0f);

//==== the painters: one function per image id, registered by the family files
// A painter draws the image of `id` for skin `p`; shared images get the Black palette
// and must not depend on the skin.
using Painter = std::function<juce::Image(const Palette& p)>;
std::map<std::string, Painter>& painters();

void registerButtons();
void registerIndicators();
void registerTopBar();
void registerPanel();

// The dark windows under the white text labels, in panel coordinates: every label's box
// grown by 2 pixels, overlapping ones joined into one window. `onSceneLabelLine` picks the
// windows that the Scene FX label line image carries (those inside its box), else the
// ones printed on the panel.
std::vector<juce::Rectangle<float>> labelWindows(bool onSceneLabelLine);

// Pixel-exact crop of the finished background of a skin, for images cut from it.
const juce::Image& background(const Palette& p);
} // namespace art
