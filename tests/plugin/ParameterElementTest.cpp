// The value holder of one row: MIDI scaling, panel requests, the one-shot echo to the unit
// and the gesture-end timer table.
#include <gtest/gtest.h>

#include "params/ParameterManager.h"

namespace
{
// Builds a fresh element from the row's entry in gParaTable, so the tests below check the real
// ranges and defaults and carry no state from one call to the next. Kind 1 becomes a
// ParameterButton, any other kind the base class. The row is not range-checked.
std::unique_ptr<ParameterElement> elementFor(int row)
{
    const auto& t = gParaTable[row];
    auto e = t.kind == 1 ? std::unique_ptr<ParameterElement>(new ParameterButton()) : std::make_unique<ParameterElement>();
    e->setParameter(t.defaultValue, t.name, t.minValue, t.maxValue);
    return e;
}
} // namespace

TEST(ParameterElement, MidiValuesScaleToTheRowsRangeWith127AlwaysTheMaximum)
{
    // Row 8 spans 0..255, row 1 spans 0..1 and row 43 spans 0..3. The pairs sit on both sides of
    // each step: on row 43 every raw value covers 32 MIDI values, so 31 still gives 0 and 32 gives
    // 1.
    struct Case { int row; int midi; int raw; };
    const Case cases[] = {
        { 8, 0, 0 }, { 8, 1, 2 }, { 8, 64, 128 }, { 8, 65, 131 }, { 8, 126, 253 }, { 8, 127, 255 },
        { 1, 0, 0 }, { 1, 63, 0 }, { 1, 64, 1 }, { 1, 127, 1 },
        { 43, 0, 0 }, { 43, 31, 0 }, { 43, 32, 1 }, { 43, 63, 1 }, { 43, 64, 2 }, { 43, 95, 2 }, { 43, 96, 3 },
        { 43, 127, 3 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(elementFor(c.row)->convertMidiScaling(c.midi), c.raw) << c.row << " " << c.midi;

    // 0..255 knobs: 2m up to 64, 2m + 1 from 65; 129 and 130 are never produced.
    auto knob = elementFor(8);
    for (int m = 0; m <= 127; ++m)
    {
        const int raw = knob->convertMidiScaling(m);
        // Plain doubling would end at 2 * 127 = 254; the extra one in the upper half is what
        // reaches 255.
        EXPECT_EQ(raw, m <= 64 ? 2 * m : 2 * m + 1) << m;
        EXPECT_NE(raw, 129);
        EXPECT_NE(raw, 130);
    }
}

TEST(ParameterElement, MidiScalingIsTheIdentityForA127Range)
{
    ParameterElement e;
    e.setParameter(0, "x", 0, 127);
    for (int m = 0; m <= 127; ++m)
        EXPECT_EQ(e.convertMidiScaling(m), m);
}

TEST(ParameterElement, PanelRequestsAreRecordedOnlyInsideTheRange)
{
    auto button = elementFor(1);
    // Cleared first, so that the flag read after the rejected request can only have been set by
    // that request.
    button->setMidiOutRequest(false);
    button->setParameterForGui(2);   // outside 0..1
    EXPECT_FALSE(button->getMidiOutRequest());
    EXPECT_FALSE(button->isGuiReqValue(1.0f));
    EXPECT_EQ(button->getParameterForGui(), 1);   // still the default

    button->setParameterForGui(0);
    EXPECT_TRUE(button->getMidiOutRequest());
    // A mismatch must leave the request pending, or the matching query after it would fail.
    EXPECT_FALSE(button->isGuiReqValue(1.0f));   // not the requested value
    EXPECT_TRUE(button->isGuiReqValue(0.0f));    // the request comes back once...
    EXPECT_FALSE(button->isGuiReqValue(0.0f));   // ...and only once
}

TEST(ParameterElement, EchoToTheUnitIsOneShotAndNeverForAnUnchangedValue)
{
    auto knob = elementFor(27);
    knob->requestToMidiOut(100, true);
    EXPECT_FALSE(knob->isNecessaryToMidiOut(0.0f, false));   // same as stored: nothing, request kept
    // The queries do not store the value they are given, so 0.5 and 0.7 both differ from the
    // stored one and only the pending request decides the answer.
    EXPECT_TRUE(knob->isNecessaryToMidiOut(0.5f, false));
    EXPECT_FALSE(knob->isNecessaryToMidiOut(0.7f, false));   // consumed
    knob->requestToMidiOut(300, true);                       // outside the range: ignored
    EXPECT_FALSE(knob->isNecessaryToMidiOut(0.7f, false));
}

TEST(ParameterElement, UntouchedPositionKeepsItsNegativeRange)
{
    auto position = elementFor(53);
    EXPECT_EQ(position->getParameter(), -1);
    EXPECT_FLOAT_EQ(position->getParameterFloat(), -0.25f);
    EXPECT_EQ(position->convertDawToRawScaling(-1.0f), -4);
    EXPECT_EQ(position->convertDawToRawScaling(-0.25f), -1);
    EXPECT_EQ(position->convertDawToRawScaling(0.5f), 2);
    // Four raw steps make 1.0, so -50.0 would be -200; it is held at the row's minimum, -4.
    EXPECT_EQ(position->convertDawToRawScaling(-50.0f), -4);
}

TEST(GestureTimers, KnobRowsHaveTwentyMillisecondTimersAndOthersNone)
{
    int interval = 0;
    EXPECT_EQ(gMidiRcvTimerArray.findId(27, &interval), 109);
    EXPECT_EQ(interval, 20);
    EXPECT_EQ(gMidiRcvTimerArray.findId(1), -1);
    EXPECT_EQ(gMidiRcvTimerArray.findParameterId(112), tvqrow::kNoRow);
    const int knobs[] = { 0, 8, 9, 10, 23, 24, 27, 28, 29 };
    // Row to id and back: a missing timer, or two rows sharing an id, would break the match.
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(gMidiRcvTimerArray.findParameterId(gMidiRcvTimerArray.findId(knobs[i])), knobs[i]);
}
