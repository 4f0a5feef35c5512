/*
 * Provides a clickable area that paints nothing over its bounds.
 */
#include "editor/TransparentButton.h"

namespace TWK
{

TransparentButton::TransparentButton()
    : juce::Button ("TransparentButton")
{
}

void TransparentButton::paintButton (juce::Graphics&, bool, bool)
{
}

} // namespace TWK
