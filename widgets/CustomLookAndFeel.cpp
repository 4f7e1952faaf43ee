/*
 * Draws standard controls in a dark style through one shared JUCE look built on LookAndFeel_V2.
 * getInstance creates the object on first use, and its constructor loads the colour table and
 * picks the font names that later typeface lookups rely on. setImages hands over the arrow, strip
 * and toggle pictures; toggles and combo boxes test for theirs at each paint and fall back to
 * vector shapes. The destructor withdraws the look from the shared pointer and from JUCE's
 * default.
 */
#include "widgets/CustomLookAndFeel.h"


std::atomic<CustomLookAndFeel*> CustomLookAndFeel::singletonInstance { nullptr };
juce::CriticalSection CustomLookAndFeel::singletonLock;

namespace
{
// The colours every component finds for an id it was not given itself: the library's
// standard values, with dark backgrounds and light text for the panel and its settings.
struct StandardColour
{
    int id;
    // Alpha is the top byte: 0xB2808080 is a mid grey at 178 of 255, about 70 percent, and
    // 0x00000000 paints nothing.
    juce::uint32 argb;
};

const StandardColour standardColours[] = {
    { juce::TextButton::buttonColourId, 0xFFBBBBFF },
    { juce::TextButton::buttonOnColourId, 0xFF4444FF },
    { juce::TextButton::textColourOnId, 0xFFF8F8F8 },
    { juce::TextButton::textColourOffId, 0xFFF8F8F8 },
    { juce::ComboBox::buttonColourId, 0xFFBBBBFF },
    { juce::ComboBox::outlineColourId, 0xB2808080 },
    { juce::ToggleButton::textColourId, 0xFFF8F8F8 },
    { juce::TextEditor::backgroundColourId, 0xFF202030 },
    { juce::TextEditor::textColourId, 0xFFF8F8F8 },
    { juce::TextEditor::highlightColourId, 0xFFF8F8F8 },
    { juce::TextEditor::highlightedTextColourId, 0xFF000000 },
    { juce::TextEditor::outlineColourId, 0x00000000 },
    { juce::TextEditor::focusedOutlineColourId, 0x00000000 },
    { juce::TextEditor::shadowColourId, 0x00000000 },
    { juce::CaretComponent::caretColourId, 0xFFF8F8F8 },
    { juce::Label::backgroundColourId, 0x00000000 },
    { juce::Label::textColourId, 0xFFF8F8F8 },
    { juce::Label::outlineColourId, 0x00000000 },
    { juce::ScrollBar::backgroundColourId, 0x00000000 },
    { juce::ScrollBar::thumbColourId, 0xFFFFFFFF },
    { juce::TreeView::linesColourId, 0x4C000000 },
    { juce::TreeView::backgroundColourId, 0x00000000 },
    { juce::TreeView::dragAndDropIndicatorColourId, 0x80FF0000 },
    { juce::PopupMenu::backgroundColourId, 0xFF282828 },
    { juce::PopupMenu::textColourId, 0xFFE2E2E2 },
    { juce::PopupMenu::headerTextColourId, 0xFFE2E2E2 },
    { juce::PopupMenu::highlightedTextColourId, 0xFFE2E2E2 },
    { juce::PopupMenu::highlightedBackgroundColourId, 0x802222FF },
    { juce::ComboBox::textColourId, 0xFFFFFFFF },
    { juce::ComboBox::backgroundColourId, 0x99434343 },
    { juce::ComboBox::arrowColourId, 0x99000000 },
    { juce::ListBox::backgroundColourId, 0xFFFFFFFF },
    { juce::ListBox::outlineColourId, 0xB2808080 },
    { juce::ListBox::textColourId, 0xFF000000 },
    { juce::Slider::backgroundColourId, 0x00000000 },
    { juce::Slider::thumbColourId, 0xFFBBBBFF },
    { juce::Slider::trackColourId, 0x7FFFFFFF },
    { juce::Slider::rotarySliderFillColourId, 0x7F0000FF },
    { juce::Slider::rotarySliderOutlineColourId, 0x66000000 },
    { juce::Slider::textBoxTextColourId, 0xFFFFFFFF },
    { juce::Slider::textBoxBackgroundColourId, 0x99434343 },
    { juce::Slider::textBoxHighlightColourId, 0x401111EE },
    { juce::Slider::textBoxOutlineColourId, 0xB2808080 },
    { juce::ResizableWindow::backgroundColourId, 0xFF777777 },
    { juce::DocumentWindow::textColourId, 0xFFA8A8A8 },
    { juce::AlertWindow::backgroundColourId, 0xFF383838 },
    { juce::AlertWindow::textColourId, 0xFFA5A5A5 },
    { juce::AlertWindow::outlineColourId, 0xFF383838 },
    { juce::ProgressBar::backgroundColourId, 0xFF383838 },
    { juce::ProgressBar::foregroundColourId, 0xFFFFFFFF },
    { juce::TooltipWindow::backgroundColourId, 0xFFEEEEBB },
    { juce::TooltipWindow::textColourId, 0xFF000000 },
    { juce::TooltipWindow::outlineColourId, 0x4C000000 },
    { juce::TabbedComponent::backgroundColourId, 0x00000000 },
    { juce::TabbedComponent::outlineColourId, 0xFF777777 },
    { juce::TabbedButtonBar::tabOutlineColourId, 0x80000000 },
    { juce::TabbedButtonBar::frontOutlineColourId, 0x90000000 },
    { juce::Toolbar::backgroundColourId, 0xFFF6F8F9 },
    { juce::Toolbar::separatorColourId, 0x4C000000 },
    { juce::Toolbar::buttonMouseOverBackgroundColourId, 0x4C0000FF },
    { juce::Toolbar::buttonMouseDownBackgroundColourId, 0x800000FF },
    { juce::Toolbar::labelTextColourId, 0xFF000000 },
    { juce::Toolbar::editingModeOutlineColourId, 0xFFFF0000 },
    { juce::HyperlinkButton::textColourId, 0xCC1111EE },
    { juce::GroupComponent::outlineColourId, 0x66000000 },
    { juce::GroupComponent::textColourId, 0xFF000000 },
    { juce::DirectoryContentsDisplayComponent::highlightColourId, 0x401111EE },
    { juce::DirectoryContentsDisplayComponent::textColourId, 0xFF000000 },
    { juce::LassoComponent<int>::lassoFillColourId, 0x66DDDDDD },
    { juce::LassoComponent<int>::lassoOutlineColourId, 0x99111111 },
    { juce::MidiKeyboardComponent::whiteNoteColourId, 0xFFFFFFFF },
    { juce::MidiKeyboardComponent::blackNoteColourId, 0xFF000000 },
    { juce::MidiKeyboardComponent::keySeparatorLineColourId, 0x66000000 },
    { juce::MidiKeyboardComponent::mouseOverKeyOverlayColourId, 0x80FFFF00 },
    { juce::MidiKeyboardComponent::keyDownOverlayColourId, 0xFFB6B600 },
    { juce::MidiKeyboardComponent::textLabelColourId, 0xFF000000 },
    { juce::MidiKeyboardComponent::upDownButtonBackgroundColourId, 0xFFD3D3D3 },
    { juce::MidiKeyboardComponent::upDownButtonArrowColourId, 0xFF000000 },
    { juce::CodeEditorComponent::backgroundColourId, 0xFFFFFFFF },
    { juce::CodeEditorComponent::highlightColourId, 0x401111EE },
    { juce::CodeEditorComponent::defaultTextColourId, 0xFF000000 },
    { juce::ColourSelector::backgroundColourId, 0xFFE5E5E5 },
    { juce::ColourSelector::labelTextColourId, 0xFF000000 },
    { juce::KeyMappingEditorComponent::backgroundColourId, 0x00000000 },
    { juce::KeyMappingEditorComponent::textColourId, 0xFF000000 },
    { juce::FileSearchPathListComponent::backgroundColourId, 0xFFFFFFFF },
    { juce::FileChooserDialogBox::titleTextColourId, 0xFF000000 },
    { juce::DrawableButton::textColourId, 0xFF000000 },
    // Alpha 1, not 0: the "LINK OFF" button fills its background with a practically
    // invisible colour in both toggle states.
    { juce::DrawableButton::backgroundColourId, 0x01004011 },
    { juce::DrawableButton::backgroundOnColourId, 0x01004012 },
};
// Adding or dropping a row stops the build until this count is changed with it.
static_assert(std::size(standardColours) == 90);

// juce::Image is a reference-counted handle, so the filled slots share one set of pixels.
template <size_t N>
void fill(juce::Image (&slots)[N], const juce::Image& image)
{
    for (auto& slot : slots)
        slot = image;
}
} // namespace

