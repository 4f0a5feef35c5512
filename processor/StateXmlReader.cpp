/*
 * Turns the XML text of a saved state into a juce::ValueTree with a strict parser for a subset of
 * XML. read makes one reader per text, and readDocument drives the tag, attribute and text
 * methods, which share the cursor position and move it past what they accept. A false from one of
 * these ends the parse, and read then returns an empty Result instead of a partial tree.
 * Ill-formed UTF-8 is tolerated in attribute values alone, where it becomes U+FFFD and the element
 * is noted in the result.
 */
#include "processor/StateXmlReader.h"

#include <algorithm>
#include <array>

namespace TWK
{

namespace
{
    constexpr std::string_view replacementCharacter = "\xef\xbf\xbd";   // U+FFFD in UTF-8
    constexpr std::string_view base64Prefix = "base64:";
    // The largest code point is 1114111 in decimal and 10FFFF in hex, so seven and six digits are
    // enough, and neither limit lets the sum overflow 32 bits.
    constexpr int maxDecimalReferenceDigits = 7;
    constexpr int maxHexReferenceDigits = 6;
    constexpr int maxBase64SizeDigits = 7;

    /** One UTF-8 sequence: its length in bytes and its code point, or, when it is not well formed,
        the length of its maximal ill-formed part (at least one byte), which stands for one lost
        character.
    */
    struct Utf8Sequence
    {
        size_t length;
        juce::juce_wchar character;
        bool isValid;
    };

    // The position must lie inside the bytes, because the lead byte is read without a check.
    Utf8Sequence decodeUtf8 (std::string_view bytes, size_t position)
    {
        const auto lead = (unsigned char) bytes[position];

        if (lead < 0x80)
            return { 1, lead, true };

        size_t numContinuations = 0;
        juce::juce_wchar character = 0;
        unsigned char low = 0x80, high = 0xbf;   // the range of the first continuation byte

        // The narrowed first ranges shut out overlong forms (after E0 and F0), surrogates (after
        // ED) and values above U+10FFFF (after F4). C0, C1 and F5 upwards are no valid lead at
        // all.
        if (lead >= 0xc2 && lead <= 0xdf)       { numContinuations = 1; character = lead & 0x1f; }
        else if (lead >= 0xe0 && lead <= 0xef)  { numContinuations = 2; character = lead & 0x0f; low = lead == 0xe0 ? 0xa0 : 0x80; high = lead == 0xed ? 0x9f : 0xbf; }
        else if (lead >= 0xf0 && lead <= 0xf4)  { numContinuations = 3; character = lead & 0x07; low = lead == 0xf0 ? 0x90 : 0x80; high = lead == 0xf4 ? 0x8f : 0xbf; }
        else                                     return { 1, 0, false };

        for (size_t i = 1; i <= numContinuations; ++i)
        {
            if (position + i >= bytes.size())
                return { i, 0, false };

            const auto byte = (unsigned char) bytes[position + i];

            // The offending byte is not counted, so it is decoded afresh as the next lead. E2 82
            // 41 gives an invalid sequence of length 2, and then 41 is read as "A".
            if (byte < low || byte > high)
                return { i, 0, false };

            character = (character << 6) | (byte & 0x3f);
            // Only the first continuation byte has a special range; later ones may be anything
            // from 80 to BF.
            low = 0x80;
            high = 0xbf;
        }

        return { numContinuations + 1, character, true };
    }

    bool isValidUtf8 (std::string_view bytes)
    {
        for (size_t i = 0; i < bytes.size();)
        {
            const auto sequence = decodeUtf8 (bytes, i);

            if (! sequence.isValid)
                return false;

            i += sequence.length;
        }

        return true;
    }

    /** A character that XML allows to stand in a document as it is. */
    bool isXmlCharacter (juce::juce_wchar c) noexcept
    {
        return c == 0x9 || c == 0xa || c == 0xd
            || (c >= 0x20 && c <= 0xd7ff)
            || (c >= 0xe000 && c <= 0xfffd)
            || (c >= 0x10000 && c <= 0x10ffff);
    }

    /** A character that a numeric reference may give: JUCE's writer spells every character that
        is not plain ASCII, control characters included, as a reference.
    */
    bool isReferableCharacter (juce::juce_wchar c) noexcept
    {
        return c > 0 && c <= 0x10ffff && ! (c >= 0xd800 && c <= 0xdfff);
    }

