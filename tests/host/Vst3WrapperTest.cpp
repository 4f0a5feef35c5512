// What the built VST3 does with component states and blocks that a host should never send: loaded
// through JUCE's VST3 host, which hands the plug-in's IComponent the state and the audio as a DAW
// does. The plug-in's own state sits in front of a private trailer that JUCE's wrapper appends:
// a 0 as int64, the wrapper's private data, its size as int64, and "JUCEPrivateData".

#include "BuiltPluginHost.h"
#include "tests/processor/Watchdog.h"

#include <cmath>
#include <cstring>

namespace TWK::Testing
{
namespace
{

constexpr double sampleRate = 48000.0;
constexpr int announcedBlockSize = 256;
constexpr std::string_view trailerMagic = "JUCEPrivateData";

/** The component state as the VST3 host keeps it, and the ways to damage its trailer. */
struct ComponentState
{
    juce::MemoryBlock bytes;

    size_t trailerSizeOffset() const { return bytes.getSize() - trailerMagic.size() - sizeof (juce::uint64); }

    juce::uint64 privateDataSize() const
    {
        juce::uint64 size;
        std::memcpy (&size, static_cast<const char*> (bytes.getData()) + trailerSizeOffset(), sizeof (size));
        return juce::ByteOrder::swapIfBigEndian (size);
    }

    ComponentState withPrivateDataSize (juce::uint64 size) const
    {
        auto copy = *this;
        const auto littleEndian = juce::ByteOrder::swapIfBigEndian (size);
        std::memcpy (static_cast<char*> (copy.bytes.getData()) + trailerSizeOffset(), &littleEndian, sizeof (littleEndian));
        return copy;
    }

    size_t pluginStateSize() const { return trailerSizeOffset() - (size_t) privateDataSize() - sizeof (juce::uint64); }

    /** The same trailer behind another state of the plug-in's own. */
    ComponentState withPluginState (const juce::MemoryBlock& pluginState) const
    {
        juce::MemoryBlock copy (pluginState);
        copy.append (static_cast<const char*> (bytes.getData()) + pluginStateSize(), bytes.getSize() - pluginStateSize());
        return { copy };
    }

    /** The same state with other private data, its size set to match. */
    ComponentState withPrivateData (const juce::MemoryBlock& privateData) const
    {
        juce::MemoryOutputStream out;
        out.write (bytes.getData(), pluginStateSize());
        out.writeInt64 (0);
        out << privateData;
        out.writeInt64 ((juce::int64) privateData.getSize());
        out.write (trailerMagic.data(), trailerMagic.size());
        return { out.getMemoryBlock() };
    }
};

class Vst3WrapperTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        plugin = load();
        ASSERT_NE (plugin, nullptr) << "the VST3 bundle did not load";
    }

    std::unique_ptr<juce::AudioPluginInstance> load()
    {
        return loadBuiltPlugin (format, sampleRate, announcedBlockSize).instance;
    }

    static void setIndex (juce::AudioPluginInstance& instance, const char* name, int index)
    {
        setChoiceIndex (*findParameter (instance, name), index);
    }

    static juce::String textOf (juce::AudioPluginInstance& instance, const char* name)
    {
        return findParameter (instance, name)->getCurrentValueAsText();
    }

    static ComponentState componentStateOf (juce::AudioPluginInstance& instance)
    {
        juce::MemoryBlock hostState;
        instance.getStateInformation (hostState);
        const auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
        juce::MemoryBlock component;
        component.fromBase64Encoding (xml->getChildByName ("IComponent")->getAllSubText());
        return { component };
    }

    /** Hands the plug-in a component state the way the VST3 host restores a project. */
    static void restore (juce::AudioPluginInstance& instance, const ComponentState& state)
    {
        juce::XmlElement hostState ("VST3PluginState");
        hostState.createNewChildElement ("IComponent")->addTextElement (state.bytes.toBase64Encoding());
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (hostState, block);

        Watchdog watchdog (std::chrono::seconds (20));
        watchdog.arm ("restoring a component state");
        instance.setStateInformation (block.getData(), (int) block.getSize());
        watchdog.disarm();
    }

    /** A component state with LowCut at "750 CPS". */
    ComponentState savedWithLowCutMoved()
    {
        auto source = load();
        setIndex (*source, "LowCut", 7);
        return componentStateOf (*source);
    }

    juce::VST3PluginFormat format;
    std::unique_ptr<juce::AudioPluginInstance> plugin;
};

TEST_F (Vst3WrapperTest, ATrailerThatClaimsMoreThanTheBlockHoldsCostsNothingOfTheState)
{
    const auto saved = savedWithLowCutMoved();
    const auto room = (juce::uint64) saved.trailerSizeOffset() - sizeof (juce::uint64);   // all in front of the size field

    const std::pair<const char*, juce::uint64> sizes[] {
        { "eight bytes more than there are", room + 8 },
        { "the whole block and more", (juce::uint64) saved.bytes.getSize() * 2 },
        { "2^40", (juce::uint64) 1 << 40 },
        { "all bits set", ~(juce::uint64) 0 },
    };

    for (const auto& [what, size] : sizes)
    {
        SCOPED_TRACE (what);
        auto target = load();
        ASSERT_EQ (textOf (*target, "LowCut"), "Off");

        restore (*target, saved.withPrivateDataSize (size));

        EXPECT_EQ (textOf (*target, "LowCut"), "750 CPS");
    }
}

