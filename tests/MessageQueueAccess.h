#pragma once
// JUCE's own message-queue step: dispatches one waiting message (or returns false when
// none waits and the argument is true). Declared here once for the tests that pump the
// message loop themselves (JUCE declares it only inside its modules).
namespace juce
{
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
}
