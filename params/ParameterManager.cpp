#include "params/ParameterManager.h"

#include <cmath>

namespace
{
constexpr float kEpsilon = 1.0f / 8388608.0f;   // 2^-23

bool isHostOne(float f) noexcept { return f > 1.0f - kEpsilon && f < 1.0f + kEpsilon; }
bool isHostZero(float f) noexcept { return f > -kEpsilon && f < kEpsilon; }
bool isHostRow(int row) noexcept { return row >= 0 && row < tvqrow::kNumHostRows; }
static_assert(tvqrow::kNumRows <= WriterGate::kMergeRows, "every knob row may merge in the writer gate");

// A row with more steps than a list of states (a knob, not a switch, lever or strip).
bool isKnobRow(int row) noexcept
{
    constexpr int kLongestList = 16;
    return row >= 0 && row < tvqrow::kNumRows && gParaTable[row].kind == 0
           && gParaTable[row].maxValue - gParaTable[row].minValue + 1 > kLongestList;
}
} // namespace

using namespace tvqrow;

ParameterManager::ParameterManager()
{
    // Hosts create the plug-in on their own thread: the message thread is the one the
    // message manager names (set before any plug-in exists), not the constructing one.
    if (auto* mm = juce::MessageManager::getInstanceWithoutCreating())
        messageThread.store(mm->getCurrentMessageThread(), std::memory_order_release);
    for (int row = 0; row < kNumRows; ++row)
    {
        const auto& t = gParaTable[row];
        auto e = t.kind == 1 ? std::unique_ptr<ParameterElement>(new ParameterButton())
                             : std::make_unique<ParameterElement>();
        e->setParameter(t.defaultValue, t.name, t.minValue, t.maxValue);
        elements[(size_t) row] = std::move(e);
    }
    for (int d = 0; d < kNumDisplayRows; ++d)
    {
        const auto& t = gDispParaTable[d];
        auto e = std::make_unique<ParameterButton>();
        e->setParameter(t.defaultValue, t.name, t.minValue, t.maxValue);
        displayElements[(size_t) d] = std::move(e);
    }

    panelRules = createPanelRules(*this);
    tempoPanel = createTempoPanel(*this);
    hardwareLink = std::make_unique<NoUnit>();
    customizeSource = createCustomizeSource();
    customizeSource->setSlotNotice([this](unsigned b, unsigned s, bool l) { NotifySampleLoaded(b, s, l); });
    customizeSource->getFactoryValues(defaultCustomizeValues);
    setAllCustomizeData();

    // Timers need a message loop; a manifest generator or a fuzzer has none.
    if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
    {
        callbacks.startTimer(kTimerTempoBlink, 1000);
        callbacks.startTimer(kTimerKeepAlive, 1500);
        callbacks.startTimer(kTimerDrain, 10);
    }
}

ParameterManager::~ParameterManager()
{
    shutDown();
}

void ParameterManager::shutDown()
{
    hardwareLink->leaveLink();   // nothing from the unit reaches a manager being taken down
    waker.close();
    callbacks.close();
}

void ParameterManager::setHardwareLink(std::unique_ptr<HardwareLink> l)
{
    if (! l)
        return;
    hardwareLink->leaveLink();
    hardwareLink = std::move(l);
    hardwareLink->joinLink();
}

void ParameterManager::setCustomizeSource(std::unique_ptr<CustomizeSource> c)
{
    if (! c)
        return;
    customizeSource = std::move(c);
    customizeSource->setSlotNotice([this](unsigned b, unsigned s, bool l) { NotifySampleLoaded(b, s, l); });
    customizeSource->getFactoryValues(defaultCustomizeValues);
    setAllCustomizeData();
}

bool ParameterManager::onMessageThread() const noexcept
{
    const auto thread = messageThread.load(std::memory_order_acquire);
    return thread != nullptr && juce::Thread::getCurrentThreadId() == thread;
}

void ParameterManager::learnMessageThread() noexcept
{
    // The manager's callbacks run on the message thread: a wrapper that made another thread
    // the message thread after the manager was created is followed here.
    const auto current = juce::Thread::getCurrentThreadId();
    if (messageThread.load(std::memory_order_relaxed) != current)
        messageThread.store(current, std::memory_order_release);
}

bool ParameterManager::isHostPlaying() const noexcept
{
    return pluginLayer != nullptr && pluginLayer->getPlayState();
}

//==============================================================================
// Changes for the writer

WriterGate::Change ParameterManager::makeChange(ChangeKind kind, int row, int value, float f) noexcept
{
    WriterGate::Change c;
    c.kind = kind;
    c.row = row;
    c.value = value;
    c.f = f;
    // A knob's value from the host or the engine may take the place of its earlier one
    // while nothing but other knobs' values waits after that one; every other change counts
    // on its own (a press, a lever, a toggle, a rule's follow-up).
    c.merge = (kind == hostAutomation || kind == engineValue) && isKnobRow(row);
    return c;
}

