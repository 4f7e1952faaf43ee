#pragma once
// The message-thread callbacks of one object: timers by id and one asynchronous update.
//
// A host may destroy a plug-in instance on its own thread while the plug-in's message thread
// is running one of the instance's timer callbacks, and JUCE neither waits for a callback in
// flight nor for one already on its way. So the JUCE timers and the update live apart from
// their owner: every callback runs under one lock and only while its owner is still there;
// close() takes that lock (waiting for a callback in flight) and detaches the owner, and the
// JUCE objects themselves are destroyed on the message thread, after any callback that had
// already been dispatched to them.
#include <JuceHeader.h>

#include <atomic>
#include <memory>

class MessageThreadCallbacks
{
public:
    // What the callbacks reach (message thread).
    class Target
    {
    public:
        virtual ~Target() = default;
        virtual void timerCallback(int timerId) = 0;
        virtual void handleAsyncUpdate() = 0;
    };

    static constexpr int kMaxTimerId = 127;   // timer ids 0..127

    explicit MessageThreadCallbacks(Target& target);
    ~MessageThreadCallbacks();   // closes

    // Any thread (JUCE's own timer rules).
    void startTimer(int timerId, int intervalMs);
    void stopTimer(int timerId);
    bool isTimerRunning(int timerId) const;
    int getTimerInterval(int timerId) const;   // 0 when the timer is not running
    void triggerAsyncUpdate();
    void cancelPendingUpdate();

    // Stops every timer and the update and waits for a callback in flight; a callback already
    // dispatched does nothing until a timer or the update is started again.
    void stopAll();
    // Any thread: stopAll, and no callback reaches the target ever again.
    void close();

private:
    class Core;
    std::shared_ptr<Core> core;

    JUCE_DECLARE_NON_COPYABLE(MessageThreadCallbacks)
};
