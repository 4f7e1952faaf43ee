// The default look: its colour table against the library's own, the face it gives the
// panel's text, and the toggle buttons, combo boxes, pop-up items and window parts it
// draws, checked on rendered pixels.
#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "tests/panel/PanelTestSupport.h"
#include "skins/SkinResources.h"
#include "widgets/CustomLookAndFeel.h"

namespace
{
// Makes the look under test the library's default for the length of each test, so components
// created in a test body draw with it without being told to.
class LookAndFeelDefault : public ::testing::Test
{
protected:
    void SetUp() override
    {
        look = getDressedDefaultLook();
        // A fatal failure in SetUp makes googletest skip the test body, so the tests may use look
        // without checking it. TearDown still runs.
        ASSERT_NE(look, nullptr);
        juce::LookAndFeel::setDefaultLookAndFeel(look);
    }
    // Passing null returns the library to its own default look, so no later test draws with this
    // one. The look itself is not deleted here.
    void TearDown() override { juce::LookAndFeel::setDefaultLookAndFeel(nullptr); }

    // Not owned by the fixture. A test that deletes the look has to store a valid one here before
    // it goes on using it.
    CustomLookAndFeel* look = nullptr;
};

// Decodes an embedded picture. The cache keys it by its memory address, so repeated calls for the
// same resource can share one decoded image.
juce::Image blackImage(const char* data, int size) { return juce::ImageCache::getFromMemory(data, size); }

using paneltest::render;

// Starts out fully transparent, so any alpha found later was put there by the drawing under test.
juce::Image canvas(int w, int h) { return paneltest::solidImage(w, h, juce::Colours::transparentBlack); }

// Every opaque pixel of the image appears unchanged in the picture at (x, y).
bool showsOpaquePixelsOf(const juce::Image& picture, const juce::Image& image, int x, int y)
{
    // Counts the compared pixels so that an empty or fully translucent image gives false instead
    // of passing without a single comparison.
    int opaque = 0;
    for (int j = 0; j < image.getHeight(); ++j)
        for (int i = 0; i < image.getWidth(); ++i)
        {
            // Translucent pixels are skipped because they blend with whatever lies below them;
            // only opaque ones can be expected unchanged.
            const auto want = image.getPixelAt(i, j);
            if (want.getAlpha() != 255)
                continue;
            ++opaque;
            if (picture.getPixelAt(x + i, y + j) != want)
                return false;
        }
    return opaque > 0;
}

// Both images are read at the same coordinates, so a part at another position has to be clipped
// out first. An empty area counts as equal.
bool samePixels(const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (a.getPixelAt(x, y) != b.getPixelAt(x, y))
                return false;
    return true;
}

// The highest alpha in an area, and whether any pixel there is not fully transparent.
juce::uint8 maxAlpha(const juce::Image& image, juce::Rectangle<int> area)
{
    // An empty area gives 0, the same answer as an area where nothing was drawn.
    juce::uint8 best = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            best = juce::jmax(best, image.getPixelAt(x, y).getAlpha());
    return best;
}

// A box drawn by the look at its own size, with a square button at its right end.
juce::Image drawComboBox(CustomLookAndFeel& look, juce::ComboBox& box, bool pressed)
{
    // The button is as wide as the box is high: a box of 131 by 21 gets its button at x 110, 21
    // pixels wide.
    const int w = box.getWidth(), h = box.getHeight();
    auto picture = canvas(w, h);
    juce::Graphics g(picture);
    look.drawComboBox(g, w, h, pressed, w - h, 0, h, h, box);
    return picture;
}

// What the given fills leave, one over the other, on a transparent pixel.
juce::Colour composite(std::initializer_list<juce::Colour> fills)
{
    // Lets the library do the blending on a single pixel, so the expected colour carries the same
    // rounding as the drawn one. The order of the fills matters, the first being the lowest.
    auto pixel = canvas(1, 1);
    juce::Graphics g(pixel);
    for (auto c : fills)
        g.fillAll(c);
    return pixel.getPixelAt(0, 0);
}

// How many columns of the area hold any ink.
int inkWidth(const juce::Image& image, juce::Rectangle<int> area)
{
    // Empty columns between letters are not counted, so the result is the amount of inked columns
    // and not the distance from first to last.
    int columns = 0;
    for (int x = area.getX(); x < area.getRight(); ++x)
        if (maxAlpha(image, { x, area.getY(), 1, area.getHeight() }) > 0)
            ++columns;
    return columns;
}

// "ON" as a toggle button's text area shows it, at the given font height.
juce::Image textAt(float height)
{
    // Repeats the layout of a 100-pixel toggle button: the text starts at 29 and is 100 - 31 = 69
    // wide. The numbers have to stay equal to the text rectangle in the toggle test, or the ink
    // widths stop being comparable.
    auto picture = canvas(100, 21);
    juce::Graphics g(picture);
    g.setColour(juce::Colours::white);
    g.setFont(juce::Font(height));
    g.drawFittedText("ON", 29, 0, 69, 21, juce::Justification::centredLeft, 10, 0.7f);
    return picture;
}

// Compares exactly, so for text it needs at least one fully covered pixel; the softened edges of
// the letters do not count.
bool containsColour(const juce::Image& image, juce::Colour colour)
{
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt(x, y) == colour)
                return true;
    return false;
}
} // namespace