void ParameterManager::applyChange(const WriterGate::Change& d)
{
    switch (d.kind)
    {
        case ruleFollowUp: handleDeferredChange(d.row, d.value); break;
        case unitValue:
            // Whatever raised the row's echo request since the value was taken in, the
            // unit's own value does not go back to it.
            if (auto* e = getElement(d.row))
                e->setMidiOutRequest(false);
            handleDeferredChange(d.row, d.value);
            break;
        case hostAutomation: setParameter(d.row, d.f, true); break;
        case engineValue: setParameter(d.row, d.f, false); break;
        case ownChangeToHost:
            setParameterNotifyingHost(d.row, d.f, false);
            if (d.value != 0)
                NotifyToGuiSetRequestValue(d.row, getParameterRaw(d.row), false);
            break;
        case panelValue: setParameterNotifyForGuiNow(d.row, d.value); break;
        case panelToggle: setToggleButtonNotifyForGuiNow(d.row); break;
        case panelSlide: setSlideSwitchNotifyForGuiNow(d.row, d.value); break;
        case unitMuteShown:
            if (getParameterRaw(OverDubButton) == 0)
                panelRules->JudgeButtonDisplayGroup(d.row, RollButton, HihatButton);
            NotifyToGuiSetRequestValue(d.row, 1, false);
            break;
        case releaseHeldBankShift:
            if (getParameterRaw(BankShiftButton) != 0)
            {
                setParameter(BankShiftButton, 0.0f, false);
                reportRuleChange(BankShiftButton);
            }
            break;
        case endReleaseFx: panelRules->EndReleaseFX(d.value != 0); break;
        default: break;
    }
}

void ParameterManager::queuedChangeApplied()
{
    if (onMessageThread())
        deliverQueuedNotifications();
}

void ParameterManager::changeDropped(const WriterGate::Change& d)
{
    // The host goes back to the row's own value, which its dropped one did not change.
    if (d.kind == hostAutomation)
        reportToHost(d.row);
}

void ParameterManager::setParameterFromHost(int row, float f)
{
    if (! validRow(row) || std::isnan(f))
        return;
    auto c = makeChange(hostAutomation, row, 0, f);
    // Hosts deliver automation on the thread that processes the next block, which need not
    // be the last block's: off the message thread the value never locks or allocates.
    c.realtime = ! onMessageThread();
    gate.write(c);
}

void ParameterManager::requestChange(int row, float f, bool notifyHost)
{
    if (! validRow(row) || std::isnan(f))
        return;
    auto c = makeChange(notifyHost ? ownChangeToHost : engineValue, row, 0, f);
    c.keep = ! notifyHost;   // the engine's own (AUTO following the host)
    gate.write(c);
}

void ParameterManager::EndReleaseFX(bool viaMessage)
{
    auto c = makeChange(endReleaseFx, 0, viaMessage ? 1 : 0);
    c.keep = true;
    gate.write(c);
}

void ParameterManager::postUnitMuteShown(int row)
{
    gate.write(makeChange(unitMuteShown, row));
}

//==============================================================================
// Main change path

void ParameterManager::setParameter(int row, float f, bool fromHost)
{
    if (! validRow(row) || std::isnan(f))
        return;

    // Stopped-transport automation neither triggers the X-PAD sounds or the pad nor
    // switches the Noise effect. A refused value that differs from the row's goes back to
    // the host, so that it shows what the plug-in holds (the host's echo of it is equal,
    // and is not answered again).
    if (fromHost && ! isHostPlaying())
        if ((row >= KickButton && row <= HihatButton) || row == XpadPosition || row == XpadTouch
            || row == NoiseButton)
        {
            refuseHostValue(row, f);
            return;
        }

    if (row == XpadPosition)
    {
        // The host's position row drives the engine's: 0 is "not touched", 1..5 positions 0..4.
        auto& position = *elements[XpadPosition];
        position.setParameterFloat(f);
        f = elements[XpadDspPosition]->getParameterFloat(position.getParameter() - 1);
        row = XpadDspPosition;
        fromHost = true;
    }

    auto& e = *elements[(size_t) row];
    const int oldValue = e.getParameter();
    const int newValue = e.convertDawToRawScaling(f);

    if (panelRules->ConvertBankShiftModeForSetParameter(row, newValue, oldValue)
        || panelRules->ConvertXPadExclusiveForSetParameter(row, newValue, oldValue)
        || panelRules->CheckIsMuteOrDeleteOn(row, newValue, oldValue))
        return;

    tempoPanel->CheckNudgeTimerState(row, newValue, oldValue);

    if (row == HoldButton && newValue == 1 && getParameterRaw(OverDubButton) == 1)
    {
        if (fromHost)
            refuseHostValue(row, f);
        return;
    }

    const bool fromPanel = e.isGuiReqValue(f);
    if (fromHost)
        e.requestToMidiOut(newValue, true);

    if (row == ReleaseLever || getParameterRaw(ReleaseLever) == 0
        || ! panelRules->SetParameterIntoReleaseFXMain(row, newValue, f, fromPanel))
        NormalSetParameter(row, newValue, f, oldValue, fromPanel);

    panelRules->CheckBankSelectedState();
}

