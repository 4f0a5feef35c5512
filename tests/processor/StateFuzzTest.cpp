#include "tests/processor/ProcessorFixture.h"
#include "tests/processor/StateBlocks.h"

#include <cmath>
#include <optional>

namespace TWK::Testing
{
namespace
{

constexpr int numFuzzBlocks = 100000;

struct ParameterInfo
{
    const char* id;
    int numChoices;
    int defaultIndex;
};

constexpr ParameterInfo parameterInfos[] { { "Pow", 2, 1 }, { "LowCut", 11, 0 }, { "HiCut", 11, 10 }, { "Z", 2, 0 } };

/** A value text and the choice index it leads to; nullopt means the parameter's default. */
struct ValueCase
{
    const char* text;
    std::function<std::optional<int> (int numChoices)> index;
};

const std::vector<ValueCase> valueCases {
    { "0", [] (int) { return 0; } },
    { "1.0", [] (int) { return 1; } },
    { "10.0", [] (int n) { return n - 1; } },
    { "7", [] (int n) { return juce::jmin (7, n - 1); } },
    { "-3", [] (int) { return 0; } },
    { "2147483648", [] (int n) { return n - 1; } },
    { "1e300", [] (int n) { return n - 1; } },
    { "-1e300", [] (int) { return 0; } },
    { "inf", [] (int n) { return n - 1; } },
    { "-inf", [] (int) { return 0; } },
    { "nan", [] (int) { return std::nullopt; } },
    { "NaN", [] (int) { return std::nullopt; } },
    { "-nan", [] (int) { return std::nullopt; } },
    { "abc", [] (int) { return 0; } },
    { "", [] (int) { return 0; } },
    { "0x5", [] (int) { return 0; } },
};

/** A structured state text, with the index each parameter should end up at when it is accepted. */
struct GeneratedState
{
    std::string text;
    bool rootMatches = false;
    std::array<std::optional<int>, 4> expectedIndex;   // empty: keeps the current value
};

class StateFuzzer
{
public:
    explicit StateFuzzer (juce::int64 seed) : random (seed) {}

    juce::MemoryBlock next (const juce::MemoryBlock& validBlock, std::optional<GeneratedState>& structured)
    {
        structured.reset();

        switch (random.nextInt (6))
        {
            case 0:  return randomBytes();
            case 1:  return flippedBytes (validBlock);
            case 2:  return juce::MemoryBlock (validBlock.getData(), (size_t) random.nextInt ((int) validBlock.getSize() + 1));
            case 3:  return damagedHeader (validBlock);
            case 4:  return notMarkup();
            default: break;
        }

        structured = generateState();
        auto block = makeStateBlock (structured->text);

        if (random.nextInt (8) == 0)
            return block.withLength (random.nextBool() ? 0 : -random.nextInt (1000) - 1);

        return block.block;
    }

private:
    juce::MemoryBlock randomBytes()
    {
        juce::MemoryBlock block ((size_t) random.nextInt (300));
        for (size_t i = 0; i < block.getSize(); ++i)
            block[i] = (char) random.nextInt (256);

        if (block.getSize() >= 4 && random.nextBool())
            std::memcpy (block.getData(), "VC2!", 4);

        return block;
    }

    juce::MemoryBlock flippedBytes (const juce::MemoryBlock& valid)
    {
        auto block = valid;
        for (int flips = 1 + random.nextInt (4); --flips >= 0;)
            block[(size_t) random.nextInt ((int) block.getSize())] = (char) random.nextInt (256);
        return block;
    }

    juce::MemoryBlock damagedHeader (const juce::MemoryBlock& valid)
    {
        const StateBlock block { valid };
        const juce::int32 lengths[] { 0, -1, std::numeric_limits<juce::int32>::min(), std::numeric_limits<juce::int32>::max(),
                                      1, 9, (juce::int32) valid.getSize(), random.nextInt() };

        switch (random.nextInt (3))
        {
            case 0:  return block.withMagic ("VC2?");
            case 1:  return block.withMagic ("!2CV");
            default: return block.withLength (lengths[random.nextInt ((int) std::size (lengths))]);
        }
    }

