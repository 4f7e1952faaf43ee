// Construction, assembly, paint, blink clock and teardown of the panel editor.
#include "editor/PluginEditor.h"

#include "core/PluginProcessor.h"
#include "editor/PluginWindowErrors.h"
#include "editor/StandaloneDevices.h"
#include "editor/StandaloneWindow.h"
#include "skins/SkinResources.h"
#include "widgets/CustomLookAndFeel.h"
#include "widgets/WidgetBlinkButton.h"
#include "widgets/WidgetBlinkDigits.h"
#include "widgets/WidgetImageComponent.h"
#include "widgets/WidgetImageSelector.h"
#include "widgets/WidgetLabel.h"
#include "widgets/WidgetLevelMeter.h"
#include "widgets/WidgetRotary.h"
#include "widgets/WidgetSceneLedOpacity.h"
#include "widgets/WidgetSeesawButton.h"
#include "widgets/WidgetSimpleImageButton.h"
#include "widgets/WidgetStepLed.h"

using namespace tvqeditor;

namespace
{
constexpr int kBlinkTimer = 0, kChaseTimer = 1, kOverDubTimer = 2, kLoopTimer = 3;
// Each tick shows one phase, so a full dark and bright cycle takes two ticks, 500 ms.
constexpr int kBlinkIntervalMs = 250;

std::unique_ptr<juce::Component> makeChild(const ChildEntry& s)
{
    const juce::String name(s.name);
    switch (s.kind)
    {
        case ChildKind::simpleButton: return std::make_unique<WidgetSimpleImageButton>(name, false);
        case ChildKind::seesawButton: return std::make_unique<WidgetSeesawButton>(name);
        case ChildKind::blinkButton: return std::make_unique<WidgetBlinkButton>(name, false);
        case ChildKind::blinkButtonWithLabel: return std::make_unique<WidgetBlinkButton>(name, true);
        case ChildKind::stepLed: return std::make_unique<WidgetStepLed>(name);
        case ChildKind::sceneLed: return std::make_unique<WidgetSceneLedOpacity>(name);
        case ChildKind::image: return std::make_unique<WidgetImageComponent>(name);
        case ChildKind::levelMeter: return std::make_unique<WidgetLevelMeter>(name, true);
        case ChildKind::digits: return std::make_unique<WidgetBlinkDigits>(name);
        case ChildKind::rotary: return std::make_unique<WidgetRotary>(name);
        case ChildKind::slideSwitch: return std::make_unique<WidgetSlideSwitchKnob>(name, true);
        case ChildKind::xpad: return std::make_unique<WidgetXpadControl>(name);
        case ChildKind::lever: return std::make_unique<WidgetReleaseLever>(name);
        case ChildKind::linkOff: return std::make_unique<juce::DrawableButton>(name, juce::DrawableButton::ImageRaw);
        case ChildKind::selector: return std::make_unique<WidgetImageSelector>(name);
        case ChildKind::label: return std::make_unique<WidgetLabel>(name, juce::String());
        case ChildKind::settings: return std::make_unique<WidgetSettingWindow>(name);
    }
    // Reached only by a kind without a case above. AddChildComponents dereferences every child, so
    // a new kind needs its case here before the table uses it.
    return {};
}
} // namespace

Tvq7700pluginAudioProcessorEditor::Tvq7700pluginAudioProcessorEditor(Tvq7700pluginAudioProcessor* p)
    : juce::AudioProcessorEditor(p), owner(*p)
{
    // Children are created in kConstructionOrder but stored by table index, so lookups do not
    // depend on that order. The destructor walks the same order backwards.
    for (int i : kConstructionOrder)
        children[(size_t) i] = makeChild(kChildren[i]);
    // These casts are unchecked: each name must keep a table entry whose kind makes exactly this
    // widget class.
    settingWindow = static_cast<WidgetSettingWindow*>(getChild("SettingsWindow"));
    linkOffButton = static_cast<juce::DrawableButton*>(getChild("LINK OFF"));
    connectIndicator = static_cast<WidgetImageSelector*>(getChild("CONNECT"));
    nudgePercent = getChild("NudgePercent");
    sevenSegments = static_cast<WidgetBlinkDigits*>(getChild("7SegLed"));

    // Until a skin gives the panel its size.
    setSize(1016, 566);

    juce::LookAndFeel::setDefaultLookAndFeel(getDressedDefaultLook());
    AddChildComponents();
    endStaleChaseMark();
    UpdateComponentImage();
    // From here the manager can call back, so the children and the pointers the handlers use have
    // to be in place already.
    manager().addListener(this);

    blinkPhase = false;
    startTimer(kBlinkTimer, kBlinkIntervalMs);

    auto& pm = manager();
    const bool plugAndPlay = pm.getPlugAndPlayStatus();
    const bool connected = pm.GetConnectionStatus();
    connectIndicator->setCurrentIndex(plugAndPlay && connected ? 1 : 0);
    const int link = pm.linkStatus.load();
    // Set without notification, so showing the stored link state does not run buttonClicked as if
    // the user had pressed the button.
    linkOffButton->setToggleState(link > 0, juce::dontSendNotification);
    // Only status 1 repeats the request to the manager; a higher status lights the button and
    // sends nothing.
    if (link == 1)
        pm.ReqLinkOff(1);
    linkOffButton->setEnabled(plugAndPlay && connected);

    // This looks at the connection alone. With plug-and-play off but a connection present, the
    // exchange still runs while the indicator shows index 0 and LINK OFF is disabled.
    if (pm.GetConnectionStatus())
    {
        pm.ReqDeviceColor();
        pm.setParameterBeforeSnapShot();
        pm.sendSnapShot();
    }
    else
    {
        pm.notifyToDisconnect();
    }

    IsoFxAllParamUpdate();
    SceneFxAllParamUpdate();
    XPadUpdate();

    releaseFxStep = 0;
    lastLeverPosition = 0;
    releaseFXNotAnimationFlag = false;

    reportMissingStandaloneDevices(*p);
    keepStandaloneWindowsInPlace(*p);
    // Before the wrapper makes the panel's window (when JUCE's X connection is open by then):
    // making it can raise errors too.
    holdXErrorsWhileInstanceLives(*p, p->windowHold);
}