    bool isWhitespace (char c) noexcept
    {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r';
    }

    /** Names are ASCII, as in every chunk JUCE's writer can produce from a tree that its own
        parser read: a letter, '_' or ':' first, then also digits, '.' and '-'.
    */
    bool isNameCharacter (char c, bool isFirst) noexcept
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':'
            || (! isFirst && ((c >= '0' && c <= '9') || c == '.' || c == '-'));
    }

    bool isXmlVersion (std::string_view value)
    {
        // At least one digit must follow the dot: "1.0" and "1.1" pass, "1." does not.
        return value.size() > 2 && value.substr (0, 2) == "1."
            && value.find_first_not_of ("0123456789", 2) == std::string_view::npos;
    }

    bool isUtf8EncodingName (std::string_view value)
    {
        constexpr std::string_view name = "utf-8";

        // The sizes are compared first because std::equal gets no end for the name. Only the
        // incoming letter is folded, as the name is already lower case.
        return value.size() == name.size()
            && std::equal (value.begin(), value.end(), name.begin(),
                           [] (char a, char b) { return (a >= 'A' && a <= 'Z' ? (char) (a - 'A' + 'a') : a) == b; });
    }

    void appendUtf8 (std::string& out, juce::juce_wchar c)
    {
        // Four bytes suffice because readReference lets nothing above U+10FFFF through.
        char bytes[4];
        const auto length = juce::CharPointer_UTF8::getBytesRequiredFor (c);
        juce::CharPointer_UTF8 (bytes).write (c);
        out.append (bytes, length);
    }

    juce::String toString (std::string_view utf8)
    {
        // A view has no terminating null, so the length has to be passed along.
        return juce::String::fromUTF8 (utf8.data(), (int) utf8.size());
    }

    /** JUCE's base64 text is the byte count, a dot and the characters. Its decoder allocates the
        count it reads before it looks at the characters, so only a count of digits that the
        characters can fill is let through to it.
    */
    bool isBase64CountWithinItsText (std::string_view value, size_t dot)
    {
        // The caller has already found the dot. Seven digits at most keep the count below ten
        // million, so the sum cannot overflow.
        if (dot == 0 || dot > (size_t) maxBase64SizeDigits)
            return false;

        size_t count = 0;

        for (size_t i = 0; i < dot; ++i)
        {
            if (value[i] < '0' || value[i] > '9')
                return false;

            count = count * 10 + (size_t) (value[i] - '0');
        }

        const auto numCharacters = value.size() - dot - 1;
        // Each character carries six bits, rounded up to whole bytes. "3.abcd" passes, as (4 * 6 +
        // 7) / 8 is 3, while "4.abcd" is refused.
        return count <= (numCharacters * 6 + 7) / 8;
    }

    /** Adds an attribute the way NamedValueSet::setFromXmlAttributes does: a "base64:" attribute
        whose value JUCE's decoder takes (one with a dot) becomes binary data under the name
        without the prefix. False for a name that the element already has, or for base64 text
        that the decoder cannot be given safely.
    */
    bool addProperty (juce::ValueTree& element, std::string_view name, const std::string& value)
    {
        juce::var propertyValue (toString (value));
        const auto dot = value.find ('.');

        // Without a dot the attribute stays a string and keeps its full name, prefix included.
        if (name.substr (0, base64Prefix.size()) == base64Prefix && dot != std::string::npos)
        {
            name.remove_prefix (base64Prefix.size());

            if (name.empty() || ! isBase64CountWithinItsText (value, dot))
                return false;

            juce::MemoryBlock block;
            block.fromBase64Encoding (toString (value));
            propertyValue = block;
        }

        const juce::Identifier property (toString (name));

        // The test uses the name after the prefix is gone, so "a" and a decoded "base64:a" in one
        // element collide and the text is refused.
        if (element.hasProperty (property))
            return false;

        element.setProperty (property, propertyValue, nullptr);
        return true;
    }
}

//==============================================================================
StateXmlReader::Result StateXmlReader::read (std::string_view text)
{
    if (text.size() > maxTextBytes)
        return {};

    StateXmlReader reader (text);

    if (! reader.readDocument())
        return {};

    // The result is a member of a local object, so it would be copied without the explicit move.
    return std::move (reader.result);
}

