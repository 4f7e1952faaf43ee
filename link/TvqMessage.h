#pragma once
// A small message to a listener on the message thread. The sender keeps no pointer to
// the listener: the message holds a weak reference, so a message still queued when its
// listener is destroyed finds no target and is dropped.
#include <JuceHeader.h>

class TvqMessageListener;

class TvqMessage : public juce::Message
{
public:
    TvqMessage() noexcept = default;
    TvqMessage(int first, int second, int third, void* pointer) noexcept
        : intParameter1(first), intParameter2(second), intParameter3(third), pointerParameter(pointer) {}
    ~TvqMessage() override = default;

    // Message thread: hands the message to its listener, if that still exists.
    void messageCallback() override;

    const int intParameter1 = 0;
    const int intParameter2 = 0;
    const int intParameter3 = 0;
    void* const pointerParameter = nullptr;

private:
    friend class TvqMessageListener;
    juce::WeakReference<TvqMessageListener> target;

    JUCE_DECLARE_NON_COPYABLE(TvqMessage)
};

class TvqMessageListener : public juce::MessageListener
{
public:
    TvqMessageListener();
    ~TvqMessageListener() override;

    // Plain JUCE messages are not ours.
    void handleMessage(const juce::Message&) override {}
    virtual void handleMessage(const TvqMessage& message) = 0;

    // Any thread that may allocate: makes this listener the message's target and posts
    // it; the message system owns it from then on (and deletes it when it cannot be
    // posted).
    void postMessage(TvqMessage* message) const;

private:
    friend class juce::WeakReference<TvqMessageListener>;
    juce::WeakReference<TvqMessageListener>::Master masterReference;
    // Made at construction, so that no two threads ever create the shared pointer.
    juce::WeakReference<TvqMessageListener> self;

    JUCE_DECLARE_NON_COPYABLE(TvqMessageListener)
};
