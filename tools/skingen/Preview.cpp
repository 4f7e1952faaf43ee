// Review pictures: the panel composed from the finished images at the layout table's
// positions, the way the widgets draw them, in representative states; and a contact
// sheet of every image of a set.
#include "tools/skingen/Preview.h"

#include "skins/SkinLayout.h"
#include "skins/SkinManifest.h"

#include <cmath>

namespace art
{
namespace
{
constexpr float kPi = juce::MathConstants<float>::pi;

juce::Rectangle<int> at(const char* name)
{
    const auto* e = findSkinLayout(name);
    return { e->x, e->y, e->w, e->h };
}

struct Composer
{
    juce::Graphics& g;
    const ImageLookup& image;

    juce::Image im(const char* id) const { return image(id); }

    void put(const char* id, const char* child, float opacity = 1.0f)
    {
        auto r = at(child);
        g.setOpacity(opacity);
        g.drawImageAt(im(id), r.getX(), r.getY());
        g.setOpacity(1.0f);
    }

    void knob(const char* child, const char* body, const char* fixedOverlay, const char* pointer, int value, bool large)
    {
        auto r = at(child);
        const float start = large ? 1.2f * kPi : 7.0f * kPi / 6.0f;
        const float end = large ? 2.8f * kPi : 17.0f * kPi / 6.0f;
        const float angle = start + (end - start) * (float) value / 255.0f;
        const float cx = (float) r.getWidth() * 0.5f, cy = (float) r.getHeight() * 0.5f;
        const auto turn = juce::AffineTransform::rotation(angle, cx, cy).translated((float) r.getX(), (float) r.getY());
        g.setImageResamplingQuality(juce::Graphics::highResamplingQuality);
        g.drawImageTransformed(im(body), turn);
        g.drawImageAt(im(fixedOverlay), r.getX(), r.getY());
        g.drawImageTransformed(im(pointer), turn);
    }

    void meter(const char* child, int level)
    {
        auto r = at(child);
        const int lit = 16 * level;
        g.drawImage(im("030"), r.getX(), r.getY(), lit, r.getHeight(), 0, 0, lit, r.getHeight());
        g.drawImage(im("031"), r.getX() + lit, r.getY(), r.getWidth() - lit, r.getHeight(), lit, 0, r.getWidth() - lit,
                    r.getHeight());
    }

    void digits(int value)
    {
        auto r = at("7SegLed");
        const char* ids[] = { "000", "001", "002", "003", "004", "005", "006", "007", "008", "009" };
        const int cells[3] = { value / 100, (value / 10) % 10, value % 10 };
        for (int i = 0; i < 3; ++i)
        {
            g.drawImageAt(im("018"), r.getX() + 20 * i, r.getY());
            const bool blank = (i == 0 && cells[0] == 0) || (i == 1 && cells[0] == 0 && cells[1] == 0);
            if (!blank)
                g.drawImageAt(im(ids[cells[i]]), r.getX() + 20 * i, r.getY());
        }
    }

    void label(const char* child, const juce::String& s, juce::Justification j, float height, bool isBold)
    {
        auto r = at(child).toFloat();
        g.setColour(juce::Colours::white);
        g.setFont(isBold ? bold(height) : sans(height));
        g.drawFittedText(s, r.toNearestInt(), j, juce::jmax(1, (int) (r.getHeight() / height)), 1.0f);
    }