TEST_F(LookAndFeelDefault, ColourTableChangesOnlyItsOwnRowsOfTheLibrarysTable)
{
    // A plain library look serves as the reference, so the expected values follow the library
    // instead of being copied here.
    const juce::LookAndFeel_V2 library;

    struct Changed
    {
        int id;
        // Alpha comes first, then red, green and blue: 0x99434343 is a grey at 0x99 = 153 of 255,
        // or 60 percent opacity.
        juce::uint32 argb;
    };
    const Changed changed[] = {
        { juce::TextButton::textColourOnId, 0xFFF8F8F8 },
        { juce::TextButton::textColourOffId, 0xFFF8F8F8 },
        { juce::ToggleButton::textColourId, 0xFFF8F8F8 },
        { juce::TextEditor::backgroundColourId, 0xFF202030 },
        { juce::TextEditor::textColourId, 0xFFF8F8F8 },
        { juce::TextEditor::highlightColourId, 0xFFF8F8F8 },
        { juce::TextEditor::focusedOutlineColourId, 0x00000000 },
        { juce::TextEditor::shadowColourId, 0x00000000 },
        { juce::CaretComponent::caretColourId, 0xFFF8F8F8 },
        { juce::Label::textColourId, 0xFFF8F8F8 },
        { juce::PopupMenu::backgroundColourId, 0xFF282828 },
        { juce::PopupMenu::textColourId, 0xFFE2E2E2 },
        { juce::PopupMenu::headerTextColourId, 0xFFE2E2E2 },
        { juce::PopupMenu::highlightedTextColourId, 0xFFE2E2E2 },
        { juce::PopupMenu::highlightedBackgroundColourId, 0x802222FF },
        { juce::ComboBox::textColourId, 0xFFFFFFFF },
        { juce::ComboBox::backgroundColourId, 0x99434343 },
        { juce::Slider::textBoxTextColourId, 0xFFFFFFFF },
        { juce::Slider::textBoxBackgroundColourId, 0x99434343 },
        { juce::DocumentWindow::textColourId, 0xFFA8A8A8 },
        { juce::AlertWindow::backgroundColourId, 0xFF383838 },
        { juce::AlertWindow::textColourId, 0xFFA5A5A5 },
        { juce::AlertWindow::outlineColourId, 0xFF383838 },
        { juce::ProgressBar::backgroundColourId, 0xFF383838 },
        { juce::ProgressBar::foregroundColourId, 0xFFFFFFFF },
        { juce::DrawableButton::backgroundColourId, 0x01004011 },
        { juce::DrawableButton::backgroundOnColourId, 0x01004012 },
    };
    for (const auto& row : changed)
    {
        // Asked before findColour, because an id without a colour makes findColour answer with a
        // fallback, which would report a wrong colour instead of a missing row.
        EXPECT_TRUE(look->isColourSpecified(row.id)) << std::hex << row.id;
        EXPECT_EQ(look->findColour(row.id).getARGB(), row.argb) << std::hex << row.id;
    }

    // The rows that restate the library's value, and the library's ids the table leaves alone.
    const int asLibrary[] = {
        juce::TextButton::buttonColourId,
        juce::TextButton::buttonOnColourId,
        juce::ComboBox::buttonColourId,
        juce::ComboBox::outlineColourId,
        juce::TextEditor::highlightedTextColourId,
        juce::TextEditor::outlineColourId,
        juce::Label::backgroundColourId,
        juce::Label::outlineColourId,
        juce::ScrollBar::backgroundColourId,
        juce::ScrollBar::thumbColourId,
        juce::TreeView::linesColourId,
        juce::TreeView::backgroundColourId,
        juce::TreeView::dragAndDropIndicatorColourId,
        juce::ComboBox::arrowColourId,
        juce::ListBox::backgroundColourId,
        juce::ListBox::outlineColourId,
        juce::ListBox::textColourId,
        juce::Slider::backgroundColourId,
        juce::Slider::thumbColourId,
        juce::Slider::trackColourId,
        juce::Slider::rotarySliderFillColourId,
        juce::Slider::rotarySliderOutlineColourId,
        juce::Slider::textBoxHighlightColourId,
        juce::Slider::textBoxOutlineColourId,
        juce::ResizableWindow::backgroundColourId,
        juce::TooltipWindow::backgroundColourId,
        juce::TooltipWindow::textColourId,
        juce::TooltipWindow::outlineColourId,
        juce::TabbedComponent::backgroundColourId,
        juce::TabbedComponent::outlineColourId,
        juce::TabbedButtonBar::tabOutlineColourId,
        juce::TabbedButtonBar::frontOutlineColourId,
        juce::Toolbar::backgroundColourId,
        juce::Toolbar::separatorColourId,
        juce::Toolbar::buttonMouseOverBackgroundColourId,
        juce::Toolbar::buttonMouseDownBackgroundColourId,
        juce::Toolbar::labelTextColourId,
        juce::Toolbar::editingModeOutlineColourId,
        juce::HyperlinkButton::textColourId,
        juce::GroupComponent::outlineColourId,
        juce::GroupComponent::textColourId,
        juce::DirectoryContentsDisplayComponent::highlightColourId,
        juce::DirectoryContentsDisplayComponent::textColourId,
        juce::LassoComponent<int>::lassoFillColourId,
        juce::LassoComponent<int>::lassoOutlineColourId,
        juce::MidiKeyboardComponent::whiteNoteColourId,
        juce::MidiKeyboardComponent::blackNoteColourId,
        juce::MidiKeyboardComponent::keySeparatorLineColourId,
        juce::MidiKeyboardComponent::mouseOverKeyOverlayColourId,
        juce::MidiKeyboardComponent::keyDownOverlayColourId,
        juce::MidiKeyboardComponent::textLabelColourId,
        juce::MidiKeyboardComponent::upDownButtonBackgroundColourId,
        juce::MidiKeyboardComponent::upDownButtonArrowColourId,
        juce::MidiKeyboardComponent::shadowColourId,
        juce::CodeEditorComponent::backgroundColourId,
        juce::CodeEditorComponent::highlightColourId,
        juce::CodeEditorComponent::defaultTextColourId,
        juce::CodeEditorComponent::lineNumberBackgroundId,
        juce::CodeEditorComponent::lineNumberTextId,
        juce::ColourSelector::backgroundColourId,
        juce::ColourSelector::labelTextColourId,
        juce::KeyMappingEditorComponent::backgroundColourId,
        juce::KeyMappingEditorComponent::textColourId,
        juce::FileSearchPathListComponent::backgroundColourId,
        juce::FileChooserDialogBox::titleTextColourId,
        juce::DrawableButton::textColourId,
        juce::DrawableButton::textColourOnId,
        juce::TextPropertyComponent::backgroundColourId,
        juce::TextPropertyComponent::textColourId,
        juce::TextPropertyComponent::outlineColourId,
        juce::BubbleComponent::backgroundColourId,
        juce::BubbleComponent::outlineColourId,
        juce::ToggleButton::tickColourId,
        juce::ComboBox::focusedOutlineColourId,
    };
    for (int id : asLibrary)
    {
        // Guards the comparison below: if the library had no colour for the id, both sides could
        // give the same fallback and the check would pass without meaning.
        ASSERT_TRUE(library.isColourSpecified(id)) << std::hex << id;
        EXPECT_EQ(look->findColour(id), library.findColour(id)) << std::hex << id;
    }
}