// Returns null in one case: when the constructor, running further up the same call stack, leads
// back here. Once the destructor has cleared the pointer, the next call builds a new object.
CustomLookAndFeel* CustomLookAndFeel::getInstance()
{
    if (auto* instance = singletonInstance.load())
        return instance;

    const juce::ScopedLock lock(singletonLock);
    // The thread that holds the lock can enter it again, so the lock does not stop a nested call;
    // this flag does, and prevents endless recursion. It is read and written only under the lock.
    static bool alreadyInside = false;

    if (singletonInstance.load() == nullptr && ! alreadyInside)
    {
        alreadyInside = true;
        auto* created = new CustomLookAndFeel();
        alreadyInside = false;
        // Stored only once construction is complete, so the unlocked read above cannot hand out a
        // half-built object.
        singletonInstance.store(created);
    }
    return singletonInstance.load();
}

CustomLookAndFeel::CustomLookAndFeel()
{
    // The desktop holds the process-wide default look; made now, it is deleted at
    // shutdown after this look, so the destructor can still take the look out of it.
    juce::Desktop::getInstance();

    // These values replace the ones set by the base constructor; ids not in the table keep what
    // the base gave them.
    for (const auto& colour : standardColours)
        setColour(colour.id, juce::Colour(colour.argb));

    // Only the sans-serif name may become a real family here. The serif and monospaced ones are
    // JUCE's placeholder names, which the library resolves itself at the end of
    // getTypefaceForFont.
    defaultSansSerifName = chooseSansSerifFace(juce::Font::findAllTypefaceNames());
    defaultSerifName = juce::Font::getDefaultSerifFontName();
    defaultMonospacedName = juce::Font::getDefaultMonospacedFontName();

    // Faces met before this look existed were resolved without it; from now on the look
    // decides them.
    juce::Typeface::clearTypefaceCache();
}

