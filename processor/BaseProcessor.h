#pragma once

#include "processor/StateXmlReader.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

namespace TWK
{

class BaseDsp;

/** The audio processor that the host wrapper drives, with everything that is not specific to one
    product: the two buses, the parameter state, the per-index parameter tables, the factory
    program table, the filter engine and the copies of the last prepared format.

    The audio thread reaches every parameter through the fixed tables below, never by ID. The only
    data it shares with other threads are the parameters' atomic raw values, the prepared-format
    copies and the two atomic flags.
*/
class BaseProcessor : public juce::AudioProcessor
{
public:
    static constexpr int maxParameters = 64;
    static constexpr int maxPresets = 32;

    /** One factory program: normalised values by parameter index. */
    struct Preset
    {
        int number = 0;
        juce::String name;
        float values[maxParameters] {};
        int numValues = 0;
    };

    BaseProcessor();
    ~BaseProcessor() override;

    //==============================================================================
    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi) override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void processBlockBypassed (juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi) override;
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    bool supportsDoublePrecisionProcessing() const override;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    //==============================================================================
    /** Adds the product's parameters, in index order, through addChoiceParameter. */
    virtual void addParameters() = 0;

    /** Called after each value pushed to the engine, with the index and raw value sent. */
    virtual void parameterUpdated (int index, float rawValue);

    /** Fills the factory program table. */
    virtual void addFactoryPresets();

    /** Moves a parameter to a normalised value inside a change gesture, telling the host. */
    virtual void setParameterValue (int index, float normalisedValue);

    //==============================================================================
    /** Creates a choice parameter in the parameter state and records it under an index.
        Call once per index, 0, 1, 2, ..., before the state tree gets its type.
    */
    void addChoiceParameter (int index, const juce::String& id, const juce::StringArray& choices, int defaultIndex);

    /** Sends the engine every parameter whose raw value moved since it was last sent, or all of
        them after a format change. Runs at the start of every processed block.
    */
    void updateDspParameters();

    //==============================================================================
    std::atomic<bool> ignoreNextProgramChange { true };
    std::atomic<bool> forceParameterUpdate { false };

    juce::String outputParameterIds[maxParameters];
    int numOutputParameters = 0;

    std::atomic<float>* parameterValues[maxParameters] {};
    float lastSentValues[maxParameters] {};
    int numParameters = 0;

    Preset presets[maxPresets];
    int numPresets = 0;
    int currentPreset = 0;

    /** Owned: the product processor's destructor deletes it. */
    BaseDsp* dsp = nullptr;

    juce::AudioProcessorValueTreeState parameterState;
    juce::String parameterIds[maxParameters];

    std::atomic<double> preparedSampleRate { 0.0 };
    std::atomic<int> preparedBlockSize { 0 };
    std::atomic<int> preparedNumInputs { 0 };
    std::atomic<int> preparedNumOutputs { 0 };

private:
    template <typename Sample>
    void processWithEngine (juce::AudioBuffer<Sample>& buffer);

    template <typename Sample>
    void processBypassedWithEngine (juce::AudioBuffer<Sample>& buffer, juce::MidiBuffer& midi);

    int clampProgramIndex (int index) const noexcept;
    bool restoresReplacedBytes (const StateXmlReader::Result& state) const;
    void replaceNaNValuesWithDefaults (juce::ValueTree& tree);
    void keepValuesOfParametersWithoutChild (juce::ValueTree& tree);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BaseProcessor)
};

} // namespace TWK
