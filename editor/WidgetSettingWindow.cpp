/*
 * Builds the settings panel from controls it owns, lays them out on fixed editor coordinates and
 * spreads one string over three text lines. The constructor creates every control before any
 * layout, because resized() dereferences them all without a check. The panel registers itself as
 * listener, but its callbacks are empty, so a click or a choice has no effect here beyond the
 * control's own state. Text reaches the labels only through setDisplayString(), and until then
 * those three lines are blank.
 */
#include "editor/WidgetSettingWindow.h"

#include "skins/SkinImageSets.h"

namespace
{
// Also the height of each label's box in resized(). The three text rows are 22 pixels apart, so at
// 17 a gap of 5 is left between them.
constexpr float kLabelFontHeight = 17.0f;
constexpr float kButtonFontHeight = 15.0f;

// The panel's buttons and separators always come from the built-in Black set, decoded
// straight from its bytes, so neither the skin nor a Resources file changes them.
juce::Image blackImage(const char* data, int size)
{
    // The cache goes by the data's address, so both separators share one decoded image. Data that
    // can't be decoded gives a null image.
    return juce::ImageCache::getFromMemory(data, size);
}

std::unique_ptr<WidgetLabel> makeLabel(const juce::String& name, const juce::String& text)
{
    auto l = std::make_unique<WidgetLabel>(name, text);
    l->setFont(juce::Font(kLabelFontHeight, juce::Font::plain));
    return l;
}

// A fixed point on the editor, placed relative to the panel.
void place(juce::Component& c, const juce::Component& panel, int x, int y, int w, int h)
{
    // With the panel at (366, 100), editor point (386, 110) becomes (20, 10). A move of the panel
    // without a change of size doesn't call resized(), so the children then move along with it.
    c.setBounds(x - panel.getX(), y - panel.getY(), w, h);
}
} // namespace

WidgetSettingWindow::WidgetSettingWindow(const juce::String& name)
    : juce::ImageComponent(name)
{
    pnpLabel = makeLabel("PnP Label", "Plug&Play");
    addAndMakeVisible(*pnpLabel);

    onButton = std::make_unique<juce::ToggleButton>("ON");
    offButton = std::make_unique<juce::ToggleButton>("OFF");
    for (auto* b : { onButton.get(), offButton.get() })
    {
        b->setName(b->getButtonText());
        addAndMakeVisible(*b);
        // Buttons of one group under the same parent switch each other off. Neither is on at
        // first: the owner has to choose one.
        b->setRadioGroupId(1);
        b->addListener(this);
    }

    upperSeparator = std::make_unique<juce::ImageComponent>("");
    upperSeparator->setImage(blackImage(ResourceBlack::vst_413, ResourceBlack::vst_413Size));
    addAndMakeVisible(*upperSeparator);

    midiChannel = std::make_unique<juce::ComboBox>("MidiChannel");
    midiChannel->setEditableText(false);
    midiChannel->setJustificationType(juce::Justification::left);
    // The item id is the channel itself, 1 to 16; a combo box keeps id 0 for "nothing selected".
    for (int ch = 1; ch <= 16; ++ch)
        midiChannel->addItem(juce::String(ch), ch);
    midiChannel->addListener(this);   // never made a child: it is never seen

    bodyColourLabel = makeLabel("BodyColour Label", "Body Color");
    addAndMakeVisible(*bodyColourLabel);

    bodyColour = std::make_unique<juce::ComboBox>("BodyColour");
    bodyColour->setEditableText(false);
    bodyColour->setJustificationType(juce::Justification::left);
    bodyColour->addItem("Auto", 1);
    bodyColour->addItem("Black", 2);
    bodyColour->addItem("White", 3);
    bodyColour->addItem("Platinum", 4);
    addAndMakeVisible(*bodyColour);
    bodyColour->addListener(this);

    lowerSeparator = std::make_unique<juce::ImageComponent>("");
    lowerSeparator->setImage(blackImage(ResourceBlack::vst_413, ResourceBlack::vst_413Size));
    addAndMakeVisible(*lowerSeparator);

    versionLabel = makeLabel("Version", {});
    rightsLabel = makeLabel("Rights", {});
    attributionLabel = makeLabel("Attribution", {});
    for (auto* l : { versionLabel.get(), rightsLabel.get(), attributionLabel.get() })
        addAndMakeVisible(*l);

    okButton = std::make_unique<WidgetSimpleImageButton>("OK", true);
    cancelButton = std::make_unique<WidgetSimpleImageButton>("CANCEL", true);
    for (auto* b : { okButton.get(), cancelButton.get() })
    {
        addAndMakeVisible(*b);
        b->setFont(juce::Font(kButtonFontHeight, juce::Font::plain));
        b->addListener(this);
    }

    const auto normal = blackImage(ResourceBlack::vst_410, ResourceBlack::vst_410Size);
    const auto over = blackImage(ResourceBlack::vst_411, ResourceBlack::vst_411Size);
    const auto down = blackImage(ResourceBlack::vst_412, ResourceBlack::vst_412Size);
    // Only the normal image is checked; if it is null, neither button is given images.
    if (normal.isValid())
    {
        okButton->setImages(normal, over, down, normal);
        cancelButton->setImages(normal, over, down, normal);
    }
}

