/*
 * postMessage stamps each message with the listener's weak reference before posting;
 * messageCallback resolves it later, once the message is dispatched.
 */
#include "link/TvqMessage.h"

void TvqMessage::messageCallback()
{
    if (auto* listener = target.get())
        listener->handleMessage(*this);
}

TvqMessageListener::TvqMessageListener() : self(this) {}

TvqMessageListener::~TvqMessageListener()
{
    masterReference.clear();
}

void TvqMessageListener::postMessage(TvqMessage* message) const
{
    if (message == nullptr)
        return;
    message->target = self;
    message->post();
}
