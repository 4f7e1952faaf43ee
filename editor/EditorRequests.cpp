// The editor's request queue: every listener callback becomes one queued request, worked
// off in order on the message thread by the asynchronous update.
#include "editor/PluginEditor.h"

#include "core/PluginProcessor.h"
#include "widgets/WidgetBlinkDigits.h"

// queueTail points at the link to fill next: queueHead itself when the queue is empty, otherwise
// the nextListItem of the last node. Appending therefore needs no walk. The list owns the node
// until handleAsyncUpdate takes it out or the destructor deletes it.
void Tvq7700pluginAudioProcessorEditor::postQueue(int id, int value, const juce::String& text, int type)
{
    auto* node = new MessageQueue();
    node->type = type;
    node->id = id;
    node->value = value;
    node->text = text;
    {
        // The node is filled before the lock is taken, so other threads wait only for the two
        // pointer writes. These must stay together, or a second post would overwrite the link to
        // the first node.
        const juce::ScopedLock sl(queueLock);
        *queueTail = node;
        queueTail = &node->nextListItem;
    }
    // Several posts can collapse into one callback, which is why handleAsyncUpdate empties the
    // queue instead of taking a single node.
    triggerAsyncUpdate();
}

int Tvq7700pluginAudioProcessorEditor::getNumQueuedRequests() const
{
    const juce::ScopedLock sl(queueLock);
    return queueHead.size();
}

std::vector<Tvq7700pluginAudioProcessorEditor::Request> Tvq7700pluginAudioProcessorEditor::getQueuedRequests() const
{
    std::vector<Request> out;
    const juce::ScopedLock sl(queueLock);
    // Copies without removing, so the requests are still dispatched later.
    for (auto* n = queueHead.get(); n != nullptr; n = n->nextListItem.get())
        out.push_back({ n->type, n->id, n->value, n->text });
    return out;
}

void Tvq7700pluginAudioProcessorEditor::handleAsyncUpdate()
{
    for (;;)
    {
        int type, id, value;
        juce::String text;
        {
            const juce::ScopedLock sl(queueLock);
            // removeNext() unlinks the head and hands over ownership, so the node is deleted at
            // the end of this block. An empty queue gives null, the loop's only way out.
            std::unique_ptr<MessageQueue> node(queueHead.removeNext());
            if (node == nullptr)
                return;
            // Once the last node is taken out, queueTail still points into it. Without this reset
            // the next post would write its link into freed memory and queueHead would stay empty.
            if (queueHead.get() == nullptr)
                queueTail = &queueHead;
            type = node->type;
            id = node->id;
            value = node->value;
            text = std::move(node->text);
        }
        // Outside the lock: a handler may post, and what it posts is shown in this drain.
        dispatch(type, id, value, text);
    }
}

void Tvq7700pluginAudioProcessorEditor::dispatch(int type, int id, int value, const juce::String& text)
{
    // Where a name has two overloads, the one without a ParameterManager pointer is called here,
    // because it shows the request. The other would post it again and the drain would not end.
    switch (type)
    {
        case ReqValue: setValueRequest(id, value); break;
        case ReqBlink: setBlinkRequest(id, value); break;
        case ReqString: setStringRequest(id, text); break;
        case ReqParameterString: setParameterStringRequest(id, text); break;
        case ReqDisplayValue: setDisplayValueRequest(id, value); break;
        case ReqDisplayBlink: setDisplayBlinkRequest(id, value); break;
        case ReqLoadMenu: showLoadMenu(); break;
        case ReqOverDubAnimation: showOverDubAnimation(id, value); break;
        case ReqMidiStatus: NotifyMidiStatusChanged(value); break;
        case ReqLoopAnimation: showLoopAnimation(id, value); break;
        case ReqBankShiftAnimation: showBankShiftAnimation(id, value); break;
        case ReqValueIntoReleaseFX: setValueRequestIntoReleaseFX(id, value); break;
        case ReqBlinkIntoReleaseFX: setBlinkRequestIntoReleaseFX(id, value); break;
        case ReqCustomizeLoadedIntoReleaseFX: updateGUIForLoadedCustomizeDataIntoReleaseFX(id, value); break;
        case ReqShowGfx: sendShowGfxRequest(id, value); break;
        default: break;   // unknown requests are dropped
    }
}

//==============================================================================
// Listener callbacks

void Tvq7700pluginAudioProcessorEditor::setValueRequest(ParameterManager*, int row, int value)
{
    postQueue(row, value, {}, ReqValue);
}

void Tvq7700pluginAudioProcessorEditor::setBlinkRequest(ParameterManager*, int row, bool on)
{
    postQueue(row, on ? 1 : 0, {}, ReqBlink);
}

void Tvq7700pluginAudioProcessorEditor::setStringRequest(ParameterManager*, int row, const juce::String& text)
{
    postQueue(row, 0, text, ReqString);
}

