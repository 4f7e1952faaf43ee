// Opening, drawing, re-skinning and closing the panel tell the host nothing: no value, no
// gesture, no processor-change notice (which a VST3 wrapper turns into a component
// restart or a dirty session). Only a row that really changes at panel start is reported.
#include "tests/panel/EditorTestSupport.h"

using editortest::EditorRig;
using namespace tvqrow;

namespace
{
struct EverythingHeard : juce::AudioProcessorListener
{
    juce::StringArray events;
    void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float v) override
    {
        events.add("value " + juce::String(gParaTable[index].name) + " = " + juce::String(v));
    }
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int index) override
    {
        events.add("begin " + juce::String(gParaTable[index].name));
    }
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int index) override
    {
        events.add("end " + juce::String(gParaTable[index].name));
    }
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override { events.add("changed"); }
};

// Opens the panel, draws it, runs its timers, re-skins it and closes it; what the host heard.
juce::String openDrawAndClose(EditorRig& rig)
{
    EverythingHeard heard;
    rig.processor->addListener(&heard);
    for (int round = 0; round < 2; ++round)
    {
        auto& editor = rig.open();
        const auto image = editor.createComponentSnapshot(editor.getLocalBounds());
        EXPECT_EQ(image.getWidth(), 1016);
        for (int timer = 0; timer < 4; ++timer)
            editor.timerCallback(timer);
        editor.UpdateComponentImage();
        rig.drain();
        editor.createComponentSnapshot(editor.getLocalBounds());
        rig.editor.reset();
        rig.drain();
    }
    rig.processor->removeListener(&heard);
    return heard.events.joinIntoString(", ");
}
} // namespace

TEST(EditorHost, OpeningDrawingReskinningAndClosingThePanelTellTheHostNothing)
{
    struct Case { const char* what; std::vector<std::pair<int, int>> rows; };
    const Case cases[] = {
        { "a fresh instance", {} },
        { "lit rows, AUTO off, knobs off their rest", { { IsolatorButton, 1 }, { EchoButton, 1 }, { AutoButton, 0 },
                                                        { SceneVolume, 200 }, { UserSwitch, 1 }, { DefaultSwitch, 0 } } },
        { "a position kept by Hold", { { HoldButton, 1 }, { XpadDspPosition, 2 } } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        EditorRig rig;
        for (const auto& [row, v] : c.rows)
            rig.pm().setParameter(row, rig.pm().getElement(row)->getParameterFloat(v), false);
        rig.drain();
        EXPECT_EQ(openDrawAndClose(rig), "");
    }
}

TEST(EditorHost, ARowThatReallyChangesAtPanelStartIsReported)
{
    // A held BANK SHIFT is released when the panel opens: the host hears it go off.
    EditorRig rig;
    rig.pm().setParameter(BankShiftButton, 1.0f, false);
    rig.drain();
    const auto heard = openDrawAndClose(rig);
    EXPECT_EQ(heard, "begin BankShiftButton, value BankShiftButton = 0, end BankShiftButton");
    EXPECT_EQ(rig.pm().getParameterRaw(BankShiftButton), 0);
}