TEST_F(LookAndFeelDefault, PanelFaceIsVerdanaWhereInstalledElseDejaVuSans)
{
    struct Case
    {
        juce::StringArray installed;
        juce::String face;
    };
    // Verdana wins wherever it stands in the list, and DejaVu Sans comes second. Names must match
    // exactly: "verdana" in lower case does not count. With neither present the result is the
    // library's generic sans-serif name, also for an empty list.
    const Case cases[] = {
        { { "DejaVu Sans", "Verdana", "DejaVu Serif" }, "Verdana" },
        { { "DejaVu Serif", "DejaVu Sans", "DejaVu Sans Mono" }, "DejaVu Sans" },
        { { "verdana", "DejaVu Sans" }, "DejaVu Sans" },
        { { "DejaVu Serif" }, juce::Font::getDefaultSansSerifFontName() },
        { {}, juce::Font::getDefaultSansSerifFontName() },
    };
    for (const auto& c : cases)
        EXPECT_EQ(CustomLookAndFeel::chooseSansSerifFace(c.installed), c.face) << c.installed.joinIntoString("|");

    // On this system: a font made from a height and a style alone gets the chosen face,
    // in its own style; an explicit face stays.
    const auto chosen = CustomLookAndFeel::chooseSansSerifFace(juce::Font::findAllTypefaceNames());
    EXPECT_EQ(look->getDefaultSansSerifFaceName(), chosen);
    // Stops here when neither face is installed. The generic name is only a placeholder, so the
    // typeface names compared below could not equal it.
    ASSERT_NE(chosen, juce::Font::getDefaultSansSerifFontName()) << "no Verdana or DejaVu Sans installed";

    // A font made from a height alone carries the generic sans-serif name, and the look has to
    // turn that into the chosen face.
    auto plain = look->getTypefaceForFont(juce::Font(14.0f));
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->getName(), chosen);
    auto bold = look->getTypefaceForFont(juce::Font(14.0f, juce::Font::bold));
    ASSERT_NE(bold, nullptr);
    EXPECT_EQ(bold->getName(), chosen);
    EXPECT_EQ(bold->getStyle(), "Bold");
    // A font that names its face must pass through unchanged. This part needs DejaVu Serif on the
    // system.
    auto serif = look->getTypefaceForFont(juce::Font("DejaVu Serif", 14.0f, juce::Font::plain));
    ASSERT_NE(serif, nullptr);
    EXPECT_EQ(serif->getName(), "DejaVu Serif");

    // A label in the default font shows its text in the table's label colour.
    juce::Label label("probe", "PANEL");
    // The label is given no font or colour of its own, so both come from the default look that the
    // fixture installed.
    label.setBounds(0, 0, 80, 20);
    const auto picture = render(label);
    EXPECT_TRUE(containsColour(picture, juce::Colour(0xFFF8F8F8)));
}

