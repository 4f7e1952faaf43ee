#pragma once
// The single owner of every control value of one plug-in instance. Every change, from the
// host, the panel, the hardware unit or the manager's own rules, passes through its change
// paths.
//
// Threads. A change is split into two parts:
//  - the state part: conversion, rules, store, edge flags. It never allocates, takes no
//    lock and does no I/O;
//  - the notify part: listener calls, reports and gestures to the host, values to the unit,
//    timers. It is emitted as small Notification records. On the message thread they are
//    delivered at once (after any older ones still queued); from any other thread they go
//    through a lock-free queue that the message thread drains as soon as its loop turns:
//    the first record queued since the last drain wakes it (params/ReportWaker.h), and a
//    10 ms timer drains too, for a loop that does not watch the wake. Every
//    report to the host, whoever made the change, goes from the message thread with the
//    row's value at delivery: the road every host turns into its own value (a VST3 host's
//    performEdit), and one that never asks a host to read values again.
// So listener registration and every listener call happen on the message thread only, and
// closing a panel can never race a callback.
//
// One writer. The state part of every change runs on one thread at a time: the holder of
// the writer gate (params/WriterGate.h: who may write when, what is queued, in which order
// it lands, what a restore drops). The manager describes each change as a ChangeKind and
// applies it when the gate says so. While the host is processing, the audio thread
// lands the queued changes at the start of the next block, in the order they were made;
// when it is not, the thread of the change lands them and then applies its own. A knob's
// later value may replace its earlier one only while nothing but other knobs' values waits
// after that one. Changes that a rule wants applied after the change in progress (row 53
// moving row 25, the rules' deferred switch-offs) go through the same queue with
// postToSelf: on the audio thread they land at the next block's start, a defined point of
// the stream.
//
// Values are atomics, read by the audio thread and the panel without locks.
#include <JuceHeader.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

#include "customize/CustomizeSource.h"
#include "params/HardwareLink.h"
#include "params/LockFreeQueue.h"
#include "params/MessageThreadCallbacks.h"
#include "params/PanelRules.h"
#include "params/ParameterElement.h"
#include "params/ParameterListener.h"
#include "params/ParameterTable.h"
#include "params/PluginLayer.h"
#include "params/ReportFence.h"
#include "params/ReportWaker.h"
#include "params/TempoPanel.h"
#include "params/WriterGate.h"

class BeatManager;
class BeatOverDubFunction;
class TvqMidi;

class ParameterManager : private MessageThreadCallbacks::Target, private ReportWaker::Target, private WriterGate::Client
{
public:
    using Listener = ParameterManagerListener;

    ParameterManager();
    ~ParameterManager() override;

    // Any thread, before anything the manager reaches is destroyed: the link leaves the unit
    // and the manager's timers and update stop, waiting for a callback in flight; no
    // callback runs afterwards. The destructor does it too.
    void shutDown();

    //==== collaborators (set by the processor)
    void setPluginLayer(PluginLayer* layer) noexcept { pluginLayer = layer; }
    void SetPointerBeatManagerObject(BeatManager* p) noexcept { if (p != nullptr) beatManager = p; }
    void SetPointerOverDubObject(BeatOverDubFunction* p) noexcept { if (p != nullptr) overDub = p; }
    void SetNullPointerBeatManagerObject() noexcept { beatManager = nullptr; }
    void SetNullPointerOverDubObject() noexcept { overDub = nullptr; }
    void SetPointerRollIndex(std::atomic<int>* p) noexcept { if (p != nullptr) rollIndex = p; }
    void SetPointerEdgeUp(std::atomic<int>* p) noexcept { if (p != nullptr) edgeUp = p; }
    void SetPointerEdgeDown(std::atomic<int>* p) noexcept { if (p != nullptr) edgeDown = p; }
    // Raised (release) after every edge stored, so that a reader need not look at every row.
    void SetPointerEdgePending(std::atomic<int>* p) noexcept { edgePending = p; }
    void SetPointerRollStopFlag(std::atomic<int>* p) noexcept { if (p != nullptr) rollStopFlag = p; }
    BeatManager* getBeatManager() const noexcept { return beatManager; }
    BeatOverDubFunction* getOverDub() const noexcept { return overDub; }
    std::atomic<int>* getRollIndexPointer() const noexcept { return rollIndex; }
    std::atomic<int>* getRollStopFlagPointer() const noexcept { return rollStopFlag; }
    // Takes back a rising edge the rules raised in this change (a loop the processor starts).
    void ClearEdgeUp(int row) noexcept { if (edgeUp != nullptr && validRow(row)) edgeUp[row].store(0); }

