// The product editor's children: where they are, in which order, what they stand for and how the
// whole editor looks.

#include "EditorTestSupport.h"

#include "CommonBinaryData.h"

#include <gtest/gtest.h>

#include <cmath>

namespace TWK
{
namespace
{

using namespace EditorTest;

class EditorLayoutTest : public ::testing::Test
{
protected:
    std::unique_ptr<BaseProcessor> processor = makeProcessor();
    std::unique_ptr<OrvellEditor> editor = std::make_unique<OrvellEditor> (*processor);

    struct Placement { const juce::Component* component; juce::Rectangle<int> bounds; const char* name; };

    std::vector<Placement> expectedPlacements() const
    {
        return {
            { editor.get(), { 0, 0, 1280, 266 }, "editor" },
            { &editor->background, { 0, 0, 1280, 237 }, "background" },
            { &editor->bannerButton, { 2, 239, 171, 27 }, "banner" },
            { &editor->settingsButton, { 1234, 238, 23, 27 }, "settings" },
            { &editor->about, { 0, 0, 1280, 237 }, "about" },
            { &editor->aboutButton, { 17, 63, 110, 114 }, "about button" },
            { editor->toggles[0], { 214, 88, 80, 80 }, "Pow" },
            { editor->knobs[0], { 396, 60, 120, 120 }, "LowCut" },
            { editor->knobs[1], { 759, 60, 120, 120 }, "HiCut" },
            { editor->knobs[2], { 974, 76, 100, 100 }, "Z" },
        };
    }

