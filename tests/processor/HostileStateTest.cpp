// State chunks made to hang, crash or corrupt the processor, and damaged ones that must still load:
// each must leave the processor working, restore exactly what it should, and whatever it restored
// must come back from the next saved chunk.

#include "tests/processor/ProcessorFixture.h"
#include "tests/processor/StateBlocks.h"
#include "tests/processor/Watchdog.h"

#include <array>
#include <string>

namespace TWK::Testing
{
namespace
{

const std::string declaration = R"(<?xml version="1.0" encoding="UTF-8"?> )";

std::string repeated (const std::string& piece, int times)
{
    std::string text;
    text.reserve (piece.size() * (size_t) times);
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

/** 100,000 nested elements behind something that hid them from the old nesting count. */
std::string hiddenNesting (const std::string& beforeRoot, const std::string& hider, const std::string& afterNesting)
{
    return declaration + beforeRoot + "<OK><PARAM id=\"LowCut\" value=\"2\"/>" + hider + repeated ("<a>", 100000) + afterNesting
         + repeated ("</a>", 100000) + "</OK>";
}

std::array<float, 4> valuesOf (const BaseProcessor& processor)
{
    return { rawValue (processor, 0), rawValue (processor, 1), rawValue (processor, 2), rawValue (processor, 3) };
}

struct Case
{
    const char* what;
    std::string text;
    std::array<float, 4> expected;   // Pow, LowCut, HiCut, Z afterwards
};

/** Every processor starts from these values, so that a refused chunk shows as values kept. */
void moveAwayFromTheDefaults (BaseProcessor& processor)
{
    setIndex (processor, "Pow", 0);
    setIndex (processor, "LowCut", 1);
    setIndex (processor, "HiCut", 1);
    setIndex (processor, "Z", 1);
}

constexpr std::array<float, 4> kept { 0.0f, 1.0f, 1.0f, 1.0f };

void runCases (const std::vector<Case>& cases)
{
    Watchdog watchdog (std::chrono::seconds (30));

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto processor = makeRecordingProcessor();
        moveAwayFromTheDefaults (*processor);
        const auto block = makeStateBlock (c.text).block;

        watchdog.arm (c.what);
        processor->setStateInformation (block.getData(), (int) block.getSize());
        watchdog.disarm();

        EXPECT_EQ (valuesOf (*processor), c.expected);

        // The next save restores the same values in a processor that starts elsewhere.
        juce::MemoryBlock saved;
        processor->getStateInformation (saved);
        auto next = makeRecordingProcessor();
        next->setStateInformation (saved.getData(), (int) saved.getSize());
        EXPECT_EQ (valuesOf (*next), valuesOf (*processor)) << stateText (saved);
    }
}

TEST (HostileStateTest, MarkupThatHungOrOverflowedTheParserIsRefused)
{
    runCases ({
        { "a processing instruction in the content", declaration + "<OK><?pi x?>a</OK>", kept },
        { "an entity defined through itself",
          R"(<!DOCTYPE OK [<!ENTITY e "&xe;">]><OK><PARAM id="LowCut" value="&e;"/></OK>)", kept },
        { "a billion laughs",
          R"(<!DOCTYPE OK [<!ENTITY a "aaaaaaaaaa"><!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;">)"
          R"(<!ENTITY c "&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;"><!ENTITY d "&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;">]>)"
          R"(<OK><PARAM id="LowCut" value="&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;"/></OK>)", kept },
        { "nesting behind a quote in an end tag", hiddenNesting ("", "<x></x'>", "'"), kept },
        { "nesting behind brackets in a DOCTYPE", hiddenNesting (R"(<!DOCTYPE OK [<!ENTITY c "> <!--">]>)", "", "-->"), kept },
        { "a cut-off character in the declaration", "<?xml version=\"1.0\" encoding=\"UTF-\xe2\"?><OK><PARAM id=\"LowCut\" value=\"5\"/></OK>", kept },
        { "a base64 value whose size is -1, which the decoder allocates", declaration + R"(<OK><PARAM id="LowCut" value="5"/><X base64:d="-1."/></OK>)", kept },
        { "a base64 value that claims 200 MB", declaration + R"(<OK><PARAM id="LowCut" value="5"/><X base64:d="200000000.AA"/></OK>)", kept },
    });
}

TEST (HostileStateTest, WhatIsRestoredIsSavedSoThatItRestoresAgain)
{
    runCases ({
        // Invalid UTF-8 in an attribute name was restored and then written back as a chunk that
        // no longer loads.
        { "invalid UTF-8 in an attribute name",
          declaration + "<OK><PARAM id=\"HiCut\" value=\"3\"/><PARAM id=\"LowCut\" value\xc1\x81=\"2\"/></OK>", kept },
        { "invalid UTF-8 in a value that sets a parameter",
          declaration + "<OK><PARAM id=\"HiCut\" value=\"3\"/><PARAM id=\"LowCut\" value=\"2\xe9\"/></OK>", kept },
        // A byte that is not UTF-8 in a child that is not Orvell's costs nothing of Orvell's own.
        { "a Latin-1 byte in a foreign child",
          declaration + "<OK><PARAM id=\"LowCut\" value=\"5\"/><Extra name=\"Caf\xe9\"/></OK>", { 0.0f, 5.0f, 1.0f, 1.0f } },
        { "a cut-off character in a child that names no parameter",
          declaration + "<OK><PARAM id=\"Gain\" value=\"\xc3\"/><PARAM id=\"Z\" value=\"0\"/></OK>", { 0.0f, 1.0f, 1.0f, 0.0f } },
        { "characters as references", declaration + "<OK><PARAM id=\"HiCut\" value=\"&#52;\"/><X v=\"&#x1F600;&#1;&amp;\"/></OK>",
          { 0.0f, 1.0f, 4.0f, 1.0f } },
    });
}

TEST (HostileStateTest, ALatin1ByteInAForeignChildIsKeptAsAReplacementCharacter)
{
    auto processor = makeRecordingProcessor();
    const auto block = makeStateBlock (declaration + "<OK><PARAM id=\"LowCut\" value=\"5\"/><Extra name=\"Caf\xe9!\"/></OK>").block;
    processor->setStateInformation (block.getData(), (int) block.getSize());

    juce::MemoryBlock saved;
    processor->getStateInformation (saved);
    EXPECT_TRUE (stateText (saved).contains (R"(<Extra name="Caf&#65533;!"/>)")) << stateText (saved);
}

} // namespace
} // namespace TWK::Testing