    //==== the parts other subsystems provide (replaceable, e.g. by tests)
    PanelRules& rules() noexcept { return *panelRules; }
    TempoPanel& tempo() noexcept { return *tempoPanel; }
    HardwareLink& link() noexcept { return *hardwareLink; }
    CustomizeSource& customize() noexcept { return *customizeSource; }
    void setPanelRules(std::unique_ptr<PanelRules> r) { if (r) panelRules = std::move(r); }
    void setTempoPanel(std::unique_ptr<TempoPanel> t) { if (t) tempoPanel = std::move(t); }
    // The old link leaves the unit before the new one joins it.
    void setHardwareLink(std::unique_ptr<HardwareLink> l);
    void setCustomizeSource(std::unique_ptr<CustomizeSource> c);

    //==== elements
    ParameterElement* getElement(int row) noexcept { return validRow(row) ? elements[(size_t) row].get() : nullptr; }
    ParameterElement* getDisplayElement(int d) noexcept
    {
        return d >= 0 && d < tvqrow::kNumDisplayRows ? displayElements[(size_t) d].get() : nullptr;
    }

    //==== change paths
    // The main change path, for the writer (see above); fromHost marks the host's automation.
    void setParameter(int row, float hostValue, bool fromHost = false);
    // The host's automation (any thread): applied at once when this thread may write,
    // otherwise queued for the writer's next safe point.
    void setParameterFromHost(int row, float hostValue);
    // A change the plug-in makes by itself off the panel (the engine, a sample load, the
    // unit's delete/mute release): setParameterNotifyingHost, or setParameter when notify
    // is false, through the writer.
    void requestChange(int row, float hostValue, bool notifyHost = true);
    // Stores as not-from-host with the row's change gesture and reports the row to the host.
    void setParameterNotifyingHost(int row, float hostValue, bool flag = false);
    // Panel paths (message thread).
    void setParameterNotifyForGui(int row, int raw);
    void setToggleButtonNotifyForGui(int row);
    void setSlideSwitchNotifyForGui(int row, int raw);
    void NormalSetParameter(int row, int newValue, float hostValue, int oldValue, bool fromPanel);
    void SetEdge(int row, int value);
    // The only route from a stored value to the panel.
    void NotifyToGuiSetRequestValue(int row, int value, bool fromPanel);
    // Re-sends every value to the listeners (after a panel is built or re-skinned).
    void initializeGuiValue();

    // Any thread: applies (row, raw value) through the host-notifying path at the writer's
    // next safe point (the message thread's dispatch, or the audio thread's next block).
    void postToSelf(int row, int value);
    // A value from the unit (MIDI thread): applied like postToSelf, and not sent back to it.
    void postFromUnit(int row, int value);
    // The unit's mute of an X-PAD sound (MIDI thread): the sound is shown lit through the writer.
    void postUnitMuteShown(int row);
    // The writer: a posted raw value through the host-notifying path (postToSelf's).
    void handleDeferredChange(int row, int value);

    //==== the writer gate (params/WriterGate.h)
    // The processor: prepared (or released) for processing.
    void setProcessingPrepared(bool prepared) noexcept { gate.setPrepared(prepared); }
    // Audio thread, at the start and the end of every block (also a block that does
    // nothing): the block takes the gate unless another thread holds or awaits it, and
    // applies what is queued. Never waits.
    void beginAudioBlock() noexcept { gate.beginAudioBlock(); }
    void endAudioBlock() noexcept { gate.endAudioBlock(); }
    // Any thread: whether the host counts as processing now (a block in the last lapse).
    bool isProcessing() const noexcept { return gate.isProcessing(); }
    // Whether the calling thread holds the gate.
    bool writesHere() const noexcept { return gate.writesHere(); }