WidgetSettingWindow::~WidgetSettingWindow()
{
    // This detaches the children without deleting them; the pointers below own them, and
    // midiChannel, which is no child, is freed only by its own reset.
    removeAllChildren();
    pnpLabel.reset();
    bodyColourLabel.reset();
    onButton.reset();
    offButton.reset();
    midiChannel.reset();
    bodyColour.reset();
    okButton.reset();
    cancelButton.reset();
    upperSeparator.reset();
    lowerSeparator.reset();
    versionLabel.reset();
    rightsLabel.reset();
    attributionLabel.reset();
}

void WidgetSettingWindow::paint(juce::Graphics& g)
{
    juce::ImageComponent::paint(g);
}

void WidgetSettingWindow::resized()
{
    const int labelHeight = (int) kLabelFontHeight;
    place(*pnpLabel, *this, 386, 110, 111, labelHeight);
    // The height must be set before the width is fitted, since the fitting keeps it and may size
    // the text by it; the width of 0 is only a placeholder.
    place(*onButton, *this, 387, 134, 0, 21);
    onButton->changeWidthToFitText();
    place(*offButton, *this, 473, 134, 0, 21);
    offButton->changeWidthToFitText();
    // The separator takes its image's size, so a null image leaves it 0 by 0 and unseen.
    place(*upperSeparator, *this, 366, 166, upperSeparator->getImage().getWidth(),
          upperSeparator->getImage().getHeight());
    place(*midiChannel, *this, 527, 207, 131, 21);
    place(*bodyColourLabel, *this, 386, 185, 111, labelHeight);
    place(*bodyColour, *this, 387, 207, 131, 21);
    place(*lowerSeparator, *this, 366, 238, lowerSeparator->getImage().getWidth(),
          lowerSeparator->getImage().getHeight());

    const int textY[] = { 125, 147, 169 };
    WidgetLabel* lines[] = { versionLabel.get(), rightsLabel.get(), attributionLabel.get() };
    for (int i = 0; i < 3; ++i)
    {
        // Set at each layout, so a text colour given to these labels from outside lasts only until
        // the next resize.
        lines[i]->setColour(juce::Label::textColourId, textLineColour());
        place(*lines[i], *this, 580, textY[i], 271, labelHeight);
    }

    place(*okButton, *this, 678, 213, 84, 28);
    place(*cancelButton, *this, 768, 213, 84, 28);
}

void WidgetSettingWindow::setDisplayString(const juce::String& text)
{
    displayText = text;
    // For "1.0\nRights\nThanks", first is 3 and second is 10, giving characters 0 to 2, 4 to 9 and
    // 11 onwards. Any further line feed stays in the attribution.
    const int first = text.indexOfChar('\n');
    const int second = first < 0 ? -1 : text.indexOfChar(first + 1, '\n');
    const auto version = first < 0 ? text : text.substring(0, first);
    // With a single line feed, the rights line takes all the rest and the attribution is emptied,
    // so no earlier text remains.
    const auto rights = first < 0 ? juce::String() : text.substring(first + 1, second < 0 ? text.length() : second);
    const auto attribution = second < 0 ? juce::String() : text.substring(second + 1);
    versionLabel->setText(version, juce::dontSendNotification);
    rightsLabel->setText(rights, juce::dontSendNotification);
    attributionLabel->setText(attribution, juce::dontSendNotification);
}
