/*
 * Finds the main-bus configurations that an AAX host is told about by trying each pair of listed
 * channel sets on the processor. describe walks the pairs and collects what describeComponent
 * returns; a pair drops out when the processor refuses the layout or when getStemFormat has no
 * code for one side. The channel-set list is a function-local static that later calls share, and
 * the processor is reached only through a const reference.
 */
#include "processor/ComponentRegistry.h"

#include "OrvellIdentity.h"

namespace TWK
{

// A property that is not in the table gives nullopt, which differs from one stored as 0, such as
// usesClientGui for a processor that has an editor.
std::optional<juce::int32> ComponentRegistry::Component::getProperty (Property property) const
{
    for (const auto& entry : properties)
        if (entry.property == property)
            return entry.value;

    return std::nullopt;
}

const std::vector<juce::AudioChannelSet>& ComponentRegistry::getStemFormatChannelSets()
{
    using Set = juce::AudioChannelSet;

    static const std::vector<Set> sets {
        Set::mono(),             Set::stereo(),            Set::createLCR(),
        Set::createLCRS(),       Set::quadraphonic(),      Set::create5point0(),
        Set::create5point1(),    Set::create6point0(),     Set::create6point1(),
        Set::create7point0SDDS(), Set::create7point1SDDS(), Set::create7point0(),
        Set::create7point1(),    Set::create7point0point2(), Set::create7point1point2(),
        Set::ambisonic (1),      Set::ambisonic (2),       Set::ambisonic (3)
    };

    return sets;
}

std::optional<juce::int32> ComponentRegistry::getStemFormat (const juce::AudioChannelSet& channels)
{
    if (channels == juce::AudioChannelSet::mono())
        return stemFormatMono;

    if (channels == juce::AudioChannelSet::stereo())
        return stemFormatStereo;

    return std::nullopt;
}

ComponentRegistry::Description ComponentRegistry::describe (const juce::AudioProcessor& processor)
{
    Description description;

    description.names = processor.getAlternateDisplayNames();
    // The product name goes in front before duplicates are removed, so a display name that repeats
    // it is dropped and the product name stays first. The comparison is case-sensitive.
    description.names.insert (0, Identity::productName);
    description.names.removeDuplicates (false);

    // Eighteen sets make 324 pairs, and the accepted components keep the order of this walk.
    for (const auto& input : getStemFormatChannelSets())
        for (const auto& output : getStemFormatChannelSets())
            if (auto component = describeComponent (processor, input, output))
                description.components.push_back (std::move (*component));

    return description;
}

std::optional<ComponentRegistry::Component> ComponentRegistry::describeComponent (const juce::AudioProcessor& processor,
                                                                                  const juce::AudioChannelSet& input,
                                                                                  const juce::AudioChannelSet& output)
{
    auto layout = processor.getBusesLayout();

    if (layout.inputBuses.isEmpty() || layout.outputBuses.isEmpty())
        return std::nullopt;

    // Just the main bus on each side is replaced, in a local copy of the layout, so further buses
    // keep their current sets during the check.
    layout.inputBuses.getReference (0) = input;
    layout.outputBuses.getReference (0) = output;

    if (! processor.checkBusesLayoutSupported (layout))
        return std::nullopt;

    const auto inputFormat = getStemFormat (input);
    const auto outputFormat = getStemFormat (output);

    // A processor that accepts more than mono and stereo needs the other stem format codes here.
    if (! inputFormat || ! outputFormat)
    {
        jassertfalse;
        return std::nullopt;
    }

    return Component {
        input,
        output,
        {
            { manufacturerId, fourCharCode (Identity::manufacturerCode) },
            { productId, fourCharCode (Identity::pluginCode) },
            { canBypass, 1 },
            { inputStemFormat, *inputFormat },
            { outputStemFormat, *outputFormat },
            { usesClientGui, processor.hasEditor() ? 0 : 1 },
            { pluginIdNative, processor.getAAXPluginIDForMainBusConfig (input, output, false) },
            { pluginIdAudioSuite, processor.getAAXPluginIDForMainBusConfig (input, output, true) },
            { multiMonoSupport, 1 },
            { observesTransportState, 1 }
        }
    };
}

} // namespace TWK