TEST_F(LookAndFeelDefault, ToggleButtonDrawsBlackImagesAndFittedText)
{
    const auto onImage = blackImage(ResourceBlack::vst_401, ResourceBlack::vst_401Size);
    const auto offImage = blackImage(ResourceBlack::vst_402, ResourceBlack::vst_402Size);
    // The positions below are built on this width: 4 pixels of margin, 21 of image, then the gap
    // from 25.
    ASSERT_EQ(offImage.getWidth(), 21);
    // If the two pictures were equal, the image check in the loop could not notice swapped states.
    ASSERT_FALSE(samePixels(onImage, offImage, onImage.getBounds()));

    juce::ToggleButton button("ON");
    button.setBounds(0, 0, 100, 21);
    // The 100 pixels divide into margin 0..3, image 4..24, gap 25..28, text 29..97 and a right
    // margin of 98..99. Each part is checked on its own below.
    const juce::Rectangle<int> gap(25, 0, 4, 21), text(29, 0, 100 - 31, 21);

    struct Case
    {
        bool on, enabled;
    };
    // Indexed by [on][enabled], so that the enabled and disabled strengths of the same state can
    // be compared after the loop.
    juce::uint8 textAlpha[2][2] {};
    for (const Case c : { Case { false, true }, Case { true, true }, Case { false, false }, Case { true, false } })
    {
        button.setToggleState(c.on, juce::dontSendNotification);
        button.setEnabled(c.enabled);
        const auto picture = render(button);
        const auto& image = c.on ? onImage : offImage;
        // Unscaled at full opacity, enabled or not: on a transparent picture every pixel
        // of the image, not only its opaque ones.
        EXPECT_TRUE(samePixels(picture.getClippedImage({ 4, 0, 21, 21 }), image, image.getBounds()))
            << c.on << c.enabled;
        // Together with the gap and the right margin this shows that nothing is drawn outside the
        // image and the text, such as a background or a focus outline.
        EXPECT_EQ(maxAlpha(picture, { 0, 0, 4, 21 }), 0);
        EXPECT_EQ(maxAlpha(picture, gap), 0);
        EXPECT_EQ(maxAlpha(picture, { 98, 0, 2, 21 }), 0);
        textAlpha[c.on][c.enabled] = maxAlpha(picture, text);
        // textAt draws at full strength, so only the enabled rows have a fair reference. Its
        // height of 17.85 is 0.85 times the button height of 21.
        if (c.enabled)
        {
            EXPECT_EQ(inkWidth(picture, text), inkWidth(textAt(17.85f), text)) << c.on;
        }
    }
    for (int on = 0; on < 2; ++on)
    {
        // Enabled text has to reach nearly full alpha. Disabled text has about half of that: from
        // 255 the expected value is 127, give or take 2.
        EXPECT_GE(textAlpha[on][1], 250) << on;
        EXPECT_NEAR(textAlpha[on][0], textAlpha[on][1] / 2, 2) << on;
    }
    // The size tells: the library's own toggle text (15 px here) is narrower.
    EXPECT_NE(inkWidth(textAt(17.85f), text), inkWidth(textAt(15.0f), text));
}

