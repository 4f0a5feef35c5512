/*
 * Turns embedded images and live components into pixels and compares them, so that a test can tell
 * which frame a control shows. An expected picture is decoded from a named resource, cut from its
 * strip and halved; the actual one comes from painting the component. The comparison gives one
 * number, which tests hold against renderTolerance. A parameter lookup and a patterned parent that
 * counts clicks on its button complete the set.
 */
#include "EditorTestSupport.h"

#include "BinaryData.h"
#include "CommonBinaryData.h"

#include <limits>

namespace TWK::EditorTest
{

namespace
{
    juce::Image decode (const char* data, int size)
    {
        // An unknown resource name arrives as a null pointer and gives a null image. The cache may
        // hand the same pixels to other users, so treat the result as read-only.
        return data != nullptr ? juce::ImageCache::getFromMemory (data, size) : juce::Image();
    }
}

juce::Image productImage (const char* resourceName)
{
    int size = 0;
    const auto* data = BinaryData::getNamedResource (resourceName, size);
    return decode (data, size);
}

juce::Image commonImage (const char* resourceName)
{
    int size = 0;
    const auto* data = CommonBinaryData::getNamedResource (resourceName, size);
    return decode (data, size);
}

juce::Image frameOf (const juce::Image& strip, int numFrames, int index)
{
    // For a strip 120 pixels high with 2 frames, each is 60 high and frame 1 starts at y = 60.
    // Rows left over by the division are ignored.
    const auto frameHeight = strip.getHeight() / numFrames;
    return strip.getClippedImage ({ 0, index * frameHeight, strip.getWidth(), frameHeight })
                .convertedToFormat (juce::Image::ARGB);
}

juce::Image halfSize (const juce::Image& image)
{
    // The loop reads the pixels as PixelARGB, which holds only for this format.
    const auto source = image.convertedToFormat (juce::Image::ARGB);
    // An odd last row or column is dropped: a width of 5 gives 2.
    juce::Image result (juce::Image::ARGB, source.getWidth() / 2, source.getHeight() / 2, true);
    const juce::Image::BitmapData in (source, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData out (result, juce::Image::BitmapData::writeOnly);

    for (int y = 0; y < result.getHeight(); ++y)
    {
        for (int x = 0; x < result.getWidth(); ++x)
        {
            int sum[4] {};

            for (int dy = 0; dy < 2; ++dy)
            {
                for (int dx = 0; dx < 2; ++dx)
                {
                    // Premultiplied, as the renderer blends them.
                    const auto* p = reinterpret_cast<const juce::PixelARGB*> (in.getPixelPointer (2 * x + dx, 2 * y + dy));
                    sum[0] += p->getAlpha();
                    sum[1] += p->getRed();
                    sum[2] += p->getGreen();
                    sum[3] += p->getBlue();
                }
            }

            auto* q = reinterpret_cast<juce::PixelARGB*> (out.getPixelPointer (x, y));
            // Adding 2 before dividing by 4 rounds to the nearest value: a sum of 9 gives 2, and
            // 10 gives 3. Four times 255 gives 1022 / 4 = 255, so the result fits its byte.
            q->setARGB ((juce::uint8) ((sum[0] + 2) / 4), (juce::uint8) ((sum[1] + 2) / 4),
                        (juce::uint8) ((sum[2] + 2) / 4), (juce::uint8) ((sum[3] + 2) / 4));
        }
    }

    return result;
}

juce::Image paint (juce::Component& component)
{
    // Cleared to transparent first, so pixels the component leaves alone keep alpha 0, which
    // isBlank() relies on.
    juce::Image image (juce::Image::ARGB, component.getWidth(), component.getHeight(), true);
    juce::Graphics g (image);
    // The flag ignores the component's own alpha setting, so a faded component is painted at full
    // strength.
    component.paintEntireComponent (g, true);
    return image;
}

int maxDifference (const juce::Image& a, const juce::Image& b)
{
    // Larger than any tolerance, so a wrong size fails the comparison instead of reading outside
    // the smaller image.
    if (a.getBounds() != b.getBounds())
        return std::numeric_limits<int>::max();

    const auto first = a.convertedToFormat (juce::Image::ARGB);
    const auto second = b.convertedToFormat (juce::Image::ARGB);
    const juce::Image::BitmapData da (first, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData db (second, juce::Image::BitmapData::readOnly);
    int worst = 0;

    for (int y = 0; y < a.getHeight(); ++y)
    {
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto* p = reinterpret_cast<const juce::PixelARGB*> (da.getPixelPointer (x, y));
            const auto* q = reinterpret_cast<const juce::PixelARGB*> (db.getPixelPointer (x, y));
            // The channels are premultiplied, so a colour difference weighs less the more
            // transparent the pixel is.
            worst = std::max ({ worst,
                                std::abs (p->getAlpha() - q->getAlpha()),
                                std::abs (p->getRed() - q->getRed()),
                                std::abs (p->getGreen() - q->getGreen()),
                                std::abs (p->getBlue() - q->getBlue()) });
        }
    }

    return worst;
}

bool isBlank (const juce::Image& image)
{
    // An image without pixels counts as blank, a null image included.
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() != 0)
                return false;

    return true;
}

juce::RangedAudioParameter& parameter (BaseProcessor& processor, const juce::String& id)
{
    // The id must exist, as the pointer is dereferenced below. The parameter belongs to the
    // processor, so the reference is good only while that lives.
    auto* p = processor.parameterState.getParameter (id);
    jassert (p != nullptr);
    return *p;
}

PatternUnderTransparentButton::PatternUnderTransparentButton()
{
    setSize (200, 160);
    // Covers x 40 to 149 and y 30 to 143, leaving some of the pattern bare on all four sides.
    button.setBounds (40, 30, 110, 114);
    addAndMakeVisible (button);
    button.onClick = [this] { ++clicks; };
}

void PatternUnderTransparentButton::paint (juce::Graphics& g)
{
    constexpr int cell = 8;

    for (int y = 0; y < getHeight(); y += cell)
    {
        for (int x = 0; x < getWidth(); x += cell)
        {
            // Hue steps by 8/97 from one cell to the next across and 24/97 down, so neighbours
            // differ in colour. The remainder keeps it below 1: x = 0, y = 40 gives 120 % 97 = 23.
            g.setColour (juce::Colour::fromHSV ((float) ((x + 3 * y) % 97) / 97.0f, 0.8f, 0.9f, 1.0f));
            g.fillRect (x, y, cell, cell);
        }
    }
}

} // namespace TWK::EditorTest
