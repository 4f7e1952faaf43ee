/*
 * Sends the calls for a numbered timer to the JUCE clock or, if byHand was set at construction, to
 * a map of intervals that never fires.
 */
#include "editor/EditorTimers.h"

std::atomic<bool> EditorTimers::drivenByHand { false };

void EditorTimers::startTimer(int timerId, int intervalMs)
{
    if (byHand)
        running[timerId] = intervalMs;
    else
        clock.startTimer(timerId, intervalMs);
}

void EditorTimers::stopTimer(int timerId)
{
    if (byHand)
        running.erase(timerId);
    else
        clock.stopTimer(timerId);
}

bool EditorTimers::isTimerRunning(int timerId) const
{
    return byHand ? running.count(timerId) != 0 : clock.isTimerRunning(timerId);
}

int EditorTimers::getTimerInterval(int timerId) const
{
    if (! byHand)
        return clock.getTimerInterval(timerId);
    // A timer that is not running reports 0.
    const auto it = running.find(timerId);
    return it == running.end() ? 0 : it->second;
}
