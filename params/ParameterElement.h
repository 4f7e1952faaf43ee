#pragma once
// The value holder of one parameter row. Every field that another thread may read is an
// atomic, so the audio thread and the panel read a whole old or a whole new value without
// a lock; the ParameterManager is the only writer.
#include <JuceHeader.h>

#include <atomic>
#include <cstdint>

class ParameterElement
{
public:
    ParameterElement() = default;
    virtual ~ParameterElement() = default;

    // Applies a table row: value, name and range; the request values follow the value.
    void setParameter(int value, const char* rowName, int minimum, int maximum);

    //==== values
    int getParameter() const noexcept { return rawValue.load(std::memory_order_relaxed); }
    int getMinParameter() const noexcept { return minValue; }
    int getMaxParameter() const noexcept { return maxValue; }
    juce::String getParameterName() const { return name; }

    // Host scale (0..1 for every row, as all minima are 0).
    float getParameterFloat() const noexcept { return getParameterFloat(getParameter()); }
    float getParameterFloat(int v) const noexcept;
    // Host value to raw value, truncating; values outside the host range are clamped
    // into the row's range and NaN gives the current value.
    int convertDawToRawScaling(float f) const noexcept;

    void setParameterFloat(float f) noexcept { setParameter(convertDawToRawScaling(f)); }
    void setParameter(int v) noexcept;
    void SetParameterJittai(int v) noexcept { rawValue.store(v, std::memory_order_relaxed); }
    void SetReleaseFXRequestParam(int v) noexcept { releaseFxRequestValue.store(v, std::memory_order_relaxed); }
    int GetReleaseFXRequestParam() const noexcept { return releaseFxRequestValue.load(std::memory_order_relaxed); }

    //==== panel requests and the one-shot echo to the unit
    void setParameterForGui(int v) noexcept;
    int getParameterForGui() const noexcept { return guiRequestValue.load(std::memory_order_relaxed); }
    bool isGuiReqValue(float f) noexcept;
    void requestToMidiOut(int v, bool on) noexcept;
    void setMidiOutRequest(bool on) noexcept { midiOutRequest.store(on, std::memory_order_relaxed); }
    bool getMidiOutRequest() const noexcept { return midiOutRequest.load(std::memory_order_relaxed); }
    bool isNecessaryToMidiOut(float f, bool againstRequest) noexcept;

    void setTakeOverFlag(bool on) noexcept { takeOverFlag.store(on, std::memory_order_relaxed); }
    bool getTakeOverFlag() const noexcept { return takeOverFlag.load(std::memory_order_relaxed); }

    void setDisplayParameter(int v) noexcept { displayValue.store(v, std::memory_order_relaxed); }
    int getDisplayParameter() const noexcept { return displayValue.load(std::memory_order_relaxed); }

    void SetFromGroupExclusiveRequestFlag() noexcept { groupExclusiveRequestFlag.store(true, std::memory_order_relaxed); }
    bool GetFromGroupExclusiveRequestFlag() const noexcept { return groupExclusiveRequestFlag.load(std::memory_order_relaxed); }
    void ClearFromGroupExclusiveRequestFlag() noexcept { groupExclusiveRequestFlag.store(false, std::memory_order_relaxed); }

    // Raw value for a 7-bit value from the unit; 127 always gives the maximum.
    int convertMidiScaling(int m) const noexcept;

    //==== texts for the host
    juce::String getParameterText() const { return getParameterTextOf(getParameter()); }
    // The text of any raw value of the row (the host asks about values it is not set to).
    virtual juce::String getParameterTextOf(int raw) const;

private:
    juce::String name;
    int minValue = 0;
    int maxValue = 127;
    int lowestValue = 0;   // below minValue only for a row whose default lies below it

    std::atomic<int32_t> rawValue { 0 };
    std::atomic<int32_t> guiRequestValue { 0 };
    std::atomic<bool> guiRequestPending { false };
    std::atomic<bool> midiOutRequest { false };
    std::atomic<bool> takeOverFlag { true };
    std::atomic<int32_t> releaseFxRequestValue { 0 };
    std::atomic<bool> groupExclusiveRequestFlag { false };
    std::atomic<int32_t> displayValue { 0 };

    JUCE_DECLARE_NON_COPYABLE(ParameterElement)
};

// The element of a two-state row: its text is "ON" or "OFF".
class ParameterButton : public ParameterElement
{
public:
    juce::String getParameterTextOf(int raw) const override;
};
