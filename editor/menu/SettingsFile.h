#pragma once

#include <juce_core/juce_core.h>

namespace TWK
{

/** Reads and writes the user's settings file, which is outside input like any user file: what is
    not a small regular file is not read, the JSON is parsed only when it nests no deeper than a
    settings file can, and a write replaces the file in one step, through any symbolic links to it,
    or leaves everything as it was.
*/
class SettingsFile
{
public:
    /** Larger files hold no settings of this product; they are not read at all. */
    static constexpr juce::int64 maxBytes = 4096;

    /** Nesting of arrays and objects beyond which the text is not parsed. */
    static constexpr int maxDepth = 16;

    /** The parsed content, or a void var for a missing, special, large, unreadable or malformed
        file, or one that is not UTF-8.
    */
    static juce::var read (const juce::File& file);

    /** Replaces the content of the file, or of the file that its symbolic links lead to, with the
        bytes, by writing them beside it and renaming them over it. Gives up at once, writing
        nothing, when a folder stands there or the links do not end; false when nothing changed.
    */
    static bool write (const juce::File& file, const juce::MemoryBlock& bytes);

private:
    static bool isNestedDeeperThan (const juce::String& json, int depth);
    static juce::File followLinks (juce::File file);
};

} // namespace TWK
