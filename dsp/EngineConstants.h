#pragma once
// Sizes and gain rules that every part of the engine shares.
#include <cstdint>

constexpr int kDspFrame = 32;           // samples per channel in one engine frame
constexpr int kDspRate = 48000;

constexpr float kFadeStep = 0.00625f;   // 5-frame fade: 160 samples from 0 to 1
constexpr int kFadeFrames = 5;
constexpr float kFrameRampStep = 0.03125f;   // one-frame ramp: 32 samples from 0 to 1

// A gain that follows its target with the 5-frame fade: on a new target the step is
// (target - gain) * kFadeStep, one step is added before each sample, and after the
// fifth frame the gain sits exactly on the target.
struct FadeRamp
{
    float target = 0.0f;
    float gain = 0.0f;
    float step = 0.0f;
    uint16_t counter = 0;

    // A ramp at rest on `value`.
    static constexpr FadeRamp at(float value) { return FadeRamp { value, value, 0.0f, 0 }; }

    // Starts the fade towards `newTarget` from the gain reached so far.
    void start(float newTarget) { fadeTo(newTarget, kFadeStep); }
    // Starts the fade only when the target changes.
    void retarget(float newTarget)
    {
        if (newTarget != target)
            start(newTarget);
    }
    // The 5-frame fade with the engine's preset step, and the one-frame ramp: the target
    // is reached at the end of this frame.
    void fadeTo(float newTarget, float fadeStep)
    {
        target = newTarget;
        step = (newTarget - gain) * fadeStep;
        counter = kFadeFrames;
    }
    void rampTo(float newTarget, float frameStep)
    {
        target = newTarget;
        step = (newTarget - gain) * frameStep;
        counter = 1;
    }
    // End of frame: counts down and lands on the target; true in the frame it arrives.
    bool endFrame()
    {
        if (counter == 0 || --counter != 0)
            return false;
        gain = target;
        step = 0.0f;
        return true;
    }
    bool atRest() const { return step == 0.0f; }
};