// Repaints nothing itself, so components already on screen show the new pictures at their next
// paint. The arrow has a picture for each state, while a toggle position has one for all states.
void CustomLookAndFeel::setImages(const Images& images)
{
    static_assert(sizeof(Images::comboArrow) / sizeof(juce::Image) == numImageStates);
    for (int state = 0; state < numImageStates; ++state)
        comboArrow[state] = images.comboArrow[state];
    highlightStrip = images.highlightStrip;
    fill(toggleOn, images.toggleOn);
    fill(toggleOff, images.toggleOff);
    imagesSet = true;
}

CustomLookAndFeel::~CustomLookAndFeel()
{
    // compare_exchange_strong overwrites its first argument when it fails, hence the local copy.
    // The pointer is cleared only if it still names this object, so destroying another instance
    // leaves the shared one in place.
    auto* self = this;
    singletonInstance.compare_exchange_strong(self, nullptr);

    // Otherwise JUCE would go on using a deleted object as its default; null makes it return to
    // its built-in look.
    if (&juce::LookAndFeel::getDefaultLookAndFeel() == this)
        juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
}

// The first listed face that is installed wins, so with both present the answer is Verdana. The
// match is case-sensitive; if neither is found, JUCE's placeholder for the default sans-serif
// comes back.
juce::String CustomLookAndFeel::chooseSansSerifFace(const juce::StringArray& installedFamilies)
{
    for (const char* face : { "Verdana", "DejaVu Sans" })
        if (installedFamilies.contains(face))
            return face;
    return juce::Font::getDefaultSansSerifFontName();
}