TEST_F (Vst3WrapperTest, PrivateDataWithDamagedCountsIsIgnored)
{
    const auto saved = savedWithLowCutMoved();

    // ValueTree's stream format: the type, then the number of properties as a compressed int.
    const auto privateData = [] (std::initializer_list<unsigned char> count)
    {
        juce::MemoryOutputStream out;
        out.writeString ("JUCEPrivateData");
        for (auto byte : count)
            out.writeByte ((char) byte);
        return out.getMemoryBlock();
    };

    const std::pair<const char*, juce::MemoryBlock> cases[] {
        { "2^31 - 1 properties", privateData ({ 4, 0xff, 0xff, 0xff, 0x7f }) },
        { "a negative number of properties", privateData ({ 0x84, 0xff, 0xff, 0xff, 0x7f }) },
        { "a count cut off", privateData ({ 4, 0xff }) },
        { "no type", juce::MemoryBlock (4) },
    };

    for (const auto& [what, data] : cases)
    {
        SCOPED_TRACE (what);
        auto target = load();

        restore (*target, saved.withPrivateData (data));

        EXPECT_EQ (textOf (*target, "LowCut"), "750 CPS");
        EXPECT_LT (target->getBypassParameter()->getValue(), 0.5f);
    }
}

TEST_F (Vst3WrapperTest, StateTextThatHungOrCrashedTheParserChangesNothing)
{
    auto cases = stateTextsThatHungOrCrashedTheParser();
    cases.push_back ({ "a base64 size of -1", R"(<OK><PARAM id="LowCut" value="7"/><X base64:d="-1.AAAA"/></OK>)" });

    const auto saved = savedWithLowCutMoved();

    for (const auto& [what, text] : cases)
    {
        SCOPED_TRACE (what);
        auto target = load();
        setIndex (*target, "LowCut", 3);

        restore (*target, saved.withPluginState (pluginStateBlock (text)));

        EXPECT_EQ (textOf (*target, "LowCut"), "100 CPS");
    }
}

TEST_F (Vst3WrapperTest, FlippedBytesAnywhereInTheComponentStateLeaveAWorkingPlugIn)
{
    const auto saved = savedWithLowCutMoved();
    juce::Random random (0x5eed);
    juce::AudioBuffer<float> buffer (2, announcedBlockSize);
    juce::MidiBuffer midi;
    plugin->prepareToPlay (sampleRate, announcedBlockSize);

    for (int i = 0; i < 300; ++i)
    {
        auto damaged = saved;

        for (int flips = 1 + random.nextInt (6); --flips >= 0;)
            damaged.bytes[(size_t) random.nextInt ((int) damaged.bytes.getSize())] ^= (char) (1 + random.nextInt (255));

        restore (*plugin, damaged);

        // Whatever was restored, the switches hold valid choices and the plug-in goes on playing.
        const auto* lowCut = findParameter (*plugin, "LowCut");
        EXPECT_EQ (lowCut->getValue() * (float) (lowCut->getNumSteps() - 1), std::round (lowCut->getValue() * (float) (lowCut->getNumSteps() - 1)))
            << "input " << i;
        buffer.clear();
        plugin->processBlock (buffer, midi);
    }
}

TEST_F (Vst3WrapperTest, TheBypassFlagStillComesBackThroughThePrivateData)
{
    for (const auto bypassed : { true, false })
    {
        SCOPED_TRACE (bypassed);
        auto source = load();
        source->getBypassParameter()->setValueNotifyingHost (bypassed ? 1.0f : 0.0f);
        const auto saved = componentStateOf (*source);

        auto target = load();
        target->getBypassParameter()->setValueNotifyingHost (bypassed ? 0.0f : 1.0f);
        restore (*target, saved);

        EXPECT_EQ (target->getBypassParameter()->getValue() >= 0.5f, bypassed);
    }
}

TEST_F (Vst3WrapperTest, ABlockLargerThanTheHostSetUpIsProcessedWhole)
{
    constexpr int largeBlockSize = 4096;
    constexpr int latency = 16;
    plugin->prepareToPlay (sampleRate, announcedBlockSize);

    // A sine on the left, silence on the right; the default settings pass both unchanged, late by
    // the latency.
    const auto sine = [] (juce::int64 n) { return (float) (0.5 * std::sin (juce::MathConstants<double>::twoPi * 1000.0 * (double) n / sampleRate)); };
    juce::MidiBuffer midi;
    juce::int64 position = 0;

    const auto run = [&] (int numSamples)
    {
        juce::AudioBuffer<float> buffer (2, numSamples);
        buffer.clear();
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (0, i, sine (position + i));

        plugin->processBlock (buffer, midi);
        position += numSamples;
        return buffer;
    };

    for (int i = 0; i < 40; ++i)
        run (announcedBlockSize);

    for (int block = 0; block < 4; ++block)
    {
        SCOPED_TRACE (block);
        const auto start = position;
        const auto output = run (largeBlockSize);

        // After the first large block the engine has been prepared for it and runs steadily.
        if (block == 0)
            continue;

        double residual = 0.0, input = 0.0;
        float rightPeak = 0.0f;

        for (int i = 0; i < largeBlockSize; ++i)
        {
            residual += juce::square ((double) output.getSample (0, i) - sine (start + i - latency));
            input += juce::square ((double) sine (start + i));
            rightPeak = juce::jmax (rightPeak, std::abs (output.getSample (1, i)));
        }

        // The default filter is flat within a small ripple.
        EXPECT_LT (std::sqrt (residual / input), 0.01);
        EXPECT_LT (rightPeak, 1.0e-6f);
    }
}

} // namespace
} // namespace TWK::Testing