void ParameterManager::refuseHostValue(int row, float f)
{
    const auto& e = *elements[(size_t) row];
    if (e.convertDawToRawScaling(f) != e.getParameter())
        reportToHost(row);
}

void ParameterManager::NormalSetParameter(int row, int newValue, float f, int oldValue, bool fromPanel)
{
    if (! validRow(row))
        return;
    auto& e = *elements[(size_t) row];
    if (e.isNecessaryToMidiOut(f, false))
        sendToHardware(row, f);
    if (fromPanel)
        e.setTakeOverFlag(false);   // the unit's control must pick the new value up again
    if (newValue == oldValue)
        return;

    SetEdge(row, newValue);
    panelRules->GroupExlusive(row, newValue);
    e.setParameter(newValue);
    NotifyToGuiSetRequestValue(row, newValue, fromPanel);
}

void ParameterManager::SetEdge(int row, int value)
{
    if (! validRow(row))
        return;
    bool stored = false;
    if (edgeUp != nullptr && (value >= 1 || row == XpadDspPosition))
    {
        edgeUp[row].store(1, std::memory_order_relaxed);
        stored = true;
    }
    else if (edgeDown != nullptr && value <= 0)
    {
        edgeDown[row].store(1, std::memory_order_relaxed);
        stored = true;
    }
    if (stored && edgePending != nullptr)
        edgePending->store(1, std::memory_order_release);

    if (row == AutoButton && value == 1)
        tempoPanel->RestartTap();
    if (row == TapButton && value == 1 && getParameterRaw(NudgePlusButton) == 0
        && getParameterRaw(NudgeMinusButton) == 0)
        tempoPanel->CalcTapBPM();
    if (row == ReleaseLever && getParameterRaw(ReleaseLever) == 0 && value > 0)
        panelRules->SetReleaseFXStartPhase();
}

//==============================================================================
// Host-notifying and panel paths

void ParameterManager::setParameterNotifyingHost(int row, float f, bool)
{
    if (! validRow(row) || std::isnan(f))
        return;

    if (row == TapButton && isHostOne(f))
        panelRules->ExclusiveTapOn(TapButton, true);
    if (row == OverDubButton && isHostOne(f))
        panelRules->ExclusiveOverDubOn(OverDubButton, true);
    if (row == HoldButton && isHostOne(f) && getParameterRaw(OverDubButton) == 1)
        return;   // Hold cannot be switched on during overdub
    if (row == ReleaseLever && isHostZero(f))
        panelRules->EndReleaseFX(true);

    if (row == XpadDspPosition)
    {
        // The engine's position has no gesture and the host never sees it; the host's
        // position row follows on the message thread.
        setParameter(XpadDspPosition, f, false);
        postToSelf(XpadPosition, f <= -kEpsilon ? 0 : getParameterRaw(XpadDspPosition) + 1);
        return;
    }

    const bool gesture = isHostRow(row);
    if (gesture)
        emit({ Notification::gestureBegin, row, 0, 0.0f });

    if (pluginLayer != nullptr)
        pluginLayer->setParameterNotifyingHost(row, f);
    else
        setParameter(row, f, false);

    if (gesture)
        emit({ gMidiRcvTimerArray.findId(row) >= 0 ? Notification::gestureEndLater : Notification::gestureEnd,
               row, 0, 0.0f });
}

void ParameterManager::writePanelChange(ChangeKind kind, int row, int value)
{
    if (validRow(row))
        gate.write(makeChange(kind, row, value));
}

void ParameterManager::setParameterNotifyForGui(int row, int raw) { writePanelChange(panelValue, row, raw); }
void ParameterManager::setSlideSwitchNotifyForGui(int row, int raw) { writePanelChange(panelSlide, row, raw); }
void ParameterManager::setToggleButtonNotifyForGui(int row) { writePanelChange(panelToggle, row, 0); }

void ParameterManager::setParameterNotifyForGuiNow(int row, int raw)
{
    auto& e = *elements[(size_t) row];
    e.setParameterForGui(raw);
    setParameterNotifyingHost(row, e.getParameterFloat(raw), false);
    // A knob dragged on the panel keeps its gesture open until the panel closes it.
    if (gMidiRcvTimerArray.findId(row) >= 0)
        emit({ Notification::gestureTimerStop, row, 0, 0.0f });
}

void ParameterManager::setSlideSwitchNotifyForGuiNow(int row, int raw)
{
    panelRules->slideSwitchExclusive(row);
    auto& e = *elements[(size_t) row];
    e.setParameterForGui(raw);
    setParameterNotifyingHost(row, e.getParameterFloat(raw), false);
}

