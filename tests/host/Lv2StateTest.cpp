// State that the built LV2 must refuse without harm, restored through JUCE's LV2 host: the host
// keeps the plug-in's state block as JUCE's base64 text in a Turtle literal of its saved state,
// and the wrapper decodes that text before the plug-in sees the block.

#include "tests/processor/Watchdog.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <gtest/gtest.h>

#ifndef ORVELL_LV2_URI
 #error "ORVELL_LV2_URI must give the plug-in's LV2 URI"
#endif

namespace TWK::Testing
{
namespace
{

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

/** The plug-in's own state block: "VC2!", the text's length, the text and a 0 byte. */
juce::String stateBlockAsBase64 (const std::string& text)
{
    juce::MemoryOutputStream out;
    out.write ("VC2!", 4);
    out.writeInt ((int) text.size());
    out.write (text.data(), text.size());
    out.writeByte (0);
    return out.getMemoryBlock().toBase64Encoding();
}

class Lv2StateTest : public ::testing::Test
{
protected:
    /** The host test environment has pointed HOME at a folder whose ~/.lv2 holds the bundle. */
    std::unique_ptr<juce::AudioPluginInstance> load()
    {
        juce::OwnedArray<juce::PluginDescription> types;
        format.findAllTypesForFile (types, ORVELL_LV2_URI);

        if (types.size() != 1)
            return nullptr;

        juce::String error;
        return format.createInstanceFromDescription (*types[0], sampleRate, blockSize, error);
    }

    static juce::AudioProcessorParameter& parameter (juce::AudioPluginInstance& instance, const char* name)
    {
        for (auto* p : instance.getParameters())
            if (p->getName (64) == name)
                return *p;

        throw std::runtime_error (name);
    }

    static void setIndex (juce::AudioPluginInstance& instance, const char* name, int index)
    {
        auto& p = parameter (instance, name);
        p.setValueNotifyingHost ((float) index / (float) (p.getNumSteps() - 1));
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
        instance.prepareToPlay (sampleRate, blockSize);
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;

        for (int i = 0; i < 10; ++i)
        {
            buffer.clear();
            instance.processBlock (buffer, midi);
            juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        }
    }

    juce::LV2PluginFormat format;
};

TEST_F (Lv2StateTest, StateThatHungOrCrashedTheParserChangesNothing)
{
    const std::string deepNesting = [] {
        std::string text = "<OK><PARAM id=\"LowCut\" value=\"7\"/><x></x'>";
        for (int i = 0; i < 100000; ++i)
            text += "<a>";
        return text + "'</OK>";
    }();

    const std::pair<const char*, std::string> cases[] {
        { "a processing instruction", R"(<?xml version="1.0" encoding="UTF-8"?> <OK><?pi x?>a</OK>)" },
        { "an entity defined through itself", R"(<!DOCTYPE OK [<!ENTITY e "&xe;">]><OK><PARAM id="LowCut" value="&e;"/></OK>)" },
        { "nesting behind a quote in an end tag", deepNesting },
        { "a base64 size of -1 inside the state", R"(<OK><PARAM id="LowCut" value="7"/><X base64:d="-1.AAAA"/></OK>)" },
    };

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