TEST_F(LookAndFeelDefault, ToggleButtonWidthFitsTextAtSeventeenPixels)
{
    struct Case
    {
        const char* text;
        int height;
        float fontHeight;
        // The width reserved for the tick image: the button height, but at most 24. Likewise the
        // font height is 17, or the button height where that is smaller.
        int tick;
    };
    // The heights sit on both sides of the limits: 40 is cut to a 17-pixel font and a tick of 24,
    // while 12 is below both limits and gives 12 for each.
    for (const Case c : { Case { "ON", 21, 17.0f, 21 }, Case { "OFF", 21, 17.0f, 21 }, Case { "ON", 40, 17.0f, 24 },
                          Case { "OFF", 12, 12.0f, 12 } })
    {
        juce::ToggleButton button(c.text);
        // The starting width of 300 is far from any result, and the position is not the origin, so
        // the checks below show that only the width changes.
        button.setBounds(7, 9, 300, c.height);
        button.changeWidthToFitText();
        // For "ON" at height 40 this is the text width at 17 pixels, plus 24 for the tick, plus 8
        // of spacing. The string is measured with the face of the default look.
        EXPECT_EQ(button.getWidth(), juce::Font(c.fontHeight).getStringWidth(c.text) + c.tick + 8) << c.text;
        EXPECT_EQ(button.getHeight(), c.height);
        EXPECT_EQ(button.getPosition(), juce::Point<int>(7, 9));
    }
}

TEST_F(LookAndFeelDefault, ComboBoxUpToTwentyOnePixelsUsesTheBlackArrowImages)
{
    // In order: normal, hovered or focused, pressed, disabled. The second one is not expected
    // here, because this box has neither mouse nor focus.
    const juce::Image arrows[] = { blackImage(ResourceBlack::vst_406, ResourceBlack::vst_406Size),
                                   blackImage(ResourceBlack::vst_407, ResourceBlack::vst_407Size),
                                   blackImage(ResourceBlack::vst_408, ResourceBlack::vst_408Size),
                                   blackImage(ResourceBlack::vst_409, ResourceBlack::vst_409Size) };
    juce::ComboBox box("Body Color");
    // 21 is the greatest height that still uses the images; one pixel more selects the line style.
    box.setBounds(0, 0, 131, 21);

    auto draw = [&](bool pressed) { return drawComboBox(*look, box, pressed); };
    const auto normal = draw(false), pressed = draw(true);
    EXPECT_TRUE(showsOpaquePixelsOf(normal, arrows[0], 113, 2));
    EXPECT_TRUE(showsOpaquePixelsOf(pressed, arrows[2], 113, 2));
    // Shows that the normal and pressed arrows really differ, without which the two checks above
    // could pass with the wrong picture.
    EXPECT_FALSE(showsOpaquePixelsOf(normal, arrows[2], 113, 2));
    // No highlight without hover or focus: the middle shows the background fill.
    const juce::Colour background(0x99434343);
    EXPECT_EQ(normal.getPixelAt(50, 10), composite({ background }));

    box.setEnabled(false);
    // Drawn as pressed on purpose: the disabled arrow has to win over the pressed one.
    const auto disabled = draw(true);
    EXPECT_TRUE(showsOpaquePixelsOf(disabled, arrows[3], 113, 2));
    EXPECT_EQ(disabled.getPixelAt(50, 10), composite({ background }));

    const auto font = look->getComboBoxFont(box);
    // The same proportion as the toggle button's text: 0.85 times the height of 21 is 17.85.
    EXPECT_FLOAT_EQ(font.getHeight(), 17.85f);
    EXPECT_EQ(font.getTypefaceName(), look->getDefaultSansSerifFaceName());
    EXPECT_FALSE(font.isBold());
}

