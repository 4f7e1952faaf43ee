#pragma once
// The hardware side of one ParameterManager: the unit's controls in (soft take-over for
// the knobs, values applied on the message thread), the plug-in's changes out while this
// instance holds the LINK, the snapshot of the panel, the LINK claim and release, the
// connection state, the body colour and the keep-alive.
//
// Threads:
// - The unit's control changes and notes, its keep-alive, colour and LINK identity arrive
//   on the MIDI receive thread (the 300 ms check's notices on the message thread). Values
//   from the unit are posted to the manager and applied on the message thread; only the
//   overdub off controls and the tap and nudge handler act on the MIDI thread itself.
// - Messages to the unit are written from the message thread and the MIDI receive thread.
//   Any other thread (the audio thread: host automation, the end of a Release FX, the AUTO
//   tempo) hands them over: channel messages through a lock-free queue, the tempo as a
//   flag, both sent by the message thread within 10 ms.
// - The LINK state, connection state, plug-and-play and channel live in the manager as
//   atomics; the LINK identity is guarded by its own small lock (message and MIDI threads).
#include <JuceHeader.h>

#include <atomic>
#include <mutex>

#include "params/HardwareLink.h"
#include "link/TvqMidi.h"
#include "params/LockFreeQueue.h"
#include "params/MessageThreadCallbacks.h"

class ParameterManager;
class ParameterElement;

class UnitLink final : public HardwareLink,
                       public TvqMidi::ListenerForConnect,
                       public TvqMidi::ListenerForReceive,
                       private MessageThreadCallbacks::Target
{
public:
    explicit UnitLink(ParameterManager& manager);
    ~UnitLink() override;

    //==== HardwareLink
    void joinLink() override;
    void leaveLink() override;
    bool isSending() const override;
    void sendMidiRequestToHardware(int row, float hostValue) override;
    void sendMidiRequest(int row, int value) override;
    void sendAdditionalMidiRequest(int index, int value) override;
    void SendBpmToHardware() override;
    void setPlugAndPlay(bool on) override;
    bool IsConnect() const override;
    void NotifyLinkIdentity(const char* identity) override;
    void keepAliveTick() override { RegularCommandSendProcess(); }
    void ReqLinkOff(int status) override;
    void ReqDeviceColor() override;
    void sendSnapShot() override;

    void RegularCommandSendProcess();

    //==== notices of the process-wide link
    void NotifyConnectStatus(TvqMidi* link, bool connected, int colour) override;
    void NotifyMidiRecieved(TvqMidi* link, const juce::uint8* bytes) override;
    void NotifyLinkOff(TvqMidi* link, const juce::uint8* id) override;

    //==== receiving steps (MIDI thread)
    void setParameterNotifyForMidi(int row, int midiValue);
    void setParameterNotifyForAdditionalMidi(int index, int value);
    void SetONCommandForAdditionalMidi(int index, int value);
    void SetOFFCommandForAdditionalMidi(int index, int value);
    void SetRollStopForMidi();
    static int convertMidiScalingForXPad(int midiValue);
    static int convertMidiScalingForReleaseLever(int midiValue);

    //==== state
    TvqMidi* getMidiLink() const noexcept { return midiLink.load(); }
    juce::String getLinkIdentity() const;
    bool isSnapshotRunning() const noexcept { return snapshotStep >= 0; }

    // The rows the snapshot sends, in order, one every kSnapshotStepMs.
    static constexpr int kSnapshotRows = 33;
    static const int snapshotRows[kSnapshotRows];
    static constexpr int kSnapshotStepMs = 20;
    static constexpr int kHandOverMs = 10;

private:
    enum TimerIds { kSnapshotTimer = 1, kHandOverTimer = 2 };

    struct ChannelMessage
    {
        juce::uint8 bytes[3] {};
    };

    void timerCallback(int timerId) override;
    void handleAsyncUpdate() override {}

    bool mayWriteHere() const noexcept;
    void sendChannelMessage(juce::uint8 status, juce::uint8 data1, juce::uint8 value);
    void sendHandedOver();
    void sendBpmNow();
    void sendSnapshotRow(int row);
    // A fresh identity and, queued with it, the claim that names it (or the release).
    void renewAndSend(TvqMidi* link, bool claim);
    void registerWithLink(bool on);

    ParameterManager& manager;
    std::atomic<TvqMidi*> midiLink { nullptr };
    bool registered = false;   // message thread
    const bool proTools;

    mutable std::mutex identityLock;
    char identityText[33] {};
    // One identity renewed and queued at a time (the message thread's claims, and the MIDI
    // thread's once the unit answers its colour): the unit confirms claims in the order they
    // were queued, so its last answer names the newest identity.
    std::mutex claimLock;

    LockFreeQueue<ChannelMessage> handOver { 256 };
    std::atomic<bool> tempoPending { false };
    std::atomic<int> handOverDropped { 0 };

    int snapshotStep = -1;   // message thread

    // Last: the callbacks stop before any other member goes.
    MessageThreadCallbacks callbacks { *this };

    JUCE_DECLARE_NON_COPYABLE(UnitLink)
};