ParameterManager& Tvq7700pluginAudioProcessorEditor::manager() const noexcept
{
    return owner.getParameterManager();
}

void Tvq7700pluginAudioProcessorEditor::AddChildComponents()
{
    // Table order also sets the stacking: JUCE puts each added child in front of the earlier ones,
    // so reordering the table can cover a control.
    for (int i = 0; i < kNumChildren; ++i)
    {
        const auto& s = kChildren[i];
        auto& c = *children[(size_t) i];

        if (s.kind == ChildKind::rotary)
        {
            auto& knob = static_cast<WidgetRotary&>(c);
            if (s.ownAngles)
                knob.setRotaryAngle(kKnobStartAngle, kKnobEndAngle);
            addAndMakeVisible(knob);
            // An interval of 0 makes the slider continuous: 127.4 stays 127.4, and whoever needs a
            // whole number has to round it.
            knob.setRange(0.0, 255.0, 0.0);
            knob.setDoubleClickReturnValue(true, (double) s.doubleClick, juce::ModifierKeys());
            knob.setTextBoxStyle(juce::Slider::NoTextBox, false, 0, 0);
            knob.addListener(this);
            continue;
        }

        // Hidden children are added without being shown. A hidden image is the exception: it is
        // made visible here and hidden again in the switch below.
        if (s.hidden && s.kind != ChildKind::image)
            addChildComponent(c);
        else
            addAndMakeVisible(c);

        switch (s.kind)
        {
            case ChildKind::simpleButton:
            case ChildKind::seesawButton:
                static_cast<juce::Button&>(c).addListener(this);
                break;
            case ChildKind::blinkButton:
            case ChildKind::blinkButtonWithLabel:
                // The cast goes through the concrete widget class, because BlinkControlInterface
                // is a separate base and its pointer may need adjusting. The array only borrows
                // the widget; children owns it.
                blinkInterfaces.add(static_cast<WidgetBlinkButton*>(&c));
                static_cast<juce::Button&>(c).addListener(this);
                break;
            case ChildKind::digits:
                blinkInterfaces.add(static_cast<WidgetBlinkDigits*>(&c));
                break;
            case ChildKind::levelMeter:
                static_cast<WidgetLevelMeter&>(c).setCurrentLevel(0);
                break;
            case ChildKind::image:
                if (s.hidden)
                    c.setVisible(false);   // shown later by the graphics request
                break;
            case ChildKind::slideSwitch:
                static_cast<WidgetSlideSwitchKnob&>(c).addListener(this);
                break;
            case ChildKind::xpad:
                static_cast<WidgetXpadControl&>(c).addListener(this);
                // No pad touched unless Hold keeps the last one. With none touched already
                // nothing is set: opening the panel tells the host nothing.
                if (manager().getParameterRaw(tvqrow::HoldButton) != 1
                    && manager().getParameterRaw(tvqrow::XpadDspPosition) != -1)
                    manager().setParameterNotifyForGui(tvqrow::XpadDspPosition, -1);
                break;
            case ChildKind::lever:
                static_cast<WidgetReleaseLever&>(c).addListener(this);
                break;
            case ChildKind::linkOff:
                static_cast<juce::Button&>(c).addListener(this);
                // JUCE flips the toggle state before it calls buttonClicked, so the listener and
                // paint both see the new state.
                static_cast<juce::Button&>(c).setClickingTogglesState(true);
                break;
            // Nothing more to set up for these. A rotary has already left through the continue
            // above and is listed only so that the switch names each kind makeChild handles.
            case ChildKind::stepLed:
            case ChildKind::sceneLed:
            case ChildKind::rotary:
            case ChildKind::selector:
            case ChildKind::label:
            case ChildKind::settings:
                break;
        }
    }

    // The loop adds the settings window but not listeners for its inner lists and buttons. They
    // are hooked up here, so settingWindow must be set before this method runs.
    auto& w = *settingWindow;
    w.midiChannel->addListener(this);
    w.bodyColour->addListener(this);
    w.onButton->addListener(this);
    w.offButton->addListener(this);
    w.okButton->addListener(this);
    w.cancelButton->addListener(this);
    initSettingWindow();
}

