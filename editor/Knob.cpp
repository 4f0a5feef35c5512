/*
 * Draws a slider by copying the strip frame that matches its value. Position and frame size are
 * fixed at construction, while the frame index is computed afresh at each paint.
 */
#include "editor/Knob.h"

#include "BinaryData.h"

namespace TWK
{

Knob::Knob (const juce::String& imageResourceName, int numberOfFrames, juce::Rectangle<int> centreAndSize)
    : juce::Slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox),
      numFrames (numberOfFrames)
{
    jassert (numFrames >= 1);

    int size = 0;
    if (const auto* data = BinaryData::getNamedResource (imageResourceName.toRawUTF8(), size))
        image = juce::ImageCache::getFromMemory (data, size);

    // Moves the centre to the top-left corner: centre 456, 120 with size 120 x 120 starts at 396,
    // 60.
    knobRect = centreAndSize.translated (-centreAndSize.getWidth() / 2, -centreAndSize.getHeight() / 2);

    frameWidth = image.isValid() ? image.getWidth() / columns : 0;
    frameHeight = image.isValid() ? image.getHeight() / numFrames : 0;

    setBounds (knobRect);
}

Knob::~Knob() = default;

int Knob::getFrameIndex() const
{
    const auto minimum = getMinimum();
    const auto maximum = getMaximum();
    // With 11 frames over a range of 0 to 10, a value of 7.6 shows frame 7. The range must not be
    // empty.
    return (int) ((double) (numFrames - 1) / (maximum - minimum) * (getValue() - minimum));
}

void Knob::paint (juce::Graphics& g)
{
    g.drawImage (image,
                 0, 0, knobRect.getWidth(), knobRect.getHeight(),
                 column * frameWidth, getFrameIndex() * frameHeight, frameWidth, frameHeight,
                 false);
}

double Knob::snapValue (double attemptedValue, juce::Slider::DragMode)
{
    return attemptedValue;
}

} // namespace TWK
