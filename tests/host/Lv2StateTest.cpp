// State that the built LV2 must refuse without harm, restored through JUCE's LV2 host: the host
// keeps the plug-in's state block as JUCE's base64 text in a Turtle literal of its saved state,
// and the wrapper decodes that text before the plug-in sees the block.

#include "BuiltPluginHost.h"
#include "tests/processor/Watchdog.h"

namespace TWK::Testing
{
namespace
{

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

/** The plug-in's own state block as the host's base64 text. */
juce::String stateBlockAsBase64 (const std::string& text)
{
    return pluginStateBlock (text).toBase64Encoding();
}

class Lv2StateTest : public ::testing::Test
{
protected:
    /** The host test environment has pointed HOME at a folder whose ~/.lv2 holds the bundle. */
    std::unique_ptr<juce::AudioPluginInstance> load()
    {
        return loadBuiltPlugin (format, sampleRate, blockSize).instance;
    }

    static juce::AudioProcessorParameter& parameter (juce::AudioPluginInstance& instance, const char* name)
    {
        if (auto* p = findParameter (instance, name))
            return *p;

        throw std::runtime_error (name);
    }

    static void setIndex (juce::AudioPluginInstance& instance, const char* name, int index)
    {
        setChoiceIndex (parameter (instance, name), index);
    }

    /** The host's saved state with the plug-in's base64 text replaced. */
    static juce::String withStateText (juce::AudioPluginInstance& instance, const juce::String& base64)
    {
        juce::MemoryBlock saved;
        instance.getStateInformation (saved);
        const auto turtle = saved.toString();

        const auto start = turtle.indexOf ("\"177.");
        const auto end = turtle.indexOf (start + 1, "\"");
        EXPECT_GT (start, 0) << turtle;
        return turtle.substring (0, start + 1) + base64 + turtle.substring (end);
    }

    /** Lets the plug-in apply the state (the LV2 host hands it over with the next block) and the
        host hear the values it reports.
    */
    static void settle (juce::AudioPluginInstance& instance)
    {
        constexpr int blocks = 10;
        TWK::Testing::settle (instance, sampleRate, blockSize, blocks, [] { return false; });
    }

    juce::LV2PluginFormat format;
};

TEST_F (Lv2StateTest, StateThatHungOrCrashedTheParserChangesNothing)
{
    auto cases = stateTextsThatHungOrCrashedTheParser();
    cases.push_back ({ "a base64 size of -1 inside the state", R"(<OK><PARAM id="LowCut" value="7"/><X base64:d="-1.AAAA"/></OK>)" });

    Watchdog watchdog (std::chrono::seconds (30));

    for (const auto& [what, text] : cases)
    {
        SCOPED_TRACE (what);
        auto plugin = load();
        ASSERT_NE (plugin, nullptr);
        setIndex (*plugin, "LowCut", 3);
        settle (*plugin);
        const auto state = withStateText (*plugin, stateBlockAsBase64 (text));

        watchdog.arm (what);
        plugin->setStateInformation (state.toRawUTF8(), (int) state.getNumBytesAsUTF8());
        settle (*plugin);
        watchdog.disarm();

        EXPECT_EQ (parameter (*plugin, "LowCut").getCurrentValueAsText(), "100 CPS");
    }
}

TEST_F (Lv2StateTest, AValidStateStillRestoresThroughTheReplacedText)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    settle (*plugin);
    const auto state = withStateText (*plugin, stateBlockAsBase64 (R"(<?xml version="1.0" encoding="UTF-8"?> <OK><PARAM id="LowCut" value="7.0"/></OK>)"));

    plugin->setStateInformation (state.toRawUTF8(), (int) state.getNumBytesAsUTF8());
    settle (*plugin);

    EXPECT_EQ (parameter (*plugin, "LowCut").getCurrentValueAsText(), "750 CPS");
}

TEST_F (Lv2StateTest, AStateTextWhoseSizeTheDecoderWouldAllocateIsIgnored)
{
    // JUCE's base64 text starts with the byte count, which its decoder allocates before it reads
    // the characters.
    for (const auto* text : { "-1.AAAA", "-1.", "99999999999999999999.AAAA" })
    {
        SCOPED_TRACE (text);
        auto plugin = load();
        ASSERT_NE (plugin, nullptr);
        setIndex (*plugin, "LowCut", 3);
        settle (*plugin);
        const auto state = withStateText (*plugin, text);

        plugin->setStateInformation (state.toRawUTF8(), (int) state.getNumBytesAsUTF8());
        settle (*plugin);

        EXPECT_EQ (parameter (*plugin, "LowCut").getCurrentValueAsText(), "100 CPS");
    }
}

} // namespace
} // namespace TWK::Testing