void Tvq7700pluginAudioProcessorEditor::parentHierarchyChanged()
{
    // JUCE also calls this when the panel is taken out of its parent; without a peer there is no
    // window and nothing to hold.
    if (getPeer() != nullptr)
        holdXErrorsWhileInstanceLives(owner, owner.windowHold);
}

void Tvq7700pluginAudioProcessorEditor::paint(juce::Graphics& g)
{
    // Both conditions count: when the unit is disconnected the button may still be toggled on, but
    // it is disabled, so the normal background is drawn.
    const bool linkOff = linkOffButton->isEnabled() && linkOffButton->getToggleState();
    g.drawImageAt(linkOff ? linkOffBackgroundImage : backgroundImage, 0, 0, false);
}

void Tvq7700pluginAudioProcessorEditor::SetBlinkButtonStateInEditor(BlinkControlInterface::BlinkState phase)
{
    // Steadily lit or dark widgets are passed over. The blinking ones all get the same phase in
    // one pass, which keeps them in step.
    for (auto* b : blinkInterfaces)
        if (b->isBlink())
            b->setBlinkState(phase);
}

void Tvq7700pluginAudioProcessorEditor::ResetBlinkTimerState()
{
    // Restarting gives the dark phase its full 250 ms. With blinkPhase true the next tick shows
    // bright at 250 ms, and the one after shows dark at 500 ms.
    stopTimer(kBlinkTimer);
    blinkPhase = true;
    SetBlinkButtonStateInEditor(BlinkControlInterface::blinkDark);
    startTimer(kBlinkTimer, kBlinkIntervalMs);
}

void Tvq7700pluginAudioProcessorEditor::timerCallback(int timerId)
{
    if (timerId == kBlinkTimer)
    {
        // blinkPhase holds what this tick is to show, not what is on the panel now.
        SetBlinkButtonStateInEditor(blinkPhase ? BlinkControlInterface::blinkBright : BlinkControlInterface::blinkDark);
        blinkPhase = ! blinkPhase;
        return;
    }
    animationTimerCallback(timerId);
}

// The model marks a Release FX chase running when the lever leaves 0, and only a panel's
// chase ends the mark. With the lever back at 0 and no chase of this panel to end it (the
// lever let go while no panel was open, a panel closing), the mark is stale: it would keep
// the bank LEDs and the X-PAD section from being shown. With the lever still out the chase
// is under way: a panel opening shows it from its start and ends the mark as usual.
void Tvq7700pluginAudioProcessorEditor::endStaleChaseMark()
{
    auto& pm = manager();
    if (pm.getParameterRaw(tvqrow::ReleaseLever) == 0)
        pm.SetReleaseFXIAnimationEndFlag();
}

Tvq7700pluginAudioProcessorEditor::~Tvq7700pluginAudioProcessorEditor()
{
    endStaleChaseMark();
    // Stopped while the widgets still exist, since a tick reaches them through blinkInterfaces.
    for (int id : { kBlinkTimer, kChaseTimer, kOverDubTimer, kLoopTimer })
        stopTimer(id);
    if (auto* settings = getChild("Settings"))
        static_cast<juce::Button*>(settings)->removeListener(this);
    // Taken off before the queue is emptied, because a registered listener could still append
    // requests.
    manager().removeListener(this);
    // Only detaches the children; the unique_ptrs in the array delete them below.
    removeAllChildren();

    {
        const juce::ScopedLock sl(queueLock);
        // LinkedListPointer does not delete its nodes by itself, so requests still waiting would
        // leak. The tail pointed into the last of them and has to return to the head.
        queueHead.deleteAll();
        queueTail = &queueHead;
    }
    // Drops the borrowed pointers before their widgets are destroyed.
    blinkInterfaces.clear();

    for (auto i = kConstructionOrder.rbegin(); i != kConstructionOrder.rend(); ++i)
        children[(size_t) *i].reset();

    linkOffBackgroundImage = juce::Image();
    backgroundImage = juce::Image();
    // Posts may have left an update pending, and it must not be delivered to a destroyed editor.
    cancelPendingUpdate();
}