    //==== getters (any thread, no locks)
    float getParameter(int row) const noexcept;
    juce::String getParameterText(int row) const;
    juce::String getParameterTextOf(int row, float hostValue) const;
    juce::String getParameterName(int row) const;
    int getParameterRaw(int row) const noexcept { return validRow(row) ? elements[(size_t) row]->getParameter() : 0; }
    int getParameterForGui(int row) const noexcept { return validRow(row) ? elements[(size_t) row]->getParameterForGui() : 0; }
    int getMaxParameter(int row) const noexcept { return validRow(row) ? elements[(size_t) row]->getMaxParameter() : 0; }
    int getElementsDisplayParameter(int row) const noexcept
    {
        return validRow(row) ? elements[(size_t) row]->getDisplayParameter() : 0;
    }
    int getDisplayParameterXPAD(int row) const noexcept { return getElementsDisplayParameter(row); }

    //==== listeners (message thread)
    void addListener(Listener* l);
    void removeListener(Listener* l);

    // True on the message thread, whichever thread created the manager (hosts create the
    // plug-in on their own thread). Takes no lock, unlike JUCE's own check: the audio thread
    // asks too.
    bool onMessageThread() const noexcept;
    // Any thread, no lock: the host's transport as the audio thread last saw it (false
    // without a plug-in layer).
    bool isHostPlaying() const noexcept;

    //==== one-line senders to the listeners (any thread)
    void setValueRequestToGui(int row, int value);
    void setBlinkRequestToGui(int row, bool on);
    void setDisplayValueRequestToGui(int display, int value);
    void setDisplayBlinkRequestToGui(int display, bool on);
    void NotifyMidiStatusChangedToGui(bool connected, int colour);
    void showOverDubAnimationRequestToGui(uint16_t pads, int kind);
    void showLoopAnimationToGui(uint16_t slots, int kind);
    void showBankShiftDisplayAnimationToGui(int row, int value);
    void setValueRequestToGuiIntoReleaseFX(int row, int value);
    void setBlinkRequestToGuiIntoReleaseFX(int row, bool on);
    void updateGUIForLoadedCustomizeDataIntoReleaseFXToGui(int a, int b);
    void sendShowGfxRequestToGui(int id, bool show);
    void NotifyLinkOffToGui();
    // Any thread: the value in force of the row goes to the host (the processor tells it
    // from the message thread).
    void reportToHost(int row);
    // Any thread: a row that a rule switched off or changed goes to the host in a gesture
    // of its own. Real-time safe.
    void reportRuleChange(int row);
    // Any thread: the row's value goes to a linked unit.
    void sendToHardware(int row, float hostValue);

    // A Scene FX row shown lit and blinking when on, off and still when off.
    void UpDateRequestSeceneFXToGui(int row, int value);
    void NotifyToGuiIntoReleaseFX(int row, int value, bool fromPanel)
    {
        panelRules->NotifyToGuiIntoReleaseFX(row, value, fromPanel);
    }

    //==== displays
    void setDisplayParameter(int display, float value) { panelRules->setDisplayParameter(display, value); }
    void setDisplayParameterRaw(int display, int value);
    void setDisplayBlinkParameter(int display, bool on) { setDisplayBlinkRequestToGui(display, on); }
    void showOverDubAnimationToGui(uint16_t pads, int kind) { panelRules->showOverDubAnimationToGui(pads, kind); }

    //==== host state chunk
    void getAllParameterState(juce::MemoryBlock& block) const;
    void setAllParameterState(const juce::MemoryBlock& block);
    void setAllParameterState(const void* data, size_t size);
    // What the last restore wrote to the debug log.
    juce::StringArray getLastStateLog() const;

