#pragma once
// The plug-in's default look: a dark colour table, the panel's text face, toggle buttons
// and combo boxes drawn from the built-in Black images, an image strip as the highlight
// of combo boxes and pop-up items, and a few plainer window drawings. One instance per
// process, installed by every editor as the process-wide default look. The images are
// handed in by the skins (getDressedDefaultLook); until then the look draws in lines.
#include <JuceHeader.h>

#include <atomic>

class CustomLookAndFeel : public juce::LookAndFeel_V2, public juce::DeletedAtShutdown
{
public:
    // The process-wide instance, created on first use; the caller does not own it.
    // A call made while the instance is being constructed gets nullptr.
    static CustomLookAndFeel* getInstance();

    CustomLookAndFeel();
    ~CustomLookAndFeel() override;

    // The images the look draws: the combo box arrow (normal, over, down, disabled), the
    // highlight strip and the toggle button's on and off images.
    struct Images
    {
        juce::Image comboArrow[4];
        juce::Image highlightStrip;
        juce::Image toggleOn;
        juce::Image toggleOff;
    };
    void setImages(const Images&);
    bool hasImages() const noexcept { return imagesSet; }

    // The face that stands for the library's default sans-serif face: "Verdana" when it
    // is among the installed families, else "DejaVu Sans" when that is, else the
    // library's own default sans-serif name (resolved by the library).
    static juce::String chooseSansSerifFace(const juce::StringArray& installedFamilies);

    // The faces that replace the library's default names.
    const juce::String& getDefaultSansSerifFaceName() const noexcept { return defaultSansSerifName; }

    juce::Typeface::Ptr getTypefaceForFont(const juce::Font&) override;

    void drawToggleButton(juce::Graphics&, juce::ToggleButton&, bool shouldDrawButtonAsHighlighted,
                          bool shouldDrawButtonAsDown) override;
    void changeToggleButtonWidthToFitText(juce::ToggleButton&) override;

    int getAlertBoxWindowFlags() override;
    int getDefaultScrollbarWidth() override;

    void drawPopupMenuBackground(juce::Graphics&, int width, int height) override;
    void drawPopupMenuItem(juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                           bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                           const juce::String& shortcutKeyText, const juce::Drawable* icon,
                           const juce::Colour* textColour) override;
    void drawMenuBarBackground(juce::Graphics&, int width, int height, bool isMouseOverBar,
                               juce::MenuBarComponent&) override;

    void drawComboBox(juce::Graphics&, int width, int height, bool isMouseButtonDown, int buttonX, int buttonY,
                      int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont(juce::ComboBox&) override;

    // Whether a box of this height is drawn from the arrow images (else in lines), and
    // that drawing for a box's state; hot means focused or under the mouse.
    bool usesComboBoxImages(int height) const;
    void drawComboBoxImages(juce::Graphics&, int width, int height, const juce::Colour& background, bool enabled,
                            bool pressed, bool hot) const;

    void drawLinearSliderBackground(juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                                    float minSliderPos, float maxSliderPos, const juce::Slider::SliderStyle,
                                    juce::Slider&) override;

    void fillResizableWindowBackground(juce::Graphics&, int w, int h, const juce::BorderSize<int>&,
                                       juce::ResizableWindow&) override;
    void positionDocumentWindowButtons(juce::DocumentWindow&, int titleBarX, int titleBarY, int titleBarW,
                                       int titleBarH, juce::Button* minimiseButton, juce::Button* maximiseButton,
                                       juce::Button* closeButton, bool positionTitleBarButtonsOnLeft) override;

private:
    enum ImageState
    {
        normalImage,
        overImage,
        downImage,
        disabledImage,
        numImageStates
    };

    static std::atomic<CustomLookAndFeel*> singletonInstance;
    static juce::CriticalSection singletonLock;

    juce::String defaultSansSerifName;
    juce::String defaultSerifName;
    juce::String defaultMonospacedName;
    juce::Image comboArrow[numImageStates];
    juce::Image highlightStrip;
    juce::Image toggleOn[numImageStates];
    juce::Image toggleOff[numImageStates];
    bool imagesSet = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(CustomLookAndFeel)
};
