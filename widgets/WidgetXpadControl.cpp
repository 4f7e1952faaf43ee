/*
 * Runs a strip of five pads: the mouse picks a pad index, listeners hear of touch, release and
 * index changes, and paint composes the strip from base, pad and overlay images. A press sets the
 * touch flags, moves the index, then reports the touch and the drag start; a release reports
 * first, clears the flags and then reports the drag end. The flags also choose the images and hold
 * off silent index changes during a press.
 */
#include "widgets/WidgetXpadControl.h"

#include "widgets/ImageList.h"
#include "widgets/IndexMaps.h"

WidgetXpadControl::WidgetXpadControl(const juce::String& name) : IndexControl(name)
{
}

WidgetXpadControl::~WidgetXpadControl()
{
    for (auto& label : padLabels)
        if (label != nullptr)
            removeChildComponent(label.get());
}

void WidgetXpadControl::setImages(const juce::Image& base0, const juce::Image& base1, const juce::Image& base2,
                                  const juce::Image& base3, const juce::Image& part0, const juce::Image& part1,
                                  const juce::Image& overlay)
{
    base0Image = base0;
    base1Image = base1;
    base2Image = base2;
    base3Image = base3;
    part0Image = part0;
    part1Image = part1;
    overlayImage = overlay;

    // The labels are built anew on each call, so text, fonts and colours set earlier are lost and
    // must be applied again afterwards. With a part0 image 60 wide, the labels start at x = 2, 64,
    // 126, 188 and 250.
    for (int k = 0; k < numPads; ++k)
    {
        auto& label = padLabels[(size_t) k];
        if (label != nullptr)
            removeChildComponent(label.get());
        label = std::make_unique<WidgetLabel>("Label" + juce::String(k), juce::String());
        label->setBounds(k * (part0Image.getWidth() + 2) + 2, 15, 32, 13);
        addAndMakeVisible(*label);
    }
    repaint();
}

WidgetLabel* WidgetXpadControl::padLabel(int pad) const
{
    return pad >= 0 && pad < numPads ? padLabels[(size_t) pad].get() : nullptr;
}

void WidgetXpadControl::setText(int pad, const juce::String& text)
{
    if (auto* label = padLabel(pad))
        label->setText(text, juce::dontSendNotification);
}

void WidgetXpadControl::setFont(int pad, const juce::Font& font)
{
    if (auto* label = padLabel(pad))
        label->setFont(font);
}

void WidgetXpadControl::setColour(int pad, int colourId, juce::Colour colour)
{
    if (auto* label = padLabel(pad))
        label->setColour(colourId, colour);
}

void WidgetXpadControl::setJustificationType(int pad, const juce::Justification& justification)
{
    if (auto* label = padLabel(pad))
        label->setJustificationType(justification);
}

juce::String WidgetXpadControl::getText(int pad) const
{
    auto* label = padLabel(pad);
    return label != nullptr ? label->getText() : juce::String();
}

juce::Font WidgetXpadControl::getFont(int pad) const
{
    auto* label = padLabel(pad);
    return label != nullptr ? label->getFont() : juce::Font();
}

juce::Justification WidgetXpadControl::getJustificationType(int pad) const
{
    auto* label = padLabel(pad);
    return label != nullptr ? label->getJustificationType() : juce::Justification(juce::Justification::centred);
}

void WidgetXpadControl::setCurrentIndex(int index, bool dontNotify)
{
    // While the strip is pressed, a silent update must not pull the index away from the pad under
    // the mouse. Notifying calls still go through.
    if (touchFlag && dontNotify)
        return;
    IndexControl::setCurrentIndex(index, dontNotify);
}

void WidgetXpadControl::sendDragStart()
{
    callIndexListeners(*this, listeners, [this](Listener& l) { l.xpadControlDragStarted(this); });
}

void WidgetXpadControl::sendDragEnd()
{
    callIndexListeners(*this, listeners, [this](Listener& l) { l.xpadControlDragEnded(this); });
}

void WidgetXpadControl::sendPositionUpdate(int type)
{
    callIndexListeners(*this, listeners, [this, type](Listener& l) { l.xpadControlChanged(this, type); });
}

void WidgetXpadControl::handleAsyncUpdate()
{
    sendPositionUpdate(indexChanged);
}

