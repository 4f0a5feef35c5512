/*
 * Checks what a processor looks like straight after construction: its host-facing answers,
 * unprepared state, parameters, state tree and choice texts, and who deletes the engine. Most
 * expectations about parameters come from one table, which is compared with the host's view, the
 * processor's index-based arrays and the parameter tree. A small irregular product at the end
 * shows how those arrays behave when an id is repeated or an index lies outside them.
 */
#include "tests/processor/ProcessorFixture.h"

#include <atomic>
#include <thread>

namespace TWK::Testing
{
namespace
{

// What one parameter must look like. The defaultIndex counts into choices, and index is the
// parameter's position in the processor's arrays.
struct ParameterCase
{
    int index;
    const char* id;
    int defaultIndex;
    std::vector<const char*> choices;
};

// Both filters are off by default, although their defaults differ: "Off" is the first LowCut
// choice (0) and the last HiCut choice (10).
const std::vector<ParameterCase> orvellParameters {
    { 0, "Pow", 1, { "Off", "On" } },
    { 1, "LowCut", 0, { "Off", "50 CPS", "80 CPS", "100 CPS", "150 CPS", "250 CPS", "500 CPS", "750 CPS",
                        "1000 CPS", "1500 CPS", "2000 CPS" } },
    { 2, "HiCut", 10, { "1.5 KCS", "2 KCS", "3 KCS", "4 KCS", "5 KCS", "6 KCS", "8 KCS", "10 KCS", "12 KCS",
                        "15 KCS", "Off" } },
    { 3, "Z", 0, { "500 Ohm", "600 Ohm" } },
};

TEST (OrvellProcessorTest, HostFacingDefaults)
{
    auto processor = makeRecordingProcessor();

    EXPECT_EQ (processor->getName(), "Orvell");
    EXPECT_TRUE (processor->supportsDoublePrecisionProcessing());
    EXPECT_EQ (processor->getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (processor->acceptsMidi());
    EXPECT_FALSE (processor->producesMidi());
    EXPECT_FALSE (processor->isMidiEffect());
    EXPECT_TRUE (processor->hasEditor());
    EXPECT_EQ (processor->getBypassParameter(), nullptr);
    EXPECT_EQ (processor->getLatencySamples(), 0);

    ASSERT_EQ (processor->getBusCount (true), 1);
    ASSERT_EQ (processor->getBusCount (false), 1);
    EXPECT_EQ (processor->getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor->getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor->getBus (true, 0)->getDefaultLayout(), juce::AudioChannelSet::stereo());
    EXPECT_EQ (processor->getBus (false, 0)->getDefaultLayout(), juce::AudioChannelSet::stereo());
    EXPECT_TRUE (processor->getBus (true, 0)->isEnabled());
    EXPECT_TRUE (processor->getBus (false, 0)->isEnabled());
}

TEST (OrvellProcessorTest, StartsUnpreparedWithTheProgramChangeGuardSet)
{
    auto processor = makeRecordingProcessor();

    // Zero in these four fields is the state before any prepareToPlay.
    EXPECT_EQ (processor->preparedSampleRate.load(), 0.0);
    EXPECT_EQ (processor->preparedBlockSize.load(), 0);
    EXPECT_EQ (processor->preparedNumInputs.load(), 0);
    EXPECT_EQ (processor->preparedNumOutputs.load(), 0);
    // While this is set, the next program change is dropped.
    EXPECT_TRUE (processor->ignoreNextProgramChange.load());
    EXPECT_FALSE (processor->forceParameterUpdate.load());
    EXPECT_EQ (processor->engine().numPrepares, 0);
}

TEST (OrvellProcessorTest, ReleaseResourcesAndChangeProgramNameChangeNothing)
{
    auto processor = makeRecordingProcessor();
    juce::MemoryBlock before, after;
    processor->getStateInformation (before);

    processor->releaseResources();
    processor->changeProgramName (0, "Renamed");

    processor->getStateInformation (after);
    // Compares the complete saved chunks, so a change to anything that gets saved would show. The
    // program name is checked separately below.
    EXPECT_EQ (before, after);
    EXPECT_EQ (processor->getProgramName (0), "Default");
}

TEST (OrvellProcessorTest, RegistersTheFourChoiceParametersInIndexOrder)
{
    auto processor = makeRecordingProcessor();
    const auto& parameters = processor->getParameters();

    ASSERT_EQ (processor->numParameters, 4);
    ASSERT_EQ (parameters.size(), 4);

    for (const auto& expected : orvellParameters)
    {
        SCOPED_TRACE (expected.id);
        const auto n = (int) expected.choices.size();
        auto* choice = dynamic_cast<juce::AudioParameterChoice*> (parameters[expected.index]);

        ASSERT_NE (choice, nullptr);
        // AudioParameterChoice makes some of its overrides private, among them getNumSteps,
        // getDefaultValue and getText. They can be called through the base class, where they are
        // public.
        const juce::AudioProcessorParameter& parameter = *choice;
        EXPECT_EQ (processor->parameterIds[expected.index], expected.id);
        EXPECT_EQ (choice->getParameterID(), expected.id);
        EXPECT_EQ (choice->getName (64), expected.id);
        EXPECT_EQ (choice->getVersionHint(), 1);
        EXPECT_EQ (choice->getLabel(), "");
        EXPECT_TRUE (choice->isAutomatable());
        EXPECT_FALSE (choice->isMetaParameter());
        EXPECT_EQ (choice->getCategory(), juce::AudioProcessorParameter::genericParameter);
        EXPECT_EQ (parameter.getNumSteps(), n);
        EXPECT_EQ (choice->getIndex(), expected.defaultIndex);
        // Choice i of n sits at i / (n - 1) on the normalised scale: HiCut's default 10 of 11
        // choices gives 1.0, and LowCut's choice 2 gives 0.2.
        EXPECT_FLOAT_EQ (parameter.getDefaultValue(), (float) expected.defaultIndex / (float) (n - 1));

        ASSERT_EQ (choice->choices.size(), n);
        for (int i = 0; i < n; ++i)
        {
            EXPECT_EQ (choice->choices[i], expected.choices[(size_t) i]);
            EXPECT_EQ (parameter.getText ((float) i / (float) (n - 1), 64), expected.choices[(size_t) i]);
        }

        EXPECT_EQ (rawValue (*processor, expected.index), (float) expected.defaultIndex);
        EXPECT_EQ (processor->lastSentValues[expected.index], (float) expected.defaultIndex);
        // Compares addresses, not numbers: the array must point at the very value that the
        // parameter tree updates, or it would miss later changes.
        EXPECT_EQ (processor->parameterValues[expected.index],
                   processor->parameterState.getRawParameterValue (expected.id));
    }
}

TEST (OrvellProcessorTest, StateTreeHasOneChildPerParameterInIdOrder)
{
    auto processor = makeRecordingProcessor();
    const auto state = processor->parameterState.copyState();

    EXPECT_EQ (state.getType().toString(), "OK");
    ASSERT_EQ (state.getNumChildren(), 4);

    // The tree is sorted by id, unlike the parameter indices, which run Pow, LowCut, HiCut, Z.
    // Code that reads the state must look children up by id and not by position.
    const char* expectedOrder[] { "HiCut", "LowCut", "Pow", "Z" };
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (state.getChild (i).getType().toString(), "PARAM");
        EXPECT_EQ (state.getChild (i).getProperty ("id").toString(), expectedOrder[i]);
    }
}

TEST (OrvellProcessorTest, NormalisedValuesSelectTheNearestChoice)
{
    struct Case { const char* id; int index; float normalised; float expectedRaw; const char* text; };
    // The value is clamped to 0..1, scaled by the number of choices minus one and rounded. For
    // HiCut, 0.84 gives 8.4 and so choice 8, while 0.86 gives 8.6 and so choice 9. For LowCut, 1.5
    // is clamped to 1 and gives choice 10.
    const Case cases[] {
        { "LowCut", 1, 0.2f, 2.0f, "80 CPS" },
        { "Pow", 0, 0.0f, 0.0f, "Off" },
        { "HiCut", 2, 0.8f, 8.0f, "12 KCS" },
        { "HiCut", 2, 0.84f, 8.0f, "12 KCS" },
        { "HiCut", 2, 0.86f, 9.0f, "15 KCS" },
        { "LowCut", 1, 1.5f, 10.0f, "2000 CPS" },
        { "LowCut", 1, -0.5f, 0.0f, "Off" },
        { "Z", 3, 0.6f, 1.0f, "600 Ohm" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " at " + juce::String (c.normalised));
        auto processor = makeRecordingProcessor();
        auto* parameter = processor->parameterState.getParameter (c.id);

        parameter->setValueNotifyingHost (c.normalised);

        EXPECT_EQ (rawValue (*processor, c.index), c.expectedRaw);
        EXPECT_EQ (parameter->getCurrentValueAsText(), c.text);
    }
}

/** The choice texts of each of a processor's parameters, in index order. */
std::vector<juce::StringArray> choiceTexts (juce::AudioProcessor& processor)
{
    // A parameter that is not a choice is skipped, which leaves the result too short and fails the
    // size check in expectOrvellChoiceTexts.
    std::vector<juce::StringArray> texts;

    for (auto* parameter : processor.getParameters())
        if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (parameter))
            texts.push_back (choice->choices);

