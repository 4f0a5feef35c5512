/*
 * Runs the built plug-in as a host would, inside a temporary home folder. The environment's
 * SetUp() must have run before get() or load() is used, since it creates the folder and the
 * formats. load() picks a format and returns an instance, which the remaining helpers then drive
 * through its parameters, state blocks and the message loop.
 */
#include "BuiltPluginHost.h"

#include <cstdlib>

namespace TWK::Testing
{
namespace
{

/** What a host gives its format to find the plug-in: a VST3 is a bundle on disk, an LV2 is named
    by its URI.
*/
juce::String builtPluginIdentifier (const juce::AudioPluginFormat& format)
{
    // Any format not named "VST3" gets the LV2 URI.
    return format.getName() == "VST3" ? ORVELL_VST3_BUNDLE : ORVELL_LV2_URI;
}

} // namespace

HostedInstance loadBuiltPlugin (juce::AudioPluginFormat& format, double sampleRate, int blockSize)
{
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, builtPluginIdentifier (format));

    // The error text stays empty in this case too, so callers must check the instance itself.
    if (types.size() != 1)
        return {};

    HostedInstance loaded;
    // Copied, because the list that owns the description ends with this function.
    loaded.description = *types[0];
    loaded.instance = format.createInstanceFromDescription (loaded.description, sampleRate, blockSize, loaded.error);
    return loaded;
}

//==============================================================================
BuiltPluginHost::BuiltPluginHost (juce::String homeNameToUse) : homeName (std::move (homeNameToUse)) {}

BuiltPluginHost& BuiltPluginHost::get()
{
    return *instance;
}

void BuiltPluginHost::SetUp()
{
    instance = this;
    // Only picks an unused name; creating .lv2 below creates this folder as well.
    home = juce::File::createTempFile (homeName);
    const auto lv2Folder = home.getChildFile (".lv2");
    lv2Folder.createDirectory();
    juce::File (ORVELL_LV2_BUNDLE).createSymbolicLink (lv2Folder.getChildFile ("Orvell.lv2"), true);
    // Must come before the formats are made, and replaces any HOME already set.
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);

    vst3 = std::make_unique<juce::VST3PluginFormat>();
    lv2 = std::make_unique<juce::LV2PluginFormat>();
}

void BuiltPluginHost::TearDown()
{
    // The formats go before the folder they were made in. Deleting doesn't follow links, so the
    // built bundle itself stays.
    lv2.reset();
    vst3.reset();
    home.deleteRecursively();
}

HostedInstance BuiltPluginHost::load (const juce::String& formatName, double sampleRate, int blockSize)
{
    auto& format = formatName == "VST3" ? static_cast<juce::AudioPluginFormat&> (*vst3) : *lv2;
    auto loaded = loadBuiltPlugin (format, sampleRate, blockSize);
    EXPECT_TRUE (loaded.error.isEmpty()) << loaded.error;
    return loaded;
}

//==============================================================================
juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& instance, const juce::String& name)
{
    // Names are requested with a limit of 64 characters; the first match wins.
    for (auto* p : instance.getParameters())
        if (p->getName (64) == name)
            return p;

    return nullptr;
}

void setChoiceIndex (juce::AudioProcessorParameter& parameter, int index)
{
    // With 3 choices, index 1 gives 0.5 and index 2 gives 1. The parameter needs at least two
    // steps, or this divides by zero.
    parameter.setValueNotifyingHost ((float) index / (float) (parameter.getNumSteps() - 1));
}

juce::MemoryBlock pluginStateBlock (const std::string& text)
{
    juce::MemoryOutputStream out;
    out.write ("VC2!", 4);
    // Little-endian, and without the final 0 byte: a text of 3 characters gives a block of 4 + 4 +
    // 3 + 1 = 12 bytes.
    out.writeInt ((int) text.size());
    out.write (text.data(), text.size());
    out.writeByte (0);
    return out.getMemoryBlock();
}

std::vector<std::pair<const char*, std::string>> stateTextsThatHungOrCrashedTheParser()
{
    // The quote in the end tag pairs with the one added after the loop, so the 100000 unclosed
    // elements lie between two quotes.
    std::string deepNesting = "<OK><PARAM id=\"LowCut\" value=\"7\"/><x></x'>";
    for (int i = 0; i < 100000; ++i)
        deepNesting += "<a>";
    deepNesting += "'</OK>";

    return {
        { "a processing instruction", R"(<?xml version="1.0" encoding="UTF-8"?> <OK><?pi x?>a</OK>)" },
        { "an entity defined through itself", R"(<!DOCTYPE OK [<!ENTITY e "&xe;">]><OK><PARAM id="LowCut" value="&e;"/></OK>)" },
        { "nesting behind a quote in an end tag", deepNesting },
    };
}

void pumpMessages (int milliseconds)
{
    // Call it on the message thread, which it keeps busy dispatching for the given time.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

} // namespace TWK::Testing
