// The top bar's keys (LOAD, SETTINGS, CONNECT, LINK OFF), the settings panel picture
// and the small images of the default look.
#include "tools/skingen/Art.h"

#include <cmath>

namespace art
{
namespace
{
// Assignment by id means that a second add with the same id replaces the first painter without
// notice.
void add(const std::string& id, Painter painter) { painters()[id] = std::move(painter); }

// The image ids in registerTopBar follow the order of its own states array, not the values of
// these enumerators.
enum class KeyState { Normal, Over, Down, Disabled };

// A wide top-bar key hanging from the top edge: a cap with its legend and a small lamp.
juce::Image topKey(int w, int h, juce::Rectangle<float> cap, const juce::String& word, KeyState state, bool lampOn,
                   juce::Colour lampColour, bool withLamp)
{
    auto img = newImage(w, h);
    juce::Graphics g(img);
    auto shape = roundRect(cap, 5.0f);
    juce::Colour face(52, 54, 58);
    // Down keeps the plain face here; the pressed look comes from the flag handed to keyCap and
    // from the one-pixel sink below.
    if (state == KeyState::Over)
        face = face.brighter(0.25f);
    if (state == KeyState::Disabled)
        face = face.darker(0.35f);
    keyCap(g, w, h, shape, face, state == KeyState::Down, 0.6f);
    const float sink = state == KeyState::Down ? 1.0f : 0.0f;
    // For the LINK OFF cap at (7, 14), 76 by 44, this gives (13, 20), 64 by 32. When pressed it
    // starts at y 21, so lamp and legend move down together.
    auto inner = cap.reduced(6.0f).translated(0.0f, sink);
    juce::Colour legendColour = state == KeyState::Disabled ? juce::Colour(96, 98, 102) : juce::Colour(226, 228, 232);
    if (withLamp)
    {
        juce::Rectangle<float> lamp(inner.getCentreX() - 9.0f, inner.getY() + 1.0f, 18.0f, 3.5f);
        if (lampOn)
        {
            // The glow goes down first, so the lamp body painted below keeps a crisp edge on top
            // of it.
            glow(g, w, h, roundRect(lamp, 1.5f), lampColour, 3, 0.9f);
            g.setColour(lampColour);
        }
        else
            g.setColour(juce::Colour(26, 26, 28));
        g.fillRoundedRectangle(lamp, 1.5f);
        g.setColour(juce::Colours::black.withAlpha(0.6f));
        g.drawRoundedRectangle(lamp, 1.5f, 0.6f);
        // Takes the lamp's strip off the legend's area, so that the word is centred in the rest:
        // for an unpressed LINK OFF, y 26 to 52 instead of 20 to 52.
        inner.removeFromTop(6.0f);
    }
    // Legends longer than six characters get the smaller font: LINK OFF counts eight with its
    // space and takes 11, while LOAD takes 13.
    text(g, word, inner, bold(word.length() > 6 ? 11.0f : 13.0f), legendColour, juce::Justification::centred, 0.08f);
    return img;
}

// The empty lamp colour is not read, because withLamp is false.
juce::Image loadKey(KeyState s) { return topKey(112, 95, { 8.0f, 24.0f, 96.0f, 50.0f }, "LOAD", s, false, {}, false); }
juce::Image settingsKey(KeyState s)
{
    return topKey(112, 95, { 8.0f, 24.0f, 96.0f, 50.0f }, "SETTINGS", s, false, {}, false);
}

// CONNECT is an indicator: a lamp with its legend, no key.
juce::Image connectLamp(bool connected)
{
    const int w = 112, h = 95;
    auto img = newImage(w, h);
    juce::Graphics g(img);
    // Same rectangle and image size as the LOAD and SETTINGS caps, so the three line up when their
    // images are placed at the same height.
    juce::Rectangle<float> window(8.0f, 24.0f, 96.0f, 50.0f);
    auto shape = roundRect(window, 5.0f);
    g.setColour(juce::Colour(12, 12, 14));
    g.fillPath(shape);
    g.setColour(juce::Colours::black);
    g.strokePath(shape, juce::PathStrokeType(1.0f));
    g.setColour(juce::Colours::white.withAlpha(0.12f));
    // Shifted one pixel down, this faint light stroke leaves a lit lip under the black outline,
    // which makes the window look sunk.
    g.strokePath(shape, juce::PathStrokeType(0.8f), juce::AffineTransform::translation(0.0f, 1.0f));
    juce::Path lamp;
    lamp.addEllipse(window.getCentreX() - 5.0f, window.getY() + 9.0f, 10.0f, 10.0f);
    const auto on = fixed::sceneAmber;
    if (connected)
    {
        glow(g, w, h, lamp, on, 5, 1.0f);
        g.setColour(on);
        g.fillPath(lamp);
        g.setColour(juce::Colours::white.withAlpha(0.7f));
        g.fillEllipse(window.getCentreX() - 2.0f, window.getY() + 11.0f, 3.5f, 3.5f);
    }
    else
    {
        g.setColour(juce::Colour(48, 36, 26));
        g.fillPath(lamp);
    }
    g.setColour(juce::Colours::black);
    g.strokePath(lamp, juce::PathStrokeType(0.8f));
    text(g, connected ? "CONNECTED" : "NO UNIT", { window.getX(), window.getY() + 24.0f, window.getWidth(), 18.0f },
         bold(10.0f), connected ? juce::Colour(226, 228, 232) : juce::Colour(110, 112, 116), juce::Justification::centred,
         0.08f);
    return img;
}

// LINK OFF: on means the link to the unit is given up; its lamp then lights red.
juce::Image linkOffKey(bool on, KeyState s)
{
    return topKey(90, 74, { 7.0f, 14.0f, 76.0f, 44.0f }, "LINK OFF", s, on, fixed::tempoRed, true);
}

//==== settings panel picture: dark in every skin, its text is (168, 172, 182)
juce::Image settingsPanel()
{
    const int w = 572, h = 231;
    auto img = newImage(w, h);
    juce::Graphics g(img);
    // The half-pixel inset puts the 1 px outline on whole pixels, so it stays sharp along the
    // straight sides and is not cut off at the image border.
    juce::Rectangle<float> r(0.5f, 0.5f, (float) w - 1.0f, (float) h - 1.0f);
    auto shape = roundRect(r, 8.0f);
    juce::ColourGradient grad(juce::Colour(40, 42, 47), 0.0f, 0.0f, juce::Colour(22, 23, 26), 0.0f, (float) h, false);
    g.setGradientFill(grad);
    g.fillPath(shape);
    g.setColour(juce::Colour(86, 90, 98));
    g.strokePath(shape, juce::PathStrokeType(1.0f));
    g.setColour(juce::Colours::black);
    g.drawRoundedRectangle(r.reduced(2.0f), 7.0f, 1.0f);
    // title bar
    text(g, "SETTINGS", { 20.0f, 8.0f, 200.0f, 20.0f }, bold(12.0f), juce::Colour(168, 172, 182),
         juce::Justification::centredLeft, 0.12f);
    g.setColour(juce::Colour(70, 74, 82));
    g.drawLine(16.0f, 30.0f, (float) w - 16.0f, 30.0f, 1.0f);
    // the right-hand information area
    juce::Rectangle<float> info(240.0f, 44.0f, 300.0f, 88.0f);
    g.setColour(juce::Colour(14, 15, 17));
    g.fillRoundedRectangle(info, 5.0f);
    g.setColour(juce::Colours::black);
    g.drawRoundedRectangle(info, 5.0f, 1.0f);
    g.setColour(juce::Colours::white.withAlpha(0.07f));
    g.drawRoundedRectangle(info.translated(0.0f, 1.0f), 5.0f, 0.8f);
    // a vertical rule between the settings and the information
    g.setColour(juce::Colour(60, 64, 70));
    // Stands 12 px left of the information area and runs on below it, to y 210 where the area ends
    // at 132.
    g.drawLine(228.0f, 44.0f, 228.0f, 210.0f, 1.0f);
    text(g, "TVQ-7700", { 400.0f, 190.0f, 150.0f, 24.0f }, bold(15.0f), juce::Colour(70, 74, 82),
         juce::Justification::centredRight, 0.1f);
    return img;
}

//==== default look: radio buttons, combo arrow, highlight strip, panel buttons, separator
juce::Image radio(bool on)
{
    const int s = 21;
    auto img = newImage(s, s);
    juce::Graphics g(img);
    juce::Path ring;
    // Ring and dot share the centre 10.5, the middle of the 21 px image (2.5 + 8 and 6.5 + 4);
    // moving one means moving the other.
    ring.addEllipse(2.5f, 2.5f, 16.0f, 16.0f);
    g.setColour(juce::Colour(18, 19, 21));
    g.fillPath(ring);
    g.setColour(juce::Colour(110, 114, 122));
    g.strokePath(ring, juce::PathStrokeType(1.2f));
    if (on)
    {
        juce::Path dot;
        dot.addEllipse(6.5f, 6.5f, 8.0f, 8.0f);
        glow(g, s, s, dot, juce::Colour(93, 252, 99), 2, 0.7f);
        g.setColour(juce::Colour(93, 252, 99));
        g.fillPath(dot);
    }
    return img;
}

juce::Image comboArrow(KeyState s)
{
    const int w = 16, h = 17;
    auto img = newImage(w, h);
    juce::Graphics g(img);
    juce::Rectangle<float> r(0.5f, 0.5f, 15.0f, 16.0f);
    juce::Colour face = s == KeyState::Over ? juce::Colour(78, 82, 90)
                        : s == KeyState::Down ? juce::Colour(30, 31, 34)
                                              : juce::Colour(54, 56, 62);
    // Disabled falls through to the normal colour in the choice above and gets its own here.
    if (s == KeyState::Disabled)
        face = juce::Colour(38, 39, 42);
    g.setColour(face);
    g.fillRoundedRectangle(r, 2.0f);
    g.setColour(juce::Colours::black.withAlpha(0.7f));
    g.drawRoundedRectangle(r, 2.0f, 0.8f);
    juce::Path chevron;
    const float y = s == KeyState::Down ? 7.5f : 6.5f;
    chevron.addTriangle(4.0f, y, 12.0f, y, 8.0f, y + 4.5f);
    g.setColour(s == KeyState::Disabled ? juce::Colour(80, 82, 86) : juce::Colour(220, 222, 226));
    g.fillPath(chevron);
    return img;
}

juce::Image highlightStrip()
{
    const int w = 67, h = 17;
    auto img = newImage(w, h);
    juce::Graphics g(img);
    juce::ColourGradient grad(juce::Colour(74, 110, 78).withAlpha(0.85f), 0.0f, 0.0f,
                              juce::Colour(38, 62, 42).withAlpha(0.85f), 0.0f, (float) h, false);
    g.setGradientFill(grad);
    g.fillRect(0, 0, w, h);
    g.setColour(juce::Colour(120, 180, 124).withAlpha(0.6f));
    g.drawLine(0.0f, 0.5f, (float) w, 0.5f, 1.0f);
    return img;
}

// Only Over and Down change the picture, so Disabled would look like Normal; registerTopBar asks
// for just the other three states.
juce::Image panelButton(KeyState s)
{
    const int w = 84, h = 28;
    auto img = newImage(w, h);
    juce::Graphics g(img);
    juce::Colour face(58, 61, 67);
    if (s == KeyState::Over)
        face = face.brighter(0.25f);
    keyCap(g, w, h, roundRect({ 1.5f, 1.0f, 81.0f, 24.5f }, 4.0f), face, s == KeyState::Down, 0.6f);
    return img;
}

juce::Image separator()
{
    const int w = 188, h = 3;
    auto img = newImage(w, h);
    juce::Graphics g(img);
    juce::ColourGradient dark(juce::Colours::black.withAlpha(0.0f), 0.0f, 0.0f, juce::Colours::black.withAlpha(0.0f),
                              (float) w, 0.0f, false);
    // With stops at 0.15 and 0.85 of 188 px, the line fades in until about x 28 and out from about
    // x 160.
    dark.addColour(0.15, juce::Colours::black.withAlpha(0.9f));
    dark.addColour(0.85, juce::Colours::black.withAlpha(0.9f));
    g.setGradientFill(dark);
    g.fillRect(0, 0, w, 1);
    // The ends keep the same RGB with zero alpha, so only the opacity changes along the fade. This
    // light row lies directly under the dark one, which gives an engraved line; the third row is
    // not painted.
    juce::ColourGradient light(juce::Colour(120, 124, 132).withAlpha(0.0f), 0.0f, 0.0f,
                               juce::Colour(120, 124, 132).withAlpha(0.0f), (float) w, 0.0f, false);
    light.addColour(0.15, juce::Colour(120, 124, 132).withAlpha(0.8f));
    light.addColour(0.85, juce::Colour(120, 124, 132).withAlpha(0.8f));
    g.setGradientFill(light);
    g.fillRect(0, 1, w, 1);
    return img;
}
} // namespace

// Binds ids to pictures. The painters added here ignore the palette, so these images come out the
// same in every skin.
void registerTopBar()
{
    add("300", [](const Palette&) { return linkOffKey(true, KeyState::Normal); });
    add("301", [](const Palette&) { return linkOffKey(true, KeyState::Over); });
    add("302", [](const Palette&) { return linkOffKey(true, KeyState::Down); });
    add("305", [](const Palette&) { return linkOffKey(false, KeyState::Normal); });
    add("306", [](const Palette&) { return linkOffKey(false, KeyState::Over); });
    add("307", [](const Palette&) { return linkOffKey(false, KeyState::Down); });
    // The index in this array is added to a base id, so reordering it would move pictures to other
    // ids. Normal, Over, Down and Disabled give 310 to 313 for LOAD and 315 to 318 for SETTINGS.
    const KeyState states[] = { KeyState::Normal, KeyState::Over, KeyState::Down, KeyState::Disabled };
    for (int i = 0; i < 4; ++i)
    {
        // A copy for the lambdas to capture by value: the stored painters outlive this function,
        // so a reference into the array would dangle.
        const auto s = states[i];
        add(std::to_string(310 + i), [s](const Palette&) { return loadKey(s); });
        add(std::to_string(315 + i), [s](const Palette&) { return settingsKey(s); });
    }
    add("320", [](const Palette&) { return connectLamp(true); });
    add("321", [](const Palette&) { return connectLamp(false); });
    add("400", [](const Palette&) { return settingsPanel(); });
    add("401", [](const Palette&) { return radio(true); });
    add("402", [](const Palette&) { return radio(false); });
    add("405", [](const Palette&) { return highlightStrip(); });
    for (int i = 0; i < 4; ++i)
    {
        const auto s = states[i];
        // Fills 406 to 409, between the strip's 405 and the panel buttons that start at 410; a
        // fifth state would collide with them.
        add(std::to_string(406 + i), [s](const Palette&) { return comboArrow(s); });
    }
    add("410", [](const Palette&) { return panelButton(KeyState::Normal); });
    add("411", [](const Palette&) { return panelButton(KeyState::Over); });
    add("412", [](const Palette&) { return panelButton(KeyState::Down); });
    add("413", [](const Palette&) { return separator(); });
}
} // namespace art