    return texts;
}

juce::StringArray typedChoices (const ParameterCase& parameter)
{
    juce::StringArray texts;

    for (const auto* text : parameter.choices)
        texts.add (text);

    return texts;
}

void expectOrvellChoiceTexts (const std::vector<juce::StringArray>& texts)
{
    // Stops this helper before the loop indexes texts beyond its end. The calling test itself
    // carries on.
    ASSERT_EQ (texts.size(), orvellParameters.size());

    for (const auto& expected : orvellParameters)
        EXPECT_EQ (texts[(size_t) expected.index], typedChoices (expected)) << expected.id;
}

TEST (OrvellProcessorTest, ChoiceTextsHoldForInstancesMadeTogetherAndAfterOthersAreGone)
{
    // The lists are built once per process, by whichever thread first makes a processor, and
    // outlive every processor. Instances that a host makes on several threads at once, and one
    // made after all of those are gone, show the same texts.
    constexpr int numThreads = 4;
    // Acts as a starting gate: each thread counts itself in and then waits for zero, so that the
    // processors are built at nearly the same time. Without it, the first thread could finish
    // before the last one starts.
    std::atomic<int> notYetStarted { numThreads };
    // Sized before any thread starts, with one element per thread, so the threads write without a
    // lock and the vector never reallocates under them.
    std::vector<std::vector<juce::StringArray>> seen ((size_t) numThreads);
    std::vector<std::thread> threads;

    for (int t = 0; t < numThreads; ++t)
    {
        // The index t is captured by value because the loop goes on changing it. The rest is
        // captured by reference and stays alive until the threads are joined.
        threads.emplace_back ([&, t]
        {
            --notYetStarted;

            while (notYetStarted.load() > 0)
                std::this_thread::yield();

            auto processor = makeRecordingProcessor();
            // The texts are stored in seen because this thread's processor is destroyed when the
            // lambda ends.
            seen[(size_t) t] = choiceTexts (*processor);
        });
    }

    // All threads must have finished before seen is read. By then their processors are gone too,
    // which is the condition the last instance below needs.
    for (auto& thread : threads)
        thread.join();

    for (const auto& texts : seen)
        expectOrvellChoiceTexts (texts);

    auto later = makeRecordingProcessor();
    expectOrvellChoiceTexts (choiceTexts (*later));
}

TEST (OrvellProcessorTest, DeletesItsEngineAlsoWhenNeverPrepared)
{
    bool engineDeleted = false;
    // The engine reports its own destruction through this flag, which must therefore outlive the
    // processor.
    auto processor = makeRecordingProcessor (&engineDeleted);
    EXPECT_FALSE (engineDeleted);

    processor.reset();
    EXPECT_TRUE (engineDeleted);
}

TEST (OrvellProcessorTest, BaseEditorIsTheGenericParameterEditor)
{
    auto processor = makeRecordingProcessor();
    // The qualified name bypasses any override and runs the base version. The editor is declared
    // after the processor, so it is deleted first.
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor->BaseProcessor::createEditor());

