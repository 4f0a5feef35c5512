/*
 * Supplies the product's own data: four choice parameters and four programs whose values address
 * them by index. assembleProcessor hands over the engine, then calls addParameters and, last,
 * addFactoryPresets. Indices, choice counts and program values depend on each other, so a change
 * to one must be carried through the rest.
 */
#include "processor/OrvellProcessor.h"

#include "dsp/BaseDsp.h"
#include "editor/OrvellEditor.h"

namespace TWK
{

namespace
{
    struct FactoryProgram
    {
        const char* name;
        // Adding a choice shifts what a fraction selects: a hiCut of 0.8 is step 8 of 10, but with
        // twelve choices it would be 8.8 of 11, nearer to index 9.
        float pow, lowCut, hiCut, impedance;
    };

    // Normalised values: choice index / (number of choices - 1).
    constexpr FactoryProgram factoryPrograms[] {
        { "Default",      1.0f, 0.0f, 1.0f, 0.0f },
        { "RemoveRumble", 1.0f, 0.1f, 1.0f, 0.0f },   // 50 CPS
        { "Warmth",       1.0f, 0.0f, 0.8f, 0.0f },   // 12 KCS
        { "Telephone",    1.0f, 0.9f, 0.0f, 0.0f },   // 1500 CPS, 1.5 KCS
    };
}

OrvellProcessor::~OrvellProcessor()
{
    // The engine goes before the base tears down the parameter state and the parameters.
    delete dsp;
    dsp = nullptr;
}

juce::AudioProcessorEditor* OrvellProcessor::createEditor()
{
    return new OrvellEditor (*this);
}

const juce::StringArray& OrvellProcessor::powChoices()
{
    static const juce::StringArray choices { "Off", "On" };
    return choices;
}

const juce::StringArray& OrvellProcessor::lowCutChoices()
{
    static const juce::StringArray choices { "Off", "50 CPS", "80 CPS", "100 CPS", "150 CPS", "250 CPS",
                                             "500 CPS", "750 CPS", "1000 CPS", "1500 CPS", "2000 CPS" };
    return choices;
}

const juce::StringArray& OrvellProcessor::hiCutChoices()
{
    static const juce::StringArray choices { "1.5 KCS", "2 KCS", "3 KCS", "4 KCS", "5 KCS", "6 KCS",
                                             "8 KCS", "10 KCS", "12 KCS", "15 KCS", "Off" };
    return choices;
}

const juce::StringArray& OrvellProcessor::impedanceChoices()
{
    static const juce::StringArray choices { "500 Ohm", "600 Ohm" };
    return choices;
}

void OrvellProcessor::addParameters()
{
    addChoiceParameter (0, "Pow", powChoices(), 1);
    addChoiceParameter (1, "LowCut", lowCutChoices(), 0);
    // The default is a choice index, not a normalised value: 10 is the last choice, "Off", and
    // matches the 1.0 in the Default program.
    addChoiceParameter (2, "HiCut", hiCutChoices(), 10);
    addChoiceParameter (3, "Z", impedanceChoices(), 0);
}

void OrvellProcessor::addFactoryPresets()
{
    // Appends at numPresets, so a second call would list the programs twice. The table has room
    // for maxPresets entries.
    for (const auto& program : factoryPrograms)
    {
        auto& preset = presets[numPresets];
        preset.number = numPresets;
        preset.name = program.name;
        preset.values[0] = program.pow;
        preset.values[1] = program.lowCut;
        preset.values[2] = program.hiCut;
        preset.values[3] = program.impedance;
        preset.numValues = 4;
        ++numPresets;
    }
}

} // namespace TWK
