// The text of the plug-in and host information box, line by line.

#include "MenuTestSupport.h"

namespace TWK
{
namespace
{

using namespace MenuTest;

class PluginInfoTest : public MenuFixture
{
protected:
    static juce::StringArray linesOf (const juce::String& text)
    {
        juce::StringArray lines;
        lines.addTokens (text, "\n", {});
        return lines;
    }

    void SetUp() override
    {
        // Made as JUCE's VST3 wrapper makes it, so that the format line is known.
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_VST3);
        processor = makeProcessor();
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    }

    /** The lines that do not depend on the prepared format. Only the system and the host that
        runs the tests are read from JUCE, as the box reads them.
    */
    static juce::StringArray fixedLines()
    {
        return { "Plugin: Orvell",
                 "Version: 3.0.0 BUILD 332",
                 "Format: VST3",
                 "",
                 "OS: " + juce::SystemStats::getOperatingSystemName() + " (" + juce::SystemStats::getCpuModel()
                     + " " + juce::SystemStats::getCpuVendor() + ")",
                 "",
                 "Host: " + juce::String (juce::PluginHostType().getHostDescription()),
                 "" };
    }

    juce::StringArray infoLines()
    {
        auto editor = openEditor();
        const auto text = editor->menu.getPluginInfoText();
        EXPECT_FALSE (text.containsChar ('\r'));
        EXPECT_FALSE (text.endsWithChar ('\n'));
        return linesOf (text);
    }

    static juce::StringArray withFormat (juce::StringArray lines, const char* channels, const char* blockSize, const char* sampleRate)
    {
        lines.add (juce::String ("Channel Config: ") + channels);
        lines.add (juce::String ("Blocksize: ") + blockSize + " Samples");
        lines.add (juce::String ("Samplerate: ") + sampleRate + " Hz");
        return lines;
    }
};

TEST_F (PluginInfoTest, AStereoInstanceAt48kHzWith512SampleBlocks)
{
    processor->prepareToPlay (48000.0, 512);

    EXPECT_EQ (infoLines(), withFormat (fixedLines(), "2-2", "512", "48000"));
}

TEST_F (PluginInfoTest, BeforeAnyPrepareTheFormatIsAllZero)
{
    EXPECT_EQ (infoLines(), withFormat (fixedLines(), "0-0", "0", "0"));
}

TEST_F (PluginInfoTest, TheSampleRateIsCutNotRounded)
{
    for (const double rate : { 44100.0, 44100.9 })
    {
        processor->prepareToPlay (rate, 256);
        EXPECT_EQ (infoLines(), withFormat (fixedLines(), "2-2", "256", "44100"));
    }
}

TEST_F (PluginInfoTest, AMonoInstance)
{
    juce::AudioProcessor::BusesLayout mono;
    mono.inputBuses.add (juce::AudioChannelSet::mono());
    mono.outputBuses.add (juce::AudioChannelSet::mono());
    ASSERT_TRUE (processor->setBusesLayout (mono));
    processor->prepareToPlay (96000.0, 64);

    EXPECT_EQ (infoLines(), withFormat (fixedLines(), "1-1", "64", "96000"));
}

TEST_F (PluginInfoTest, TheFormatLineNamesTheWrapperThatCreatedTheProcessor)
{
    // Set by each host wrapper before it creates a processor, as JUCE's wrappers do.
    for (const auto& [wrapperType, name] : { std::pair (juce::AudioProcessor::wrapperType_AAX, "AAX"),
                                             std::pair (juce::AudioProcessor::wrapperType_VST3, "VST3"),
                                             std::pair (juce::AudioProcessor::wrapperType_Standalone, "Standalone") })
    {
        juce::AudioProcessor::setTypeOfNextNewPlugin (wrapperType);
        processor = makeProcessor();
        EXPECT_EQ (infoLines()[2], juce::String ("Format: ") + name);
    }

    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
}

} // namespace
} // namespace TWK
