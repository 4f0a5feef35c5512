/*
 * Supplies a processor wired to a recording engine, a listener that counts what the host is told,
 * and small functions to read, set and run that processor in tests. The processor's hook and the
 * engine's calls end up in one log, so a test can check their order against each other. Parameters
 * are set by ID through the host-facing path but read back by index.
 */
#pragma once

#include "processor/OrvellProcessor.h"
#include "processor/PluginFactory.h"
#include "tests/processor/RecordingDsp.h"

#include <gtest/gtest.h>

#include <memory>

namespace TWK::Testing
{

/** Orvell's processor with its parameterUpdated calls written into the engine's log. */
class LoggingOrvellProcessor : public OrvellProcessor
{
public:
    void parameterUpdated (int index, float rawValue) override
    {
        // The override replaces the base class's version, which is not called from here.
        engine().recordParameterUpdated (index, rawValue);
    }

    // The cast is unchecked: it holds only once makeRecordingProcessor has assembled the processor
    // with a RecordingDsp.
    RecordingDsp& engine() { return *static_cast<RecordingDsp*> (dsp); }
};

/** Builds a processor the way the plug-in factory does, but on a recording engine. */
inline std::unique_ptr<LoggingOrvellProcessor> makeRecordingProcessor (bool* engineDeleted = nullptr)
{
    auto processor = std::make_unique<LoggingOrvellProcessor>();
    // The engine's constructor takes its owner, so the processor has to exist first.
    assembleProcessor (*processor, std::make_unique<RecordingDsp> (processor.get(), engineDeleted));
    return processor;
}

/** Counts what a processor tells its host. */
struct HostListener : public juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        ++numParameterChanges;
        lastParameterIndex = index;
        lastParameterValue = value;
    }

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        if (details.latencyChanged)
            ++numLatencyChanges;
    }

    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++numGestureBegins; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override   { ++numGestureEnds; }

    int numParameterChanges = 0;
    int lastParameterIndex = -1;
    float lastParameterValue = -1.0f;
    int numLatencyChanges = 0;
    int numGestureBegins = 0;
    int numGestureEnds = 0;
};

/** The raw value of the parameter registered under an index. */
inline float rawValue (const BaseProcessor& processor, int index)
{
    return processor.parameterValues[index]->load();
}

inline void setNormalised (BaseProcessor& processor, const char* id, float normalisedValue)
{
    processor.parameterState.getParameter (id)->setValueNotifyingHost (normalisedValue);
}

inline void setIndex (BaseProcessor& processor, const char* id, int index)
{
    auto* parameter = processor.parameterState.getParameter (id);
    // The index goes through the parameter's own range, since setValueNotifyingHost expects a
    // value from 0 to 1.
    parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float) index));
}

inline void processOneBlock (BaseProcessor& processor, int numSamples = 64)
{
    juce::AudioBuffer<float> buffer (2, numSamples);
    // A new AudioBuffer holds undefined samples until it is cleared.
    buffer.clear();
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
}

} // namespace TWK::Testing
