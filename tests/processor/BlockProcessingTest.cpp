/*
 * Drives the processor with a recording engine in place of the real one and checks what reaches
 * that engine: the prepared format, the parameter values pushed ahead of a block, and the block
 * itself. A typical test prepares, moves a parameter or its stored value, clears the engine's log,
 * runs one block and reads the log back, so that only calls of that block count. Two flags link
 * the steps. A first prepare raises ignoreNextProgramChange, which a processed block clears and a
 * bypassed one does not. A later prepare with a different format raises forceParameterUpdate,
 * which makes the next processed block send all four values.
 */
#include "tests/processor/ProcessorFixture.h"
#include "tests/support/AllocationCounter.h"

#include <cmath>
#include <limits>

namespace TWK::Testing
{
namespace
{

using Call = RecordingDsp::Call;

class BlockProcessingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        processor = makeRecordingProcessor();
        processor->addListener (&host);
    }

    // The host member is declared after the processor and so is destroyed before it. Removing the
    // listener here keeps the processor from holding a pointer to a dead listener.
    void TearDown() override { processor->removeListener (&host); }

    RecordingDsp& engine() { return processor->engine(); }

    /** The setParameter calls of the log, as index and value pairs. */
    std::vector<std::pair<int, float>> sentParameters()
    {
        // The log mixes setParameter with parameterUpdated and process entries, so it is filtered.
        // It covers everything since the last clearLog(), in the order the engine was called.
        std::vector<std::pair<int, float>> sent;
        for (std::size_t i = 0; i < engine().numEntries; ++i)
            if (engine().log[i].call == Call::setParameter)
                sent.emplace_back (engine().log[i].index, engine().log[i].value);
        return sent;
    }

    // Sets no bus layout itself: the two channels come from the layout that the processor starts
    // with.
    void prepareStereo (double sampleRate = 48000.0, int blockSize = 512)
    {
        processor->prepareToPlay (sampleRate, blockSize);
    }

    std::unique_ptr<LoggingOrvellProcessor> processor;
    HostListener host;
};

TEST_F (BlockProcessingTest, FirstPrepareRecordsTheFormatAndAdoptsTheLatency)
{
    prepareStereo();

    EXPECT_TRUE (processor->ignoreNextProgramChange.load());
    // With no earlier format to differ from, a first prepare is not a format change.
    EXPECT_FALSE (processor->forceParameterUpdate.load());
    EXPECT_EQ (processor->preparedSampleRate.load(), 48000.0);
    EXPECT_EQ (processor->preparedBlockSize.load(), 512);
    EXPECT_EQ (processor->preparedNumInputs.load(), 2);
    EXPECT_EQ (processor->preparedNumOutputs.load(), 2);
    EXPECT_EQ (engine().sampleRate, 48000.0);
    EXPECT_EQ (engine().blockSize, 512);
    EXPECT_EQ (engine().numInputs, 2);
    EXPECT_EQ (engine().numOutputs, 2);
    EXPECT_EQ (processor->getLatencySamples(), 16);
    EXPECT_EQ (host.numLatencyChanges, 1);
}

TEST_F (BlockProcessingTest, RepeatedPrepareForcesNothingAndNotifiesNothing)
{
    prepareStereo();
    // This block clears the guard that the first prepare raised, so finding it down at the end
    // shows that the second prepare did not raise it again.
    processOneBlock (*processor);
    prepareStereo();

    EXPECT_FALSE (processor->forceParameterUpdate.load());
    EXPECT_FALSE (processor->ignoreNextProgramChange.load());
    EXPECT_EQ (engine().numPrepares, 2);
    EXPECT_EQ (host.numLatencyChanges, 1);
}