// Swaps a placeholder name for the one kept by the constructor; a font that names a real family
// passes unchanged. Height and style stay as asked, since only the name of the copy is set.
juce::Typeface::Ptr CustomLookAndFeel::getTypefaceForFont(const juce::Font& font)
{
    auto faceName = font.getTypefaceName();

    if (faceName == juce::Font::getDefaultSansSerifFontName())
        faceName = defaultSansSerifName;
    else if (faceName == juce::Font::getDefaultSerifFontName())
        faceName = defaultSerifName;
    else if (faceName == juce::Font::getDefaultMonospacedFontName())
        faceName = defaultMonospacedName;

    juce::Font withFace(font);
    withFace.setTypefaceName(faceName);
    // The library's own lookup: it resolves the remaining default names and picks the
    // face's nearest style when the asked one is missing.
    return juce::Font::getDefaultTypefaceForFont(withFace);
}

void CustomLookAndFeel::drawToggleButton(juce::Graphics& g, juce::ToggleButton& button,
                                         bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    if (button.hasKeyboardFocus(true))
    {
        // The standard table makes this colour fully transparent, so with those values the frame
        // shows only if the button has its own colour for the id.
        g.setColour(button.findColour(juce::TextEditor::focusedOutlineColourId));
        g.drawRect(0, 0, button.getWidth(), button.getHeight());
    }

    // A 20 px button gets 17 px text; from about 28.2 px upwards the limit of 24 applies.
    const float fontSize = juce::jmin(0.85f * (float) button.getHeight(), 24.0f);
    float tickWidth;

    if (toggleOff[normalImage].isValid())
    {
        // The off picture's width serves both positions, so the label does not jump on a toggle.
        // It also centres the picture vertically, which presumes a square one: 21 px in a 25 px
        // button lands at y 2.
        tickWidth = (float) toggleOff[normalImage].getWidth();
        const auto& set = button.getToggleState() ? toggleOn : toggleOff;
        // Disabled comes before highlighted, and highlighted before pressed. As setImages fills a
        // whole set with one picture, the order shows only once the states differ.
        const auto& image = ! button.isEnabled()         ? set[disabledImage]
                            : shouldDrawButtonAsHighlighted ? set[overImage]
                            : shouldDrawButtonAsDown        ? set[downImage]
                                                            : set[normalImage];
        // Images are drawn with the current colour's opacity, and the focus frame above may have
        // left that at zero.
        g.setOpacity(1.0f);
        g.drawImageAt(image, 4, (int) (((float) button.getHeight() - tickWidth) / 2.0f));
    }
    else
    {
        tickWidth = 1.1f * fontSize;
        drawTickBox(g, button, 4.0f, ((float) button.getHeight() - tickWidth) / 2.0f, tickWidth, tickWidth,
                    button.getToggleState(), button.isEnabled(), shouldDrawButtonAsHighlighted,
                    shouldDrawButtonAsDown);
    }

    g.setColour(button.findColour(juce::ToggleButton::textColourId));
    g.setFont(g.getCurrentFont().withHeight(fontSize));
    // Must follow setColour, which replaces the opacity as well.
    if (! button.isEnabled())
        g.setOpacity(0.5f);

    const int tick = (int) tickWidth;
    // The text starts 4 px after the box, which itself starts at x 4, and stops 2 px before the
    // right edge: with a 21 px box in a 100 px button, x 29 to 98.
    g.drawFittedText(button.getButtonText(), tick + 8, 0, button.getWidth() - tick - 10, button.getHeight(),
                     juce::Justification::centredLeft, 10, 0.7f);
}

