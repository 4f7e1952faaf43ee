#pragma once
// A processor with its panel open, a recording host and a recording unit link, and mouse
// gestures built by hand, for the editor's tests.
#include <JuceHeader.h>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/PluginProcessor.h"
#include "editor/PluginEditor.h"
#include "tests/panel/PanelTestSupport.h"
#include "tests/plugin/ShellTestSupport.h"

namespace editortest
{
// The unit as the panel asks for it: connected or not, recording the panel's requests.
class PanelLink : public NoUnit
{
public:
    bool connected = false;
    int colourRequests = 0;
    int snapShots = 0;
    std::vector<int> linkRequests;

    bool IsConnect() const override { return connected; }
    void ReqLinkOff(int status) override { linkRequests.push_back(status); }
    void ReqDeviceColor() override { ++colourRequests; }
    void sendSnapShot() override { ++snapShots; }
};

// The real customize file behind sampler slots that say they hold a sample, under a name,
// without any WAV file.
class FilledSlots : public CustomizeSource
{
public:
    FilledSlots() : file(createCustomizeSource()) {}

    bool loaded[4][4] {};
    juce::String names[4][4];
    void fillAll()
    {
        for (int b = 0; b < 4; ++b)
            for (int s = 0; s < 4; ++s)
            {
                loaded[b][s] = true;
                names[b][s] = "Sample" + juce::String(b + 1) + juce::String(s + 1) + ".wav";
            }
    }

    void getFactoryValues(int32_t* out) const override { file->getFactoryValues(out); }
    void getValues(int32_t* out) const override { file->getValues(out); }
    int ReadCutomizeFile() override { return file->ReadCutomizeFile(); }
    int ReadCutomizeFile(const juce::File& chosen) override { return file->ReadCutomizeFile(chosen); }
    int ReadCutomizeFile(const juce::String& t, const juce::String& p, const juce::String& f) override
    {
        return file->ReadCutomizeFile(t, p, f);
    }
    juce::String getQcfPath() const override { return file->getQcfPath(); }
    juce::String getSamplerFolder() const override { return file->getSamplerFolder(); }
    juce::String getQcfTextInForce() const override { return file->getQcfTextInForce(); }
    void SetSamplerBankAddressInfo(unsigned, float*, unsigned, float** const*, float** const*) override {}
    bool getEachSlotEnableState(int b, int s) const override { return inRange(b, s) && loaded[b][s]; }
    SamplerSlotInfo getSlotInfo(int, int) const override { return {}; }
    uint32_t slotInfoSequence() const override { return 0; }
    juce::String getFileName(int b, int s) const override { return inRange(b, s) && loaded[b][s] ? names[b][s] : juce::String(); }

private:
    static bool inRange(int b, int s) { return b >= 0 && b < 4 && s >= 0 && s < 4; }
    std::unique_ptr<CustomizeSource> file;
};

struct EditorRig
{
    explicit EditorRig(bool connected = false) : EditorRig(std::make_unique<Tvq7700pluginAudioProcessor>(), connected) {}

    EditorRig(std::unique_ptr<Tvq7700pluginAudioProcessor> p, bool connected) : processor(std::move(p))
    {
        auto l = std::make_unique<PanelLink>();
        l->connected = connected;
        link = l.get();
        pm().setHardwareLink(std::move(l));
        pm().setConnectionStatus(connected);
        processor->addListener(&host);
    }

    ~EditorRig()
    {
        editor.reset();
        processor->removeListener(&host);
    }

    ParameterManager& pm() { return processor->getParameterManager(); }

    // Every sampler slot holds a sample (the bank LEDs are enabled only for loaded banks).
    FilledSlots& fillSamplerSlots()
    {
        auto source = std::make_unique<FilledSlots>();
        source->fillAll();
        auto& s = *source;
        pm().setCustomizeSource(std::move(source));
        return s;
    }

    Tvq7700pluginAudioProcessorEditor& open()
    {
        editor.reset(static_cast<Tvq7700pluginAudioProcessorEditor*>(processor->createEditor()));
        drain();
        return *editor;
    }

    // Delivers what the model queued and works off the editor's requests.
    void drain()
    {
        pm().dispatchPendingNotifications();
        paneltest::pumpUntilIdle();
        if (editor != nullptr)
            editor->handleAsyncUpdate();
    }

    template <typename T = juce::Component>
    T& child(const char* name)
    {
        auto* c = editor->getChild(name);
        if (c == nullptr)
            ADD_FAILURE() << "no child " << name;
        return *static_cast<T*>(c);
    }

    std::unique_ptr<Tvq7700pluginAudioProcessor> processor;
    PanelLink* link = nullptr;
    shelltest::RecordingHost host;
    std::unique_ptr<Tvq7700pluginAudioProcessorEditor> editor;
};

// A left-button event at pos in the component, pressed at downPos.
inline juce::MouseEvent mouseEvent(juce::Component& c, juce::Point<int> pos, juce::Point<int> downPos, int clicks = 1,
                                   bool dragged = false)
{
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), pos.toFloat(),
                            juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier), 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c,
                            &c, juce::Time(), downPos.toFloat(), juce::Time(), clicks, dragged);
}

inline juce::Point<int> centreOf(const juce::Component& c) { return { c.getWidth() / 2, c.getHeight() / 2 }; }

// The left button held or let go, as the window system reports it before the event.
inline void setButtonHeld(bool held)
{
    juce::ModifierKeys::currentModifiers = held ? juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier)
                                                : juce::ModifierKeys();
}

inline void press(juce::Component& c, juce::Point<int> at)
{
    c.mouseMove(mouseEvent(c, at, at));
    setButtonHeld(true);
    c.mouseDown(mouseEvent(c, at, at));
}

inline void release(juce::Component& c, juce::Point<int> at, juce::Point<int> downAt)
{
    setButtonHeld(false);
    c.mouseUp(mouseEvent(c, at, downAt, 1, at != downAt));
}

inline void click(juce::Component& c, juce::Point<int> at)
{
    press(c, at);
    release(c, at, at);
}

// Presses at `from`, moves in steps to `to` and lets go there.
inline void drag(juce::Component& c, juce::Point<int> from, juce::Point<int> to, int steps = 4)
{
    setButtonHeld(true);
    c.mouseDown(mouseEvent(c, from, from));
    for (int i = 1; i <= steps; ++i)
        c.mouseDrag(mouseEvent(c, from + (to - from) * i / steps, from, 1, true));
    setButtonHeld(false);
    c.mouseUp(mouseEvent(c, to, from, 1, true));
}
} // namespace editortest