TEST_F(LookAndFeelDefault, FocusedOrHoveredComboBoxShowsItsArrowAndTheHighlightStrip)
{
    const auto overArrow = blackImage(ResourceBlack::vst_407, ResourceBlack::vst_407Size);
    const auto disabledArrow = blackImage(ResourceBlack::vst_409, ResourceBlack::vst_409Size);
    const juce::Colour background(0x99434343);
    // The limit itself, checked on both sides: 21 still uses the images, 22 does not.
    EXPECT_TRUE(look->usesComboBoxImages(21));
    EXPECT_FALSE(look->usesComboBoxImages(22));

    // Calls the image drawing directly with the hot flag, so the test needs neither a mouse over
    // the box nor keyboard focus.
    auto draw = [&](bool enabled, bool hot) {
        auto picture = canvas(131, 21);
        juce::Graphics g(picture);
        look->drawComboBoxImages(g, 131, 21, background, enabled, false, hot);
        return picture;
    };
    const auto plain = draw(true, false), hot = draw(true, true);
    EXPECT_TRUE(showsOpaquePixelsOf(hot, overArrow, 113, 2));
    // The strip covers (2, 1, 111, 19) and nothing around it.
    for (auto [x, y] : { std::pair { 2, 1 }, { 112, 19 }, { 50, 10 }, { 2, 19 }, { 112, 1 } })
        EXPECT_NE(hot.getPixelAt(x, y), plain.getPixelAt(x, y)) << x << "," << y;
    // The hot and plain pictures are compared around the strip. The top row can be taken over the
    // full width, since the arrow begins at row 2.
    EXPECT_TRUE(samePixels(hot, plain, { 0, 0, 131, 1 }));
    // Stops at column 113, where the arrow begins; the arrow differs between the two pictures, so
    // it cannot be part of the comparison.
    EXPECT_TRUE(samePixels(hot, plain, { 0, 20, 113, 1 }));
    EXPECT_TRUE(samePixels(hot, plain, { 0, 0, 2, 21 }));

    // Disabled: the disabled arrow and no highlight, hovered or not.
    const auto disabledHot = draw(false, true);
    EXPECT_TRUE(showsOpaquePixelsOf(disabledHot, disabledArrow, 113, 2));
    // Left of the arrow the picture has to equal the plain enabled one, which means the background
    // fill does not change when the box is disabled.
    EXPECT_TRUE(samePixels(disabledHot, plain, { 0, 0, 113, 21 }));
}

TEST_F(LookAndFeelDefault, TallerComboBoxUsesTheLineStyle)
{
    juce::ComboBox box;
    // One pixel higher than the image style allows. The button is now 22 wide and covers x
    // 109..130.
    box.setBounds(0, 0, 131, 22);
    auto draw = [&](bool pressed) { return drawComboBox(*look, box, pressed); };
    const juce::Colour button(0xFFBBBBFF), background(0x99434343), outline(0xB2808080);
    const auto normal = draw(false), pressed = draw(true);
    // The button area is filled once more: with the button colour while pressed, else
    // with the background; the triangles take the other colour.
    const auto buttonArea = composite({ background, background });
    // Column 120 runs through the triangles: row 8 meets the upper one, row 15 the lower one, and
    // row 11 the space between them.
    EXPECT_EQ(normal.getPixelAt(120, 8), button);
    EXPECT_EQ(normal.getPixelAt(120, 15), button);
    EXPECT_EQ(normal.getPixelAt(120, 11), buttonArea);
    // While pressed the colours change places: the area is the opaque button colour, and the
    // triangle is the translucent background over it, so the button colour still shines through.
    EXPECT_EQ(pressed.getPixelAt(120, 8), composite({ button, background }));
    EXPECT_EQ(pressed.getPixelAt(120, 11), button);
    EXPECT_EQ(normal.getPixelAt(50, 11), composite({ background }));
    // The outline is translucent too, so the colours at the edges depend on what lies below: one
    // background fill at the left edge, two at the right edge, which belongs to the button area.
    EXPECT_EQ(normal.getPixelAt(0, 11), composite({ background, outline }));
    EXPECT_EQ(normal.getPixelAt(130, 11), composite({ background, background, outline }));

    box.setEnabled(false);
    // Where the enabled box has its upper triangle there is only the button area left, so a
    // disabled box shows no triangle.
    EXPECT_EQ(draw(false).getPixelAt(120, 8), buttonArea);
}