void WidgetXpadControl::mouseDownDragCommon(const juce::MouseEvent& e)
{
    // Both flags are set even on a disabled strip; only the index change depends on isEnabled.
    padOnFlag = true;
    touchFlag = true;
    if (isEnabled())
        setIndexFromMouse(indexmaps::xpadPadIndex(e.x, getWidth()));
}

void WidgetXpadControl::mouseDown(const juce::MouseEvent& e)
{
    mouseDownDragCommon(e);
    // A listener may delete this control during a callback, so the checker is consulted after each
    // round before any member is touched again.
    juce::Component::BailOutChecker checker(this);
    const int index = getCurrentIndex();
    // A press on pad 0 is always reported as a touch; another pad is reported only if its index
    // differs from lastIndex.
    if (index != lastIndex || index == 0)
        sendPositionUpdate(touch);
    if (checker.shouldBailOut())
        return;
    sendDragStart();
    if (! checker.shouldBailOut())
        repaint();
}

void WidgetXpadControl::mouseDrag(const juce::MouseEvent& e)
{
    mouseDownDragCommon(e);
}

void WidgetXpadControl::mouseUp(const juce::MouseEvent&)
{
    juce::Component::BailOutChecker checker(this);
    // Sent while touchFlag is still set, so a silent setCurrentIndex made by a listener during
    // this callback is ignored. By the time of sendDragEnd the flag is cleared and such a call is
    // accepted.
    sendPositionUpdate(release);
    if (checker.shouldBailOut())
        return;
    padOnFlag = false;
    touchFlag = false;
    sendDragEnd();
    if (! checker.shouldBailOut())
        repaint();
}

void WidgetXpadControl::paint(juce::Graphics& g)
{
    if (! isEnabled())
    {
        widgetimages::draw(g, base1Image, 0, 0, 0.3f);
        return;
    }

    const int index = getCurrentIndex();
    // A held pad counts as such only while padOnFlag is off.
    const bool heldPad = holdFlag && ! padOnFlag && index >= 0;

    // The first matching state wins: release FX, then overdub, then hover, then a held pad.
    const juce::Image* base = &base0Image;
    if (releaseFxFlag)
        base = &base1Image;
    else if (overDubFlag)
        base = overDubPhase ? &base1Image : &base2Image;
    else if (hoverFlag)
        base = heldPad ? &base3Image : &base2Image;
    else if (heldPad)
        base = &base1Image;

    // Release FX and overdub override the touch state, and their phase flags make the pad blink:
    // phase false lights it, phase true does not.
    bool lit = padOnFlag;
    if (releaseFxFlag)
        lit = ! releaseFxPhase;
    else if (overDubFlag)
        lit = ! overDubPhase;
    const juce::Image& pad = lit ? part1Image : part0Image;

    // An index outside the five pads shows no pad.
    if (index < 0 || index >= numPads || pad.isNull())
    {
        widgetimages::draw(g, *base, 0, 0);
    }
    else if (base->isValid())
    {
        // The base is drawn in two pieces around the active pad, so the pad image isn't blended
        // over it. With a pad 60 wide and index 2, pitch is 62 and x0 is 124: the base covers 0 to
        // 124 and resumes at 186, with the pad drawn at 124.
        const int pitch = pad.getWidth() + 2;
        const int x0 = index * pitch;
        const int h = base->getHeight();
        g.drawImage(*base, 0, 0, x0, h, 0, 0, x0, h);
        const int rightStart = x0 + pitch;
        const int rightWidth = base->getWidth() - rightStart;
        // Nothing of the base may remain to the right of the last pad, and then the second piece
        // is skipped.
        if (rightWidth > 0)
            g.drawImage(*base, rightStart, 0, rightWidth, h, rightStart, 0, rightWidth, h);
        widgetimages::draw(g, pad, x0, 0);
    }
    else
    {
        widgetimages::draw(g, pad, index * (pad.getWidth() + 2), 0);
    }

    // The overlay is repeated for each pad, starting 2 pixels left of the strip: an image 60 wide
    // lands at -2, 60, 122, 184 and 246. A disabled strip has returned earlier and gets none.
    if (overlayImage.isValid())
        for (int k = 0; k < numPads; ++k)
            widgetimages::draw(g, overlayImage, -2 + k * (overlayImage.getWidth() + 2), 0);
}
