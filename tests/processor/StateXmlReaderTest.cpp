// The state text reader on its own: the markup it takes, with the tree it builds written out as
// JUCE writes it, and the markup it refuses.

#include "processor/StateXmlReader.h"

#include <gtest/gtest.h>

#include <string>

namespace TWK::Testing
{
namespace
{

/** The tree as one line of XML without declaration, or "refused". */
std::string readBack (const std::string& text)
{
    const auto result = StateXmlReader::read (text);

    // An invalid tree is the only sign of refusal used here. The word cannot be mistaken for a
    // result, because a tree written as XML starts with '<'.
    if (! result.tree.isValid())
        return "refused";

    // The expected strings are compared character for character, so the output is kept to one line
    // without a declaration.
    return result.tree.toXmlString (juce::XmlElement::TextFormat().singleLine().withoutHeader()).toStdString();
}

TEST (StateXmlReaderTest, TakesTheMarkupThatJucesWriterProduces)
{
    struct Case { const char* what; std::string text; std::string tree; };
    // Each text is followed by the tree it must give, which need not repeat the input's spelling:
    // &#x1F600; comes back in decimal as &#128512;, a raw é as &#233;, and the lone byte e9 as the
    // replacement character, &#65533;.
    const Case cases[] {
        { "Orvell's own chunk", R"(<?xml version="1.0" encoding="UTF-8"?> <OK><PARAM id="LowCut" value="2.0"/></OK>)",
          R"(<OK><PARAM id="LowCut" value="2.0"/></OK>)" },
        { "no declaration", R"(<OK/>)", R"(<OK/>)" },
        { "other declarations", R"(<?xml version='1.1' encoding="utf-8" standalone="yes" ?><OK/>)", R"(<OK/>)" },
        { "whitespace in tags", "\n<OK \n a = '1'\t>\r\n</OK >\n", R"(<OK a="1"/>)" },
        { "the five entities", R"(<OK v="&amp;&lt;&gt;&quot;&apos;"/>)", R"(<OK v="&amp;&lt;&gt;&quot;'"/>)" },
        { "numeric references", R"(<OK v="&#233;&#x1F600;&#1;&#10;"/>)", R"(<OK v="&#233;&#128512;&#1;&#10;"/>)" },
        { "raw UTF-8 in a value", "<OK v=\"caf\xc3\xa9\"/>", R"(<OK v="caf&#233;"/>)" },
        { "character data is dropped", R"(<OK>text &amp; more<a/>tail</OK>)", R"(<OK><a/></OK>)" },
        { "a '>' in a value", R"(<OK v="/>"/>)", R"(<OK v="/&gt;"/>)" },
        { "binary data", R"(<OK base64:b="3.4ZiC" base64:c="AAAA"/>)", R"(<OK base64:b="3.4ZiC" base64:c="AAAA"/>)" },
        { "a byte that is not UTF-8 in a value", "<OK v=\"Caf\xe9\"/>", R"(<OK v="Caf&#65533;"/>)" },
        { "text after the root", R"(<OK/><OK/> trailing)", R"(<OK/>)" },
        { "names with digits, dots, dashes and colons", R"(<a.b-c:d e1="x"/>)", R"(<a.b-c:d e1="x"/>)" },
    };

    // EXPECT_EQ lets the remaining cases run after a mismatch, and the streamed name tells which
    // one failed.
    for (const auto& c : cases)
        EXPECT_EQ (readBack (c.text), c.tree) << c.what;
}

TEST (StateXmlReaderTest, RefusesEverythingElse)
{
    // The loops count from 0 up to and including the limit, so the text nests one element too
    // many: a limit of 3 would give four.
    const std::string deep = [] {
        std::string text;
        for (int i = 0; i <= StateXmlReader::maxDepth; ++i)
            text += "<a>";
        // Closing as many elements as were opened keeps the text well formed, leaving the depth as
        // the only ground for refusal.
        for (int i = 0; i <= StateXmlReader::maxDepth; ++i)
            text += "</a>";
        return text;
    }();

    // One attribute more than the limit. Numbering them a0, a1 and so on keeps the names distinct,
    // so the refusal cannot come from the duplicate rule.
    const std::string manyAttributes = [] {
        std::string text = "<OK";
        for (int i = 0; i <= StateXmlReader::maxAttributes; ++i)
            text += " a" + std::to_string (i) + "=\"\"";
        return text + "/>";
    }();

    // Some cases sit just past a boundary: 110000 hex is one above the last code point, the two
    // base64 digits in "4.AA" carry 12 bits where four bytes need 32, and the oversized value
    // fills the limit before its markup adds ten bytes. Bad UTF-8 is refused in names, character
    // data, the declaration and after the root, although text after the root is otherwise ignored.
    const std::pair<const char*, std::string> cases[] {
        { "nothing", "" },
        { "a processing instruction", R"(<OK><?pi x?></OK>)" },
        { "a comment", R"(<OK><!-- c --></OK>)" },
        { "a CDATA section", R"(<OK><![CDATA[x]]></OK>)" },
        { "a DOCTYPE", R"(<!DOCTYPE OK><OK/>)" },
        { "another entity", R"(<OK v="&nbsp;"/>)" },
        { "an entity in capitals", R"(<OK v="&AMP;"/>)" },
        { "a bare ampersand", R"(<OK v="a & b"/>)" },
        { "a reference to 0", R"(<OK v="&#0;"/>)" },
        { "a reference to a surrogate", R"(<OK v="&#xD800;"/>)" },
        { "a reference beyond Unicode", R"(<OK v="&#x110000;"/>)" },
        { "a '<' in a value", R"(<OK v="<"/>)" },
        { "a raw control character", "<OK v=\"\x01\"/>" },
        { "a duplicate attribute", R"(<OK v="1" v="2"/>)" },
        { "a duplicate through base64", R"(<OK v="1" base64:v="1.AA"/>)" },
        { "a base64 count of -1", R"(<OK base64:v="-1.AA"/>)" },
        { "a base64 count the text cannot fill", R"(<OK base64:v="4.AA"/>)" },
        { "a mismatched end tag", R"(<OK></ok>)" },
        { "an unclosed element", R"(<OK>)" },
        { "a quote in an end tag", R"(<OK></OK">)" },
        { "an attribute without quotes", R"(<OK v=1/>)" },
        { "attributes without a space", R"(<OK a="1"b="2"/>)" },
        { "a name starting with a digit", R"(<1a/>)" },
        { "a name that is not ASCII", "<Caf\xc3\xa9/>" },
        { "invalid UTF-8 in an attribute name", "<OK v\xc1\x81=\"1\"/>" },
        { "invalid UTF-8 in character data", "<OK>\xe9</OK>" },
        { "a cut-off character after the root", "<OK/>\xc3" },
        { "a cut-off character in the declaration", "<?xml version=\"1.\xc3\"?><OK/>" },
        { "another encoding", R"(<?xml version="1.0" encoding="ISO-8859-1"?><OK/>)" },
        { "a declaration without a version", R"(<?xml encoding="UTF-8"?><OK/>)" },
        { "a byte-order mark", "\xef\xbb\xbf<OK/>" },
        { "nesting beyond the limit", deep },
        { "too many attributes", manyAttributes },
        { "a text over the size limit", "<OK v=\"" + std::string (StateXmlReader::maxTextBytes, 'x') + "\"/>" },
    };

    for (const auto& [what, text] : cases)
        EXPECT_EQ (readBack (text), "refused") << what;
}

TEST (StateXmlReaderTest, ReportsTheElementsWhoseValuesHadBytesReplaced)
{
    // Only b holds invalid bytes, in two attributes, while c holds a valid two-byte é. The list
    // must therefore name b once and leave out c.
    const auto result = StateXmlReader::read ("<OK><a v=\"1\"/><b v=\"\xff\" w=\"\xfe\"/><c v=\"\xc3\xa9\"/></OK>");

    ASSERT_TRUE (result.tree.isValid());
    // This has to be an ASSERT, because the next line reads element 0.
    ASSERT_EQ (result.elementsWithReplacedBytes.size(), 1u);
    // ValueTree's == compares the shared node and not the content, so the entry must be the very
    // child in the returned tree; a copy with equal properties would fail.
    EXPECT_EQ (result.elementsWithReplacedBytes[0], result.tree.getChild (1));
}

} // namespace
} // namespace TWK::Testing