    //==== customize values
    int getCustomizeData(int index) const noexcept;
    int getDefaultCustomizeData(int index) const noexcept;
    void setCustomizeData(int index, int value) noexcept;
    void setAllCustomizeData();   // takes the values in force from the customize source
    // Audio thread: a consistent copy of all customize values in force (false, and dst
    // partly written, only while writes keep overlapping every try).
    // *seqOut, when given, receives the write sequence at which the copy was consistent.
    bool copyCustomizeData(int32_t* dst, uint32_t* seqOut = nullptr) const noexcept;
    // The write sequence: unchanged (and even) while no customize value was written.
    uint32_t customizeSequence() const noexcept { return customizeSeq.load(std::memory_order_acquire); }
    void SetCustomizeDataLoadedFlag(int v) noexcept { customizeLoaded.store(v, std::memory_order_relaxed); }
    int GetCustomizeDataLoadedFlag() const noexcept { return customizeLoaded.load(std::memory_order_relaxed); }
    void SetSamplerBankAddressInfo(unsigned bank, float* base, unsigned capacityBytes, float** const* startCells,
                                   float** const* endCells);
    void SetSamplerBankGate(SamplerBankGate* bankGate) { customizeSource->setSamplerBankGate(bankGate); }
    // A slot of a sampler load: its bank's LED goes off (a restore lights its banks again after the load).
    void NotifySampleLoaded(unsigned bank, unsigned slot, bool loaded);
    bool getEachSlotEnableState(int bank, int slot) const;
    bool getBankEnableState(int bank) const;
    // The name shown for a loaded sampler slot (empty for an empty slot).
    juce::String getFileName(int bank, int slot) const { return customizeSource->getFileName(bank, slot); }
    int GetSamplerInfoStart(int bank, int slot) const { return customizeSource->getSlotInfo(bank, slot).start; }
    int GetSamplerInfoEnd(int bank, int slot) const { return customizeSource->getSlotInfo(bank, slot).end; }
    int GetSamplerBPM(int bank, int slot) const { return customizeSource->getSlotInfo(bank, slot).tempo; }
    bool GetSamplerInfoIsLoop(int bank, int slot) const { return customizeSource->getSlotInfo(bank, slot).loop; }
    uint32_t samplerInfoSequence() const { return customizeSource->slotInfoSequence(); }

    //==== tempo
    double GetInternalBPM() const { return tempoPanel->GetInternalBPM(); }
    bool SetInternalBPM(double bpm) { return tempoPanel->SetInternalBPM(bpm); }
    int CalcTimeParam(double bpm) { return tempoPanel->CalcTimeParam(bpm); }
    int64_t GetMicroTime() { return tempoPanel->GetMicroTime(); }
    int64_t GetMicroDurationUseTick(int64_t now, int64_t then) { return tempoPanel->GetMicroDurationUseTick(now, then); }
    bool GetAndClearIsTapResetFlag() { return tempoPanel->GetAndClearIsTapResetFlag(); }
    void processByMidi(int row, int value) { tempoPanel->processByMidi(row, value); }
    // Any thread: the tempo panel's runTask(task, arg) runs on the message thread, in order
    // with the other notifications.
    void postTempoTask(int task, int arg) { emit({ Notification::tempoTask, task, arg, 0.0f }); }
    // The manager's timers (the tempo panel runs 100..102).
    MessageThreadCallbacks& getTimers() noexcept { return callbacks; }

    //==== panel selectors read by the processor
    int JudgeBankSw() { return panelRules->JudgeBankSw(); }
    int JudgeReleaseFxSw() { return panelRules->JudgeReleaseFxSw(); }
    uint16_t GetOSCAndRollOFFRequest() { return panelRules->GetOSCAndRollOFFRequest(); }
    void ClearOSCAndRollOFFRequest() { panelRules->ClearOSCAndRollOFFRequest(); }
    int GetSamplerPlayState(int slot) { return panelRules->GetSamplerPlayState(slot); }
    // The end of a Release FX; from a thread that does not hold the gate (the audio thread
    // while a restore holds it) it is queued to the next block's start.
    void EndReleaseFX(bool viaMessage);

    //==== what the panel's displays and animations read (message thread)
    int JudgeBankLEDDisplayOKOrNG() { return panelRules->JudgeBankLEDDisplayOKOrNG(); }
    int GetReleaseFXIAnimationNowFlag() const { return panelRules->GetReleaseFXIAnimationNowFlag(); }
    void SetReleaseFXIAnimationEndFlag() { panelRules->SetReleaseFXIAnimationEndFlag(); }
    int UpdateCustomizeDataReleaseFXInfo() { return panelRules->UpdateCustomizeDataReleaseFXInfo(); }
    int JudgeXPadSectionUpDateOKOrNG() { return panelRules->JudgeXPadSectionUpDateOKOrNG(); }
    int GetGroupIndexIsOnIntoReleaseFX(int first, int last) { return panelRules->GetGroupIndexIsOnIntoReleaseFX(first, last); }
    int getParameterIntoReleaseFX(int row) { return panelRules->getParameterIntoReleaseFX(row); }
    uint16_t GetMuteCommand() { return panelRules->GetMuteCommand(); }
    uint16_t GetExclusiveCommand() { return panelRules->GetExclusiveCommand(); }
    uint16_t GetOverDubAnimationCommand() { return panelRules->GetOverDubAnimationCommand(); }

