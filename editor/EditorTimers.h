#pragma once
// The editor's numbered timers. In a plug-in they are JUCE's MultiTimer; where a test
// drives them by calling timerCallback itself (drivenByHand set before the editor is
// made), they only record which timers run at what interval, so that no callback ever
// comes from the clock while the test steps through ticks.
#include <JuceHeader.h>

#include <atomic>
#include <map>

class EditorTimers
{
public:
    EditorTimers() = default;
    virtual ~EditorTimers() = default;

    virtual void timerCallback(int timerId) = 0;

    void startTimer(int timerId, int intervalMs);
    void stopTimer(int timerId);
    bool isTimerRunning(int timerId) const;
    int getTimerInterval(int timerId) const;

    // Read when an editor is made: the test programs set it once at their start.
    static std::atomic<bool> drivenByHand;

private:
    struct Clock : juce::MultiTimer
    {
        explicit Clock(EditorTimers& o) : owner(o) {}
        void timerCallback(int timerId) override { owner.timerCallback(timerId); }
        EditorTimers& owner;
    };

    const bool byHand = drivenByHand.load();
    Clock clock { *this };
    std::map<int, int> running; // timer id -> interval, when driven by hand

    JUCE_DECLARE_NON_COPYABLE(EditorTimers)
};