char StateXmlReader::peek (size_t ahead) const noexcept
{
    // The null character past the end matches none of the characters that callers look for, which
    // spares them a separate end test.
    return position + ahead < text.size() ? text[position + ahead] : '\0';
}

// The cursor moves only on a match, so callers can try one alternative after another from the same
// place.
bool StateXmlReader::consume (std::string_view expected)
{
    if (text.substr (position, expected.size()) != expected)
        return false;

    position += expected.size();
    return true;
}

bool StateXmlReader::skipWhitespace()
{
    const auto start = position;

    while (! atEnd() && isWhitespace (text[position]))
        ++position;

    // Callers use the answer to insist on a space between attributes.
    return position > start;
}

std::string_view StateXmlReader::readName()
{
    const auto start = position;

    while (! atEnd() && isNameCharacter (text[position], position == start))
        ++position;

    // The view is empty when the first character cannot begin a name; callers take that as an
    // error.
    return text.substr (start, position - start);
}

bool StateXmlReader::readDocument()
{
    skipWhitespace();

    // The character after "<?xml" is checked so that a longer target such as "<?xmlx" is not taken
    // for a declaration. It then fails as a start tag.
    if (text.substr (position, 5) == "<?xml" && (isWhitespace (peek (5)) || peek (5) == '?'))
        if (! readDeclaration())
            return false;

    skipWhitespace();

    // The open elements, innermost last, each with its name as written.
    std::vector<std::pair<juce::ValueTree, std::string_view>> open;

    // One tag per pass. For <A><B/></A>, A is pushed, B is appended to A but not pushed, and the
    // end tag pops A, which ends the loop. Comments, CDATA and DOCTYPE are refused, because "!"
    // cannot begin a name.
    do
    {
        if (! consume ("<"))
            return false;

        if (peek() == '/')
        {
            if (open.empty() || ! readEndTag (open.back().second))
                return false;

            open.pop_back();
        }
        else
        {
            juce::ValueTree element;
            std::string_view name;
            bool isEmpty = false;

            if (! readStartTag (element, name, isEmpty))
                return false;

            if (open.empty())
                result.tree = element;
            else
                open.back().first.appendChild (element, nullptr);

            if (! isEmpty)
            {
                // The limit counts open elements, so an empty element may still sit inside the
                // deepest permitted one.
                if ((int) open.size() == maxDepth)
                    return false;

                open.emplace_back (element, name);
            }
        }

        // Skipped once the root is closed, since the text may end there. While an element is open,
        // reaching the end is an error.
        if (! open.empty() && ! readCharacterData())
            return false;
    }
    while (! open.empty());

    // What follows the root is not parsed, but it must still be well-formed UTF-8.
    return isValidUtf8 (text.substr (position));
}

bool StateXmlReader::readDeclaration()
{
    position += 5;   // "<?xml"

    // The pseudo-attributes, in the only order XML allows them; the version is required.
    const std::array<std::string_view, 3> names { "version", "encoding", "standalone" };
    size_t next = 0;

    while (skipWhitespace() && peek() != '?')
    {
        const auto name = readName();
        size_t index = next;

        // The search starts at next, so a repeated or misplaced name is not found. After version,
        // standalone may follow directly, but encoding is then refused.
        while (index < names.size() && names[index] != name)
            ++index;

        if (index == names.size() || (next == 0 && index != 0))
            return false;

        next = index + 1;
        skipWhitespace();

        if (! consume ("="))
            return false;

        skipWhitespace();
        const auto quote = peek();

        if (quote != '"' && quote != '\'')
            return false;

        const auto end = text.find (quote, position + 1);

        if (end == std::string_view::npos)
            return false;

        const auto value = text.substr (position + 1, end - position - 1);
        position = end + 1;

        const bool valid = index == 0 ? isXmlVersion (value)
                         : index == 1 ? isUtf8EncodingName (value)
                                      : value == "yes" || value == "no";
        if (! valid)
            return false;
    }

    // Requires that a version was seen. The loop also stops when no space follows a value, and a
    // missing "?>" is caught here.
    return next > 0 && consume ("?>");
}

