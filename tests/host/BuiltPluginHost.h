#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

// The built bundles, as the build passes them in.
#ifndef ORVELL_VST3_BUNDLE
 #error "ORVELL_VST3_BUNDLE must name the built VST3 bundle"
#endif
#ifndef ORVELL_LV2_BUNDLE
 #error "ORVELL_LV2_BUNDLE must name the built LV2 bundle"
#endif
#ifndef ORVELL_LV2_URI
 #error "ORVELL_LV2_URI must give the plug-in's LV2 URI"
#endif

namespace TWK::Testing
{

/** An instance of the built plug-in as a host's format made it. The description and the error are
    what the format reported on the way; the instance is empty when it did not load.
*/
struct HostedInstance
{
    std::unique_ptr<juce::AudioPluginInstance> instance;
    juce::PluginDescription description;
    juce::String error;
};

/** Loads the built plug-in through a host's format: the VST3 from its bundle, the LV2 by its URI,
    which JUCE's LV2 host looks up only in ~/.lv2 and the system folders (see BuiltPluginHost).
    Loads nothing unless the format finds exactly one plug-in there.
*/
HostedInstance loadBuiltPlugin (juce::AudioPluginFormat& format, double sampleRate, int blockSize);

/** The test executable's host: a temporary HOME whose ~/.lv2 holds a link to the built LV2
    bundle, which also keeps an installed copy out of the way and takes the plug-in's settings
    file, and one VST3 and one LV2 format made in that home (the LV2 one reads ~/.lv2 when it is
    made). Registered once per executable as a GoogleTest environment.
*/
class BuiltPluginHost : public ::testing::Environment
{
public:
    /** homeName starts the temporary folder's name, so a folder left behind says whose it is. */
    explicit BuiltPluginHost (juce::String homeName);

    static BuiltPluginHost& get();

    void SetUp() override;
    void TearDown() override;

    juce::File getHome() const   { return home; }

    /** Loads the built plug-in through the host's format of that name, "VST3" or "LV2", and expects
        the format to report no error.
    */
    HostedInstance load (const juce::String& formatName, double sampleRate, int blockSize);

private:
    static inline BuiltPluginHost* instance = nullptr;
    juce::String homeName;
    juce::File home;
    std::unique_ptr<juce::VST3PluginFormat> vst3;
    std::unique_ptr<juce::LV2PluginFormat> lv2;
};

/** The plug-in's parameter of that name, as the host lists it; nullptr when there is none. */
juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& instance, const juce::String& name);

/** Sets a switch to one of its choices as a host does: through the normalised value, where the
    choices sit at equal steps from 0 to 1.
*/
void setChoiceIndex (juce::AudioProcessorParameter& parameter, int index);

/** The plug-in's own state block: "VC2!", the text's length, the text and a 0 byte. */
juce::MemoryBlock pluginStateBlock (const std::string& text);

/** State texts that once hung or crashed the plug-in's state parser, each with what is wrong with
    it: every wrapper must hand them to the plug-in, which must refuse them and keep its state.
*/
std::vector<std::pair<const char*, std::string>> stateTextsThatHungOrCrashedTheParser();

/** Runs the host's message loop for a while: what the plug-in reports (VST3 restart requests, LV2
    port and patch messages, editor and window changes) reaches the host only there.
*/
void pumpMessages (int milliseconds = 20);

/** Prepares the plug-in and plays silent blocks, each followed by a turn of the message loop, until
    done() says so or maxBlocks have played: the host hears what the plug-in reports from its audio
    thread only after a block. Says whether done() came true.
*/
template <typename Condition>
bool settle (juce::AudioPluginInstance& instance, double sampleRate, int blockSize, int maxBlocks, Condition&& done)
{
    instance.prepareToPlay (sampleRate, blockSize);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;

    for (int block = 0; block < maxBlocks; ++block)
    {
        buffer.clear();
        instance.processBlock (buffer, midi);
        pumpMessages();

        if (done())
            return true;
    }

    return false;
}

} // namespace TWK::Testing