    //==== settings and the unit
    void setPlugAndPlayStatus(bool on);
    bool getPlugAndPlayStatus() const noexcept { return plugAndPlay.load(std::memory_order_relaxed); }
    bool GetConnectionStatus() const noexcept { return connectionStatus.load(std::memory_order_relaxed); }
    void setConnectionStatus(bool c) noexcept { connectionStatus.store(c, std::memory_order_relaxed); }
    // The unit's LINK identity message, or a local notice (no identity): tells the listeners.
    void NotifyLinkOff(TvqMidi* midiLink, const char* identity);
    // Every hardware control must pass the current value again before it moves it.
    void notifyToDisconnect() noexcept;
    void setParameterBeforeSnapShot() noexcept { notifyToDisconnect(); }
    void sendSnapShot() { hardwareLink->sendSnapShot(); }
    void ReqLinkOff(int status) { hardwareLink->ReqLinkOff(status); }
    void ReqDeviceColor() { hardwareLink->ReqDeviceColor(); }
    void setMidiCH(int channel) noexcept { midiChannel.store(juce::jlimit(0, 15, channel), std::memory_order_relaxed); }
    int getMidiCH() const noexcept { return midiChannel.load(std::memory_order_relaxed); }

    // The panel's LOAD: false only when a chosen file failed to load.
    bool loadCustomizeData();
    // The panel's LOAD in two steps around its file dialog: beginCustomizeLoad() is false
    // while a dialog or a load is already under way; loadCustomizeData(chosen) ends it and
    // loads the chosen file (juce::File() when the dialog was cancelled), with the same
    // result as loadCustomizeData().
    bool beginCustomizeLoad();
    bool loadCustomizeData(const juce::File& chosen);
    // Where the LOAD dialog starts.
    juce::File getLoadDialogStart() const { return customizeSource->getLoadDialogStart(); }

    std::atomic<int> skinSetting { 0 };    // 0 Auto, 1 Black, 2 White, 3 Platinum
    std::atomic<int> currentSkin { 1 };    // 1..3, written last by every skin application
    std::atomic<int> deviceColour { 1 };   // 1 Black, 2 White, 3 Platinum
    std::atomic<int> linkStatus { 0 };     // 0 none, 1 requested, 2 linked

    //==== message thread
    // Delivers every queued notification and deferred change.
    void dispatchPendingNotifications();
    bool hasPendingNotifications() const noexcept;
    // Notifications dropped because the queue was full (the panel is then re-sent every value).
    int getDroppedNotificationCount() const noexcept
    {
        return droppedNotifications.load(std::memory_order_relaxed);
    }

    static constexpr int kTimerTapNudge = 100, kTimerTempoBlink = 101, kTimerNudgeDisplay = 102,
                         kTimerKeepAlive = 112, kTimerDrain = 113;

private:
    struct Notification
    {
        enum Kind : uint8_t
        {
            // listener callbacks
            value, blink, displayValue, displayBlink, midiStatus, overDubAnimation, loopAnimation,
            bankShiftAnimation, valueIntoReleaseFX, blinkIntoReleaseFX, customizeLoaded, showGfx, linkOff,
            // host and unit
            gestureBegin, hostValue, gestureEnd, gestureEndLater, gestureTimerStop, hardwareSend,
            // the tempo panel's message-thread jobs
            tempoTask
        };
        uint8_t kind = value;
        int32_t a = 0;
        int32_t b = 0;
        float f = 0.0f;
        uint32_t epoch = 0;   // the report fence's when it was made (emit stamps it)
    };
    // What a change for the writer does when it lands (WriterGate::Change::kind).
    enum ChangeKind : uint8_t
    {
        ruleFollowUp,        // postToSelf: a raw value a rule applies after the change in progress
                             // (a deferred switch-off, row 25 following row 53, the bank a pad
                             // picks in BANK SHIFT), by the host-notifying path
        unitValue,           // postFromUnit: the same, for a value from the unit, not echoed to it
        hostAutomation,      // the host's automation
        engineValue,         // requestChange(row, f, false): the engine's own, the host not told
                             // (AUTO following the host)
        ownChangeToHost,     // requestChange(row, f): a change the plug-in makes by itself, told
                             // to the host (value != 0: the panel is told too; a sample load)
        panelValue,          // setParameterNotifyForGui(row, value)
        panelToggle,         // setToggleButtonNotifyForGui(row)
        panelSlide,          // setSlideSwitchNotifyForGui(row, value)
        unitMuteShown,       // the unit's mute of an X-PAD sound, shown lit
        releaseHeldBankShift,   // a held BANK SHIFT is let go (a panel built)
        endReleaseFx         // EndReleaseFX(value != 0)
    };
    static WriterGate::Change makeChange(ChangeKind kind, int row = 0, int value = 0, float f = 0.0f) noexcept;
    // WriterGate::Client: the dispatch of a change by its kind.
    void applyChange(const WriterGate::Change& change) override;
    void queuedChangeApplied() override;
    void changeDropped(const WriterGate::Change& change) override;
    void writePanelChange(ChangeKind kind, int row, int value);
    void setParameterNotifyForGuiNow(int row, int raw);
    void setToggleButtonNotifyForGuiNow(int row);
    void setSlideSwitchNotifyForGuiNow(int row, int raw);
    void setAllParameterStateNow(const void* data, size_t size);