void ParameterManager::setToggleButtonNotifyForGuiNow(int row)
{
    auto& e = *elements[(size_t) row];
    const int current = panelRules->CheckSpecialProcess(row) ? e.GetReleaseFXRequestParam() : e.getParameter();
    const int newValue = current == 0 ? 1 : 0;

    int other = -1;
    if (panelRules->isNecessaryToExclusiveOff(row, other) && validRow(other) && other != row)
    {
        // The row switched off reaches the host before the pressed row.
        if (getParameterRaw(ReleaseLever) > 0 && row != ReleaseLever)
            e.SetFromGroupExclusiveRequestFlag();
        const bool bankRow = row >= BankLed1Button && row <= BankLed4Button;
        if (bankRow)
            panelRules->setBankChangeByPanel(true);
        // The unit switches its own bank LED; any other group's row is echoed to it.
        elements[(size_t) other]->setMidiOutRequest(! bankRow);
        setParameterNotifyingHost(other, 0.0f, false);
    }

    e.setParameterForGui(newValue);
    setParameterNotifyingHost(row, e.getParameterFloat(newValue), false);
    panelRules->setBankChangeByPanel(false);
}

void ParameterManager::postToSelf(int row, int value)
{
    gate.post(makeChange(ruleFollowUp, row, value));
    if (onMessageThread())
        callbacks.triggerAsyncUpdate();
}

void ParameterManager::postFromUnit(int row, int value)
{
    gate.post(makeChange(unitValue, row, value));
    callbacks.triggerAsyncUpdate();   // the MIDI thread may post a message
}

void ParameterManager::handleDeferredChange(int row, int value)
{
    if (! validRow(row))
        return;
    if ((row >= VinylBrakeSwitch && row <= BackSpinSwitch) || row == DefaultSwitch || row == UserSwitch)
        panelRules->slideSwitchExclusive(row);
    if (row == XpadTouch && value == 0 && getParameterRaw(HoldButton) == 0)
    {
        // Lifting the finger with Hold off clears the position.
        setParameterNotifyingHost(XpadDspPosition, -1.0f, false);
    }
    {
        const auto& e = *elements[(size_t) row];
        const int range = e.getMaxParameter() - e.getMinParameter();
        setParameterNotifyingHost(row, (float) e.getMinParameter() + (float) value / (float) range, false);
    }
    if (row >= BankLed1Button && row <= BankLed4Button)
        panelRules->clearBankChangeByMessage();
}

//==============================================================================
// Display dispatch

void ParameterManager::NotifyToGuiSetRequestValue(int row, int value, bool fromPanel)
{
    const bool overDubOn = getParameterRaw(OverDubButton) == 1;
    switch (row)
    {
        case TapButton: case NudgePlusButton: case NudgeMinusButton:
        case IsoLowVolume: case IsoMidVolume: case IsoHiVolume:
        case SceneVolume: case Sub1Volume: case Sub2Volume:
            if (! fromPanel)
                setValueRequestToGui(row, value);
            break;

        case XpadLevelVolume: case PitchVolume:
            if (! fromPanel)
                setValueRequestToGui(row, getParameterRaw(row));
            break;

        case HoldButton: case VinylBrakeSwitch: case EchoSwitch: case BackSpinSwitch:
            setValueRequestToGui(row, value);
            break;

        case BankShiftButton:
            if (! fromPanel)
                setValueRequestToGui(BankShiftButton, value);
            showBankShiftDisplayAnimationToGui(BankShiftButton, value);
            break;

        case RollButton: case KickButton: case SnareButton: case ClapButton: case HihatButton:
        {
            if (! overDubOn)
            {
                const int shown = getElementsDisplayParameter(row);
                setValueRequestToGui(row, shown);
                setBlinkRequestToGui(row, shown != 0);
            }
            else if (value != 0)
                showOverDubAnimationRequestToGui((uint16_t) row, 4);
            break;
        }

        case OverDubButton:
            showOverDubAnimationRequestToGui(0, value != 0 ? 1 : 5);
            setValueRequestToGui(OverDubButton, value != 0 ? 1 : 0);
            setBlinkRequestToGui(OverDubButton, value != 0);
            break;

        case XpadTouch:
            if (! overDubOn)
                setValueRequestToGui(XpadTouch, value);
            else if (value != 0 || getParameterRaw(DeleteButton) == 1 || getParameterRaw(MuteButton) != 0)
                showOverDubAnimationRequestToGui(XpadTouch, 4);
            break;

        case BpfEchoButton: case EchoButton: case NoiseButton: case SpiralUpButton: case ReverbUpButton:
        case HpfEchoButton: case LpfEchoButton: case CrushEchoButton: case SpiralDownButton:
        case ReverbDownButton:
            setValueRequestToGui(row, value != 0 ? 1 : 0);
            setBlinkRequestToGui(row, value != 0);
            break;

        case ReleaseLever:
            if (! fromPanel)
                setValueRequestToGui(ReleaseLever, value);
            displayElements[ReleaseLed]->setParameter(value);
            setDisplayValueRequestToGui(ReleaseLed, value);
            break;

        case BankLed1Button: case BankLed2Button: case BankLed3Button: case BankLed4Button:
            if (panelRules->JudgeBankLEDDisplayOKOrNG() != 0)
            {
                setValueRequestToGui(row, value != 0 ? 1 : 0);
                showBankShiftDisplayAnimationToGui(BankShiftButton, getParameterRaw(BankShiftButton));
            }
            break;

        case XpadDspPosition:
            if (! overDubOn)
                setValueRequestToGui(XpadDspPosition, value);
            break;

        default:
            if (validRow(row))
            {
                setValueRequestToGui(row, value != 0 ? 1 : 0);
                setBlinkRequestToGui(row, value != 0);
            }
            break;
    }
}