TEST (BlockProcessingFormatTest, FormatChangeMakesTheNextBlockSendEveryParameterInOrder)
{
    struct Change { const char* what; double rate; int blockSize; bool mono; };
    // Each row differs from the first prepare, 48000 Hz with 512 samples in stereo, in one respect
    // only, so each kind of change has to force the update by itself.
    const Change changes[] {
        { "block size", 48000.0, 256, false },
        { "channel total", 48000.0, 512, true },
        { "sample rate", 44100.0, 512, false },
        { "two units in the last place", std::nextafter (std::nextafter (48000.0, 1.0e6), 1.0e6), 512, false },
    };

    // Index and value for Pow, LowCut, HiCut and Z. Nothing moves a parameter in this test, so
    // only the forced update can account for these four calls.
    const std::vector<std::pair<int, float>> everyDefault { { 0, 1.0f }, { 1, 0.0f }, { 2, 10.0f }, { 3, 0.0f } };

    for (const auto& change : changes)
    {
        SCOPED_TRACE (change.what);
        auto processor = makeRecordingProcessor();
        auto& engine = processor->engine();
        processor->prepareToPlay (48000.0, 512);
        processOneBlock (*processor);

        if (change.mono)
        {
            // The layout has to change before the second prepare, which is where the channel total
            // is compared with the previous one.
            ASSERT_TRUE (processor->setBusesLayout ({ { juce::AudioChannelSet::mono() }, { juce::AudioChannelSet::mono() } }));
        }

        processor->prepareToPlay (change.rate, change.blockSize);
        EXPECT_TRUE (processor->forceParameterUpdate.load());
        EXPECT_EQ (engine.sampleRate, change.rate);

        engine.clearLog();
        processOneBlock (*processor);

        std::vector<std::pair<int, float>> sent;
        for (std::size_t i = 0; i < engine.numEntries; ++i)
            if (engine.log[i].call == Call::setParameter)
                sent.emplace_back (engine.log[i].index, engine.log[i].value);

        EXPECT_EQ (sent, everyDefault);
        EXPECT_FALSE (processor->forceParameterUpdate.load());
    }
}

// Near 48000 neighbouring doubles lie about 7.3e-12 apart. One such step counts as rounding, while
// two steps, as in the format change test, count as a new rate.
TEST_F (BlockProcessingTest, RateOneUnitInTheLastPlaceAwayIsTheSameRate)
{
    prepareStereo();
    processor->prepareToPlay (std::nextafter (48000.0, 1.0e6), 512);

    EXPECT_FALSE (processor->forceParameterUpdate.load());

    // The engine must not see a new rate either, or it would reset settings nobody re-sends.
    EXPECT_EQ (engine().sampleRate, 48000.0);
    // The stored rate stays put as well. If it followed each tiny step, repeated prepares could
    // drift away without ever counting as a change.
    EXPECT_EQ (processor->preparedSampleRate.load(), 48000.0);
}

// Infinity minus infinity is NaN, so a tolerance on the difference cannot match two infinite
// rates; plain equality has to. NaN equals nothing, itself included, so each further prepare with
// it is a format change.
TEST_F (BlockProcessingTest, NonFiniteRatesOnlyMatchWhenEqual)
{
    const auto inf = std::numeric_limits<double>::infinity();
    const auto nan = std::numeric_limits<double>::quiet_NaN();

    prepareStereo (inf);
    prepareStereo (inf);
    EXPECT_FALSE (processor->forceParameterUpdate.load());

    prepareStereo (nan);
    EXPECT_TRUE (processor->forceParameterUpdate.load());
    // Uses up the forced update, so the flag seen after the next prepare comes from that prepare.
    processOneBlock (*processor);

    prepareStereo (nan);
    EXPECT_TRUE (processor->forceParameterUpdate.load());
}

TEST_F (BlockProcessingTest, PrepareAtRateZeroCountsAsNeverPrepared)
{
    processor->prepareToPlay (0.0, 512);
    processOneBlock (*processor);
    EXPECT_FALSE (processor->ignoreNextProgramChange.load());

    // Rate and block size both differ from the prepare before, yet nothing is forced and the guard
    // goes up, just as on a first prepare.
    processor->prepareToPlay (48000.0, 128);

    EXPECT_TRUE (processor->ignoreNextProgramChange.load());
    EXPECT_FALSE (processor->forceParameterUpdate.load());
}

TEST_F (BlockProcessingTest, SendsOnlyMovesOfAtLeastTheThreshold)
{
    prepareStereo();
    // Writing the stored value directly allows fractions, which whole switch positions could not
    // give.
    auto& raw = *processor->parameterValues[1];

    struct Step { float value; bool sent; };
    // Starting from 0, a move to 0.00005 is below the threshold of 0.0001 and a move to 0.0001
    // just reaches it. The return to 0 is again a move of 0.0001, because 0.00015 was never sent
    // and so did not become the new base.
    const Step steps[] {
        { 0.00005f, false },
        { 0.0001f, true },
        { 0.00015f, false },   // measured from the last value sent, 0.0001
        { 0.0f, true },
        { 3.0f, true },
        { 3.0f, false },
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.value);
        raw.store (step.value);
        engine().clearLog();
        processOneBlock (*processor);

        EXPECT_EQ (sentParameters().size(), step.sent ? 1u : 0u);
        if (step.sent)
        {
            EXPECT_EQ (processor->lastSentValues[1], step.value);
        }
    }
}