TEST_F(LookAndFeelDefault, PopupMenuIsDarkWithHighlightStripAndLightText)
{
    const juce::Colour background(0xFF282828), text(0xFFE2E2E2);
    const juce::Rectangle<int> area(0, 0, 120, 24);

    // Draws the menu background first and one active item over it, without separator, tick,
    // submenu, shortcut or icon. Only the highlight and the text vary, so a difference between two
    // pictures comes from one of them.
    auto draw = [&](bool highlighted, const juce::String& itemText) {
        auto picture = canvas(120, 24);
        juce::Graphics g(picture);
        look->drawPopupMenuBackground(g, 120, 24);
        look->drawPopupMenuItem(g, area, false, true, highlighted, false, false, itemText, {}, nullptr, nullptr);
        return picture;
    };
    const auto empty = draw(false, {});
    // An assertion ends the test at the first wrong pixel instead of reporting up to 120 * 24 =
    // 2880 failures.
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 120; ++x)
            ASSERT_EQ(empty.getPixelAt(x, y), background) << x << "," << y;

    // Highlighted but without text, so the strip can be examined alone and later be compared with
    // the same strip under text.
    const auto stripOnly = draw(true, {});
    const auto highlighted = draw(true, "Black");
    const auto plain = draw(false, "Black");
    // The strip spans (2, 1, 116, 22); the highlight fill colour is never used.
    for (auto [x, y] : { std::pair { 2, 1 }, { 117, 22 }, { 60, 12 } })
        EXPECT_NE(stripOnly.getPixelAt(x, y), background) << x << "," << y;
    // The four comparisons cover the frame around the strip: rows 0 and 23, and two columns on
    // either side. There the highlighted item must equal the bare background.
    EXPECT_TRUE(samePixels(stripOnly, empty, { 0, 0, 120, 1 }));
    EXPECT_TRUE(samePixels(stripOnly, empty, { 0, 23, 120, 1 }));
    EXPECT_TRUE(samePixels(stripOnly, empty, { 0, 0, 2, 24 }));
    EXPECT_TRUE(samePixels(stripOnly, empty, { 118, 0, 2, 24 }));
    EXPECT_FALSE(containsColour(stripOnly, juce::Colour(0x802222FF).withAlpha(1.0f)));

    EXPECT_TRUE(containsColour(highlighted, text));
    EXPECT_TRUE(containsColour(plain, text));
    // The text of a highlighted item has to be drawn over the strip, not hidden below it.
    EXPECT_FALSE(samePixels(highlighted, stripOnly, area));
}

TEST_F(LookAndFeelDefault, LinkOffButtonBackgroundIsPracticallyInvisible)
{
    // The button gets no picture, so whatever is painted comes from the background colours that
    // the table sets for it.
    juce::DrawableButton button("LINK OFF", juce::DrawableButton::ImageRaw);
    button.setBounds(0, 0, 40, 20);
    // Off and on read two different colour ids, and both have an alpha of 1 in the table.
    for (bool on : { false, true })
    {
        button.setToggleState(on, juce::dontSendNotification);
        const auto picture = render(button);
        // A maximum of 1 means that no outline, text or tint is added anywhere. The centre pixel
        // below shows that the fill really takes place, which the maximum alone would not place.
        EXPECT_EQ(maxAlpha(picture, picture.getBounds()), 1) << on;
        EXPECT_EQ(picture.getPixelAt(20, 10).getAlpha(), 1) << on;
    }
}

