#pragma once
// Wakes the message thread as soon as another thread queued something for it.
//
// An eventfd watched by JUCE's Linux event loop: wake() writes it (one write(2), no lock,
// no allocation: fit for the audio thread) and the loop calls the target at its next turn.
// Every loop that runs JUCE's messages polls the descriptors registered with it: the
// Standalone's, the plug-in message thread of JUCE's VST3 and LV2 wrappers (a poll every
// millisecond while no host run loop drives them), and a VST3 host's IRunLoop once the
// plug-in's window is attached (JUCE's wrapper hands it every registered descriptor).
// A flag makes repeated wakes before the target runs write once.
//
// The descriptor is registered and unregistered on the message thread (JUCE's VST3 wrapper
// passes each change on to the host's run loop, on the host's UI thread): at once when made
// or closed there, otherwise by a message posted to it. It stays open until it is no longer
// watched, so a loop never polls a closed or reused descriptor. Without a message manager
// (a manifest generator, a fuzzer) or off Linux there is no descriptor and wake() does
// nothing: the owner's timer delivers instead.
#include <JuceHeader.h>

#include <memory>

class ReportWaker
{
public:
    // What the wake reaches (message thread).
    class Target
    {
    public:
        virtual ~Target() = default;
        virtual void wokenUp() = 0;
    };

    explicit ReportWaker(Target& target);
    ~ReportWaker();   // closes

    // Any thread, real-time safe: the target runs at the loop's next turn.
    void wake() noexcept;
    // Any thread: waits for a call of the target in flight; none reaches it afterwards.
    void close();

private:
    class Core;
    std::shared_ptr<Core> core;

    JUCE_DECLARE_NON_COPYABLE(ReportWaker)
};