    static bool validRow(int row) noexcept { return row >= 0 && row < tvqrow::kNumRows; }
    // The host's road refused a value for the row (a host row): the host hears the row's own.
    void refuseHostValue(int row, float hostValue);

    void emit(Notification n);
    void deliverQueuedNotifications();
    // The message thread, inside a pass of the report fence: delivers what is queued.
    void deliverQueuedInPass();
    void emitToListeners(const Notification& n);
    void deliver(const Notification& n);
    void resendAllValues();
    // Takes the values of a LOAD with its result: true for a load or a cancel.
    bool finishCustomizeLoad(int result);

    void timerCallback(int timerId) override;
    void handleAsyncUpdate() override;
    void wokenUp() override;
    void learnMessageThread() noexcept;

    void logState(const juce::String& text);
    // The restore's first step: BankShift, the lever, OverDub, Delete, Mute, Tap, Nudge, the
    // finger, Hold and the position go to rest through the host-notifying path; the Release FX
    // latches take the values about to be restored (the chunk's 52 host values).
    void bringPerformanceControlsToRest(const float* restoredValues);

    std::atomic<juce::Thread::ThreadID> messageThread { nullptr };
    std::array<std::unique_ptr<ParameterElement>, tvqrow::kNumRows> elements;
    std::array<std::unique_ptr<ParameterElement>, tvqrow::kNumDisplayRows> displayElements;

    template <typename Callback>
    void callListeners(Callback&& call);

    juce::Array<Listener*> listeners;   // message thread only
    std::atomic<int> listenerCount { 0 };

    LockFreeQueue<Notification> notifications { 8192 };
    // Keeps the host's reports apart from a state restore on another thread.
    ReportFence reportFence;
    // The writer gate and the changes that wait for it.
    WriterGate gate { *this };
    std::atomic<bool> resendNeeded { false };
    std::atomic<int> droppedNotifications { 0 };

    PluginLayer* pluginLayer = nullptr;
    BeatManager* beatManager = nullptr;
    BeatOverDubFunction* overDub = nullptr;
    std::atomic<int>* rollIndex = nullptr;
    std::atomic<int>* edgeUp = nullptr;
    std::atomic<int>* edgeDown = nullptr;
    std::atomic<int>* edgePending = nullptr;
    std::atomic<int>* rollStopFlag = nullptr;

    std::unique_ptr<PanelRules> panelRules;
    std::unique_ptr<TempoPanel> tempoPanel;
    std::unique_ptr<HardwareLink> hardwareLink;
    std::unique_ptr<CustomizeSource> customizeSource;

    std::array<std::atomic<int32_t>, tvqcustomize::kNumValues> customizeValues {};
    std::atomic<uint32_t> customizeSeq { 0 };   // odd while the values are being written
    int32_t defaultCustomizeValues[tvqcustomize::kNumValues] {};
    std::atomic<int> customizeLoaded { 0 };

    std::atomic<bool> plugAndPlay { true };
    std::atomic<bool> connectionStatus { false };
    std::atomic<int> midiChannel { 0 };
    bool loadGuard = false;
    bool loadDialogOpen = false;

    juce::CriticalSection stateLogLock;
    juce::StringArray stateLog;

    // Last: the wake and the callbacks stop before any other member goes.
    ReportWaker waker { *this };
    MessageThreadCallbacks callbacks { *this };

    // The panel's LOAD dialog may outlive its panel; it reaches the manager through this.
    JUCE_DECLARE_WEAK_REFERENCEABLE(ParameterManager)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ParameterManager)
};