    void expectLayout()
    {
        for (const auto& p : expectedPlacements())
            EXPECT_EQ (p.component->getBounds(), p.bounds) << p.name;

        EXPECT_EQ (editor->about.versionLabel.getPosition(), juce::Point<int> (1140, 15));
    }
};

TEST_F (EditorLayoutTest, ChildrenHaveTheirBounds)
{
    ASSERT_EQ (editor->knobs.size(), 3);
    ASSERT_EQ (editor->toggles.size(), 1);
    EXPECT_EQ (editor->knobAttachments.size(), 3);
    EXPECT_EQ (editor->toggleAttachments.size(), 1);
    EXPECT_EQ (editor->editorWidth, 1280);
    EXPECT_EQ (editor->editorHeight, 266);

    expectLayout();
}

TEST_F (EditorLayoutTest, SizeChangeFromOutsideIsUndone)
{
    for (const auto bounds : { juce::Rectangle<int> (0, 0, 640, 133), juce::Rectangle<int> (10, 20, 1500, 300),
                               juce::Rectangle<int> (5, 5, 0, 0) })
    {
        editor->setBounds (bounds);
        expectLayout();
    }
}

TEST_F (EditorLayoutTest, VersionLabelIsFourteenPixelsHighButMeasuredForALargerFont)
{
    const auto& label = editor->about.versionLabel;

    EXPECT_EQ (label.getText(), "VERSION 3.0.0 BUILD 332");
    EXPECT_EQ (label.getHeight(), 14);
    EXPECT_FLOAT_EQ (label.getFont().getHeight(), 14.0f);

    // As wide as the text in the label's typeface at 16 px, rounded up; at 14 px it would be some
    // 25 px narrower. JUCE's string width and the glyphs' bounding box differ by a pixel at most.
    const juce::Font typeface (juce::Typeface::createSystemTypefaceFor (CommonBinaryData::source_sans_pro_otf,
                                                                        (size_t) CommonBinaryData::source_sans_pro_otfSize));
    const auto widthAt16 = typeface.withHeight (16.0f).getStringWidthFloat (label.getText());
    EXPECT_NEAR ((float) label.getWidth(), std::ceil (widthAt16), 1.5f);
}

TEST_F (EditorLayoutTest, ControlsCarryTheirParameterIds)
{
    const auto ids = juce::StringArray { editor->toggles[0]->getComponentID(), editor->knobs[0]->getComponentID(),
                                         editor->knobs[1]->getComponentID(), editor->knobs[2]->getComponentID() };

    EXPECT_EQ (ids, juce::StringArray ({ "Pow", "LowCut", "HiCut", "Z" }));
}

TEST_F (EditorLayoutTest, ControlParameterIndexOfEveryChild)
{
    const std::pair<juce::Component*, int> cases[] = {
        { editor->toggles[0], 0 },
        { editor->knobs[0], 1 },
        { editor->knobs[1], 2 },
        { editor->knobs[2], 3 },
        { &editor->bannerButton, -1 },
        { &editor->settingsButton, -1 },
        { &editor->aboutButton, -1 },
        { &editor->background, -1 },
        { &editor->about, -1 },
        { editor.get(), -1 },
    };

    for (const auto& [component, index] : cases)
        EXPECT_EQ (editor->getControlParameterIndex (*component), index) << component->getComponentID();

    juce::Component stranger;
    stranger.setComponentID ("NotAParameter");
    EXPECT_EQ (editor->getControlParameterIndex (stranger), -1);
}

TEST_F (EditorLayoutTest, AboutPageStartsBehindThePanelAndMovesWhenAskedFor)
{
    const std::vector<juce::Component*> constructed {
        &editor->about, &editor->background, &editor->bannerButton, &editor->settingsButton,
        &editor->aboutButton, editor->toggles[0], editor->knobs[0], editor->knobs[1], editor->knobs[2]
    };

    auto children = [this] { return std::vector<juce::Component*> (editor->getChildren().begin(), editor->getChildren().end()); };

    EXPECT_EQ (children(), constructed);

    editor->onAboutClicked();
    auto inFront = constructed;
    std::rotate (inFront.begin(), inFront.begin() + 1, inFront.end());
    EXPECT_EQ (children(), inFront);

    editor->onAboutClicked();   // asking again leaves it in front
    EXPECT_EQ (children(), inFront);

    editor->about.mouseUp (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {},
                                             juce::ModifierKeys::rightButtonModifier, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                             &editor->about, &editor->about, juce::Time::getCurrentTime(), {},
                                             juce::Time::getCurrentTime(), 1, false));
    EXPECT_EQ (children(), constructed);
}

// The panel and About images fill the panel area as far as their proportions allow (475 image
// rows for 237 panel rows), centred on black.
void drawPanelImage (juce::Graphics& g, const juce::Image& image)
{
    g.drawImage (image, { 0.0f, 0.0f, 1280.0f, 237.0f }, juce::RectanglePlacement::centred);
}

juce::Image expectedAboutPanel()
{
    juce::Image image (juce::Image::ARGB, 1280, 237, true);
    juce::Graphics g (image);
    g.fillAll (juce::Colours::black);
    drawPanelImage (g, productImage ("About_png"));
    return image;
}

// A reference drawn from the strips at the places of the layout, with the controls at the
// parameters' defaults: the panel, the black footer, the banner and settings icon up, the switch
// on, the low cut at "Off" (frame 0), the high cut at "Off" (frame 10) and 500 ohm (frame 0).
juce::Image expectedDefaultEditor()
{
    juce::Image image (juce::Image::ARGB, 1280, 266, true);
    juce::Graphics g (image);
    g.fillAll (juce::Colours::black);
    drawPanelImage (g, productImage ("Background_png"));

    auto draw = [&g] (const juce::Image& strip, int numFrames, int frame, juce::Rectangle<int> area)
    {
        const auto frameHeight = strip.getHeight() / numFrames;
        g.drawImage (strip, area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                     0, frame * frameHeight, strip.getWidth(), frameHeight);
    };

    draw (commonImage ("banner_png"), 2, 0, { 2, 239, 171, 27 });
    draw (commonImage ("settings_png"), 2, 0, { 1234, 238, 23, 27 });
    draw (productImage ("Switch_png"), 2, 0, { 214, 88, 80, 80 });
    draw (productImage ("StepKnob_png"), 11, 0, { 396, 60, 120, 120 });
    draw (productImage ("StepKnob_png"), 11, 10, { 759, 60, 120, 120 });
    draw (productImage ("KnobLoad_png"), 2, 0, { 974, 76, 100, 100 });
    return image;
}

TEST_F (EditorLayoutTest, PaintsPanelFooterAndControlsAtTheirPlaces)
{
    const auto snapshot = editor->createComponentSnapshot (editor->getLocalBounds());
    const auto reference = expectedDefaultEditor();

    // Leaves out the panel image's soft left and right edges, which are blended differently into
    // the opaque snapshot.
    for (const auto area : { juce::Rectangle<int> (2, 0, 1276, 237), juce::Rectangle<int> (0, 237, 1280, 29) })
        EXPECT_LE (maxDifference (snapshot.getClippedImage (area), reference.getClippedImage (area)), renderTolerance)
            << area.toString();

    // The footer right of the settings icon and between the two buttons is bare black.
    for (const auto point : { juce::Point<int> (1270, 250), juce::Point<int> (600, 252), juce::Point<int> (1, 265) })
        EXPECT_EQ (snapshot.getPixelAt (point.x, point.y), juce::Colours::black) << point.toString();
}

TEST_F (EditorLayoutTest, AboutPageInFrontCoversThePanelButNotTheFooter)
{
    editor->onAboutClicked();
    const auto snapshot = editor->createComponentSnapshot (editor->getLocalBounds());
    const auto reference = expectedDefaultEditor();

    auto region = [] (const juce::Image& image, juce::Rectangle<int> area) { return image.getClippedImage (area); };

    const juce::Rectangle<int> footer (0, 237, 1280, 29);
    EXPECT_LE (maxDifference (region (snapshot, footer), region (reference, footer)), renderTolerance);

    // Left of the version label, the panel area shows nothing but the About artwork.
    const juce::Rectangle<int> artwork (2, 0, 1100, 237);
    EXPECT_LE (maxDifference (region (snapshot, artwork), region (expectedAboutPanel(), artwork)), renderTolerance);

    // The version text is drawn over the artwork.
    const auto labelArea = editor->about.versionLabel.getBounds();
    EXPECT_GT (maxDifference (region (snapshot, labelArea), region (expectedAboutPanel(), labelArea)), renderTolerance);
}

} // namespace
} // namespace TWK
