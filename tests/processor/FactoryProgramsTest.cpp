/*
 * Checks how the four factory programs are named, selected and reported to the host. Each test
 * builds processors around a recording engine, calls the program methods as a host would and reads
 * back raw parameter values. Selection depends on a one-shot guard: a new processor ignores its
 * first program change, the first prepare arms the guard again, and a processed block clears it. A
 * test that needs a selection to count therefore runs a block or spends one call beforehand.
 */
#include "tests/processor/ProcessorFixture.h"

namespace TWK::Testing
{
namespace
{

using RawValues = std::array<float, 4>;

RawValues rawValues (const BaseProcessor& processor)
{
    return { rawValue (processor, 0), rawValue (processor, 1), rawValue (processor, 2), rawValue (processor, 3) };
}

TEST (FactoryProgramsTest, NamesFollowTheClampRule)
{
    auto processor = makeRecordingProcessor();

    EXPECT_EQ (processor->getNumPrograms(), 4);

    const std::pair<int, const char*> cases[] {
        { 0, "Default" }, { 1, "RemoveRumble" }, { 2, "Warmth" }, { 3, "Telephone" },
        { -1, "Default" }, { std::numeric_limits<int>::min(), "Default" },
        { 4, "Telephone" }, { 9, "Telephone" }, { std::numeric_limits<int>::max(), "Telephone" },
    };

    for (const auto& [index, name] : cases)
        EXPECT_EQ (processor->getProgramName (index), name) << "index " << index;

    for (int slot = 0; slot < 4; ++slot)
        EXPECT_EQ (processor->presets[slot].number, slot);
}

TEST (FactoryProgramsTest, SelectingAProgramMovesEveryParameter)
{
    struct Case { int index; int slot; RawValues raw; };
    const Case cases[] {
        { 2, 2, { 1.0f, 0.0f, 8.0f, 0.0f } },
        { 3, 3, { 1.0f, 9.0f, 0.0f, 0.0f } },
        { 1, 1, { 1.0f, 1.0f, 10.0f, 0.0f } },
        { -5, 0, { 1.0f, 0.0f, 10.0f, 0.0f } },
        { 40, 3, { 1.0f, 9.0f, 0.0f, 0.0f } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.index);
        auto processor = makeRecordingProcessor();
        // Every program in the table sets Z to 0 and Pow to 1, which are also their defaults.
        // Starting from the opposite values proves that the selection writes these two as well.
        setIndex (*processor, "Z", 1);
        setIndex (*processor, "Pow", 0);
        processor->prepareToPlay (48000.0, 512);
        processOneBlock (*processor);

        processor->setCurrentProgram (c.index);

        // The reported program is the clamped slot, not the requested number: -5 gives 0 and 40
        // gives 3.
        EXPECT_EQ (processor->getCurrentProgram(), c.slot);
        EXPECT_EQ (rawValues (*processor), c.raw);
    }
}

TEST (FactoryProgramsTest, FirstChangeAfterConstructionIsIgnored)
{
    auto processor = makeRecordingProcessor();

    processor->setCurrentProgram (1);
    EXPECT_EQ (processor->getCurrentProgram(), 0);
    EXPECT_EQ (rawValue (*processor, 1), 0.0f);

    // The same call now succeeds because the ignored one used up the guard.
    processor->setCurrentProgram (1);
    EXPECT_EQ (processor->getCurrentProgram(), 1);
    EXPECT_EQ (rawValue (*processor, 1), 1.0f);
}

TEST (FactoryProgramsTest, FirstPrepareArmsTheGuardAgainUntilABlockRuns)
{
    auto processor = makeRecordingProcessor();
    processor->setCurrentProgram (2);           // ignored: new instance
    processor->prepareToPlay (48000.0, 512);
    processor->setCurrentProgram (3);           // ignored: first prepare
    EXPECT_EQ (processor->getCurrentProgram(), 0);

    processor->setCurrentProgram (3);
    EXPECT_EQ (processor->getCurrentProgram(), 3);

    auto prepared = makeRecordingProcessor();
    prepared->prepareToPlay (48000.0, 512);
    processOneBlock (*prepared);
    prepared->prepareToPlay (48000.0, 512);     // not the first prepare: the guard stays clear
    prepared->setCurrentProgram (2);
    EXPECT_EQ (prepared->getCurrentProgram(), 2);
}

TEST (FactoryProgramsTest, ProgramValuesReachTheHostWithoutGestures)
{
    auto processor = makeRecordingProcessor();
    processOneBlock (*processor, 0);
    HostListener host;
    processor->addListener (&host);

    processor->setCurrentProgram (3);

    // Program 3 differs from the defaults only in LowCut (0 to 9) and HiCut (10 to 0), yet one
    // notification is expected for each of the four parameters.
    EXPECT_EQ (host.numParameterChanges, 4);
    EXPECT_EQ (host.numGestureBegins, 0);
    EXPECT_EQ (host.numGestureEnds, 0);
    processor->removeListener (&host);
}

} // namespace
} // namespace TWK::Testing
