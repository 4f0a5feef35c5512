#include "editor/menu/SettingsFile.h"

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace TWK
{

namespace
{
    // A chain of symbolic links longer than this is taken for a loop.
    constexpr int maxLinkHops = 8;

    constexpr unsigned char utf8ByteOrderMark[] { 0xef, 0xbb, 0xbf };

    /** Reads the file's bytes if it is a regular file of at most maxBytes. The type is checked
        before the file is opened, so that a FIFO or a device is never opened, and again on what
        was opened; the open does not wait for a writer.
    */
    bool readSmallRegularFile (const juce::File& file, juce::int64 maxBytes, juce::MemoryBlock& bytes)
    {
        const auto path = file.getFullPathName();
        struct stat info {};

        if (path.isEmpty() || ::stat (path.toRawUTF8(), &info) != 0 || ! S_ISREG (info.st_mode) || info.st_size > maxBytes)
            return false;

        const auto fd = ::open (path.toRawUTF8(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);

        if (fd < 0)
            return false;

        bytes.setSize ((size_t) maxBytes + 1);
        size_t numRead = 0;
        bool ok = ::fstat (fd, &info) == 0 && S_ISREG (info.st_mode);

        while (ok && numRead < bytes.getSize())
        {
            const auto n = ::read (fd, static_cast<char*> (bytes.getData()) + numRead, bytes.getSize() - numRead);

            if (n <= 0)
            {
                ok = n == 0;
                break;
            }

            numRead += (size_t) n;
        }

        ::close (fd);
        bytes.setSize (numRead);
        return ok && numRead <= (size_t) maxBytes;
    }
}

juce::var SettingsFile::read (const juce::File& file)
{
    juce::MemoryBlock bytes;

    if (! readSmallRegularFile (file, maxBytes, bytes))
        return {};

    auto* text = static_cast<const char*> (bytes.getData());
    auto size = bytes.getSize();

    if (size >= sizeof (utf8ByteOrderMark) && std::memcmp (text, utf8ByteOrderMark, sizeof (utf8ByteOrderMark)) == 0)
    {
        text += sizeof (utf8ByteOrderMark);
        size -= sizeof (utf8ByteOrderMark);
    }

    // JUCE's strings read past the end of text whose last character is cut off.
    if (! juce::CharPointer_UTF8::isValidString (text, (int) size))
        return {};

    const auto json = juce::String::fromUTF8 (text, (int) size);

    // JUCE's JSON parser recurses once per level.
    if (isNestedDeeperThan (json, maxDepth))
        return {};

    return juce::JSON::parse (json);
}

/** Counts the levels of arrays and objects outside strings, which JUCE's parser delimits with
    double or single quotes and in which a backslash escapes the next character.
*/
bool SettingsFile::isNestedDeeperThan (const juce::String& json, int depth)
{
    int level = 0;
    juce::juce_wchar quote = 0;

    for (auto p = json.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();

        if (quote != 0)
        {
            if (c == '\\' && ! p.isEmpty())
                ++p;
            else if (c == quote)
                quote = 0;
        }
        else if (c == '"' || c == '\'')
        {
            quote = c;
        }
        else if (c == '[' || c == '{')
        {
            if (++level > depth)
                return true;
        }
        else if (c == ']' || c == '}')
        {
            --level;
        }
    }

    return false;
}

juce::File SettingsFile::followLinks (juce::File file)
{
    for (int hops = 0; hops < maxLinkHops && file.isSymbolicLink(); ++hops)
        file = file.getLinkedTarget();

    return file;
}

bool SettingsFile::write (const juce::File& file, const juce::MemoryBlock& bytes)
{
    // The link stays a link: its target is what gets replaced.
    const auto target = followLinks (file);

    if (target.isSymbolicLink() || target.isDirectory())
        return false;

    // Written beside the target and renamed over it only once complete, so that a failed write
    // leaves the previous settings in place. A full disk can cut the write short without the
    // stream reporting it, hence the check of the size.
    juce::TemporaryFile newFile (target, juce::TemporaryFile::useHiddenFile);

    {
        juce::FileOutputStream out (newFile.getFile());

        if (! out.openedOk())
            return false;

        out.write (bytes.getData(), bytes.getSize());
        out.flush();

        if (out.getStatus().failed())
            return false;
    }

    if (newFile.getFile().getSize() != (juce::int64) bytes.getSize())
        return false;

    // One rename, which fails at once if a folder has taken the target's place meanwhile; JUCE's
    // own replacement retries for half a second.
    return std::rename (newFile.getFile().getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0;
}

} // namespace TWK
