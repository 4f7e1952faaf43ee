/*
 * Holds one row's values and converts them between raw integers, the host's float scale and the
 * unit's 7-bit values. A panel change leaves a pending request, which isGuiReqValue recognises
 * once when the value comes back as a host float. The echo to the unit is one-shot too: a raised
 * request is consumed by isNecessaryToMidiOut. The name and range are plain fields, so the table
 * row must be applied before other threads use the element.
 */
#include "params/ParameterElement.h"

#include <algorithm>
#include <cmath>

void ParameterElement::setParameter(int value, const char* rowName, int minimum, int maximum)
{
    name = juce::String::fromUTF8(rowName);
    minValue = minimum;
    maxValue = maximum;
    // Row 53's default (-1, "not touched") lies below its minimum: such a row keeps the
    // whole negative host range, so -1.0 reads back as -(max - min).
    lowestValue = value < minimum ? minimum - (maximum - minimum) : minimum;
    rawValue.store(value, std::memory_order_relaxed);
    releaseFxRequestValue.store(value, std::memory_order_relaxed);
    guiRequestValue.store(value, std::memory_order_relaxed);
    midiOutRequest.store(false, std::memory_order_relaxed);
}

float ParameterElement::getParameterFloat(int v) const noexcept
{
    const int range = maxValue - minValue;
    // A row with a single value would divide by zero.
    if (range <= 0)
        return 0.0f;
    return (float) minValue + (float) v / (float) range;
}

int ParameterElement::convertDawToRawScaling(float f) const noexcept
{
    if (std::isnan(f))
        return getParameter();
    const float range = (float) (maxValue - minValue);
    // Inverse of getParameterFloat: on a 0..127 row, 0.5 gives 63.5, which the cast below
    // truncates to 63.
    float x = range * (f - (float) minValue);
    // An infinite f times a zero range is NaN although f itself was not.
    if (std::isnan(x))
        return getParameter();
    // Clamp before the conversion: a huge host value must not overflow the integer.
    x = std::clamp(x, (float) lowestValue, (float) maxValue);
    return (int) x;
}

void ParameterElement::setParameter(int v) noexcept
{
    rawValue.store(v, std::memory_order_relaxed);
    // Unlike SetParameterJittai, a plain change moves the request along, so no older request
    // outlives it.
    releaseFxRequestValue.store(v, std::memory_order_relaxed);
}

void ParameterElement::setParameterForGui(int v) noexcept
{
    // An out-of-range value leaves an earlier request pending as it was.
    if (v < minValue || v > maxValue)
        return;
    guiRequestValue.store(v, std::memory_order_relaxed);
    guiRequestPending.store(true, std::memory_order_relaxed);
    midiOutRequest.store(true, std::memory_order_relaxed);
}

bool ParameterElement::isGuiReqValue(float f) noexcept
{
    if (! guiRequestPending.load(std::memory_order_relaxed))
        return false;
    // A different value leaves the request pending for the one that matches.
    if (convertDawToRawScaling(f) != guiRequestValue.load(std::memory_order_relaxed))
        return false;
    guiRequestPending.store(false, std::memory_order_relaxed);
    return true;
}

void ParameterElement::requestToMidiOut(int v, bool on) noexcept
{
    if (v < minValue || v > maxValue)
        return;
    midiOutRequest.store(on, std::memory_order_relaxed);
}

bool ParameterElement::isNecessaryToMidiOut(float f, bool againstRequest) noexcept
{
    const int v = convertDawToRawScaling(f);
    const int stored = againstRequest ? GetReleaseFXRequestParam() : getParameter();
    // An equal value returns before the exchange, so the echo request stays raised for the next
    // real change.
    if (v == stored)
        return false;
    bool expected = true;
    // The request is consumed by exactly one change, whichever thread makes it.
    return midiOutRequest.compare_exchange_strong(expected, false, std::memory_order_relaxed);
}

int ParameterElement::convertMidiScaling(int m) const noexcept
{
    const int r = maxValue - minValue;
    const int n = r + 1;
    // Width of one value's share of the 128 inputs: a 0..1 row has step 64, so 63 gives 0 and 64
    // gives 1.
    const float step = 128.0f / (float) n;
    const int h = n / 2;
    const float fm = (float) m;

    // Lower half, anchored at the minimum.
    const int upTo = r == 127 ? n : h;
    float lo = (float) minValue;
    for (int i = 0; i <= upTo; ++i)
    {
        const float next = lo + step;
        if (lo <= fm && fm < next)
            return i;
        lo = next;
    }

    // Upper half, anchored at the maximum, so that 127 always gives it.
    float top = (float) minValue + (float) r * step;
    for (int j = r; j >= h + 1; --j)
    {
        if (top - step <= fm && fm < top)
            return j;
        top -= step;
    }
    return r;
}

juce::String ParameterElement::getParameterTextOf(int raw) const
{
    // Truncates: 64 on a 0..127 row is 50.39, shown as "50%".
    const int percent = (int) (getParameterFloat(raw) * 100.0f);
    return juce::String(percent) + "%";
}

juce::String ParameterButton::getParameterTextOf(int raw) const
{
    return raw != 0 ? "ON" : "OFF";
}