    EXPECT_NE (dynamic_cast<juce::GenericAudioProcessorEditor*> (editor.get()), nullptr);
}

//==============================================================================
/** A product that registers its parameters unusually, to show what the tables then hold. */
class IrregularProcessor : public BaseProcessor
{
public:
    void addParameters() override
    {
        // The second call repeats the id "A" with other choices and another default, and the third
        // uses the first index past the fixed tables.
        addChoiceParameter (0, "A", { "x", "y", "z" }, 2);
        addChoiceParameter (1, "A", { "p", "q" }, 0);
        addChoiceParameter (maxParameters, "B", { "x", "y" }, 0);
    }

    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
};

TEST (BaseProcessorTest, DuplicateIdKeepsTheFirstParameterForBothIndices)
{
    IrregularProcessor processor;
    assembleProcessor (processor, std::make_unique<RecordingDsp> (&processor));

    EXPECT_EQ (processor.getParameters().size(), 1);
    EXPECT_EQ (processor.numParameters, 2);
    // Both entries hold the same address, so a change to "A" is seen through either index.
    EXPECT_EQ (processor.parameterValues[0], processor.parameterValues[1]);
    EXPECT_EQ (processor.parameterIds[1], "A");
    // The two arrays disagree for index 1: the last sent value comes from the second call's
    // default, 0, while the raw value is that of the parameter registered first, whose default is
    // 2.
    EXPECT_EQ (processor.lastSentValues[1], 0.0f);
    EXPECT_EQ (rawValue (processor, 1), 2.0f);

    // An index beyond the fixed tables registers nothing.
    EXPECT_EQ (processor.parameterState.getParameter ("B"), nullptr);

    // The engine was handed over as a unique_ptr but is held as a plain pointer, and this test
    // deletes it by hand. Clearing the pointer keeps the processor's destructor from meeting a
    // deleted object.
    delete processor.dsp;
    processor.dsp = nullptr;
}

} // namespace
} // namespace TWK::Testing