TEST_F(LookAndFeelDefault, HorizontalSlidersHaveNoTrackVerticalOnesDo)
{
    juce::Slider horizontal(juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    horizontal.setBounds(0, 0, 200, 30);
    // At its minimum the slider has its thumb at the left end, so any ink in the right half, from
    // x 100, would have to be a track.
    horizontal.setValue(horizontal.getMinimum());
    EXPECT_EQ(maxAlpha(render(horizontal), { 100, 0, 100, 30 }), 0);

    juce::Slider vertical(juce::Slider::LinearVertical, juce::Slider::NoTextBox);
    vertical.setBounds(0, 0, 30, 200);
    // At the minimum the thumb sits at the bottom, so ink in the upper 100 rows can come only from
    // the track.
    vertical.setValue(vertical.getMinimum());
    EXPECT_GT(maxAlpha(render(vertical), { 0, 0, 30, 100 }), 0);
}

TEST_F(LookAndFeelDefault, WindowPartsAndFixedAnswers)
{
    // The last argument keeps the window off the desktop, so the test opens nothing on the screen.
    juce::DocumentWindow window("probe", juce::Colours::red, juce::DocumentWindow::allButtons, false);
    juce::TextButton minimise, maximise, close;
    // The final argument asks for the buttons on the left, yet they are expected on the right.
    // Each is 23 pixels wide with 3 pixels left at the end: 400 - 3 - 23 = 374, then 351 and 328.
    // The top is the bar's 10 plus 4.
    look->positionDocumentWindowButtons(window, 0, 10, 400, 30, &minimise, &maximise, &close, true);
    EXPECT_EQ(close.getBounds(), juce::Rectangle<int>(374, 14, 23, 23));
    EXPECT_EQ(maximise.getBounds(), juce::Rectangle<int>(351, 14, 23, 23));
    EXPECT_EQ(minimise.getBounds(), juce::Rectangle<int>(328, 14, 23, 23));

    juce::TextButton lone;
    look->positionDocumentWindowButtons(window, 20, 0, 300, 30, nullptr, &lone, nullptr, false);
    // Without a close button its place stays reserved. The bar ends at 20 + 300 = 320, the close
    // button would stand at 320 - 3 - 23 = 294, and the maximise button keeps the next place, 271.
    EXPECT_EQ(lone.getBounds(), juce::Rectangle<int>(271, 4, 23, 23));

    auto picture = canvas(30, 20);
    {
        // The block ends the drawing context before the pixels are read, so all drawing has
        // reached the picture by then.
        juce::Graphics g(picture);
        look->fillResizableWindowBackground(g, 30, 20, {}, window);
    }
    // The window was created with a red background, so black at two opposite corners shows that
    // the look ignores the window's own colour.
    EXPECT_EQ(picture.getPixelAt(0, 0), juce::Colours::black);
    EXPECT_EQ(picture.getPixelAt(29, 19), juce::Colours::black);

    auto bar = canvas(30, 20);
    {
        juce::Graphics g(bar);
        juce::MenuBarComponent menuBar;
        look->drawMenuBarBackground(g, 30, 20, true, menuBar);
    }
    // The menu bar background is left unpainted, so whatever lies behind the bar stays visible.
    EXPECT_EQ(maxAlpha(bar, bar.getBounds()), 0);

    // From here on the look gives fixed answers that the library asks for during layout; a change
    // in one of them alters the size or the shadow of every window or menu that uses it.
    EXPECT_EQ(look->getDefaultScrollbarWidth(), 10);
    EXPECT_EQ(look->getAlertBoxWindowFlags(), juce::ComponentPeer::windowHasDropShadow);
    EXPECT_EQ(look->getAlertWindowButtonHeight(), 28);
    EXPECT_FLOAT_EQ(look->getPopupMenuFont().getHeight(), 17.0f);
    EXPECT_EQ(look->getMenuWindowFlags(), juce::ComponentPeer::windowHasDropShadow);
}

TEST_F(LookAndFeelDefault, OneInstanceUntilDeletedThenAFreshOne)
{
    EXPECT_EQ(CustomLookAndFeel::getInstance(), look);
    EXPECT_EQ(&juce::LookAndFeel::getDefaultLookAndFeel(), look);

    // From this line until the next assignment the fixture's pointer is invalid and must not be
    // used.
    delete look;
    // The library holds its default look through a weak reference, so after the deletion it
    // answers with another look and not with a dangling pointer. The cast to null shows that this
    // one is not a CustomLookAndFeel.
    EXPECT_EQ(dynamic_cast<CustomLookAndFeel*>(&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);

    // Stored in the fixture's field, so the code below works on a live object again.
    look = getDressedDefaultLook();
    ASSERT_NE(look, nullptr);
    EXPECT_EQ(CustomLookAndFeel::getInstance(), look);
    // The deletion took the default away, so the new look has to be installed again before the
    // button below is drawn.
    juce::LookAndFeel::setDefaultLookAndFeel(look);

    EXPECT_EQ(look->findColour(juce::PopupMenu::backgroundColourId), juce::Colour(0xFF282828));
    juce::ToggleButton button("ON");
    button.setBounds(0, 0, 60, 21);
    // The colour table and the toggle picture are both checked, because a new instance needs its
    // images as well as its colours.
    EXPECT_TRUE(showsOpaquePixelsOf(render(button), blackImage(ResourceBlack::vst_402, ResourceBlack::vst_402Size),
                                    4, 0));
}