void Tvq7700pluginAudioProcessorEditor::setParameterStringRequest(ParameterManager*, int row, const juce::String& text)
{
    postQueue(row, 0, text, ReqParameterString);
}

void Tvq7700pluginAudioProcessorEditor::setDisplayValueRequest(ParameterManager*, int display, int value)
{
    postQueue(display, value, {}, ReqDisplayValue);
}

void Tvq7700pluginAudioProcessorEditor::setDisplayBlinkRequest(ParameterManager*, int display, bool on)
{
    postQueue(display, on ? 1 : 0, {}, ReqDisplayBlink);
}

void Tvq7700pluginAudioProcessorEditor::NotifyMidiStatusChanged(ParameterManager*, bool connected, int colour)
{
    // A colour of 1 to 3 takes precedence over the connection flag and is shifted by 1000, clear
    // of the plain statuses 0 and 1 and the 2 posted by NotifyLinkOff. Colour 2 gives 1002 whether
    // connected or not; colour 0 with connected true gives 1.
    const int status = (colour >= 1 && colour <= 3) ? colour + 1000 : (connected ? 1 : 0);
    postQueue(kStatusId, status, {}, ReqMidiStatus);
}

void Tvq7700pluginAudioProcessorEditor::showOverDubAnimationRequest(ParameterManager*, unsigned short pads, int kind)
{
    // The unsigned 16-bit value widens without a sign, so with its top bit set it arrives as 32768
    // or more, not as a negative id.
    postQueue((int) pads, kind, {}, ReqOverDubAnimation);
}

void Tvq7700pluginAudioProcessorEditor::showLoopAnimationRequest(ParameterManager*, unsigned short slots, int kind)
{
    postQueue((int) slots, kind, {}, ReqLoopAnimation);
}

void Tvq7700pluginAudioProcessorEditor::showBankShiftDisplayAnimationRequest(ParameterManager*, int id, int on)
{
    postQueue(id, on, {}, ReqBankShiftAnimation);
}

void Tvq7700pluginAudioProcessorEditor::setValueRequestIntoReleaseFX(ParameterManager*, int row, int value)
{
    postQueue(row, value, {}, ReqValueIntoReleaseFX);
}

void Tvq7700pluginAudioProcessorEditor::setBlinkRequestIntoReleaseFX(ParameterManager*, int row, bool on)
{
    postQueue(row, on ? 1 : 0, {}, ReqBlinkIntoReleaseFX);
}

void Tvq7700pluginAudioProcessorEditor::updateGUIForLoadedCustomizeDataIntoReleaseFX(ParameterManager*, int a, int b)
{
    postQueue(a, b, {}, ReqCustomizeLoadedIntoReleaseFX);
}

void Tvq7700pluginAudioProcessorEditor::sendShowGfxRequest(ParameterManager*, int id, bool show)
{
    postQueue(id, show ? 1 : 0, {}, ReqShowGfx);
}

void Tvq7700pluginAudioProcessorEditor::NotifyLinkOff(ParameterManager*)
{
    // Link-off travels as a MIDI status request, so one handler tells 2 apart from 0, 1 and 1001
    // to 1003.
    postQueue(kStatusId, 2, {}, ReqMidiStatus);
}

void Tvq7700pluginAudioProcessorEditor::showLoadMenu(ParameterManager*)
{
    postQueue(kStatusId, 0, {}, ReqLoadMenu);
}

//==============================================================================
// Handlers of the requests that belong to the queue itself

void Tvq7700pluginAudioProcessorEditor::setValueRequest(int row, int value)
{
    // The kick pad stays lit while its sampler slot plays.
    if (row == tvqrow::KickButton && manager().GetSamplerPlayState(0) == 1)
        value = 1;
    // The play state is read when the request is worked off, not when it was posted, so a queued 0
    // for the kick row can be shown as 1.
    JudgeNormalDisplay(row, value);
}

void Tvq7700pluginAudioProcessorEditor::setBlinkRequest(int row, int on)
{
    JudgeNormalBlinkDisplay(row, on);
}

void Tvq7700pluginAudioProcessorEditor::setDisplayBlinkRequest(int display, int on)
{
    if (display != tvqrow::SevenSegments)
        return;
    // Blinking starts dark; the shared blink tick then alternates the digits for as long as their
    // isBlink() holds.
    sevenSegments->setBlinkState(on != 0 ? BlinkControlInterface::blinkDark : BlinkControlInterface::notBlinking);
}

void Tvq7700pluginAudioProcessorEditor::updateGUIForLoadedCustomizeDataIntoReleaseFX(int, int flag)
{
    // Flags other than 1 leave the panel as it is.
    if (flag == 1)
        UpDateIntoReleaseFXDisplayXPadSourceButton();
}

void Tvq7700pluginAudioProcessorEditor::sendShowGfxRequest(int, int show)
{
    nudgePercent->setVisible(show != 0);
}
