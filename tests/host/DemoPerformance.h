#pragma once
// A short scripted performance played through a hosted plug-in the way a DJ would play
// it: the host transport runs at 120 BPM and each section of the unit is worked in turn
// for a couple of bars through host parameter automation. Used by the run script's demo
// and by the tests that check what each section did to the sound.
#include <JuceHeader.h>

#include <vector>

namespace demo
{
constexpr double kBpm = 120.0;
constexpr double kBeatSeconds = 60.0 / kBpm;
// The strip position the ROLL is played at, and the length of its repeats: position 1 of
// the five (DEFAULT divisions 1/8, 1/4, 1/2, 1 and 2 beats) is the quarter beat.
constexpr int kRollPosition = 1;
constexpr double kRollBeats = 0.25;

// One host parameter change at a time in the performance.
struct Step
{
    double seconds;
    juce::String parameter; // the parameter's name, as the host shows it
    float value;            // the host's 0..1 value
};

// A stretch of the performance in which one section is at work.
struct Section
{
    juce::String name;
    double start, end;
};

struct Script
{
    double seconds = 0.0;
    std::vector<Section> sections;
    std::vector<Step> steps; // in time order
};

// The performance: Isolator, Scene FX echo and reverb, Trans/Roll, X-PAD pads and ROLL,
// Release FX.
Script makeScript();

// The input: a kick on beats 1 and 3 of every bar under a sustained two-tone chord, so
// that what the effects add on beats 2 and 4 can be seen and heard.
void makeInput(std::vector<float>& left, std::vector<float>& right, double rate, double seconds);

struct Render
{
    double rate = 0.0;
    std::vector<float> inLeft, inRight, outLeft, outRight;
    int missingParameters = 0; // steps whose parameter the plug-in does not have
};

// Plays the script through a prepared instance in blocks of `block` samples, with a
// play head that runs at kBpm from the start.
Render play(juce::AudioPluginInstance& plugin, const Script& script, double rate, int block);

// A picture of the render: waveform and spectrogram of input and output over time, the
// sections named above them. Returns false when the file cannot be written.
bool writePicture(const Render& render, const Script& script, const juce::File& png);

// Energy of `x` between two times, after a band-pass of lo..hi Hz (0 for no bound).
double bandEnergy(const std::vector<float>& x, double rate, double from, double to, double lo, double hi);
} // namespace demo
