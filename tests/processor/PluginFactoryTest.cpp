/*
 * Checks the processor that createPluginFilter returns, with its real engine in place of a
 * recording one. The tests follow its life from construction, where the engine and the processor
 * must point at each other, through the first prepare, which publishes the engine's latency, to
 * steady processing without allocations.
 */
#include "dsp/OrvellDsp.h"
#include "processor/OrvellProcessor.h"
#include "processor/PluginFactory.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

namespace TWK::Testing
{
namespace
{

std::unique_ptr<OrvellProcessor> createOrvell()
{
    // The caller owns the raw pointer from the factory. A failed check here is recorded without
    // ending the test, so a caller that cannot go on with null has to assert again.
    auto processor = std::unique_ptr<OrvellProcessor> (dynamic_cast<OrvellProcessor*> (createPluginFilter()));
    EXPECT_NE (processor, nullptr);
    return processor;
}

TEST (PluginFactoryTest, BuildsOrvellOnItsOwnEngine)
{
    const auto processor = createOrvell();
    ASSERT_NE (processor, nullptr);

    auto* engine = dynamic_cast<OrvellDsp*> (processor->dsp);
    ASSERT_NE (engine, nullptr);
    EXPECT_EQ (engine->processor, processor.get());
    EXPECT_EQ (engine->latencySamples, 16);

    EXPECT_EQ (processor->numParameters, 4);
    EXPECT_EQ (processor->getNumPrograms(), 4);
    EXPECT_EQ (processor->parameterState.state.getType().toString(), "OK");
    // The engine already knows its 16 samples, but the processor reports 0 until it is prepared.
    EXPECT_EQ (processor->getLatencySamples(), 0);
}

TEST (PluginFactoryTest, AdoptsTheEngineLatencyAtTheFirstPrepare)
{
    const auto processor = createOrvell();
    processor->prepareToPlay (44100.0, 256);

    EXPECT_EQ (processor->getLatencySamples(), 16);

    juce::AudioBuffer<float> buffer (2, 256);
    buffer.clear();
    juce::MidiBuffer midi;
    processor->processBlock (buffer, midi);
    processor->processBlockBypassed (buffer, midi);

    for (int channel = 0; channel < 2; ++channel)
        EXPECT_EQ (buffer.findMinMax (channel, 0, 256), juce::Range<float>()) << "silence stays silence";
}

TEST (PluginFactoryTest, SteadyBlocksOfTheRealEngineAllocateNothing)
{
    const auto processor = createOrvell();
    processor->prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    buffer.clear();
    juce::MidiBuffer midi;
    // This block runs before the counter exists, so one-time work in the first block is not
    // counted.
    processor->processBlock (buffer, midi);

    AllocationCounter counter;
    for (int block = 0; block < 8; ++block)
    {
        processor->processBlock (buffer, midi);
        processor->processBlockBypassed (buffer, midi);
    }

    EXPECT_EQ (counter.count(), 0u);
}

} // namespace
} // namespace TWK::Testing
