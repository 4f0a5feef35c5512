/*
 * Pins the processor's saved state byte by byte and the rules by which a block is restored. The
 * tests save with getStateInformation, feed handmade or altered blocks to setStateInformation, and
 * judge by raw values, by a second save or by what the host heard. In the raw value checks index 1
 * is LowCut, 2 is HiCut and 3 is Z. LowCut starts at 0 in a new processor, so a 0 after a block
 * that names another value shows that the block was refused.
 */
#include "tests/processor/ProcessorFixture.h"
#include "tests/processor/StateBlocks.h"

namespace TWK::Testing
{
namespace
{

// The children stand in the order of their IDs, not of the parameter indices.
const char* const newProcessorText =
    R"(<?xml version="1.0" encoding="UTF-8"?> <OK><PARAM id="HiCut" value="10.0"/>)"
    R"(<PARAM id="LowCut" value="0.0"/><PARAM id="Pow" value="1.0"/><PARAM id="Z" value="0.0"/></OK>)";

juce::String paramXml (const char* root, const juce::String& children)
{
    return juce::String (R"(<?xml version="1.0" encoding="UTF-8"?> <)") + root + ">" + children + "</" + root + ">";
}

TEST (StateChunkTest, NewProcessorSavesTheSingleLineBlock)
{
    auto processor = makeRecordingProcessor();
    juce::MemoryBlock block;
    // These 21 bytes must be gone after saving: the block is replaced, not appended to.
    block.append ("left over from before", 21);

    processor->getStateInformation (block);

    // 4 bytes of magic, 4 of length, 168 of text and the closing 0 byte make 177.
    ASSERT_EQ (block.getSize(), 177u);
    const auto* bytes = static_cast<const unsigned char*> (block.getData());
    EXPECT_EQ (juce::String::fromUTF8 ((const char*) bytes, 4), "VC2!");
    // The length is little-endian and counts the text alone: 0xA8 is 168.
    EXPECT_EQ (bytes[4], 0xA8);
    EXPECT_EQ (bytes[5], 0x00);
    EXPECT_EQ (bytes[6], 0x00);
    EXPECT_EQ (bytes[7], 0x00);
    EXPECT_EQ (juce::String::fromUTF8 ((const char*) bytes + 8, 168), newProcessorText);
    EXPECT_EQ (bytes[176], 0x00);
}

TEST (StateChunkTest, RestoreBringsValuesBackAndTellsTheHost)
{
    auto processor = makeRecordingProcessor();
    juce::MemoryBlock saved;
    processor->getStateInformation (saved);
    setIndex (*processor, "LowCut", 3);

    HostListener host;
    processor->addListener (&host);
    processor->setStateInformation (saved.getData(), (int) saved.getSize());
    processor->removeListener (&host);

    EXPECT_EQ (rawValue (*processor, 1), 0.0f);
    // Only LowCut differs from the saved state, so the three parameters that already match cause
    // no notification.
    EXPECT_EQ (host.numParameterChanges, 1);
    EXPECT_EQ (host.lastParameterIndex, 1);
}

TEST (StateChunkTest, SaveRestoreRoundTripIsByteIdentical)
{
    auto source = makeRecordingProcessor();
    // None of the four values is the default, so a restore that missed one would show in the
    // comparison.
    setIndex (*source, "Pow", 0);
    setIndex (*source, "LowCut", 7);
    setIndex (*source, "HiCut", 2);
    setIndex (*source, "Z", 1);
    juce::MemoryBlock saved;
    source->getStateInformation (saved);

    auto target = makeRecordingProcessor();
    target->setStateInformation (saved.getData(), (int) saved.getSize());
    juce::MemoryBlock restored;
    target->getStateInformation (restored);

    EXPECT_EQ (saved, restored);
    EXPECT_EQ (rawValue (*target, 1), 7.0f);
}

TEST (StateChunkTest, IgnoresBlocksThatAreNotState)
{
    const auto valid = paramXml ("OK", R"(<PARAM id="LowCut" value="5"/>)");

    struct Case { const char* what; juce::MemoryBlock block; };
    // The first five cases fail on the size or the header, the others on the text. The last one
    // puts a 0 byte in front of the markup, so the text up to the first 0 byte is empty.
    const Case cases[] {
        { "empty", {} },
        { "eight bytes", makeStateBlock (valid).truncated (8) },
        { "wrong magic", makeStateBlock (valid).withMagic ("VC3!") },
        { "length zero", makeStateBlock (valid).withLength (0) },
        { "length negative", makeStateBlock (valid).withLength (-5) },
        { "not XML", makeStateBlock ("this is no markup").block },
        { "unterminated XML", makeStateBlock (R"(<OK><PARAM id="LowCut" value="5"/>)").block },
        { "other root", makeStateBlock (paramXml ("STATE", R"(<PARAM id="LowCut" value="5"/>)")).block },
        { "text cut before the root", makeStateBlock (std::string (1, '\0') + valid.toStdString()).block },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto processor = makeRecordingProcessor();
        juce::MemoryBlock before, after;
        processor->getStateInformation (before);

        processor->setStateInformation (c.block.getData(), (int) c.block.getSize());

        processor->getStateInformation (after);
        EXPECT_EQ (before, after);
        EXPECT_EQ (rawValue (*processor, 1), 0.0f);
    }

    auto processor = makeRecordingProcessor();
    // A null pointer has to be refused even when the size given with it is that of a full block.
    processor->setStateInformation (nullptr, 177);
    EXPECT_EQ (rawValue (*processor, 1), 0.0f);
}

TEST (StateChunkTest, LengthBeyondTheDataReadsWhatIsThere)
{
    auto processor = makeRecordingProcessor();
    // The header claims 1 << 30 bytes, far more than the block has. The restore is bounded by the
    // real data and still finds the whole text.
    const auto block = makeStateBlock (paramXml ("OK", R"(<PARAM id="LowCut" value="5"/>)")).withLength (1 << 30);

    processor->setStateInformation (block.getData(), (int) block.getSize());

    EXPECT_EQ (rawValue (*processor, 1), 5.0f);
}

TEST (StateChunkTest, RootTagMatchesIgnoringCaseAndIsKept)
{
    auto processor = makeRecordingProcessor();
    const auto block = makeStateBlock (paramXml ("ok", R"(<PARAM id="Z" value="1"/>)")).block;

    processor->setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_EQ (rawValue (*processor, 3), 1.0f);
    // The type of the restored tree comes from the block's root tag, so the next save writes it in
    // lower case too.
    EXPECT_EQ (processor->parameterState.state.getType().toString(), "ok");

    juce::MemoryBlock saved;
    processor->getStateInformation (saved);
    // Only the start is compared, because the parameters without a child follow after it.
    EXPECT_TRUE (stateText (saved).startsWith (R"(<?xml version="1.0" encoding="UTF-8"?> <ok><PARAM id="Z" value="1"/>)"));

    // The state's type is now in lower case, and a root in upper case must still match it.
    const auto upper = makeStateBlock (paramXml ("OK", R"(<PARAM id="Z" value="0"/>)")).block;
    processor->setStateInformation (upper.getData(), (int) upper.getSize());
    EXPECT_EQ (rawValue (*processor, 3), 0.0f);
}

TEST (StateChunkTest, ChildrenDecideOnlyForTheParametersTheyName)
{
    auto processor = makeRecordingProcessor();
    // Neither value is the default, which tells keeping a value apart from resetting it: Z has no
    // child and keeps 1, while HiCut has a child without a value and goes from 3 to its default
    // 10.
    setIndex (*processor, "Z", 1);
    setIndex (*processor, "HiCut", 3);

    // No child for Z, an unknown id, and HiCut without a value.
    const auto block = makeStateBlock (paramXml ("OK", R"(<PARAM id="LowCut" value="4.0"/>)"
                                                       R"(<PARAM id="Gain" value="7.0"/>)"
                                                       R"(<PARAM id="HiCut"/>)")).block;
    processor->setStateInformation (block.getData(), (int) block.getSize());

    EXPECT_EQ (rawValue (*processor, 1), 4.0f);
    EXPECT_EQ (rawValue (*processor, 2), 10.0f);
    EXPECT_EQ (rawValue (*processor, 3), 1.0f);

    // The unknown child stays; the parameters without a child are appended, in ID order.
    juce::MemoryBlock saved;
    processor->getStateInformation (saved);
    EXPECT_EQ (stateText (saved),
               R"(<?xml version="1.0" encoding="UTF-8"?> <OK><PARAM id="LowCut" value="4.0"/><PARAM id="Gain" value="7.0"/>)"
               R"(<PARAM id="HiCut" value="10.0"/><PARAM id="Pow" value="1.0"/><PARAM id="Z" value="1.0"/></OK>)");
}

TEST (StateChunkTest, ValuesAreClampedAndNaNMeansTheDefault)
{
    // A number is rounded to an index and clamped to 0 to 10, so 2.4 gives 2 and 99 gives 10. The
    // two columns differ only for nan, where each parameter takes its own default; text that is no
    // number reads as 0.
    struct Case { const char* text; float expectedLowCut; float expectedHiCut; };
    const Case cases[] {
        { "3", 3.0f, 3.0f },
        { "2.4", 2.0f, 2.0f },
        { "-4", 0.0f, 0.0f },
        { "99", 10.0f, 10.0f },
        { "1e40", 10.0f, 10.0f },
        { "inf", 10.0f, 10.0f },
        { "-inf", 0.0f, 0.0f },
        { "nan", 0.0f, 10.0f },
        { "-NaN", 0.0f, 10.0f },
        { "words", 0.0f, 0.0f },
        { "", 0.0f, 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        auto processor = makeRecordingProcessor();
        // No case expects 6, so a value that was merely left alone cannot pass.
        setIndex (*processor, "LowCut", 6);
        setIndex (*processor, "HiCut", 6);

        const auto children = juce::String (R"(<PARAM id="LowCut" value=")") + c.text + R"("/>)"
                            + R"(<PARAM id="HiCut" value=")" + c.text + R"("/>)";
        const auto block = makeStateBlock (paramXml ("OK", children)).block;
        processor->setStateInformation (block.getData(), (int) block.getSize());

        EXPECT_EQ (rawValue (*processor, 1), c.expectedLowCut);
        EXPECT_EQ (rawValue (*processor, 2), c.expectedHiCut);

        juce::MemoryBlock saved;
        processor->getStateInformation (saved);
        // The save must hold the corrected value, not the nan that came in.
        EXPECT_FALSE (stateText (saved).containsIgnoreCase ("nan"));
        EXPECT_TRUE (stateText (saved).contains ("<PARAM id=\"LowCut\" value=\""));
    }
}

} // namespace
} // namespace TWK::Testing
