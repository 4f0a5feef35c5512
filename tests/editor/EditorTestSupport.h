#pragma once

#include "editor/OrvellEditor.h"
#include "editor/TransparentButton.h"
#include "processor/BaseProcessor.h"
#include "tests/support/PluginTestSupport.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace TWK::EditorTest
{

/** The strips and images as the editor decodes them. */
juce::Image productImage (const char* resourceName);
juce::Image commonImage (const char* resourceName);

/** Frame index of a vertical strip of numFrames equal frames, as a separate image. */
juce::Image frameOf (const juce::Image& strip, int numFrames, int index);

/** Halves an image with a 2 x 2 box filter: how a 2x frame looks when drawn at its base size. */
juce::Image halfSize (const juce::Image& image);

/** A component painted with its children into a transparent image of its size. */
juce::Image paint (juce::Component& component);

/** The largest difference of any channel of any pixel; a large number if the sizes differ. */
int maxDifference (const juce::Image& a, const juce::Image& b);

/** True when every pixel is fully transparent. */
bool isBlank (const juce::Image& image);

using Testing::makeProcessor;
using Testing::pumpMessages;

juce::RangedAudioParameter& parameter (BaseProcessor& processor, const juce::String& id);

/** A parent that paints a coloured pattern, with a transparent button over part of it that
    counts its clicks.
*/
struct PatternUnderTransparentButton : public juce::Component
{
    PatternUnderTransparentButton();
    void paint (juce::Graphics& g) override;

    TransparentButton button;
    int clicks = 0;
};

/** Small differences come from rounding in the renderer's bilinear filter. */
constexpr int renderTolerance = 3;

} // namespace TWK::EditorTest
