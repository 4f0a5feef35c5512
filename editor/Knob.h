#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace TWK
{

/** A rotary slider drawn from a filmstrip of the product's resources, one frame per value: the
    frame index grows linearly from 0 at the range's minimum to the last frame at its maximum.
    Nothing else is drawn (no track, thumb or text box).
*/
class Knob : public juce::Slider
{
public:
    /** centreAndSize holds the knob's centre in its x and y, and its size in its width and height. */
    Knob (const juce::String& imageResourceName, int numberOfFrames, juce::Rectangle<int> centreAndSize);
    ~Knob() override;

    void paint (juce::Graphics& g) override;

    /** The knob's steps come from its range's interval, so the value is left as it is. */
    double snapValue (double attemptedValue, juce::Slider::DragMode dragMode) override;

    int getNumFrames() const noexcept   { return numFrames; }
    int getFrameWidth() const noexcept  { return frameWidth; }
    int getFrameHeight() const noexcept { return frameHeight; }

private:
    /** Truncated, not rounded: a value between two steps shows the lower one's frame. */
    int getFrameIndex() const;

    juce::Rectangle<int> knobRect;
    juce::Image image;
    int numFrames;
    int frameWidth = 0;
    int frameHeight = 0;
    int columns = 1;
    int column = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Knob)
};

} // namespace TWK