void ParameterManager::initializeGuiValue()
{
    for (int row = 0; row < kNumRows; ++row)
    {
        const int v = getParameterRaw(row);
        if (v != 0)
        {
            setValueRequestToGui(row, v);
            if (row >= IsolatorButton && row <= GateDriveButton)
                setBlinkRequestToGui(row, true);
            if (row >= BpfEchoButton && row <= ReverbDownButton)
                NotifyToGuiSetRequestValue(row, 1, false);
        }
        if ((row >= BankLed1Button && row <= BankLed4Button) || (row >= RollButton && row <= HihatButton)
            || row == OverDubButton)
            NotifyToGuiSetRequestValue(row, v, false);
        if (row == BankShiftButton)
        {
            if (v != 0)
            {
                gate.write(makeChange(releaseHeldBankShift));   // released by the writer
            }
            NotifyToGuiSetRequestValue(BankShiftButton, 0, false);
        }
    }

    for (int d = 0; d < kNumDisplayRows; ++d)
    {
        const int v = displayElements[(size_t) d]->getParameter();
        if (v != 0)
            setDisplayValueRequestToGui(d, v);
    }

    setDisplayBlinkRequestToGui(SevenSegments, false);
    tempoPanel->setBlinkOn(false);
    if (! isHostPlaying() && getParameterRaw(AutoButton) == 1)
    {
        setDisplayBlinkRequestToGui(SevenSegments, true);
        tempoPanel->setBlinkOn(true);
    }
}

//==============================================================================
// Getters

float ParameterManager::getParameter(int row) const noexcept
{
    return validRow(row) ? elements[(size_t) row]->getParameterFloat() : 0.0f;
}

juce::String ParameterManager::getParameterText(int row) const
{
    return validRow(row) ? elements[(size_t) row]->getParameterText() : juce::String();
}

juce::String ParameterManager::getParameterTextOf(int row, float hostValue) const
{
    if (! validRow(row))
        return {};
    const auto& e = *elements[(size_t) row];
    return e.getParameterTextOf(e.convertDawToRawScaling(hostValue));
}

juce::String ParameterManager::getParameterName(int row) const
{
    return validRow(row) ? elements[(size_t) row]->getParameterName() : juce::String();
}

//==============================================================================
// Listeners and notifications

void ParameterManager::addListener(Listener* l)
{
    jassert(juce::MessageManager::getInstanceWithoutCreating() == nullptr || onMessageThread());
    if (l == nullptr)
        return;
    listeners.addIfNotAlreadyThere(l);
    listenerCount.store(listeners.size(), std::memory_order_seq_cst);
}

void ParameterManager::removeListener(Listener* l)
{
    jassert(juce::MessageManager::getInstanceWithoutCreating() == nullptr || onMessageThread());
    listeners.removeFirstMatchingValue(l);
    listenerCount.store(listeners.size(), std::memory_order_seq_cst);
}

template <typename Callback>
void ParameterManager::callListeners(Callback&& call)
{
    // The most recently registered first; one removed during the call is skipped.
    const auto snapshot = listeners;
    for (int i = snapshot.size(); --i >= 0;)
        if (auto* l = snapshot.getUnchecked(i); listeners.contains(l))
            call(*l);
}

void ParameterManager::emitToListeners(const Notification& n)
{
    // With no panel registered the values stay complete in the elements, and a new panel
    // is brought up to date by initializeGuiValue after it registers.
    if (listenerCount.load(std::memory_order_seq_cst) == 0)
        return;
    emit(n);
}

void ParameterManager::emit(Notification n)
{
    n.epoch = reportFence.epoch();
    if (onMessageThread())
    {
        // While a restore on another thread holds the fence, this one waits in the queue
        // behind the others.
        const ReportFence::Pass pass(reportFence);
        if (pass)
        {
            deliverQueuedInPass();   // keep the order of changes made on other threads
            deliver(n);
            return;
        }
    }
    if (! notifications.push(n))
    {
        droppedNotifications.fetch_add(1, std::memory_order_relaxed);
        resendNeeded.store(true, std::memory_order_relaxed);
    }
    waker.wake();   // written once until the message thread drains
}