    juce::MemoryBlock notMarkup()
    {
        const char* texts[] { "just words", "<OK", "<OK><PARAM id=\"Pow\" value=\"0\"></OK>", "<<>>",
                              "<?xml version=\"1.0\"?>", "</OK>", "<OK/><OK/>" };
        return makeStateBlock (texts[random.nextInt ((int) std::size (texts))]).block;
    }

    GeneratedState generateState()
    {
        const char* roots[] { "OK", "ok", "Ok", "STATE", "PARAM", "OKAY" };
        const char* root = roots[random.nextInt ((int) std::size (roots))];

        GeneratedState state;
        state.rootMatches = juce::String (root).equalsIgnoreCase ("OK");

        std::string children;

        for (int numChildren = random.nextInt (7); --numChildren >= 0;)
        {
            const auto which = random.nextInt (6);

            if (which >= 4)
            {
                // Children that name no parameter, or not in the exact spelling, change nothing.
                const char* strangers[] { "<PARAM id=\"Gain\" value=\"3\"/>", "<PARAM id=\"pow\" value=\"0\"/>",
                                          "<PARAM value=\"2\"/>", "<OTHER id=\"Volume\"/>",
                                          "<PARAM id=\"Mix\" base64:value=\"AAAA\"/>" };
                children += strangers[random.nextInt ((int) std::size (strangers))];
                continue;
            }

            const auto& info = parameterInfos[which];
            const auto tag = random.nextInt (10) == 0 ? "Other" : "PARAM";
            children += std::string ("<") + tag + " id=\"" + info.id + "\"";

            if (random.nextInt (8) == 0)
            {
                state.expectedIndex[(size_t) which] = info.defaultIndex;
            }
            else
            {
                const auto& value = valueCases[(size_t) random.nextInt ((int) valueCases.size())];
                children += std::string (" value=\"") + value.text + "\"";
                state.expectedIndex[(size_t) which] = value.index (info.numChoices).value_or (info.defaultIndex);
            }

            children += random.nextInt (5) == 0 ? "><inner value=\"nan\"/>text</" + std::string (tag) + ">" : "/>";
        }

        state.text = std::string ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <") + root + ">" + children + "</" + root + ">";
        return state;
    }