bool StateXmlReader::readStartTag (juce::ValueTree& element, std::string_view& name, bool& isEmpty)
{
    name = readName();

    if (name.empty())
        return false;

    element = juce::ValueTree (juce::Identifier (toString (name)));
    int numAttributes = 0;

    for (;;)
    {
        const auto hadWhitespace = skipWhitespace();

        if (consume ("/>"))
        {
            isEmpty = true;
            return true;
        }

        if (consume (">"))
        {
            isEmpty = false;
            return true;
        }

        // Space is optional before ">" but required before an attribute, so a="1"b="2" is refused.
        if (! hadWhitespace || ++numAttributes > maxAttributes)
            return false;

        const auto attributeName = readName();

        if (attributeName.empty())
            return false;

        skipWhitespace();

        if (! consume ("="))
            return false;

        skipWhitespace();
        std::string value;
        bool replacedBytes = false;

        if (! readAttributeValue (value, replacedBytes) || ! addProperty (element, attributeName, value))
            return false;

        // One element's attributes are read in a row, so comparing with the last entry is enough
        // to list it once.
        if (replacedBytes && (result.elementsWithReplacedBytes.empty() || result.elementsWithReplacedBytes.back() != element))
            result.elementsWithReplacedBytes.push_back (element);
    }
}

bool StateXmlReader::readEndTag (std::string_view expectedName)
{
    ++position;   // '/'

    // Names must match exactly, case included. Space may follow the name but not precede it.
    if (readName() != expectedName)
        return false;

    skipWhitespace();
    return consume (">");
}

// Appends the decoded text up to the matching quote; the other kind of quote is ordinary text.
// Tabs and line breaks are kept as they stand.
bool StateXmlReader::readAttributeValue (std::string& value, bool& replacedBytes)
{
    const auto quote = peek();

    if (quote != '"' && quote != '\'')
        return false;

    ++position;

    while (! atEnd())
    {
        const auto c = text[position];

        if (c == quote)
        {
            ++position;
            return true;
        }

        if (c == '<')
            return false;

        if (c == '&')
        {
            if (! readReference (value))
                return false;

            continue;
        }

        const auto sequence = decodeUtf8 (text, position);

        if (! sequence.isValid)
        {
            // The flag tells a replaced sequence from a U+FFFD that was properly encoded in the
            // text, which takes the next branch.
            value += replacementCharacter;
            replacedBytes = true;
        }
        else if (isXmlCharacter (sequence.character))
        {
            value += text.substr (position, sequence.length);
        }
        else
        {
            return false;
        }

        position += sequence.length;
    }

    return false;
}

// Checks the text between tags and discards it. Unlike in attribute values, ill-formed UTF-8 is an
// error here.
bool StateXmlReader::readCharacterData()
{
    std::string ignored;

    while (! atEnd() && text[position] != '<')
    {
        if (text[position] == '&')
        {
            if (! readReference (ignored))
                return false;

            continue;
        }

        const auto sequence = decodeUtf8 (text, position);

        if (! sequence.isValid || ! isXmlCharacter (sequence.character))
            return false;

        position += sequence.length;
    }

    return ! atEnd();
}

bool StateXmlReader::readReference (std::string& out)
{
    struct Entity { std::string_view name; char character; };
    static constexpr Entity entities[] { { "&amp;", '&' }, { "&lt;", '<' }, { "&gt;", '>' }, { "&quot;", '"' }, { "&apos;", '\'' } };

    for (const auto& entity : entities)
    {
        if (consume (entity.name))
        {
            out += entity.character;
            return true;
        }
    }

    // An entity name outside the five above ends here as an error.
    if (! consume ("&#"))
        return false;

    const bool isHex = consume ("x");
    const auto maxDigits = isHex ? maxHexReferenceDigits : maxDecimalReferenceDigits;
    juce::juce_wchar character = 0;
    int numDigits = 0;

    for (; ! atEnd() && text[position] != ';'; ++position)
    {
        const auto digit = isHex ? juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (unsigned char) text[position])
                                 : (text[position] >= '0' && text[position] <= '9' ? text[position] - '0' : -1);

        // Leading zeros count towards the limit as well.
        if (digit < 0 || ++numDigits > maxDigits)
            return false;

        // "&#233;" runs through 2, 23 and 233, which is appended as the two bytes C3 A9.
        character = character * (isHex ? 16 : 10) + (juce::juce_wchar) digit;
    }

    // Rejects "&#;", a reference cut off by the end of the text, zero, surrogates and values above
    // U+10FFFF.
    if (numDigits == 0 || ! consume (";") || ! isReferableCharacter (character))
        return false;

    appendUtf8 (out, character);
    return true;
}

} // namespace TWK
