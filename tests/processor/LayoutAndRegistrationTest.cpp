/*
 * Checks which channel layouts a processor accepts and which components the registry derives from
 * it. The layout tests query or apply input and output pairs, while the registry tests hand a
 * processor to ComponentRegistry::describe and compare the resulting components, in order, with
 * the expected channel sets and property tables. The two halves are linked: a layout that
 * isBusesLayoutSupported additionally allows turns up as another component with its own id.
 * Changing the layout rule therefore changes what gets registered.
 */
#include "processor/ComponentRegistry.h"
#include "tests/processor/ProcessorFixture.h"

namespace TWK::Testing
{
namespace
{

using Set = juce::AudioChannelSet;
using Registry = ComponentRegistry;

TEST (LayoutRuleTest, AcceptsEqualMainSetsOfUpToTwoChannels)
{
    auto processor = makeRecordingProcessor();
    // Has as many channels as stereo but is a different set. It shows that the rule compares the
    // sets themselves: pair to pair passes, stereo to pair fails.
    const auto pair = Set::discreteChannels (2);

    struct Case { const char* what; Set input, output; bool accepted; };
    const Case cases[] {
        { "mono to mono", Set::mono(), Set::mono(), true },
        { "stereo to stereo", Set::stereo(), Set::stereo(), true },
        { "two equal non-stereo pairs", pair, pair, true },
        { "mono to stereo", Set::mono(), Set::stereo(), false },
        { "stereo to mono", Set::stereo(), Set::mono(), false },
        { "stereo to another pair", Set::stereo(), pair, false },
        { "disabled input", Set::disabled(), Set::stereo(), false },
        { "disabled output", Set::stereo(), Set::disabled(), false },
        { "both disabled", Set::disabled(), Set::disabled(), false },
        { "LCR both sides", Set::createLCR(), Set::createLCR(), false },
        { "quad both sides", Set::quadraphonic(), Set::quadraphonic(), false },
        { "5.1 to stereo", Set::create5point1(), Set::stereo(), false },
    };

    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.input);
        layout.outputBuses.add (c.output);
        EXPECT_EQ (processor->isBusesLayoutSupported (layout), c.accepted) << c.what;
    }

    EXPECT_FALSE (processor->isBusesLayoutSupported ({})) << "no buses at all";
}

TEST (LayoutRuleTest, AnInstanceSwitchesBetweenMonoAndStereo)
{
    auto processor = makeRecordingProcessor();

    EXPECT_TRUE (processor->setBusesLayout ({ { Set::mono() }, { Set::mono() } }));
    EXPECT_EQ (processor->getTotalNumInputChannels(), 1);
    // A refused layout must leave the previous one in force. Being in mono at this point makes
    // that visible, since the output count stays at 1 and would read 2 if the request had been
    // applied.
    EXPECT_FALSE (processor->setBusesLayout ({ { Set::mono() }, { Set::stereo() } }));
    EXPECT_EQ (processor->getTotalNumOutputChannels(), 1);
    EXPECT_TRUE (processor->setBusesLayout ({ { Set::stereo() }, { Set::stereo() } }));
    EXPECT_EQ (processor->getTotalNumOutputChannels(), 2);
}

/** A component's property table as the host reads it: property number, then value. */
using HostProperties = std::vector<std::pair<int, juce::int32>>;

HostProperties asTheHostReadsThem (const Registry::Component& component)
{
    HostProperties table;

    // Keeps the table's own order, so comparing the vectors checks the sequence of the properties
    // as well as their values.
    for (const auto& entry : component.properties)
        table.emplace_back ((int) entry.property, entry.value);

    return table;
}

/** The properties every component must carry, in order; four-character codes as the host reads
    them, first character in the top byte. */
HostProperties expectedProperties (juce::int32 stemFormat, juce::int32 nativeId, juce::int32 audioSuiteId)
{
    // One stem format fills both 51 and 52, so this table fits only components whose input and
    // output are the same. Apart from that format, only the two ids vary between components.
    return {
        { 11, 0x54776b61 },         // manufacturer 'Twka'
        { 12, 0x4f72766c },         // product 'Orvl'
        { 60, 1 },                  // can bypass
        { 51, stemFormat },         // input stem format
        { 52, stemFormat },         // output stem format
        { 151, 0 },                 // has its own editor
        { 13, nativeId },
        { 14, audioSuiteId },
        { 304, 1 },                 // multi-mono
        { 309, 1 },                 // observes the transport
    };
}

