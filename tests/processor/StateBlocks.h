#pragma once

#include <juce_core/juce_core.h>

#include <cstring>
#include <string>

namespace TWK::Testing
{

/** A state block in the processor's layout, with ways to damage it. */
struct StateBlock
{
    juce::MemoryBlock block;

    juce::MemoryBlock truncated (size_t size) const
    {
        return { block.getData(), juce::jmin (size, block.getSize()) };
    }

    juce::MemoryBlock withMagic (const char* magic) const
    {
        auto copy = block;
        std::memcpy (copy.getData(), magic, 4);
        return copy;
    }

    juce::MemoryBlock withLength (juce::int32 length) const
    {
        auto copy = block;
        const auto littleEndian = juce::ByteOrder::swapIfBigEndian ((juce::uint32) length);
        std::memcpy (static_cast<char*> (copy.getData()) + 4, &littleEndian, 4);
        return copy;
    }
};

/** The text of a block that the processor wrote. */
inline juce::String stateText (const juce::MemoryBlock& block)
{
    if (block.getSize() < 9)
        return {};

    return juce::String::fromUTF8 (static_cast<const char*> (block.getData()) + 8, (int) block.getSize() - 9);
}

/** "VC2!", the text's length in bytes, the text and a 0 byte. */
inline StateBlock makeStateBlock (const std::string& text)
{
    juce::MemoryOutputStream out;
    out.write ("VC2!", 4);
    out.writeInt ((int) text.size());
    out.write (text.data(), text.size());
    out.writeByte (0);
    return { out.getMemoryBlock() };
}

inline StateBlock makeStateBlock (const juce::String& text)
{
    return makeStateBlock (std::string (text.toRawUTF8(), text.getNumBytesAsUTF8()));
}

inline StateBlock makeStateBlock (const char* text)
{
    return makeStateBlock (std::string (text));
}

} // namespace TWK::Testing
