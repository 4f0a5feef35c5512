/*
 * Builds the fixed-size window shared by product editors and connects its controls to the
 * processor's parameters. The constructor takes the size from the panel image, then stacks the
 * children in the order in which they are added, with the About page moved to the bottom. Knobs
 * added later land on top, and their component ID is the link through which the host's parameter
 * lookup finds them again.
 */
#include "editor/BaseEditor.h"

#include "BinaryData.h"
#include "CommonBinaryData.h"
#include "OrvellIdentity.h"
#include "editor/menu/Shell.h"
#include "processor/BaseProcessor.h"

namespace TWK
{

namespace
{
    constexpr int footerStripFrames = 2;

    juce::Image loadCommonImage (const char* resourceName)
    {
        // An unknown resource name yields a null image rather than an error.
        int size = 0;
        if (const auto* data = CommonBinaryData::getNamedResource (resourceName, size))
            return juce::ImageCache::getFromMemory (data, size);

        return {};
    }
}

BaseEditor::BaseEditor (BaseProcessor& processorToEdit)
    : juce::AudioProcessorEditor (processorToEdit),
      processor (processorToEdit),
      menu (this, Menu::getSettingsFilePath())
{
    setOpaque (true);

    const auto panelImage = juce::ImageCache::getFromMemory (BinaryData::Background_png, BinaryData::Background_pngSize);
    // The artwork is drawn at half its pixel size: an image of 2000 x 600 gives an editor of 1000
    // x 329, footer included.
    editorWidth = panelImage.getWidth() / 2;
    editorHeight = panelImage.getHeight() / 2 + footerHeight;
    setBounds (0, 0, editorWidth, editorHeight);

    addAndMakeVisible (background);
    // Without this, right-clicks over the panel would end at the image and never open the menu.
    background.addMouseListener (this, true);
    background.setImage (panelImage);

    addAndMakeVisible (bannerButton);
    bannerButton.setImage (loadCommonImage ("banner_png"), footerStripFrames);
    bannerButton.onClick = [this] { onBannerClicked(); };

    addAndMakeVisible (settingsButton);
    settingsButton.setImage (loadCommonImage ("settings_png"), footerStripFrames);
    settingsButton.onClick = [this] { onSettingsClicked(); };

    // Placed here because resized leaves this button alone, so a product editor can move it for
    // good.
    aboutButton.setBounds (115, 105, 75, 75);
    addAndMakeVisible (aboutButton);
    aboutButton.onClick = [this] { onAboutClicked(); };

    addAndMakeVisible (about);
    // Added last, the page would cover everything; at the back, the panel image hides it.
    about.toBack();
}

BaseEditor::~BaseEditor() = default;

void BaseEditor::mouseUp (const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown())
        menu.show();
}

void BaseEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
}

void BaseEditor::resized()
{
    const auto w = editorWidth;
    const auto h = editorHeight;
    const auto f = footerHeight;

    // Setting our own bounds first undoes any size change from outside; the nested call lays the
    // children out for the fixed size.
    setBounds (0, 0, w, h);
    background.setBounds (0, 0, w, h - f);
    bannerButton.setBounds (2, h - f + 2, 171, 27);
    settingsButton.setBounds (w - 46, h - 28, 23, 27);
    about.setBounds (0, 0, w, h - f);
}

int BaseEditor::getControlParameterIndex (juce::Component& component)
{
    const auto id = component.getComponentID();

    // Components without an ID, such as the panel image, fall through to -1.
    if (id.isNotEmpty())
        if (auto* parameter = processor.parameterState.getParameter (id))
            return parameter->getParameterIndex();

    return -1;
}

void BaseEditor::addKnob (Knob* knob, int parameterIndex)
{
    jassert (knob != nullptr);
    jassert (juce::isPositiveAndBelow (parameterIndex, BaseProcessor::maxParameters));

    addAndMakeVisible (knob);
    knobs.add (knob);

    const auto& id = processor.parameterIds[parameterIndex];
    knob->setComponentID (id);
    // The attachment gives the slider the parameter's range and current value, so it needs the ID
    // to name an existing parameter.
    knobAttachments.add (new juce::AudioProcessorValueTreeState::SliderAttachment (processor.parameterState, id, *knob));
}

void BaseEditor::onBannerClicked()
{
    Shell::get().launchInDefaultBrowser (juce::URL (Identity::homePageUrl));
}

void BaseEditor::onSettingsClicked()
{
    menu.show();
}

void BaseEditor::onAboutClicked()
{
    // In front, the page also covers the knobs, and it asks for keyboard focus.
    about.toFront (true);
}

} // namespace TWK