    void buttonText(const char* child, const juce::String& s, juce::Colour c)
    {
        auto r = at(child);
        g.setColour(c);
        g.setFont(sans(12.0f));
        g.drawFittedText(s, r, juce::Justification::centred, 1, 1.0f);
    }
};

void composePanel(juce::Graphics& g, const ImageLookup& image, const Palette& p)
{
    Composer c { g, image };
    // LINK OFF is on: the alternative background and the button's "on" image
    g.drawImageAt(image("1001"), 0, 0);

    c.put("061_01", "BankButton");
    c.put("060_01", "TapButton");
    c.put("062_01", "NudgeButton");
    c.put("104_01", "BeatFollowingButton"); // bright
    c.put("102_01", "AutoButton");          // off
    c.put("122_01", "InputButton");         // bright
    c.put("126_01", "X-PADButton");         // off
    c.put("112_01", "IsolatorButton");      // selected mode, in the dark blink phase
    c.put("113_01", "Shave/AddButton");
    c.put("116_01", "Trans/RollButton");
    c.put("119_01", "Gate/CompButton");
    c.put("131_01", "RollButton");
    c.put("133_02", "KickButton"); // held down, sounding
    c.put("134_01", "SnareButton");
    c.put("134_01", "ClapButton");
    c.put("135_01", "HihatButton");
    c.put("136_01", "4BeatButton");
    c.put("139_01", "HoldButton");
    const char* scene[10][2] = { { "070_01", "BpfEchoButton" },    { "071_01", "JetEchoButton" },
                                 { "072_01", "NoiseButton" },      { "073_01", "SpiralUpButton" },
                                 { "074_01", "ReverbUpButton" },   { "075_01", "HpfEchoButton" },
                                 { "076_01", "LpfEchoButton" },    { "077_01", "CrushEchoButton" },
                                 { "078_01", "SpiralDownButton" }, { "099_01", "ReverbDownButton" } };
    for (auto& s : scene)
        c.put(s[0], s[1]);
    c.put("180", "Bank1Led");
    c.put("188", "Bank2Led");
    c.put("207", "Bank3Led");
    c.put("208", "Bank4Led");
    c.put("143_01", "DeleteButton");
    c.put("146_01", "MuteButton");

    // an upper Scene FX on at level 200 of 255
    c.put("153", "SceneLed");
    c.put("152", "SceneLed", 200.0f / 255.0f);
    c.put("161", "SceneLabelLine");
    c.put("059", "SceneRotaryShadow");
    c.put("034", "ReleaseLed"); // step 2
    c.meter("InLevelMeter", 7);
    c.meter("OutLevelMeter", 6);
    c.digits(128);
    c.put("022", "NudgePercent");
    c.knob("IsolateLowRotary", "051", "056", "050", 128, true);
    c.knob("IsolateMidRotary", "051", "056", "050", 200, true);
    c.knob("IsolateHiRotary", "051", "056", "050", 60, true);
    c.knob("SceneRotary", "051", "056", "050", 90, true);
    c.knob("X-PADLevelRotary", "055", "058", "054", 128, false);
    c.knob("PitchRotary", "053", "057", "052", 160, false);
    c.knob("Sub1Rotary", "053", "057", "052", 128, false);
    c.knob("Sub2Rotary", "053", "057", "052", 40, false);
    {
        auto s = at("SettingSwitch");
        g.drawImageAt(image("040"), s.getX() + 0, s.getY()); // DEFAULT
        auto r = at("ReleaseSwitch");
        g.drawImageAt(image("041"), r.getX() + 6, r.getY()); // ECHO
    }
    {
        // pad 2 sounding: the strip without its cell, the pad, then the overlay on all five
        auto x = at("XpadControl");
        const int k = 2, pitch = 38;
        g.saveState();
        g.excludeClipRegion({ x.getX() + k * pitch, x.getY(), pitch, x.getHeight() });
        g.drawImageAt(image("036"), x.getX(), x.getY());
        g.restoreState();
        g.drawImageAt(image("039"), x.getX() + k * pitch, x.getY());
        for (int i = 0; i < 5; ++i)
            g.drawImageAt(image("160"), x.getX() - 2 + i * 38, x.getY());
        const char* texts[] = { "1/8", "1/4", "1/2", "1/1", "2/1" };
        g.setColour(juce::Colours::white);
        g.setFont(bold(10.0f));
        for (int i = 0; i < 5; ++i)
            g.drawText(texts[i], x.getX() + i * pitch + 2, x.getY() + 15, 32, 13, juce::Justification::centred);
    }
    c.put("042_03", "ReleaseLever"); // lever at 2
    c.put("310", "LOAD");
    c.put("300", "LINK OFF");
    c.put("320", "CONNECT");
    c.put("315", "Settings");

    const auto colours = p;
    c.buttonText("RollButton", "ROLL", juce::Colours::black);
    c.buttonText("KickButton", "KICK", colours.lit);
    c.buttonText("SnareButton", "SNARE", colours.half);
    c.buttonText("ClapButton", "CLAP", colours.half);
    c.buttonText("HihatButton", "HI HAT", colours.dark);

    using J = juce::Justification;
    c.label("SettingLabel", "DEFAULT", J::centred, 12.0f, true);
    c.label("ReleaseLabel", "ECHO", J::centred, 12.0f, true);
    c.label("ReleaseLeverLabel", " 1/4", J::centred, 12.0f, true);
    for (const char* n : { "IsoLowMinLabel", "IsoMidMinLabel", "IsoHiMinLabel" })
        c.label(n, "-oodB", J::centred, 12.0f, false);
    for (const char* n : { "IsoLowMaxLabel", "IsoMidMaxLabel", "IsoHiMaxLabel" })
        c.label(n, "+6dB", J::centred, 12.0f, false);
    c.label("SceneMinLabel", "0", J::centred, 12.0f, false);
    c.label("SceneMaxLabel", "100", J::centred, 12.0f, false);
    c.label("XpadMinLabel", "0", J::centred, 12.0f, false);
    c.label("XpadMaxLabel", "100", J::centred, 12.0f, false);
    c.label("PitchMinLabel", "-12", J::centred, 12.0f, false);
    c.label("PitchMaxLabel", "+12", J::centred, 12.0f, false);
    c.label("Sub1MidLabel", "1/4", J::centred, 12.0f, false);
    c.label("Sub2MinLabel", "0", J::centred, 12.0f, false);
    c.label("Sub2MaxLabel", "100", J::centred, 12.0f, false);
    c.label("Sub1ParaLabel", "ECHO TIME", J::bottomRight, 11.0f, true);
    c.label("Sub2ParaLabel", "MODULATION - TRIANGLE", J::bottomLeft, 11.0f, true);
}

// The settings panel open over the panel, as the settings button shows it.
void composeSettings(juce::Graphics& g, const ImageLookup& image, const ImageLookup& blackImage)
{
    auto w = at("SettingsWindow");
    g.drawImageAt(image("400"), w.getX(), w.getY());
    const juce::Colour text(168, 172, 182), light(0xfff8f8f8);
    auto put = [&](const ImageLookup& set, const char* id, int x, int y) { g.drawImageAt(set(id), x, y); };
    g.setFont(sans(17.0f));
    g.setColour(light);
    g.drawText("Plug&Play", 386, 110, 111, 17, juce::Justification::centredLeft);
    g.drawText("Body Color", 386, 185, 111, 17, juce::Justification::centredLeft);
    put(blackImage, "401", 387 + 4, 134);
    g.drawText("ON", 387 + 29, 134, 40, 21, juce::Justification::centredLeft);
    put(blackImage, "402", 473 + 4, 134);
    g.drawText("OFF", 473 + 29, 134, 40, 21, juce::Justification::centredLeft);
    put(blackImage, "413", 366, 166);
    put(blackImage, "413", 366, 238);
    // the body colour list, hovered: the highlight strip under its text
    g.setColour(juce::Colour(0x99434343));
    g.fillRect(387, 207, 131, 21);
    g.drawImage(blackImage("405"), 389, 208, 111, 19, 0, 0, 67, 17);
    put(blackImage, "407", 387 + 113, 207 + 2);
    g.setColour(juce::Colours::white);
    g.drawText("Platinum", 392, 207, 100, 21, juce::Justification::centredLeft);
    g.setColour(text);
    g.drawText("TVQ-7700 Plug-in Ver.2.1.2", 580, 125, 271, 17, juce::Justification::centredLeft);
    g.drawText("(c) TVQ Audio", 580, 147, 271, 17, juce::Justification::centredLeft);
    put(blackImage, "410", 678, 213);
    put(blackImage, "411", 768, 213);
    g.setFont(sans(15.0f));
    g.setColour(light);
    g.drawText("OK", 678, 213, 84, 28, juce::Justification::centred);
    g.drawText("CANCEL", 768, 213, 84, 28, juce::Justification::centred);
}

void save(const juce::Image& img, const juce::File& file)
{
    file.deleteFile();
    juce::FileOutputStream out(file);
    juce::PNGImageFormat png;
    if (!out.openedOk() || !png.writeImageToStream(img, out))
        throw std::runtime_error("cannot write " + file.getFullPathName().toStdString());
}
} // namespace

void writePreviews(const juce::File& dir, const char* skinName, const Palette& p, const ImageLookup& image,
                   const ImageLookup& blackImage)
{
    dir.createDirectory();
    auto panel = newImage(gcSkinPanelWidth, gcSkinPanelHeight);
    {
        juce::Graphics g(panel);
        composePanel(g, image, p);
    }
    save(panel, dir.getChildFile(juce::String("panel-") + skinName + ".png"));
    {
        juce::Graphics g(panel);
        composeSettings(g, image, blackImage);
    }
    save(panel, dir.getChildFile(juce::String("settings-") + skinName + ".png"));

    // contact sheet: every image of the set on a neutral ground, with its digits
    const int cols = 10, cellW = 200, cellH = 130;
    std::vector<const SkinImageInfo*> small;
    for (const auto& info : gcSkinImages)
        if (info.width <= 200 && info.height <= 120)
            small.push_back(&info);
    const int rows = ((int) small.size() + cols - 1) / cols;
    auto sheet = newImage(cols * cellW, rows * cellH, false);
    juce::Graphics g(sheet);
    g.fillAll(juce::Colour(128, 128, 128));
    for (size_t i = 0; i < small.size(); ++i)
    {
        const int x = (int) (i % cols) * cellW, y = (int) (i / cols) * cellH;
        g.setColour(((i / cols + i % cols) % 2) ? juce::Colour(118, 118, 118) : juce::Colour(138, 138, 138));
        g.fillRect(x, y, cellW, cellH);
        auto img = image(small[i]->id);
        g.drawImageAt(img, x + (cellW - img.getWidth()) / 2, y + 4 + (112 - img.getHeight()) / 2);
        g.setColour(juce::Colours::black);
        g.setFont(sans(11.0f));
        g.drawText(small[i]->id, x, y + cellH - 14, cellW, 13, juce::Justification::centred);
    }
    save(sheet, dir.getChildFile(juce::String("images-") + skinName + ".png"));
}
} // namespace art
