#include "BinaryData.h"
#include "CommonBinaryData.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
struct ImageResource
{
    const char* name;
    bool productSet;
    int width, height, frames;
    bool opaque;
};

// The editor draws each image at half these sizes: the panel and About page at 1280 x 237, the
// knobs at 120 and 100, the switch at 80, the banner at 171 x 27 and the settings icon at 23 x 27.
const ImageResource images[] = {
    { "Background_png", true, 2560, 475, 1, true },
    { "About_png", true, 2560, 475, 1, true },
    { "StepKnob_png", true, 240, 2640, 11, false },
    { "KnobLoad_png", true, 200, 400, 2, false },
    { "Switch_png", true, 160, 320, 2, false },
    { "banner_png", false, 342, 108, 2, true },
    { "settings_png", false, 46, 108, 2, true },
};

juce::Image load (const char* name, bool productSet)
{
    int size = 0;
    const char* data = productSet ? BinaryData::getNamedResource (name, size)
                                  : CommonBinaryData::getNamedResource (name, size);
    return data == nullptr ? juce::Image() : juce::ImageCache::getFromMemory (data, size);
}

juce::Image frameOf (const juce::Image& strip, int frames, int index)
{
    const int h = strip.getHeight() / frames;
    return strip.getClippedImage ({ 0, index * h, strip.getWidth(), h });
}

float brightness (juce::Colour c) { return (c.getRed() + c.getGreen() + c.getBlue()) / 3.0f; }

bool isPointerWhite (juce::Colour c)
{
    return c.getAlpha() >= 200 && c.getRed() >= 200 && c.getGreen() >= 200 && c.getBlue() >= 200;
}

// Direction of a knob frame's white pointer line, in degrees clockwise from straight up.
double pointerAngle (const juce::Image& frame)
{
    const double cx = frame.getWidth() / 2.0, cy = frame.getHeight() / 2.0;
    double sx = 0, sy = 0;
    int count = 0;
    for (int y = 0; y < frame.getHeight(); ++y)
        for (int x = 0; x < frame.getWidth(); ++x)
            if (isPointerWhite (frame.getPixelAt (x, y)))
            {
                sx += x + 0.5 - cx;
                sy += y + 0.5 - cy;
                ++count;
            }
    EXPECT_GT (count, 50) << "no pointer line found";
    return juce::radiansToDegrees (std::atan2 (sx, -sy));
}

// Share of the samples along a ray of the panel that are dark engraving.
double darkShareAlongRay (const juce::Image& panel, juce::Point<double> centre, double angle,
                          double fromRadius, double toRadius)
{
    int dark = 0, samples = 0;
    const double a = juce::degreesToRadians (angle);
    for (double r = fromRadius; r <= toRadius; r += 1.0, ++samples)
    {
        const auto x = (int) std::floor (centre.x + r * std::sin (a));
        const auto y = (int) std::floor (centre.y - r * std::cos (a));
        if (brightness (panel.getPixelAt (x, y)) < 100.0f)
            ++dark;
    }
    return (double) dark / samples;
}
// The ticks of the panel's scale round a knob, found by sweeping a ray over the ring just outside
// the knob, in degrees clockwise from straight up, from -180 to 180.
std::vector<double> scaleMarkAngles (const juce::Image& panel, juce::Point<double> centre, double half)
{
    std::vector<double> marks;
    double runStart = 0.0;
    bool inRun = false;
    constexpr double step = 0.25;
    for (double a = -180.0; a <= 180.0; a += step)
    {
        const bool dark = a < 180.0 && darkShareAlongRay (panel, centre, a, half * 0.84, half * 0.92) > 0.8;
        if (dark && ! inRun)
            runStart = a;
        else if (! dark && inRun)
            marks.push_back ((runStart + a - step) / 2.0);
        inRun = dark;
    }
    return marks;
}

} // namespace

