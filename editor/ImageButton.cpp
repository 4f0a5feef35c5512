/*
 * Draws a button from one frame of a vertical strip, chosen by whether it is pressed. The frame
 * size is worked out when the strip is set, so painting only selects an offset.
 */
#include "editor/ImageButton.h"

namespace TWK
{

ImageButton::ImageButton (const juce::Image& newImage, juce::Rectangle<int> bounds)
    : juce::Button ("ImageButton")
{
    setBounds (bounds);
    setImage (newImage, 1);
}

ImageButton::~ImageButton() = default;

void ImageButton::setImage (const juce::Image& newImage, int numberOfFrames)
{
    jassert (numberOfFrames >= 1);

    numFrames = numberOfFrames;
    image = newImage;
    // A strip 54 pixels high with two frames gives 27 each; the pressed frame then starts at row
    // 27.
    frameHeight = image.isValid() ? image.getHeight() / numFrames : 0;
    frameWidth = image.isValid() ? image.getWidth() : 0;
    repaint();
}

void ImageButton::paintButton (juce::Graphics& g, bool /*shouldDrawButtonAsHighlighted*/, bool shouldDrawButtonAsDown)
{
    const auto frame = frameForState[shouldDrawButtonAsDown ? downState : upState];

    g.drawImage (image,
                 0, 0, getWidth(), getHeight(),
                 0, frame * frameHeight, frameWidth, frameHeight,
                 false);
}

} // namespace TWK
