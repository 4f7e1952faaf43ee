// The tempo as the beat clock keeps it: the internal tempo is the processor's; taps and
// nudges change nothing and the tempo display does not blink.
#include "params/TempoPanel.h"

#include "core/PluginProcessor.h"

#include <JuceHeader.h>

#include <atomic>
#include <cmath>

namespace
{
class FixedTempo final : public TempoPanel
{
public:
    explicit FixedTempo(ParameterManager& m) : manager(m) {}

    double GetInternalBPM() override
    {
        // The processor is looked up at each call and its tempo wins; the local value counts only
        // while the manager returns none, and neither is copied into the other.
        if (auto* p = manager.getAudioProcessor())
            return p->GetInternalBPM();
        return bpm.load(std::memory_order_relaxed);
    }
    void SetInternalBPM(double value) override
    {
        // With a processor the value is passed on as it comes. The local fallback takes only
        // finite values above 0, so NaN, infinity, 0 and negative values leave the last tempo in
        // place.
        if (auto* p = manager.getAudioProcessor())
            p->SetInternalBPM(value);
        else if (std::isfinite(value) && value > 0.0)
            bpm.store(value, std::memory_order_relaxed);
    }

    int CalcTimeParam(double value) override
    {
        if (! (value > 0.0) || ! std::isfinite(value))
            return 0;
        // A beat in milliseconds, cut to a whole number and then to 16 bits: 120 BPM gives 500,
        // 0.5 BPM gives 120000 - 65536 = 54464.
        return (int) (uint16_t) (int64_t) (60.0 / value * 1000.0);
    }

    int64_t GetMicroTime() override
    {
        const double ticksPerSecond = (double) juce::Time::getHighResolutionTicksPerSecond();
        // When a tick lasts 1 ms or longer, the millisecond counter is scaled up instead. At
        // 10,000,000 ticks a second the other path divides the ticks by 10.
        if (1.0 / ticksPerSecond * 1000.0 >= 1.0)
            return (int64_t) (juce::Time::getMillisecondCounterHiRes() * 1000.0);
        return (int64_t) ((double) juce::Time::getHighResolutionTicks() / (ticksPerSecond / 1000000.0));
    }

    int64_t GetMicroDurationUseTick(int64_t now, int64_t then) override
    {
        constexpr int64_t tickWrapLimit = INT64_MAX;
        if (now < 0 && then > 0)
            return (int64_t) ((uint64_t) now + 2u * (uint64_t) tickWrapLimit - (uint64_t) then);
        return (int64_t) ((uint64_t) now - (uint64_t) then);
    }

    bool GetAndClearIsTapResetFlag() override { return false; }
    void CheckNudgeTimerState(int, int, int) override {}
    void RestartTap() override {}
    void CalcTapBPM() override {}
    void processByMidi(int, int) override {}
    void timerCallback(int) override {}
    void setBlinkOn(bool) override {}

private:
    ParameterManager& manager;
    std::atomic<double> bpm { 120.0 };   // a manager without a processor
};
} // namespace

std::unique_ptr<TempoPanel> createTempoPanel(ParameterManager& manager)
{
    return std::make_unique<FixedTempo>(manager);
}
