#include "processor/BaseProcessor.h"

#include "processor/StateXmlReader.h"

#include "dsp/BaseDsp.h"
#include "OrvellIdentity.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <string_view>

namespace TWK
{

namespace
{
    // Choice values move in whole steps, so any real change passes this.
    constexpr float parameterChangeThreshold = 1.0e-4f;

    const juce::Identifier parameterChildType { "PARAM" };
    const juce::Identifier parameterIdProperty { "id" };
    const juce::Identifier parameterValueProperty { "value" };

    constexpr juce::uint32 stateMagic = 0x21324356;   // "VC2!"

    /** The text that AudioProcessor::getXmlFromBinary parses from a block, empty when it parses none. */
    std::string_view stateText (const void* data, int sizeInBytes)
    {
        if (sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != stateMagic)
            return {};

        const auto length = (juce::int32) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));

        if (length <= 0)
            return {};

        const auto* text = static_cast<const char*> (data) + 8;
        return { text, strnlen (text, (size_t) juce::jmin (sizeInBytes - 8, (int) length)) };
    }

    /** Two sample rates count as the same when they differ by no more than rounding. */
    bool sampleRatesMatch (double a, double b) noexcept
    {
        if (! std::isfinite (a) || ! std::isfinite (b))
            return a == b;

        const auto difference = std::abs (a - b);

        return difference <= std::numeric_limits<double>::min()
            || difference <= std::numeric_limits<double>::epsilon() * std::max (std::abs (a), std::abs (b));
    }
}

BaseProcessor::BaseProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameterState (*this, nullptr)
{
}

// The engine belongs to the product processor, whose destructor has deleted it by now.
BaseProcessor::~BaseProcessor() = default;

//==============================================================================
const juce::String BaseProcessor::getName() const
{
    return Identity::productName;
}

void BaseProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    const auto numInputs = getTotalNumInputChannels();
    const auto numOutputs = getTotalNumOutputChannels();
    const auto previousSampleRate = preparedSampleRate.load();

    if (previousSampleRate == 0.0)
    {
        ignoreNextProgramChange = true;
    }
    else
    {
        const auto sameRate = sampleRatesMatch (previousSampleRate, sampleRate);

        // The engine compares rates exactly and resets its settings on any difference, but a rate
        // that differs only by rounding forces no re-send. Keeping the rate in use keeps both in step.
        if (sameRate)
            sampleRate = previousSampleRate;

        if (! sameRate
            || maximumExpectedSamplesPerBlock != preparedBlockSize
            || numInputs != preparedNumInputs
            || numOutputs != preparedNumOutputs)
            forceParameterUpdate = true;
    }

    preparedSampleRate = sampleRate;
    preparedBlockSize = maximumExpectedSamplesPerBlock;
    preparedNumInputs = numInputs;
    preparedNumOutputs = numOutputs;

    dsp->prepare (sampleRate, maximumExpectedSamplesPerBlock, numInputs, numOutputs);
    setLatencySamples (dsp->latencySamples);
}

void BaseProcessor::releaseResources()
{
}

void BaseProcessor::processBlock (juce::AudioBuffer<double>& buffer, juce::MidiBuffer&)
{
    processWithEngine (buffer);
}

void BaseProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    processWithEngine (buffer);
}

void BaseProcessor::processBlockBypassed (juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi)
{
    processBypassedWithEngine (buffer, midi);
}

void BaseProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    processBypassedWithEngine (buffer, midi);
}

template <typename Sample>
void BaseProcessor::processWithEngine (juce::AudioBuffer<Sample>& buffer)
{
    const juce::ScopedNoDenormals noDenormals;

    ignoreNextProgramChange = false;
    updateDspParameters();

    auto* const* channels = buffer.getArrayOfWritePointers();
    dsp->process (buffer.getNumSamples(), channels, channels);
}

template <typename Sample>
void BaseProcessor::processBypassedWithEngine (juce::AudioBuffer<Sample>& buffer, juce::MidiBuffer& midi)
{
    const juce::ScopedNoDenormals noDenormals;

    // Until a prepare has adopted the engine's latency there is no delay to align the dry signal with.
    if (getLatencySamples() == 0)
    {
        AudioProcessor::processBlockBypassed (buffer, midi);
        return;
    }

    auto* const* channels = buffer.getArrayOfWritePointers();
    dsp->processBypassed (buffer.getNumSamples(), channels, channels);
}

bool BaseProcessor::supportsDoublePrecisionProcessing() const
{
    return true;
}

double BaseProcessor::getTailLengthSeconds() const
{
    return 0.0;
}

bool BaseProcessor::acceptsMidi() const
{
    return false;
}

bool BaseProcessor::producesMidi() const
{
    return false;
}

juce::AudioProcessorEditor* BaseProcessor::createEditor()
{
    return new juce::GenericAudioProcessorEditor (*this);
}

bool BaseProcessor::hasEditor() const
{
    return true;
}

//==============================================================================
int BaseProcessor::getNumPrograms()
{
    return numPresets;
}

int BaseProcessor::getCurrentProgram()
{
    return currentPreset;
}

int BaseProcessor::clampProgramIndex (int index) const noexcept
{
    return juce::jlimit (0, juce::jmax (0, numPresets - 1), index);
}

void BaseProcessor::setCurrentProgram (int index)
{
    // Hosts select a program while they set an instance up; that first selection must not
    // override the state they restore.
    if (ignoreNextProgramChange.exchange (false))
        return;

    if (numPresets == 0)
        return;

    currentPreset = clampProgramIndex (index);
    const auto& preset = presets[currentPreset];

    for (int i = 0; i < preset.numValues; ++i)
        if (auto* parameter = parameterState.getParameter (parameterIds[i]))
            parameter->setValueNotifyingHost (preset.values[i]);
}

