#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <string_view>
#include <vector>

namespace TWK
{

/** Reads the XML text of a state chunk into a value tree, for text that comes from outside.

    It takes the markup that JUCE's XML writer produces from a value tree, and no more: an optional
    XML declaration (version 1.x, encoding UTF-8 if given), elements with single- or double-quoted
    attributes, ASCII names, character data between elements, the five predefined entities and
    numeric character references. Comments, processing instructions, CDATA sections, document type
    declarations, other entities, a '<' inside an attribute value, duplicate attributes, end tags
    that do not match, more than maxDepth levels, more than maxAttributes attributes on an element
    and texts over maxTextBytes are refused. The reader is iterative, so no input reaches a stack
    depth or a running time beyond what its size gives.

    The text must be UTF-8, with one exception: inside an attribute value, a byte sequence that is
    not UTF-8 becomes U+FFFD, the way Unicode's decoders mark a lost character, and the element is
    reported, so that the caller can decide whether that value matters to it. The text after the
    root element is ignored, as JUCE's parser ignores it, but must be UTF-8 as well.

    The tree is built as juce::ValueTree::fromXml builds it from the same text: the tag is the type,
    each attribute a string property in document order (a "base64:" attribute whose value decodes
    becomes a binary property without the prefix), character data is dropped.
*/
class StateXmlReader
{
public:
    static constexpr int maxDepth = 256;
    static constexpr int maxAttributes = 64;
    static constexpr size_t maxTextBytes = 1 << 20;

    struct Result
    {
        juce::ValueTree tree;                            // invalid when the text is refused
        std::vector<juce::ValueTree> elementsWithReplacedBytes;
    };

    static Result read (std::string_view text);

private:
    explicit StateXmlReader (std::string_view text) : text (text) {}

    bool readDocument();
    bool readDeclaration();
    bool readStartTag (juce::ValueTree& element, std::string_view& name, bool& isEmpty);
    bool readEndTag (std::string_view expectedName);
    bool readAttributeValue (std::string& value, bool& replacedBytes);
    bool readCharacterData();
    bool readReference (std::string& out);
    std::string_view readName();
    bool skipWhitespace();
    bool atEnd() const noexcept { return position >= text.size(); }
    char peek (size_t ahead = 0) const noexcept;
    bool consume (std::string_view expected);

    std::string_view text;
    size_t position = 0;
    Result result;
};

} // namespace TWK