// A difference with NaN fails every threshold comparison, so the value looks unmoved. The forced
// update after a new rate skips that comparison and lets it through.
TEST_F (BlockProcessingTest, NaNRawValueIsSentOnlyWhenEverythingIs)
{
    prepareStereo();
    processor->parameterValues[3]->store (std::numeric_limits<float>::quiet_NaN());

    engine().clearLog();
    processOneBlock (*processor);
    EXPECT_TRUE (sentParameters().empty());

    processor->prepareToPlay (44100.0, 512);
    engine().clearLog();
    processOneBlock (*processor);
    ASSERT_EQ (sentParameters().size(), 4u);
    EXPECT_TRUE (std::isnan (sentParameters()[3].second));
}

// The values last sent start out equal to the defaults, HiCut's 10 included, so there is no
// difference to push.
TEST_F (BlockProcessingTest, UntouchedInstanceSendsNothingInItsFirstBlock)
{
    prepareStereo();
    engine().clearLog();
    processOneBlock (*processor);

    EXPECT_TRUE (sentParameters().empty());
}

TEST_F (BlockProcessingTest, ChangesMadeBeforePrepareReachTheFirstBlock)
{
    setIndex (*processor, "HiCut", 4);
    setIndex (*processor, "Pow", 0);
    prepareStereo();
    engine().clearLog();
    processOneBlock (*processor);

    // The order is by parameter index, not by the order of the moves: HiCut moved first but goes
    // out second. LowCut and Z still have their defaults and are left out.
    const std::vector<std::pair<int, float>> expected { { 0, 0.0f }, { 2, 4.0f } };
    EXPECT_EQ (sentParameters(), expected);
}

TEST_F (BlockProcessingTest, ParameterUpdatedFollowsEachSetParameter)
{
    prepareStereo();
    setIndex (*processor, "LowCut", 5);
    setIndex (*processor, "Z", 1);
    engine().clearLog();
    processOneBlock (*processor);

    // Each parameter is finished before the next one starts, and all of them come before the
    // audio. For the process entry the second field is the block length.
    const std::vector<std::tuple<Call, int, float>> expected {
        { Call::setParameter, 1, 5.0f }, { Call::parameterUpdated, 1, 5.0f },
        { Call::setParameter, 3, 1.0f }, { Call::parameterUpdated, 3, 1.0f },
        { Call::process, 64, 0.0f },
    };

    // Stops the test on a wrong count, as the loop below would otherwise read entries that this
    // block did not write.
    ASSERT_EQ (engine().numEntries, expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ (engine().log[i].call, std::get<0> (expected[i]));
        EXPECT_EQ (engine().log[i].index, std::get<1> (expected[i]));
        EXPECT_EQ (engine().log[i].value, std::get<2> (expected[i]));
    }
}

TEST_F (BlockProcessingTest, ProcessRunsInPlaceWithDenormalsFlushedInBothPrecisions)
{
    prepareStereo();
    juce::MidiBuffer midi;

    juce::AudioBuffer<float> floats (2, 32);
    floats.clear();
    floats.setSample (1, 7, 1.0f);
    processor->processBlock (floats, midi);

    EXPECT_FALSE (engine().lastWasDouble);
    EXPECT_TRUE (engine().lastWasInPlace);
    EXPECT_TRUE (engine().lastRanWithDenormalsFlushed);
    EXPECT_EQ (engine().lastNumSamples, 32);
    // The recording engine halves its input, so 1.0 read back as 0.5 shows that the result landed
    // in the caller's own buffer.
    EXPECT_EQ (floats.getSample (1, 7), 0.5f);

    juce::AudioBuffer<double> doubles (2, 16);
    doubles.clear();
    doubles.setSample (0, 3, 1.0);
    processor->processBlock (doubles, midi);

    EXPECT_TRUE (engine().lastWasDouble);
    EXPECT_TRUE (engine().lastWasInPlace);
    EXPECT_TRUE (engine().lastRanWithDenormalsFlushed);
    EXPECT_EQ (doubles.getSample (0, 3), 0.5);
}

