#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace TWK
{

/** An on/off button drawn from a two-frame strip of the product's resources: the top frame when
    on, the bottom one when off. Hover and press are not shown.
*/
class Toggle : public juce::ToggleButton
{
public:
    Toggle (const juce::String& imageResourceName, juce::Rectangle<int> bounds);
    ~Toggle() override;

    void paint (juce::Graphics& g) override;

    int getFrameWidth() const noexcept  { return frameWidth; }
    int getFrameHeight() const noexcept { return frameHeight; }

private:
    static constexpr int numFrames = 2;

    juce::Image image;
    int frameWidth = 0;
    int frameHeight = 0;
    int column = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Toggle)
};

} // namespace TWK