void ParameterManager::setValueRequestToGui(int row, int v) { emitToListeners({ Notification::value, row, v, 0.0f }); }
void ParameterManager::setBlinkRequestToGui(int row, bool on) { emitToListeners({ Notification::blink, row, on ? 1 : 0, 0.0f }); }
void ParameterManager::setDisplayValueRequestToGui(int d, int v) { emitToListeners({ Notification::displayValue, d, v, 0.0f }); }
void ParameterManager::setDisplayBlinkRequestToGui(int d, bool on) { emitToListeners({ Notification::displayBlink, d, on ? 1 : 0, 0.0f }); }
void ParameterManager::NotifyMidiStatusChangedToGui(bool c, int colour) { emitToListeners({ Notification::midiStatus, c ? 1 : 0, colour, 0.0f }); }
void ParameterManager::showOverDubAnimationRequestToGui(uint16_t pads, int kind) { emitToListeners({ Notification::overDubAnimation, pads, kind, 0.0f }); }
void ParameterManager::showLoopAnimationToGui(uint16_t slots, int kind) { emitToListeners({ Notification::loopAnimation, slots, kind, 0.0f }); }
void ParameterManager::showBankShiftDisplayAnimationToGui(int row, int v) { emitToListeners({ Notification::bankShiftAnimation, row, v, 0.0f }); }
void ParameterManager::setValueRequestToGuiIntoReleaseFX(int row, int v) { emitToListeners({ Notification::valueIntoReleaseFX, row, v, 0.0f }); }
void ParameterManager::setBlinkRequestToGuiIntoReleaseFX(int row, bool on) { emitToListeners({ Notification::blinkIntoReleaseFX, row, on ? 1 : 0, 0.0f }); }
void ParameterManager::updateGUIForLoadedCustomizeDataIntoReleaseFXToGui(int a, int b) { emitToListeners({ Notification::customizeLoaded, a, b, 0.0f }); }
void ParameterManager::sendShowGfxRequestToGui(int id, bool show) { emitToListeners({ Notification::showGfx, id, show ? 1 : 0, 0.0f }); }
void ParameterManager::NotifyLinkOffToGui() { emitToListeners({ Notification::linkOff, 0, 0, 0.0f }); }

void ParameterManager::reportToHost(int row)
{
    if (isHostRow(row))
        emit({ Notification::hostValue, row, 0, 0.0f });   // the value is read when delivered
}

void ParameterManager::reportRuleChange(int row)
{
    if (! isHostRow(row))
        return;
    emit({ Notification::gestureBegin, row, 0, 0.0f });
    reportToHost(row);
    emit({ Notification::gestureEnd, row, 0, 0.0f });
}

void ParameterManager::sendToHardware(int row, float hostValue)
{
    if (hardwareLink->isSending())
        emit({ Notification::hardwareSend, row, 0, hostValue });
}

void ParameterManager::UpDateRequestSeceneFXToGui(int row, int value)
{
    if (row < BpfEchoButton || row > ReverbDownButton)
        return;
    setValueRequestToGui(row, value != 0 ? 1 : 0);
    setBlinkRequestToGui(row, value != 0);
}

void ParameterManager::setDisplayParameterRaw(int d, int v)
{
    if (d < 0 || d >= kNumDisplayRows)
        return;
    displayElements[(size_t) d]->setParameter(v);
    setDisplayValueRequestToGui(d, v);
}

