#pragma once

#include "editor/About.h"
#include "editor/ImageButton.h"
#include "editor/Knob.h"
#include "editor/Toggle.h"
#include "editor/TransparentButton.h"
#include "editor/menu/Menu.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace TWK
{

class BaseProcessor;

/** The window of one processor instance: the panel image above a black footer with the banner
    link and the settings button, an invisible button over the panel's logo that brings up the
    About page, the settings menu, and the knobs and toggles that a product editor registers.

    Its size is fixed by the panel image; a size change from outside is undone at once. A
    right-button release over the panel image or the bare footer opens the menu.

    Members are destroyed in reverse order, so each attachment goes before its control and every
    control before the About page and the buttons.
*/
class BaseEditor : public juce::AudioProcessorEditor
{
public:
    explicit BaseEditor (BaseProcessor& processorToEdit);
    ~BaseEditor() override;

    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    /** The index of the parameter that a component controls, or -1: the host uses it to apply
        its own mouse handling of parameters to the controls.
    */
    int getControlParameterIndex (juce::Component& component) override;

    /** Adds a knob in front of everything, takes ownership of it and attaches it to the parameter
        of the given index. A parameter that does not exist leaves the knob unbound.
    */
    void addKnob (Knob* knob, int parameterIndex);

    void onBannerClicked();
    void onSettingsClicked();
    void onAboutClicked();

    BaseProcessor& processor;
    const int footerHeight = 29;
    Menu menu;
    int editorWidth = 0;
    int editorHeight = 0;

    juce::ImageComponent background;
    ImageButton settingsButton { {}, {} };
    TransparentButton aboutButton;
    ImageButton bannerButton { {}, {} };
    About about;

    juce::OwnedArray<Knob> knobs;
    juce::OwnedArray<juce::AudioProcessorValueTreeState::SliderAttachment> knobAttachments;
    juce::OwnedArray<Toggle> toggles;
    juce::OwnedArray<juce::AudioProcessorValueTreeState::ButtonAttachment> toggleAttachments;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BaseEditor)
};

} // namespace TWK
