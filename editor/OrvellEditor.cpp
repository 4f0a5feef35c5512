#include "editor/OrvellEditor.h"

#include "processor/BaseProcessor.h"

namespace TWK
{

namespace
{
    // Parameter indices, in the order in which the processor adds its parameters.
    constexpr int powIndex = 0;
    constexpr int lowCutIndex = 1;
    constexpr int hiCutIndex = 2;
    constexpr int impedanceIndex = 3;

    constexpr int stepKnobFrames = 11;
    constexpr int loadKnobFrames = 2;
}

OrvellEditor::OrvellEditor (BaseProcessor& processorToEdit)
    : BaseEditor (processorToEdit)
{
    auto* power = new Toggle ("Switch_png", { 214, 88, 80, 80 });
    addAndMakeVisible (power);
    toggles.add (power);
    power->setComponentID (processor.parameterIds[powIndex]);
    toggleAttachments.add (new juce::AudioProcessorValueTreeState::ButtonAttachment (processor.parameterState,
                                                                                     power->getComponentID(),
                                                                                     *power));

    // Knobs are placed by their centres.
    addKnob (new Knob ("StepKnob_png", stepKnobFrames, { 456, 120, 120, 120 }), lowCutIndex);
    addKnob (new Knob ("StepKnob_png", stepKnobFrames, { 819, 120, 120, 120 }), hiCutIndex);
    addKnob (new Knob ("KnobLoad_png", loadKnobFrames, { 1024, 126, 100, 100 }), impedanceIndex);

    aboutButton.setBounds (17, 63, 110, 114);
    about.versionLabel.setTopLeftPosition (editorWidth - 140, 15);

    // Last, so that the stored knob mode and sensitivity reach the knobs registered above.
    menu.loadSettings();
}

} // namespace TWK
