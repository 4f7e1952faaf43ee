#pragma once
// The panel window of one plug-in instance: the front-panel picture with its 82 named
// children. The panel is the model's view: every gesture goes to the ParameterManager as
// a request, and what the manager sends back through its listener callbacks is queued
// and shown from the editor's asynchronous update, on the message thread.
#include <JuceHeader.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "editor/DisplayStrings.h"
#include "editor/EditorChildren.h"
#include "editor/EditorTimers.h"
#include "editor/WidgetSettingWindow.h"
#include "params/ParameterManager.h"
#include "widgets/BlinkControlInterface.h"
#include "widgets/WidgetReleaseLever.h"
#include "widgets/WidgetSlideSwitchKnob.h"
#include "widgets/WidgetXpadControl.h"

class Tvq7700pluginAudioProcessor;
class WidgetRotary;
class WidgetBlinkButton;
class WidgetImageSelector;
class WidgetSeesawButton;
class WidgetBlinkDigits;
class WidgetLevelMeter;

class Tvq7700pluginAudioProcessorEditor : public juce::AudioProcessorEditor,
                                          public EditorTimers,
                                          public juce::Button::Listener,
                                          public juce::Slider::Listener,
                                          public WidgetReleaseLever::Listener,
                                          public WidgetSlideSwitchKnob::Listener,
                                          public WidgetXpadControl::Listener,
                                          public ParameterManager::Listener,
                                          public juce::AsyncUpdater,
                                          public juce::ComboBox::Listener
{
public:
    explicit Tvq7700pluginAudioProcessorEditor(Tvq7700pluginAudioProcessor* processor);
    ~Tvq7700pluginAudioProcessorEditor() override;

    // One queued request.
    struct MessageQueue
    {
        int type = 0;
        int id = 0;
        int value = 0;
        juce::String text;
        juce::LinkedListPointer<MessageQueue> nextListItem;
    };

    // Request codes of the queue.
    enum RequestCode
    {
        ReqValue = 0x20009001,
        ReqBlink = 0x20009002,
        ReqString = 0x20009003,
        ReqParameterString = 0x20009004,
        ReqDisplayValue = 0x20009005,
        ReqDisplayBlink = 0x20009006,
        ReqLoadMenu = 0x20009007,
        ReqOverDubAnimation = 0x20009008,
        ReqMidiStatus = 0x20009009,
        ReqLoopAnimation = 0x2000900A,
        ReqBankShiftAnimation = 0x2000900B,
        ReqValueIntoReleaseFX = 0x2000900C,
        ReqBlinkIntoReleaseFX = 0x2000900D,
        ReqCustomizeLoadedIntoReleaseFX = 0x2000900E,
        ReqShowGfx = 0x2000900F
    };
    static constexpr int kStatusId = 54;   // id of the status and load requests

    //==== juce::Component
    void mouseDown(const juce::MouseEvent&) override;
    void paint(juce::Graphics&) override;
    // Given a window: the instance holds the plug-in's X error handler from then on.
    void parentHierarchyChanged() override;

    //==== timers: 0 the 250 ms blink tick, 1 the release-FX chase, 2 over-dub, 3 loop
    void timerCallback(int timerId) override;

    //==== input map
    void buttonClicked(juce::Button*) override;
    void buttonStateChanged(juce::Button*) override;
    void sliderValueChanged(juce::Slider*) override;
    void sliderDragStarted(juce::Slider*) override;
    void sliderDragEnded(juce::Slider*) override;
    void releaseLeverChanged(WidgetReleaseLever*) override;
    void releaseLeverDragStarted(WidgetReleaseLever*) override {}
    void releaseLeverDragEnded(WidgetReleaseLever*) override {}
    void slideSwitchChanged(WidgetSlideSwitchKnob*) override;
    void slideSwitchDragStarted(WidgetSlideSwitchKnob*) override {}
    void slideSwitchDragEnded(WidgetSlideSwitchKnob*) override {}
    void xpadControlChanged(WidgetXpadControl*, int type) override;
    void xpadControlDragStarted(WidgetXpadControl*) override;
    void xpadControlDragEnded(WidgetXpadControl*) override;

    //==== ParameterManager::Listener: each posts one request
    void setValueRequest(ParameterManager*, int row, int value) override;
    void setBlinkRequest(ParameterManager*, int row, bool on) override;
    void setStringRequest(ParameterManager*, int row, const juce::String& text) override;
    void setParameterStringRequest(ParameterManager*, int row, const juce::String& text) override;
    void setDisplayValueRequest(ParameterManager*, int display, int value) override;
    void setDisplayBlinkRequest(ParameterManager*, int display, bool on) override;
    void NotifyMidiStatusChanged(ParameterManager*, bool connected, int colour) override;
    void showOverDubAnimationRequest(ParameterManager*, unsigned short pads, int kind) override;
    void showLoopAnimationRequest(ParameterManager*, unsigned short slots, int kind) override;
    void showBankShiftDisplayAnimationRequest(ParameterManager*, int id, int on) override;
    void setValueRequestIntoReleaseFX(ParameterManager*, int row, int value) override;
    void setBlinkRequestIntoReleaseFX(ParameterManager*, int row, bool on) override;
    void updateGUIForLoadedCustomizeDataIntoReleaseFX(ParameterManager*, int a, int b) override;
    void sendShowGfxRequest(ParameterManager*, int id, bool show) override;
    void NotifyLinkOff(ParameterManager*) override;

    //==== settings panel lists
    void comboBoxChanged(juce::ComboBox*) override;

    //==== request queue
    void handleAsyncUpdate() override;
    // Any thread: appends one request and triggers the asynchronous update.
    void postQueue(int id, int value, const juce::String& text, int type);
    // LOAD: only queues the load request.
    void showLoadMenu(ParameterManager*);
    int getNumQueuedRequests() const;
    // A copy of the requests still waiting, oldest first.
    struct Request
    {
        int type, id, value;
        juce::String text;
        bool operator==(const Request& o) const { return type == o.type && id == o.id && value == o.value && text == o.text; }
    };
    std::vector<Request> getQueuedRequests() const;

    //==== request handlers (message thread)
    void setValueRequest(int row, int value);
    void setBlinkRequest(int row, int on);
    void setDisplayBlinkRequest(int display, int on);
    void updateGUIForLoadedCustomizeDataIntoReleaseFX(int a, int flag);
    void sendShowGfxRequest(int id, int show);

    //==== the display rules (shown on the panel from the model)
    void JudgeNormalDisplay(int row, int value);
    void JudgeNormalBlinkDisplay(int row, int on);
    void setStringRequest(int row, const juce::String& text);
    void setParameterStringRequest(int row, const juce::String& text);
    void setDisplayValueRequest(int display, int value);
    void showLoadMenu();
    void showOverDubAnimation(int pads, int kind);
    void showLoopAnimation(int slots, int kind);
    void showBankShiftAnimation(int id, int on);
    void setValueRequestIntoReleaseFX(int row, int value);
    void setBlinkRequestIntoReleaseFX(int row, int on);
    void UpDateIntoReleaseFXDisplayXPadSourceButton();
    void NotifyMidiStatusChanged(int status);
    void IsoFxAllParamUpdate();
    void SceneFxAllParamUpdate();
    void XPadUpdate();
    void SceneFxSub1ParamUpdate(int value);
    void ReleaseLeverParamUpdate(int position);
    // Timers 1 to 3: the release-FX chase, the end of the over-dub and loop displays.
    void animationTimerCallback(int timerId);

    //==== displays, labels and animations (EditorDisplays.cpp, EditorAnimations.cpp)
    void UpDateNormalDisplaySceneFXButton(int row, int value);
    void UpDateNormalDisplayOverDubButton(int value);
    void UpDateNormalDisplayReleaseFX(int row, int value);
    void UpDateNormalDisplayDefaultSw(int row, int value);
    void UpDateNormalDisplayUserSw(int row, int value);
    void UpDateNormalDisplayXpadFXButton(int row, int value);
    void UpDateDirectionDisplayXpadFXButton(int row, int state);
    void UpDateNormalDisplayBankLED(int row, int value);
    void SceneLEDUpdate();
    void BankButtonUpdate();
    void IsoFxParamUpdate(int row, int on);
    void SceneFxParamUpdate(int row, int on);
    void parseAndSetXpadString(const juce::String& text);
    bool GetReleaseFXNotAnimationFlag() const noexcept { return releaseFXNotAnimationFlag; }
    // Whether the X-PAD column takes part in the chase: XPAD on when it starts.
    void SetReleaseFXNotAnimationFlag();
    void ClearReleaseFXNotAnimationFlag();
    // A range pair: with a comma, minimum := the text before it and, when anything follows
    // it, maximum := the rest; without a comma both keep their values.
    static void parseMinMaxString(const juce::String& text, juce::String& minimum, juce::String& maximum);
    // The upper bound of Sub1 knob zone 0..3 for a Scene FX button row.
    static int GetMaxValueOfSub1Position(int position, int effectRow);
    int getReleaseFxStep() const noexcept { return releaseFxStep; }

    //==== LOAD (EditorLoad.cpp): the file dialog and the failure box, replaceable so that
    // tests open no window. The dialog calls back once, with juce::File() when cancelled.
    struct LoadDialog
    {
        virtual ~LoadDialog() = default;
        virtual void open(const juce::File& start, std::function<void(const juce::File&)> done) = 0;
    };
    struct LoadFailureBox
    {
        virtual ~LoadFailureBox() = default;
        virtual void show() = 0;
    };
    void setLoadSeams(std::shared_ptr<LoadDialog> dialog, std::shared_ptr<LoadFailureBox> box);
    static constexpr const char* kLoadFailureTitle = "TVQ-7700 Plug-in";
    static constexpr const char* kLoadFailureText = "The QCF file is corrupt. Loading has failed.";

    //==== blink clock
    void SetBlinkButtonStateInEditor(BlinkControlInterface::BlinkState phase);
    void ResetBlinkTimerState();

    //==== input helpers
    void simpleButtonNotify(juce::Button* button, int row);
    void initSettingWindow();
    // The LINK claim (1) or release (0) for this instance, to the unit.
    void sendLinkOffRequestToHardware(int status);

    //==== skins
    // Chooses the skin from the setting, applies it, repaints and has the model re-send
    // every value.
    void UpdateComponentImage();
    void updateComponentImage();          // Black
    void updateComponentImageWhite();     // White
    void updateComponentImageMetallic();  // Platinum

    //==== children
    juce::Component* getChild(int index) const noexcept
    {
        return index >= 0 && index < tvqeditor::kNumChildren ? children[(size_t) index].get() : nullptr;
    }
    juce::Component* getChild(const char* name) const noexcept { return getChild(tvqeditor::childIndex(name)); }
    WidgetSettingWindow& getSettingWindow() const noexcept { return *settingWindow; }
    const juce::Array<BlinkControlInterface*, juce::DummyCriticalSection>& getBlinkInterfaces() const noexcept
    {
        return blinkInterfaces;
    }
    bool getBlinkPhase() const noexcept { return blinkPhase; }

    // The backgrounds; the skin functions load them.
    juce::Image backgroundImage;
    juce::Image linkOffBackgroundImage;

private:
    ParameterManager& manager() const noexcept;
    void AddChildComponents();
    void dispatch(int type, int id, int value, const juce::String& text);
    int indexOf(const juce::Component* c) const noexcept;
    WidgetRotary* knobOfRow(int row) const noexcept;
    void showKnobValue(int row, int value);
    void settingsOk();
    void settingsCancel();
    void applySkin(int skinNumber);

    Tvq7700pluginAudioProcessor& owner;

    // The children, by table index (tvqeditor::kChildren); owned here, children of the
    // editor from assembly to teardown.
    std::array<std::unique_ptr<juce::Component>, (size_t) tvqeditor::kNumChildren> children;
    WidgetSettingWindow* settingWindow = nullptr;
    juce::DrawableButton* linkOffButton = nullptr;
    WidgetImageSelector* connectIndicator = nullptr;
    juce::Component* nudgePercent = nullptr;
    WidgetBlinkDigits* sevenSegments = nullptr;
    std::array<bool, (size_t) tvqeditor::kNumChildren> knobDragging {};

    juce::Array<BlinkControlInterface*, juce::DummyCriticalSection> blinkInterfaces;
    bool blinkPhase = false;

    juce::CriticalSection queueLock;
    juce::LinkedListPointer<MessageQueue> queueHead;
    juce::LinkedListPointer<MessageQueue>* queueTail = &queueHead;

    // Displays and animations.
    void setLit(WidgetBlinkButton* button, int state);
    void setLitWithText(int row, int state, int colourState);
    WidgetBlinkButton* buttonOfRow(int row) const noexcept;
    void postLabels(const DisplayStrings::LabelTexts& texts);
    void showSettingSwitch(int row, int value, int position);
    void allLabelsUpdate();
    void startChaseTimer(int position);
    void endStaleChaseMark();
    void ReleaseFXAnimationStart();
    void ReleaseFXAnimationConfig(int position);
    void ReleaseFXAnimationNow();
    void ReleaseFXAnimationEnd();
    void ReleaseFXAnimationStartXPadSection();
    void ReleaseFXAnimationEndXPadSection();
    void ReleaseFXAnimationEndIsoSection(int row);
    void ReleaseFXAnimationEndSceneSection(int row);
    void ReleaseFXAnimationEndSection(int row);
    void chaseStep(int step, int iso, int scene);
    void JudgeLoopAnimation(unsigned short mask, int kind);
    void LoopAnimation(unsigned short mask);
    void LoopAnimationOff();
    void JudgeOverDubAnimation(unsigned short mask, int kind);
    void OverDubAnimationStart();
    void OverDubAnimation(unsigned short changed, unsigned short sounding);
    void OverDubAnimationDisplayOff();
    void OverDubAnimationDirectButton(int row);
    void OverDubAnimationOff();
    void JudgeOverDubAnimationForXPad(unsigned short mask, int kind);
    void OverDubAnimationXPadBaseUpdate(unsigned short mute);
    void OverDubAnimationXPad(unsigned short positionBits, unsigned short mute);
    void BankShiftDisplay(int on);
    void BankShiftDisplayStart();
    void BankShiftDisplayOff();
    void UpDateIntoReleaseFXDisplayIsoFXButton(int row, int value);
    void UpDateIntoReleaseFXDisplaySceneFXButton(int row, int value);
    void UpDateIntoReleaseFXDisplayOverDubButton(int value);
    void UpDateIntoReleaseFXDisplayReleaseFX(int row, int value);
    void UpDateIntoReleaseFXDisplayUserSw(int row, int value);
    void UpDateIntoReleaseFXDisplayXPadTouch(int value);
    void UpDateIntoReleaseFXBlinkOverDubButton(int on);
    void customizeLoadFinished();

    std::shared_ptr<LoadDialog> loadDialog;
    std::shared_ptr<LoadFailureBox> loadFailureBox;

    uint16_t releaseFxStep = 0;
    int lastLeverPosition = 0;
    bool releaseFXNotAnimationFlag = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Tvq7700pluginAudioProcessorEditor)
};