void CustomLookAndFeel::changeToggleButtonWidthToFitText(juce::ToggleButton& button)
{
    const juce::Font font(juce::jmin(17.0f, (float) button.getHeight()), juce::Font::plain);
    button.setSize(font.getStringWidth(button.getButtonText()) + juce::jmin(24, button.getHeight()) + 8,
                   button.getHeight());
}

int CustomLookAndFeel::getAlertBoxWindowFlags()
{
    return juce::ComponentPeer::windowHasDropShadow;
}

int CustomLookAndFeel::getDefaultScrollbarWidth()
{
    return 10;
}

void CustomLookAndFeel::drawPopupMenuBackground(juce::Graphics& g, int, int)
{
    g.fillAll(findColour(juce::PopupMenu::backgroundColourId));
}

void CustomLookAndFeel::drawPopupMenuItem(juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                                          bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                                          const juce::String& text, const juce::String& shortcutKeyText,
                                          const juce::Drawable* icon, const juce::Colour* textColour)
{
    if (isSeparator || ! isHighlighted)
    {
        LookAndFeel_V2::drawPopupMenuItem(g, area, isSeparator, isActive, isHighlighted, isTicked, hasSubMenu,
                                          text, shortcutKeyText, icon, textColour);
        return;
    }

    // The highlight strip in place of the highlight fill; the base then draws the item
    // over it with a transparent highlight.
    g.setOpacity(1.0f);
    // Stretches the whole strip over the item, inset by 2 px at the sides and 1 px above and
    // below: 96 by 18 px in an item of 100 by 20.
    if (highlightStrip.isValid())
        g.drawImage(highlightStrip, area.getX() + 2, area.getY() + 1, area.getWidth() - 4, area.getHeight() - 2,
                    0, 0, highlightStrip.getWidth(), highlightStrip.getHeight());

    // The base finds its highlight colour in this look, so the colour is changed for one call and
    // then put back. Without the restore, the id would stay transparent for every later reader,
    // and the next highlighted item would save the transparent value.
    const auto fill = findColour(juce::PopupMenu::highlightedBackgroundColourId);
    setColour(juce::PopupMenu::highlightedBackgroundColourId, juce::Colours::transparentBlack);
    LookAndFeel_V2::drawPopupMenuItem(g, area, isSeparator, isActive, isHighlighted, isTicked, hasSubMenu, text,
                                      shortcutKeyText, icon, textColour);
    setColour(juce::PopupMenu::highlightedBackgroundColourId, fill);
}

void CustomLookAndFeel::drawMenuBarBackground(juce::Graphics&, int, int, bool, juce::MenuBarComponent&)
{
}

void CustomLookAndFeel::drawComboBox(juce::Graphics& g, int width, int height, bool isMouseButtonDown,
                                     int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox& box)
{
    const auto background = box.findColour(juce::ComboBox::backgroundColourId);

    // With pictures, the arrow's place comes from the box size alone; the button rectangle passed
    // in matters only to the vector drawing below.
    if (usesComboBoxImages(height))
    {
        drawComboBoxImages(g, width, height, background, box.isEnabled(), isMouseButtonDown,
                           box.hasKeyboardFocus(false) || box.isMouseOver(true));
        return;
    }

    const auto button = box.findColour(juce::ComboBox::buttonColourId);
    g.fillAll(background);
    g.setColour(isMouseButtonDown ? button : background);
    g.fillRect(buttonX, buttonY, buttonW, buttonH);
    g.setColour(box.findColour(juce::ComboBox::outlineColourId));
    g.drawRect(0, 0, width, height);

    if (box.isEnabled())
    {
        const auto x = (float) buttonX, y = (float) buttonY, w = (float) buttonW, h = (float) buttonH;
        juce::Path arrows;
        arrows.addTriangle(x + 0.5f * w, y + 0.15f * h, x + 0.8f * w, y + 0.45f * h, x + 0.2f * w, y + 0.45f * h);
        arrows.addTriangle(x + 0.5f * w, y + 0.85f * h, x + 0.8f * w, y + 0.55f * h, x + 0.2f * w, y + 0.55f * h);
        g.setColour(isMouseButtonDown ? background : button);
        g.fillPath(arrows);
    }
}

