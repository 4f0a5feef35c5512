/*
 * Loads a strip of two stacked frames once and paints the one that matches the toggle state,
 * scaled to the button's bounds.
 */
#include "editor/Toggle.h"

#include "BinaryData.h"

namespace TWK
{

Toggle::Toggle (const juce::String& imageResourceName, juce::Rectangle<int> bounds)
{
    int size = 0;
    if (const auto* data = BinaryData::getNamedResource (imageResourceName.toRawUTF8(), size))
        image = juce::ImageCache::getFromMemory (data, size);

    frameWidth = image.isValid() ? image.getWidth() : 0;
    frameHeight = image.isValid() ? image.getHeight() / numFrames : 0;

    setBounds (bounds);
}

Toggle::~Toggle() = default;

void Toggle::paint (juce::Graphics& g)
{
    // With a strip 160 pixels high, off reads from row 80 and on from row 0.
    const auto sourceY = getToggleState() ? 0 : frameHeight;

    g.drawImage (image,
                 0, 0, getWidth(), getHeight(),
                 column * frameWidth, sourceY, frameWidth, frameHeight,
                 false);
}

} // namespace TWK