void ParameterManager::deliver(const Notification& n)
{
    using N = Notification;
    switch (n.kind)
    {
        case N::value: callListeners([&](Listener& l) { l.setValueRequest(this, n.a, n.b); }); break;
        case N::blink: callListeners([&](Listener& l) { l.setBlinkRequest(this, n.a, n.b != 0); }); break;
        case N::displayValue: callListeners([&](Listener& l) { l.setDisplayValueRequest(this, n.a, n.b); }); break;
        case N::displayBlink: callListeners([&](Listener& l) { l.setDisplayBlinkRequest(this, n.a, n.b != 0); }); break;
        case N::midiStatus: callListeners([&](Listener& l) { l.NotifyMidiStatusChanged(this, n.a != 0, n.b); }); break;
        case N::overDubAnimation:
            callListeners([&](Listener& l) { l.showOverDubAnimationRequest(this, (unsigned short) n.a, n.b); });
            break;
        case N::loopAnimation:
            callListeners([&](Listener& l) { l.showLoopAnimationRequest(this, (unsigned short) n.a, n.b); });
            break;
        case N::bankShiftAnimation:
            callListeners([&](Listener& l) { l.showBankShiftDisplayAnimationRequest(this, n.a, n.b); });
            break;
        case N::valueIntoReleaseFX:
            callListeners([&](Listener& l) { l.setValueRequestIntoReleaseFX(this, n.a, n.b); });
            break;
        case N::blinkIntoReleaseFX:
            callListeners([&](Listener& l) { l.setBlinkRequestIntoReleaseFX(this, n.a, n.b != 0); });
            break;
        case N::customizeLoaded:
            callListeners([&](Listener& l) { l.updateGUIForLoadedCustomizeDataIntoReleaseFX(this, n.a, n.b); });
            break;
        case N::showGfx: callListeners([&](Listener& l) { l.sendShowGfxRequest(this, n.a, n.b != 0); }); break;
        case N::linkOff: callListeners([&](Listener& l) { l.NotifyLinkOff(this); }); break;

        case N::gestureBegin:
            // A report made before a restore never reaches the host after it (an end does:
            // it ends only a gesture that was begun).
            if (pluginLayer != nullptr && n.epoch == reportFence.epoch())
                pluginLayer->beginParameterChangeGesture(n.a);
            break;
        case N::hostValue:
            // The row's value now, not the one it had when the report was queued: a report
            // delivered after later changes (the unit's thread) never takes the host back to
            // a value the row no longer has.
            if (pluginLayer != nullptr && n.epoch == reportFence.epoch())
                pluginLayer->sendValueToHost(n.a, getParameter(n.a));
            break;
        case N::gestureEnd:
            if (pluginLayer != nullptr)
                pluginLayer->endParameterChangeGesture(n.a);
            break;
        case N::gestureEndLater:
        {
            int interval = 20;
            const int id = gMidiRcvTimerArray.findId(n.a, &interval);
            if (id >= 0)
                callbacks.startTimer(id, interval);   // restarted by every further value
            break;
        }
        case N::gestureTimerStop:
        {
            const int id = gMidiRcvTimerArray.findId(n.a);
            if (id >= 0)
                callbacks.stopTimer(id);
            break;
        }
        case N::hardwareSend: hardwareLink->sendMidiRequestToHardware(n.a, n.f); break;
        case N::tempoTask: tempoPanel->runTask(n.a, n.b); break;
        default: break;
    }
}

void ParameterManager::deliverQueuedNotifications()
{
    // While a restore on another thread holds the fence, the queue waits for its end.
    const ReportFence::Pass pass(reportFence);
    if (pass)
        deliverQueuedInPass();
}

void ParameterManager::deliverQueuedInPass()
{
    Notification n;
    while (notifications.pop(n))
        deliver(n);
    if (resendNeeded.exchange(false, std::memory_order_relaxed))
        resendAllValues();
}

void ParameterManager::dispatchPendingNotifications()
{
    deliverQueuedNotifications();
    // Queued changes run here, never inside another change, and only while no block
    // writes (the audio thread applies them while the host is processing).
    if (gate.drain())
        deliverQueuedNotifications();
}

bool ParameterManager::hasPendingNotifications() const noexcept
{
    return ! notifications.isEmpty() || gate.hasQueued();
}

void ParameterManager::resendAllValues()
{
    // Some notifications were lost to a full queue: bring the panel up to date as a whole.
    for (int row = 0; row < kNumRows; ++row)
        NotifyToGuiSetRequestValue(row, getParameterRaw(row), false);
    for (int d = 0; d < kNumDisplayRows; ++d)
        setDisplayValueRequestToGui(d, displayElements[(size_t) d]->getParameter());
}

void ParameterManager::timerCallback(int timerId)
{
    learnMessageThread();
    if (timerId == kTimerDrain)
    {
        dispatchPendingNotifications();
        return;
    }
    if (timerId >= kTimerTapNudge && timerId <= kTimerNudgeDisplay)
    {
        tempoPanel->timerCallback(timerId);
        return;
    }
    if (timerId == kTimerKeepAlive)
    {
        hardwareLink->keepAliveTick();
        return;
    }
    const int row = gMidiRcvTimerArray.findParameterId(timerId);
    if (row != kNoRow)
    {
        // The last value from the unit was 20 ms ago: the gesture ends.
        if (pluginLayer != nullptr)
            pluginLayer->endParameterChangeGesture(row);
        callbacks.stopTimer(timerId);
    }
}

void ParameterManager::handleAsyncUpdate()
{
    learnMessageThread();
    dispatchPendingNotifications();
}

void ParameterManager::wokenUp()
{
    learnMessageThread();
    dispatchPendingNotifications();
}

//==============================================================================
// Customize values

int ParameterManager::getCustomizeData(int index) const noexcept
{
    if (index < 0 || index >= tvqcustomize::kNumValues)
        return 0;
    return customizeValues[(size_t) index].load(std::memory_order_relaxed);
}

int ParameterManager::getDefaultCustomizeData(int index) const noexcept
{
    if (index < 0 || index >= tvqcustomize::kNumValues)
        return 0;
    return defaultCustomizeValues[index];
}