TEST_F (BlockProcessingTest, BlocksAllocateNothing)
{
    prepareStereo (48000.0, 256);
    juce::AudioBuffer<float> floats (2, 256);
    juce::AudioBuffer<double> doubles (2, 256);
    floats.clear();
    doubles.clear();
    juce::MidiBuffer midi;
    // An unmeasured first block keeps one-time allocations out of the count.
    processor->processBlock (floats, midi);

    // A changed parameter costs the recording engine nothing, so the push itself is measured too.
    setIndex (*processor, "LowCut", 6);
    processor->forceParameterUpdate = true;

    // Created after the buffers and the parameter move, so that only the four block calls are
    // counted.
    AllocationCounter counter;
    processor->processBlock (floats, midi);
    processor->processBlock (doubles, midi);
    processor->processBlockBypassed (floats, midi);
    processor->processBlockBypassed (doubles, midi);

    EXPECT_EQ (counter.count(), 0u);
}

TEST_F (BlockProcessingTest, ZeroSampleBlockStillClearsTheGuardAndPushes)
{
    prepareStereo();
    setIndex (*processor, "LowCut", 2);
    engine().clearLog();
    processOneBlock (*processor, 0);

    EXPECT_FALSE (processor->ignoreNextProgramChange.load());
    // The three entries are setParameter, parameterUpdated and process: even an empty block is
    // handed to the engine.
    ASSERT_EQ (engine().numEntries, 3u);
    EXPECT_EQ (engine().log[0].call, Call::setParameter);
    EXPECT_EQ (engine().log[2].call, Call::process);
    EXPECT_EQ (engine().lastNumSamples, 0);
}

TEST_F (BlockProcessingTest, BypassUsesTheEngineDelayOnceItsLatencyIsAdopted)
{
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> buffer (2, 8);
    buffer.clear();
    buffer.setSample (0, 0, 0.25f);

    // Before any prepare there is no latency to match: the framework passes the input through.
    processor->processBlockBypassed (buffer, midi);
    EXPECT_EQ (engine().numEntries, 0u);
    EXPECT_EQ (buffer.getSample (0, 0), 0.25f);

    prepareStereo();
    setIndex (*processor, "HiCut", 3);
    engine().clearLog();

    processor->processBlockBypassed (buffer, midi);
    juce::AudioBuffer<double> doubles (2, 8);
    processor->processBlockBypassed (doubles, midi);

    // Two bypassed blocks give two entries, so the moved HiCut was not pushed by either of them.
    ASSERT_EQ (engine().numEntries, 2u);
    EXPECT_EQ (engine().log[0].call, Call::processBypassed);
    EXPECT_EQ (engine().log[1].call, Call::processBypassed);
    EXPECT_TRUE (engine().lastWasDouble);
    EXPECT_TRUE (engine().lastWasInPlace);
    EXPECT_TRUE (engine().lastRanWithDenormalsFlushed);
    EXPECT_TRUE (processor->ignoreNextProgramChange.load());

    // What changed during the bypass reaches the engine with the first processed block.
    engine().clearLog();
    processOneBlock (*processor);
    const std::vector<std::pair<int, float>> expected { { 2, 3.0f } };
    EXPECT_EQ (sentParameters(), expected);
}

TEST_F (BlockProcessingTest, SetParameterValueMovesTheParameterInsideAGesture)
{
    processor->setParameterValue (1, 0.3f);

    // The argument is normalised: over LowCut's positions 0 to 10, 0.3 becomes position 3.
    EXPECT_EQ (rawValue (*processor, 1), 3.0f);
    EXPECT_EQ (host.numGestureBegins, 1);
    EXPECT_EQ (host.numGestureEnds, 1);
    EXPECT_EQ (host.lastParameterIndex, 1);
    // Moving a parameter does not talk to the engine. The value last sent stays at 0 until a
    // processed block pushes the new one.
    EXPECT_EQ (processor->lastSentValues[1], 0.0f);

    // Valid indices run from 0 to 3, so 4 is the first one past the end. These calls are ignored,
    // which leaves the host with the single change from above.
    for (int index : { -1, 4, 64, 1000 })
        processor->setParameterValue (index, 1.0f);

    EXPECT_EQ (host.numParameterChanges, 1);
}

} // namespace
} // namespace TWK::Testing