    juce::Random random;
};

/** The header and markup rules that decide whether a block is state at all. */
bool isAcceptable (const juce::MemoryBlock& block, const juce::Identifier& currentType)
{
    const auto size = (int) block.getSize();
    if (size <= 8 || std::memcmp (block.getData(), "VC2!", 4) != 0)
        return false;

    const auto length = (juce::int32) juce::ByteOrder::littleEndianInt (static_cast<const char*> (block.getData()) + 4);
    if (length <= 0)
        return false;

    const auto* bytes = static_cast<const char*> (block.getData()) + 8;
    const auto numBytes = juce::jmin (size - 8, (int) length);
    if (! juce::CharPointer_UTF8::isValidString (bytes, numBytes))
        return false;

    const auto text = juce::String::fromUTF8 (bytes, numBytes);
    const auto xml = juce::parseXML (text);
    return xml != nullptr && xml->getTagName().equalsIgnoreCase (currentType.toString());
}

TEST (StateFuzzTest, DamagedBlocksNeverCrashAndNeverHalfApply)
{
    auto processor = makeRecordingProcessor();
    HostListener host;
    processor->addListener (&host);

    juce::MemoryBlock validBlock;
    setIndex (*processor, "LowCut", 4);
    setIndex (*processor, "Pow", 0);
    processor->getStateInformation (validBlock);

    StateFuzzer fuzzer (0x0e7e11);
    juce::MemoryBlock current = validBlock;
    int numAccepted = 0, numStructured = 0;   // numStructured: accepted blocks with a known outcome

    for (int i = 0; i < numFuzzBlocks; ++i)
    {
        std::optional<GeneratedState> structured;
        const auto block = fuzzer.next (validBlock, structured);
        const auto acceptable = isAcceptable (block, processor->parameterState.state.getType());

        std::array<float, 4> before;
        for (int p = 0; p < 4; ++p)
            before[(size_t) p] = rawValue (*processor, p);

        host.numParameterChanges = 0;
        processor->setStateInformation (block.getData(), (int) block.getSize());

        if (! acceptable)
        {
            juce::MemoryBlock after;
            processor->getStateInformation (after);
            ASSERT_EQ (after, current) << "block " << i << " was applied although it is no state";
            ASSERT_EQ (host.numParameterChanges, 0) << "block " << i;
            continue;
        }

        ++numAccepted;

        for (int p = 0; p < 4; ++p)
        {
            const auto value = rawValue (*processor, p);
            ASSERT_FALSE (std::isnan (value)) << "block " << i;
            ASSERT_EQ (value, std::round (value)) << "block " << i;
            ASSERT_GE (value, 0.0f) << "block " << i;
            ASSERT_LE (value, (float) (parameterInfos[p].numChoices - 1)) << "block " << i;

            if (structured && structured->rootMatches)
            {
                const auto expected = structured->expectedIndex[(size_t) p];
                ASSERT_EQ (value, expected ? (float) *expected : before[(size_t) p])
                    << "block " << i << " parameter " << parameterInfos[p].id << "\n" << structured->text;
            }
        }

        numStructured += structured ? 1 : 0;
        processor->getStateInformation (current);
    }

    processor->removeListener (&host);

    // The mix must exercise both outcomes in earnest.
    EXPECT_GT (numAccepted, numFuzzBlocks / 10);
    EXPECT_GT (numStructured, numFuzzBlocks / 20);
    EXPECT_LT (numAccepted, numFuzzBlocks / 2);
}

std::string nestedState (int depth, const char* openTag, const char* closeTag)
{
    std::string text = "<OK><PARAM id=\"LowCut\" value=\"2\"/>";
    for (int i = 0; i < depth; ++i)
        text += openTag;
    for (int i = 0; i < depth; ++i)
        text += closeTag;
    return text + "</OK>";
}

TEST (StateFuzzTest, DeeplyNestedMarkupIsRefusedBeforeParsing)
{
    struct Case { const char* what; int depth; const char* open; const char* close; bool accepted; };
    const Case cases[] {
        { "shallow extras", 100, "<a>", "</a>", true },
        { "self-closing siblings", 100000, "<a/>", "", true },
        { "quoted markup in attributes", 1000, "<a x=\"</a>\" y='/>'/>", "", true },
        { "nested a hundred thousand deep", 100000, "<a>", "</a>", false },
        { "nested behind fake closings in text", 100000, "<a>/>", "</a>", false },
        { "nested behind comments", 100000, "<a><!-- </a> -->", "</a>", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto processor = makeRecordingProcessor();
        const auto block = makeStateBlock (nestedState (c.depth, c.open, c.close)).block;

        processor->setStateInformation (block.getData(), (int) block.getSize());

        EXPECT_EQ (rawValue (*processor, 1), c.accepted ? 2.0f : 0.0f);
    }
}

TEST (StateFuzzTest, TextWithACharacterCutOffIsRefused)
{
    struct Case { const char* what; std::string text; bool accepted; };
    const std::string state = "<OK><PARAM id=\"LowCut\" value=\"2\"/></OK>";
    const Case cases[] {
        { "whole two-byte character", state + "\xc3\xa9", true },
        { "two-byte character cut off at the end", state + "\xc3", false },
        { "three-byte character cut off at the end", state + "\xe2\x82", false },
        { "stray continuation byte", "<OK><PARAM id=\"LowCut\" value=\"2\xa9\"/></OK>", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto processor = makeRecordingProcessor();
        const auto block = makeStateBlock (c.text).block;

        processor->setStateInformation (block.getData(), (int) block.getSize());

        EXPECT_EQ (rawValue (*processor, 1), c.accepted ? 2.0f : 0.0f);
    }
}

} // namespace
} // namespace TWK::Testing