void ParameterManager::setCustomizeData(int index, int value) noexcept
{
    if (index >= 0 && index < tvqcustomize::kNumValues)
    {
        customizeSeq.fetch_add(1, std::memory_order_acq_rel);   // odd: a write is in progress
        customizeValues[(size_t) index].store(value, std::memory_order_release);
        customizeSeq.fetch_add(1, std::memory_order_release);
    }
}

void ParameterManager::setAllCustomizeData()
{
    int32_t values[tvqcustomize::kNumValues];
    customizeSource->getValues(values);
    customizeSeq.fetch_add(1, std::memory_order_acq_rel);
    for (int i = 0; i < tvqcustomize::kNumValues; ++i)
        customizeValues[(size_t) i].store(values[i], std::memory_order_release);
    customizeSeq.fetch_add(1, std::memory_order_release);
}

bool ParameterManager::copyCustomizeData(int32_t* dst, uint32_t* seqOut) const noexcept
{
    // A reader that overlaps a write sees the sequence change and reads again, so the copy
    // is never half old and half new. Writes are rare (a customize load), so a few tries do.
    // The values are stored with release and loaded with acquire: a reader that takes a
    // value of a write in progress then also sees that write's odd sequence (no fence,
    // which ThreadSanitizer cannot follow).
    for (int attempt = 0; attempt < 64; ++attempt)
    {
        const uint32_t before = customizeSeq.load(std::memory_order_acquire);
        if ((before & 1u) != 0)
            continue;
        for (int i = 0; i < tvqcustomize::kNumValues; ++i)
            dst[i] = customizeValues[(size_t) i].load(std::memory_order_acquire);
        if (customizeSeq.load(std::memory_order_relaxed) == before)
        {
            if (seqOut != nullptr)
                *seqOut = before;
            return true;
        }
    }
    return false;
}

void ParameterManager::SetSamplerBankAddressInfo(unsigned bank, float* base, unsigned capacityBytes,
                                                 float** const* startCells, float** const* endCells)
{
    customizeSource->SetSamplerBankAddressInfo(bank, base, capacityBytes, startCells, endCells);
}

void ParameterManager::NotifySampleLoaded(unsigned bank, unsigned, bool)
{
    if (bank > 3)
        return;
    // Through the writer, the panel told of the row after it.
    gate.write(makeChange(ownChangeToHost, BankLed1Button + (int) bank, 1, 0.0f));
}

bool ParameterManager::getEachSlotEnableState(int bank, int slot) const
{
    if (bank < 0 || bank > 3 || slot < 0 || slot > 3)
        return false;
    return customizeSource->getEachSlotEnableState(bank, slot);
}

bool ParameterManager::getBankEnableState(int bank) const
{
    for (int slot = 0; slot < 4; ++slot)
        if (getEachSlotEnableState(bank, slot))
            return true;
    return false;
}

//==============================================================================
// Settings and the unit

void ParameterManager::setPlugAndPlayStatus(bool on)
{
    if (on != plugAndPlay.load(std::memory_order_relaxed))
    {
        hardwareLink->setPlugAndPlay(on);
        connectionStatus.store(hardwareLink->IsConnect(), std::memory_order_relaxed);
    }
    plugAndPlay.store(on, std::memory_order_relaxed);
}

void ParameterManager::NotifyLinkOff(TvqMidi*, const char* identity)
{
    if (identity != nullptr)
        hardwareLink->NotifyLinkIdentity(identity);
    NotifyLinkOffToGui();
}

void ParameterManager::notifyToDisconnect() noexcept
{
    for (auto& e : elements)
        e->setTakeOverFlag(false);
}

bool ParameterManager::loadCustomizeData()
{
    if (loadGuard || loadDialogOpen)
        return true;
    loadGuard = true;
    const bool ok = finishCustomizeLoad(customizeSource->ReadCutomizeFile());
    loadGuard = false;
    return ok;
}

bool ParameterManager::beginCustomizeLoad()
{
    if (loadGuard || loadDialogOpen)
        return false;
    loadDialogOpen = true;
    return true;
}

bool ParameterManager::loadCustomizeData(const juce::File& chosen)
{
    loadDialogOpen = false;
    if (loadGuard)
        return true;
    loadGuard = true;
    const bool ok = finishCustomizeLoad(customizeSource->ReadCutomizeFile(chosen));
    loadGuard = false;
    return ok;
}

bool ParameterManager::finishCustomizeLoad(int result)
{
    setAllCustomizeData();   // the loaded values, or the factory values after a failure
    if (result == 1000)
    {
        SetCustomizeDataLoadedFlag(1);
        updateGUIForLoadedCustomizeDataIntoReleaseFXToGui(0, 1);
    }
    return result == 1000 || result == 1002;
}

void ParameterManager::logState(const juce::String& text)
{
    DBG(text);
    const juce::ScopedLock sl(stateLogLock);
    stateLog.add(text);
}

juce::StringArray ParameterManager::getLastStateLog() const
{
    const juce::ScopedLock sl(stateLogLock);
    return stateLog;
}
