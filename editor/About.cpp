/*
 * Shows the artwork page with a version label that is sized once, in the constructor, and placed
 * whenever the page changes size. The page never hides itself: a click on the artwork only moves
 * it behind its siblings, so whoever shows it has to bring it to the front again.
 */
#include "editor/About.h"

#include "BinaryData.h"
#include "CommonBinaryData.h"
#include "OrvellIdentity.h"

#include <cmath>

namespace TWK
{

namespace
{
    // The label is measured with a larger font than it shows, which leaves room to its right.
    constexpr float measuringFontHeight = 16.0f;
    constexpr float labelFontHeight = 14.0f;
    constexpr int labelHeight = 14;
    constexpr int labelInset = 115;

    float getSingleLineWidth (const juce::Font& font, const juce::String& text)
    {
        juce::GlyphArrangement glyphs;
        glyphs.addLineOfText (font, text, 0.0f, 0.0f);
        return glyphs.getBoundingBox (0, -1, true).getWidth();
    }
}

About::About()
    : juce::Component ("About")
{
    setOpaque (true);

    aboutImage.setImage (juce::ImageCache::getFromMemory (BinaryData::About_png, BinaryData::About_pngSize));
    // The image covers the page and receives the clicks itself; listening to it is what makes them
    // reach mouseUp.
    aboutImage.addMouseListener (this, true);
    addAndMakeVisible (aboutImage);

    versionText = juce::String ("VERSION ") + Identity::versionText + " BUILD " + Identity::buildNumberText;

    const juce::Font font (juce::Typeface::createSystemTypefaceFor (CommonBinaryData::source_sans_pro_otf,
                                                                    (size_t) CommonBinaryData::source_sans_pro_otfSize));

    // Rounded up so that a fractional width never cuts into the text.
    const auto width = (int) std::ceil (getSingleLineWidth (font.withHeight (measuringFontHeight), versionText));
    versionLabel.setSize (width, labelHeight);
    versionLabel.setText (versionText, juce::dontSendNotification);
    versionLabel.setFont (font.withHeight (labelFontHeight));
    addAndMakeVisible (versionLabel);
}

About::~About() = default;

void About::mouseUp (const juce::MouseEvent&)
{
    toBack();
}

void About::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
}

void About::resized()
{
    aboutImage.setBounds (getLocalBounds());
    // Runs only when the size changes, so a position that the product editor sets afterwards lasts
    // while the page keeps its size.
    versionLabel.setTopLeftPosition (getWidth() - versionLabel.getWidth() - labelInset, labelInset);
}

} // namespace TWK
