#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>
#include <vector>

namespace TWK
{

/** The description that the AAX host receives for a processor: its display names and one
    component per main-bus configuration that the processor accepts, each with its property table.

    It walks the stem formats the way the host wrapper does (inputs in the outer loop, outputs in
    the inner one, mono first), asks the processor's layout rule about every pair, and uses JUCE's
    default plug-in IDs for the accepted ones.
*/
class ComponentRegistry
{
public:
    /** AAX property numbers, in the order in which a component sets them. */
    enum Property : juce::int32
    {
        manufacturerId = 11,
        productId = 12,
        canBypass = 60,
        inputStemFormat = 51,
        outputStemFormat = 52,
        usesClientGui = 151,
        pluginIdNative = 13,
        pluginIdAudioSuite = 14,
        multiMonoSupport = 304,
        observesTransportState = 309
    };

    static constexpr juce::int32 stemFormatMono = 1;
    static constexpr juce::int32 stemFormatStereo = 0x10002;

    struct PropertyValue
    {
        Property property;
        juce::int32 value;

        bool operator== (const PropertyValue& other) const noexcept
        {
            return property == other.property && value == other.value;
        }
    };

    struct Component
    {
        juce::AudioChannelSet input, output;
        std::vector<PropertyValue> properties;

        std::optional<juce::int32> getProperty (Property property) const;
    };

    struct Description
    {
        juce::StringArray names;
        std::vector<Component> components;
    };

    /** What the host learns about this processor. The processor is asked, never changed. */
    static Description describe (const juce::AudioProcessor& processor);

    /** The main-bus channel sets of the wrapper's stem formats, in the wrapper's order. */
    static const std::vector<juce::AudioChannelSet>& getStemFormatChannelSets();

    /** The stem format code of a channel set, for those whose codes this layer knows. */
    static std::optional<juce::int32> getStemFormat (const juce::AudioChannelSet& channels);

    /** A four-character code such as "Twka", packed the way the host reads it. */
    static constexpr juce::int32 fourCharCode (const char* code) noexcept
    {
        return (juce::int32) (((juce::uint32) (unsigned char) code[0] << 24)
                              | ((juce::uint32) (unsigned char) code[1] << 16)
                              | ((juce::uint32) (unsigned char) code[2] << 8)
                              | (juce::uint32) (unsigned char) code[3]);
    }

private:
    static std::optional<Component> describeComponent (const juce::AudioProcessor& processor,
                                                       const juce::AudioChannelSet& input,
                                                       const juce::AudioChannelSet& output);
};

} // namespace TWK
