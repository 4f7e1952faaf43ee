/*
 * Draws a bar and a peak mark by copying strips from an unlit and a lit picture of the meter.
 * setCurrentLevel raises the levels and starts two timers, timerCallback lowers the bar and ends
 * the peak, and paint turns both levels into strips. Until setImages has given a segment count, no
 * level is accepted.
 */
#include "widgets/WidgetLevelMeter.h"

#include "widgets/ImageList.h"

WidgetLevelMeter::WidgetLevelMeter(const juce::String& name, bool isHorizontal) : horizontal(isHorizontal)
{
    setName(name);
    setInterceptsMouseClicks(false, false);
}

WidgetLevelMeter::~WidgetLevelMeter()
{
    stopTimer(PeakHoldTimer);
    stopTimer(DecayTimer);
}

void WidgetLevelMeter::setImages(const juce::Image& offImage, const juce::Image& onImage,
                                 const juce::Rectangle<int>& segmentArea, int segments)
{
    offPicture = offImage;
    onPicture = onImage;
    area = segmentArea;
    numSegments = segments >= 2 ? segments : 0;
    // The area is divided by segments - 1, the highest level accepted, so that level fills it up
    // to the remainder. The division is done in ints: a width of 100 with 8 segments gives 100 / 7
    // = 14.
    segmentPitch = numSegments >= 2 ? (float) ((horizontal ? area.getWidth() : area.getHeight()) / (numSegments - 1)) : 0.0f;
    origin = horizontal ? area.getX() : area.getY();
    repaint();
}

void WidgetLevelMeter::setCurrentLevel(int level)
{
    if (level < 0 || level >= numSegments)
        return;

    // A new peak restarts the hold time and the decay. A level equal to the peak takes the branch
    // below at most, so it does not extend the hold.
    if (level > peakLevel)
    {
        currentLevel = peakLevel = level;
        stopTimer(PeakHoldTimer);
        stopTimer(DecayTimer);
        startTimer(PeakHoldTimer, peakHoldTime);
        startTimer(DecayTimer, decayInterval);
        repaint();
    }
    else if (level > currentLevel)
    {
        currentLevel = level;
        startTimer(DecayTimer, decayInterval);
        repaint();
    }
}

void WidgetLevelMeter::timerCallback(int timerId)
{
    if (timerId == DecayTimer)
    {
        // One segment per tick: a bar at 5 is empty after 5 ticks of 180 ms, and the timer then
        // stops until a level raises the bar again.
        if (--currentLevel <= 0)
        {
            currentLevel = 0;
            stopTimer(DecayTimer);
        }
    }
    else if (timerId == PeakHoldTimer)
    {
        peakLevel = 0;
        stopTimer(PeakHoldTimer);
    }
    repaint();
}

void WidgetLevelMeter::drawSegments(juce::Graphics& g, const juce::Image& picture, int a, int b) const
{
    if (a < 0 || a >= numSegments || b < a || b > numSegments || ! picture.isValid())
        return;

    juce::Rectangle<int> part;
    // Horizontal segments count from the left, vertical ones from the bottom: with 10 segments and
    // a pitch of 10, [0, 3) is the strip at y 70 with height 30.
    if (horizontal)
        part = { (int) ((float) origin + (float) a * segmentPitch), 0, (int) ((float) (b - a) * segmentPitch), getHeight() };
    else
        part = { 0, (int) ((float) (numSegments - b) * segmentPitch), getWidth(), (int) ((float) (b - a) * segmentPitch) };

    g.drawImage(picture, part.getX(), part.getY(), part.getWidth(), part.getHeight(), part.getX(), part.getY(),
                part.getWidth(), part.getHeight());
}

void WidgetLevelMeter::paint(juce::Graphics& g)
{
    if (! isEnabled() || numSegments < 2)
    {
        widgetimages::draw(g, offPicture, 0, 0);
        return;
    }

    // Levels are kept from before a change of the segment count; draw them within it.
    const int level = juce::jlimit(0, numSegments, currentLevel);
    const int peak = juce::jlimit(0, numSegments, peakLevel);

    drawSegments(g, onPicture, 0, level);
    // The mark is the single segment below the peak and is drawn only above the bar. Level 5 and
    // peak 8 of 10 give lit [0, 5), unlit [5, 7), lit [7, 8) and unlit [8, 10).
    if (peak - 1 >= level && peak - 1 < numSegments)
    {
        drawSegments(g, offPicture, level, peak - 1);
        drawSegments(g, onPicture, peak - 1, peak);
        if (peak < numSegments)
            drawSegments(g, offPicture, peak, numSegments);
    }
    else
    {
        drawSegments(g, offPicture, level, numSegments);
    }
}