TEST (Artwork, EveryImageDecodesAtItsExactSizeAndFrameCount)
{
    for (const auto& info : images)
    {
        SCOPED_TRACE (info.name);
        const auto image = load (info.name, info.productSet);
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getWidth(), info.width);
        EXPECT_EQ (image.getHeight(), info.height);
        EXPECT_EQ (image.getHeight() % info.frames, 0);

        if (info.opaque)
        {
            for (int y = 0; y < image.getHeight(); y += 7)
                for (int x = 0; x < image.getWidth(); x += 7)
                    ASSERT_EQ (image.getPixelAt (x, y).getAlpha(), 255) << "at " << x << ", " << y;
        }
        else
        {
            EXPECT_TRUE (image.hasAlphaChannel());
            EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0) << "a control's corner should show the panel";
        }
    }
}

TEST (Artwork, EveryFrameOfAStripIsItsOwnPicture)
{
    for (const auto& info : images)
    {
        if (info.frames < 2)
            continue;
        SCOPED_TRACE (info.name);
        const auto strip = load (info.name, info.productSet);
        for (int i = 1; i < info.frames; ++i)
        {
            const auto previous = frameOf (strip, info.frames, i - 1), frame = frameOf (strip, info.frames, i);
            int differing = 0;
            for (int y = 0; y < frame.getHeight(); ++y)
                for (int x = 0; x < frame.getWidth(); ++x)
                    differing += frame.getPixelAt (x, y) != previous.getPixelAt (x, y) ? 1 : 0;
            EXPECT_GT (differing, 20) << "frames " << i - 1 << " and " << i << " look the same";
        }
    }
}

// Frame i of each knob strip must point at tick i of the scale that the panel engraves round that
// knob, wherever the editor places it: one tick per frame, the first frame at the first tick.
TEST (Artwork, KnobFrameIPointsAtScaleMarkIOnThePanel)
{
    struct PlacedKnob
    {
        const char* strip;
        int frames;
        juce::Point<double> centre; // on the panel image: twice the editor's knob centre
    };
    const PlacedKnob knobs[] = { { "StepKnob_png", 11, { 912.0, 240.0 } },   // low cut at (456, 120)
                                 { "StepKnob_png", 11, { 1638.0, 240.0 } },  // high cut at (819, 120)
                                 { "KnobLoad_png", 2, { 2048.0, 252.0 } } }; // impedance at (1024, 126)

    const auto panel = load ("Background_png", true);
    for (const auto& knob : knobs)
    {
        SCOPED_TRACE (juce::String (knob.strip) + " at " + knob.centre.toString());
        const auto strip = load (knob.strip, true);
        const auto marks = scaleMarkAngles (panel, knob.centre, strip.getWidth() / 2.0);
        ASSERT_EQ ((int) marks.size(), knob.frames);

        for (int i = 0; i < knob.frames; ++i)
            EXPECT_NEAR (pointerAngle (frameOf (strip, knob.frames, i)), marks[(size_t) i], 1.0) << "frame " << i;
    }
}

TEST (Artwork, SwitchTopFrameIsOnWithTheLeverUp)
{
    const auto strip = load ("Switch_png", true);
    for (int i = 0; i < 2; ++i)
    {
        const auto frame = frameOf (strip, 2, i);
        double sy = 0;
        int count = 0;
        for (int y = 0; y < frame.getHeight(); ++y)
            for (int x = 0; x < frame.getWidth(); ++x)
                if (const auto c = frame.getPixelAt (x, y); c.getAlpha() == 255 && brightness (c) > 170.0f)
                {
                    sy += y + 0.5 - frame.getHeight() / 2.0;
                    ++count;
                }
        ASSERT_GT (count, 100);
        if (i == 0)
            EXPECT_LT (sy / count, -10.0) << "on: the chrome lever should point up";
        else
            EXPECT_GT (sy / count, 10.0) << "off: the chrome lever should point down";
    }
}
