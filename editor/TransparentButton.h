#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace TWK
{

/** An invisible button: it takes clicks over artwork that is drawn by something behind it. */
class TransparentButton : public juce::Button
{
public:
    TransparentButton();

    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TransparentButton)
};

} // namespace TWK
