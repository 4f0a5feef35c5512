// The filmstrip controls, painted into images and compared with the frames of their strips.

#include "EditorTestSupport.h"

#include "editor/ImageButton.h"
#include "editor/Knob.h"
#include "editor/Toggle.h"
#include "editor/TransparentButton.h"

#include <gtest/gtest.h>

namespace TWK
{
namespace
{

using namespace EditorTest;

// Tests each control alone, with no editor or processor: build it, set a value or button state,
// paint it, then hold the largest pixel difference from a frame cut out of its strip to
// renderTolerance. This helper makes the reference for product strips and halves it, because the
// strips store frames at twice the control's size, such as 240 pixels for a 120 pixel knob. Frame
// 0 is the top one. A control without its image has to paint blank, and the transparent button is
// compared with the same scene painted while it is hidden.
juce::Image expectedFrame (const char* strip, int numFrames, int index)
{
    return halfSize (frameOf (productImage (strip), numFrames, index));
}

TEST (KnobTest, IsPlacedByItsCentreWithHalvesTruncated)
{
    // The position fields of centreAndSize hold the centre of the knob, not its top left corner.
    struct Case { juce::Rectangle<int> centreAndSize, bounds; };

    // Left edge is centre minus half the size: 456 - 120 / 2 = 396. The odd size settles the
    // rounding: 5 / 2 truncates to 2, so centre 10 gives 8, where rounding up would give 7.
    const Case cases[] = {
        { { 456, 120, 120, 120 }, { 396, 60, 120, 120 } },
        { { 819, 120, 120, 120 }, { 759, 60, 120, 120 } },
        { { 1024, 126, 100, 100 }, { 974, 76, 100, 100 } },
        { { 10, 10, 5, 5 }, { 8, 8, 5, 5 } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (Knob ("StepKnob_png", 11, c.centreAndSize).getBounds(), c.bounds) << c.centreAndSize.toString();
}

TEST (KnobTest, StepKnobShowsTheFrameOfEveryChoice)
{
    Knob knob ("StepKnob_png", 11, { 60, 60, 120, 120 });
    // Steps of 1 from 0 to 10 give eleven values, one for each frame.
    knob.setRange (0.0, 10.0, 1.0);

    EXPECT_EQ (knob.getFrameWidth(), 240);
    EXPECT_EQ (knob.getFrameHeight(), 240);

    for (int index = 0; index <= 10; ++index)
    {
        knob.setValue (index, juce::dontSendNotification);
        EXPECT_LE (maxDifference (paint (knob), expectedFrame ("StepKnob_png", 11, index)), renderTolerance) << index;
    }
}

TEST (KnobTest, LoadKnobShowsTopFrameAtMinimumAndBottomFrameAtMaximum)
{
    Knob knob ("KnobLoad_png", 2, { 50, 50, 100, 100 });
    knob.setRange (0.0, 1.0, 1.0);

    EXPECT_EQ (knob.getFrameWidth(), 200);
    EXPECT_EQ (knob.getFrameHeight(), 200);

    for (int index = 0; index <= 1; ++index)
    {
        knob.setValue (index, juce::dontSendNotification);
        EXPECT_LE (maxDifference (paint (knob), expectedFrame ("KnobLoad_png", 2, index)), renderTolerance) << index;
    }
}

TEST (KnobTest, ContinuousValueTruncatesToTheLowerFrame)
{
    Knob knob ("StepKnob_png", 11, { 60, 60, 120, 120 });   // JUCE's default range: 0 to 10, no steps

    // Truncation picks frame 2 here, rounding would pick frame 3.
    knob.setValue (2.9, juce::dontSendNotification);
    const auto image = paint (knob);

    EXPECT_LE (maxDifference (image, expectedFrame ("StepKnob_png", 11, 2)), renderTolerance);
    // Shows that neighbouring frames differ by more than the tolerance, so the check above can't
    // pass by their likeness.
    EXPECT_GT (maxDifference (image, expectedFrame ("StepKnob_png", 11, 3)), renderTolerance);
}

TEST (KnobTest, DrawsNothingButStillWorksWithoutItsStrip)
{
    Knob knob ("NoSuchStrip_png", 11, { 60, 60, 120, 120 });
    knob.setValue (4.0, juce::dontSendNotification);

    EXPECT_EQ (knob.getFrameWidth(), 0);
    EXPECT_EQ (knob.getFrameHeight(), 0);
    EXPECT_TRUE (isBlank (paint (knob)));
    // The value has to survive although there is no picture to show it.
    EXPECT_EQ (knob.getValue(), 4.0);
}

TEST (ToggleTest, ShowsTopFrameWhenOnAndBottomFrameWhenOffWhateverTheMouseDoes)
{
    // Unlike a knob, a toggle takes its top left corner and size.
    Toggle toggle ("Switch_png", { 214, 88, 80, 80 });

    EXPECT_EQ (toggle.getBounds(), juce::Rectangle<int> (214, 88, 80, 80));
    EXPECT_EQ (toggle.getFrameWidth(), 160);
    EXPECT_EQ (toggle.getFrameHeight(), 160);

    // Both toggle states are painted under each mouse state, so the picture may depend on the
    // toggle state alone.
    for (const auto state : { juce::Button::buttonNormal, juce::Button::buttonOver, juce::Button::buttonDown })
    {
        toggle.setState (state);

        toggle.setToggleState (true, juce::dontSendNotification);
        EXPECT_LE (maxDifference (paint (toggle), expectedFrame ("Switch_png", 2, 0)), renderTolerance) << state;

        toggle.setToggleState (false, juce::dontSendNotification);
        EXPECT_LE (maxDifference (paint (toggle), expectedFrame ("Switch_png", 2, 1)), renderTolerance) << state;
    }
}

TEST (ToggleTest, DrawsNothingWithoutItsStrip)
{
    Toggle toggle ("switch_png", { 0, 0, 80, 80 });   // names are case-sensitive

    EXPECT_EQ (toggle.getFrameWidth(), 0);
    EXPECT_EQ (toggle.getFrameHeight(), 0);
    EXPECT_TRUE (isBlank (paint (toggle)));
}

TEST (ImageButtonTest, ShowsUpFrameWhenUpOrHoveredAndSecondFrameWhilePressed)
{
    struct Case { const char* strip; int width, height; };

    for (const auto& c : { Case { "banner_png", 171, 27 }, Case { "settings_png", 23, 27 } })
    {
        const auto strip = commonImage (c.strip);
        ImageButton button ({}, {});
        button.setImage (strip, 2);
        // The button was built with empty bounds, so it needs a size before it can be painted.
        button.setSize (c.width, c.height);

        EXPECT_EQ (button.getFrameWidth(), strip.getWidth()) << c.strip;
        EXPECT_EQ (button.getFrameHeight(), strip.getHeight() / 2) << c.strip;

        const auto up = halfSize (frameOf (strip, 2, 0));
        const auto pressed = halfSize (frameOf (strip, 2, 1));

        button.setState (juce::Button::buttonNormal);
        EXPECT_LE (maxDifference (paint (button), up), renderTolerance) << c.strip;
        button.setState (juce::Button::buttonOver);
        EXPECT_LE (maxDifference (paint (button), up), renderTolerance) << c.strip;
        button.setState (juce::Button::buttonDown);
        EXPECT_LE (maxDifference (paint (button), pressed), renderTolerance) << c.strip;
    }
}

TEST (ImageButtonTest, WithoutImageHasNoFramesAndDrawsNothing)
{
    ImageButton button ({}, { 1, 2, 30, 40 });

    EXPECT_EQ (button.getBounds(), juce::Rectangle<int> (1, 2, 30, 40));
    // The frame count stays at 1 without an image, while the frame width is 0.
    EXPECT_EQ (button.getNumFrames(), 1);
    EXPECT_EQ (button.getFrameWidth(), 0);
    EXPECT_TRUE (isBlank (paint (button)));
}

TEST (TransparentButtonTest, LeavesEveryPixelBeneathItUnchangedInEveryState)
{
    PatternUnderTransparentButton withButton;
    PatternUnderTransparentButton without;
    without.button.setVisible (false);
    const auto pattern = paint (without);

    EXPECT_EQ (withButton.button.getName(), "TransparentButton");

    for (const auto state : { juce::Button::buttonNormal, juce::Button::buttonOver, juce::Button::buttonDown })
    {
        withButton.button.setState (state);
        // Exact equality instead of renderTolerance: both scenes draw the same pattern, so any
        // difference would come from the button.
        EXPECT_EQ (maxDifference (paint (withButton), pattern), 0) << state;
    }
}

} // namespace
} // namespace TWK