TEST (ComponentRegistryTest, RegistersExactlyMonoAndStereo)
{
    auto processor = makeRecordingProcessor();
    const auto description = Registry::describe (*processor);

    EXPECT_EQ (description.names, juce::StringArray ("Orvell"));
    ASSERT_EQ (description.components.size(), 2u);

    const auto& mono = description.components[0];
    EXPECT_EQ (mono.input, Set::mono());
    EXPECT_EQ (mono.output, Set::mono());
    // The ids differ in their second letter, 'c' for native and 'y' for AudioSuite. The last two
    // letters follow the input and then the output set, 'b' for mono and 'c' for stereo, so a mono
    // to stereo component ends in "bc".
    EXPECT_EQ (asTheHostReadsThem (mono), expectedProperties (1, 0x6a636262, 0x6a796262));             // 'jcbb', 'jybb'

    const auto& stereo = description.components[1];
    EXPECT_EQ (stereo.input, Set::stereo());
    EXPECT_EQ (stereo.output, Set::stereo());
    EXPECT_EQ (asTheHostReadsThem (stereo), expectedProperties (0x10002, 0x6a636363, 0x6a796363));     // 'jccc', 'jycc'

    // A property that is absent comes back as an empty optional, which keeps it apart from one
    // that is present with the value 0, such as 151.
    EXPECT_FALSE (mono.getProperty (static_cast<Registry::Property> (116)).has_value()) << "no side chain";

    // Asking changes nothing about the processor.
    EXPECT_EQ (processor->getBusesLayout(), juce::AudioProcessor::BusesLayout ({ { Set::stereo() }, { Set::stereo() } }));
}

TEST (ComponentRegistryTest, OffersInputsInTheOuterLoop)
{
    // Accepts one layout more than the base rule, so that describe has a component with unequal
    // input and output to report.
    struct MonoToStereoToo : public LoggingOrvellProcessor
    {
        bool isBusesLayoutSupported (const BusesLayout& layouts) const override
        {
            return BaseProcessor::isBusesLayoutSupported (layouts)
                || (layouts.getMainInputChannelSet() == Set::mono() && layouts.getMainOutputChannelSet() == Set::stereo());
        }
    };

    MonoToStereoToo processor;
    assembleProcessor (processor, std::make_unique<RecordingDsp> (&processor));
    const auto components = Registry::describe (processor).components;

    // The expected order is mono to mono, mono to stereo, stereo to stereo.
    ASSERT_EQ (components.size(), 3u);
    EXPECT_EQ (components[0].output, Set::mono());
    EXPECT_EQ (components[1].input, Set::mono());
    EXPECT_EQ (components[1].output, Set::stereo());
    EXPECT_EQ (components[1].getProperty (Registry::pluginIdNative), 0x6a636263);   // 'jcbc'
    EXPECT_EQ (components[2].input, Set::stereo());
}

TEST (ComponentRegistryTest, KnowsTheWrappersStemFormats)
{
    const auto& sets = Registry::getStemFormatChannelSets();

    ASSERT_EQ (sets.size(), 18u);
    EXPECT_EQ (sets.front(), Set::mono());
    EXPECT_EQ (sets[1], Set::stereo());
    EXPECT_EQ (sets.back(), Set::ambisonic (3));

    // Starts after mono and stereo. Every later set has at least three channels, so a rule that
    // stops at two channels can never accept one of them.
    for (size_t i = 2; i < sets.size(); ++i)
        EXPECT_GT (sets[i].size(), 2) << "only mono and stereo have two channels or fewer";

    // The first character lands in the top byte: 'T' is 0x54, 'w' 0x77, 'k' 0x6b and 'a' 0x61.
    EXPECT_EQ (Registry::fourCharCode ("Twka"), 0x54776b61);
}

} // namespace
} // namespace TWK::Testing