const juce::String BaseProcessor::getProgramName (int index)
{
    if (numPresets == 0)
        return {};

    return presets[clampProgramIndex (index)].name;
}

void BaseProcessor::changeProgramName (int, const juce::String&)
{
}

//==============================================================================
void BaseProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    if (const auto xml = parameterState.copyState().createXml())
        copyXmlToBinary (*xml, destData);
}

void BaseProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (data == nullptr)
        return;

    // The text comes from outside: JUCE's XML parser can be made to hang, to recurse without end
    // and to read past the text, so it never sees it.
    auto state = StateXmlReader::read (stateText (data, sizeInBytes));
    auto& tree = state.tree;

    if (! tree.isValid()
        || ! tree.getType().toString().equalsIgnoreCase (parameterState.state.getType().toString())
        || restoresReplacedBytes (state))
        return;

    replaceNaNValuesWithDefaults (tree);
    keepValuesOfParametersWithoutChild (tree);
    parameterState.replaceState (tree);
}

// Bytes that were not UTF-8 stand for lost characters. In a child that only travels with the
// state they are kept as U+FFFD, so the rest of the state still loads; in a child that sets one
// of the parameters they would change its value, so the state is refused as damaged.
bool BaseProcessor::restoresReplacedBytes (const StateXmlReader::Result& state) const
{
    for (const auto& element : state.elementsWithReplacedBytes)
        if (element.getParent() == state.tree
            && parameterState.getParameter (element.getProperty (parameterIdProperty).toString()) != nullptr)
            return true;

    return false;
}

// A value that reads as NaN would leave a choice parameter without a valid index.
void BaseProcessor::replaceNaNValuesWithDefaults (juce::ValueTree& tree)
{
    for (auto child : tree)
    {
        auto* parameter = parameterState.getParameter (child.getProperty (parameterIdProperty).toString());

        if (parameter == nullptr || ! child.hasProperty (parameterValueProperty))
            continue;

        if (std::isnan ((float) child.getProperty (parameterValueProperty)))
            child.setProperty (parameterValueProperty, parameter->convertFrom0to1 (parameter->getDefaultValue()), nullptr);
    }
}

// The state object would append a child without a value for such a parameter and so reset it to
// its default; a state that does not mention a parameter must leave it as it is.
void BaseProcessor::keepValuesOfParametersWithoutChild (juce::ValueTree& tree)
{
    juce::StringArray ids;

    for (auto* parameter : getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            ids.add (ranged->paramID);

    ids.sort (false);

    for (const auto& id : ids)
    {
        if (tree.getChildWithProperty (parameterIdProperty, id).isValid())
            continue;

        juce::ValueTree child (parameterChildType);
        child.setProperty (parameterIdProperty, id, nullptr);
        child.setProperty (parameterValueProperty, parameterState.getRawParameterValue (id)->load(), nullptr);
        tree.appendChild (child, nullptr);
    }
}

//==============================================================================
bool BaseProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto& input = layouts.getMainInputChannelSet();
    const auto& output = layouts.getMainOutputChannelSet();

    if (input.isDisabled() || output.isDisabled())
        return false;

    if (input.size() > 2 || output.size() > 2)
        return false;

    return input == output;
}

//==============================================================================
void BaseProcessor::parameterUpdated (int, float)
{
}

void BaseProcessor::addFactoryPresets()
{
}

void BaseProcessor::setParameterValue (int index, float normalisedValue)
{
    if (! juce::isPositiveAndBelow (index, numParameters))
        return;

    if (auto* parameter = parameterState.getParameter (parameterIds[index]))
    {
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (normalisedValue);
        parameter->endChangeGesture();
    }
}

//==============================================================================
void BaseProcessor::addChoiceParameter (int index, const juce::String& id, const juce::StringArray& choices, int defaultIndex)
{
    // The per-index tables are fixed arrays that the audio thread walks up to numParameters.
    if (! juce::isPositiveAndBelow (index, maxParameters))
    {
        jassertfalse;
        return;
    }

    parameterState.createAndAddParameter (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { id, 1 },
                                                                                       id,
                                                                                       choices,
                                                                                       defaultIndex));
    parameterValues[index] = parameterState.getRawParameterValue (id);
    lastSentValues[index] = (float) defaultIndex;
    parameterIds[index] = id;
    ++numParameters;
}

void BaseProcessor::updateDspParameters()
{
    const auto sendAll = forceParameterUpdate.load();

    for (int i = 0; i < numParameters; ++i)
    {
        const auto value = parameterValues[i]->load();

        // A NaN difference fails the comparison, so a NaN is only sent when everything is.
        if (sendAll || std::abs (lastSentValues[i] - value) >= parameterChangeThreshold)
        {
            lastSentValues[i] = value;
            dsp->setParameter (i, value);
            parameterUpdated (i, value);
        }
    }

    forceParameterUpdate = false;

    for (int i = 0; i < numOutputParameters; ++i)
    {
        if (auto* parameter = parameterState.getParameter (outputParameterIds[i]))
        {
            const auto value = (float) dsp->getOutputValue (i);
            parameter->beginChangeGesture();
            parameter->setValue (value);
            parameter->sendValueChangedMessageToListeners (value);
            parameter->endChangeGesture();
        }
    }
}

} // namespace TWK
