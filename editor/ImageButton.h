#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace TWK
{

/** A push button drawn from a filmstrip: the first frame when up (also while hovered), the second
    while pressed. The artwork is drawn scaled into the button's bounds.
*/
class ImageButton : public juce::Button
{
public:
    ImageButton (const juce::Image& image, juce::Rectangle<int> bounds);
    ~ImageButton() override;

    /** Replaces the strip; its height is split into numberOfFrames equal frames. */
    void setImage (const juce::Image& newImage, int numberOfFrames);

    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    int getNumFrames() const noexcept   { return numFrames; }
    int getFrameWidth() const noexcept  { return frameWidth; }
    int getFrameHeight() const noexcept { return frameHeight; }

private:
    static constexpr int upState = 0;
    static constexpr int downState = 1;

    int frameForState[2] { 0, 1 };
    juce::Image image;
    int numFrames = 1;
    int frameWidth = 0;
    int frameHeight = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ImageButton)
};

} // namespace TWK