// The arrow may fall short of the box by at most 4 px, so a 17 px arrow serves boxes up to 21 px
// high. Before setImages the slot holds an invalid image and the answer is false.
bool CustomLookAndFeel::usesComboBoxImages(int height) const
{
    return comboArrow[normalImage].isValid() && comboArrow[normalImage].getHeight() >= height - 4;
}

void CustomLookAndFeel::drawComboBoxImages(juce::Graphics& g, int width, int height, const juce::Colour& background,
                                           bool enabled, bool pressed, bool hot) const
{
    g.fillAll(background);
    drawBevel(g, 0, 0, width, height, 1, juce::Colour::fromRGBA(57, 57, 57, 153),
              juce::Colour::fromRGBA(148, 148, 148, 153), true, true);

    // Disabled outranks pressed, and pressed outranks hot, so a press shows even while the mouse
    // is over the box.
    const auto& arrow = ! enabled ? comboArrow[disabledImage]
                        : pressed ? comboArrow[downImage]
                        : hot     ? comboArrow[overImage]
                                  : comboArrow[normalImage];
    g.setOpacity(1.0f);
    // A 16 by 17 arrow in a box of 100 by 21 lands at (82, 2), which leaves 2 px free to the right
    // and below.
    g.drawImageAt(arrow, width - 18, height - 19);

    // Ends at width - 18, where the arrow begins, so the strip does not cover it. The box's text
    // is a child component and is painted later, on top.
    if (enabled && hot && highlightStrip.isValid())
        g.drawImage(highlightStrip, 2, 1, width - 20, height - 2, 0, 0, highlightStrip.getWidth(),
                    highlightStrip.getHeight());
}

juce::Font CustomLookAndFeel::getComboBoxFont(juce::ComboBox& box)
{
    return juce::Font(defaultSansSerifName, juce::jmin(0.85f * (float) box.getHeight(), 24.0f), juce::Font::plain);
}

void CustomLookAndFeel::drawLinearSliderBackground(juce::Graphics& g, int x, int y, int width, int height,
                                                   float sliderPos, float minSliderPos, float maxSliderPos,
                                                   const juce::Slider::SliderStyle style, juce::Slider& slider)
{
    // The three horizontal styles get no track; the others keep the base drawing.
    if (style == juce::Slider::LinearHorizontal || style == juce::Slider::TwoValueHorizontal
        || style == juce::Slider::ThreeValueHorizontal)
        return;

    LookAndFeel_V2::drawLinearSliderBackground(g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos,
                                               style, slider);
}

void CustomLookAndFeel::fillResizableWindowBackground(juce::Graphics& g, int, int, const juce::BorderSize<int>&,
                                                      juce::ResizableWindow&)
{
    // Does not consult ResizableWindow::backgroundColourId, so changing the grey in the table has
    // no effect on this fill.
    g.fillAll(juce::Colours::black);
}

void CustomLookAndFeel::positionDocumentWindowButtons(juce::DocumentWindow&, int titleBarX, int titleBarY,
                                                      int titleBarW, int, juce::Button* minimiseButton,
                                                      juce::Button* maximiseButton, juce::Button* closeButton,
                                                      bool)
{
    // The buttons are 23 px wide and set edge to edge, 3 px from the right: with right at 400 they
    // start at 374, 351 and 328. Each place is fixed, so a window without a maximise button keeps
    // a gap there.
    const int right = titleBarX + titleBarW;
    const int y = titleBarY + 4;

    if (closeButton != nullptr)
        closeButton->setBounds(right - 26, y, 23, 23);
    if (maximiseButton != nullptr)
        maximiseButton->setBounds(right - 49, y, 23, 23);
    if (minimiseButton != nullptr)
        minimiseButton->setBounds(right - 72, y, 23, 23);
}
