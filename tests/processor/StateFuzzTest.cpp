/*
 * Feeds the processor a long run of generated state blocks and checks that each is either restored
 * in full or refused without a trace. Two generators take turns: one builds or damages whole
 * blocks, the other rewrites the markup of freshly saved chunks, and both pass on the outcome and
 * the indices to expect where these are known. The main test sends the inputs through one
 * processor whose state carries over from input to input, compares accepted text with JUCE's own
 * parser and restores each saved result in a further processor. Two smaller tests pin nesting
 * depth and cut-off characters with fixed cases.
 */
#include "tests/processor/ProcessorFixture.h"
#include "tests/processor/StateBlocks.h"
#include "tests/processor/Watchdog.h"
#include "processor/StateXmlReader.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <map>
#include <optional>

namespace TWK::Testing
{
namespace
{

constexpr int numFuzzBlocks = 100000;

struct ParameterInfo
{
    const char* id;
    // The highest index is one less than this, and values beyond it are clamped to it.
    int numChoices;
    int defaultIndex;
};

// The order must be that of the processor's parameter indices, because position p here is compared
// with rawValue (processor, p) and with expectedIndex[p].
constexpr ParameterInfo parameterInfos[] { { "Pow", 2, 1 }, { "LowCut", 11, 0 }, { "HiCut", 11, 10 }, { "Z", 2, 0 } };

/** A value text and the choice index it leads to; nullopt means the parameter's default. */
struct ValueCase
{
    const char* text;
    std::function<std::optional<int> (int numChoices)> index;
};

// Where clamping matters, the result depends on the number of choices: "7" leads to 7 for LowCut
// with 11 choices, but to 1 for Pow with 2. Text that does not start as a decimal number gives 0,
// and "0x5" gives 0 as well because reading stops at the x.
const std::vector<ValueCase> valueCases {
    { "0", [] (int) { return 0; } },
    { "1.0", [] (int) { return 1; } },
    { "10.0", [] (int n) { return n - 1; } },
    { "7", [] (int n) { return juce::jmin (7, n - 1); } },
    { "-3", [] (int) { return 0; } },
    { "2147483648", [] (int n) { return n - 1; } },
    { "1e300", [] (int n) { return n - 1; } },
    { "-1e300", [] (int) { return 0; } },
    { "inf", [] (int n) { return n - 1; } },
    { "-inf", [] (int) { return 0; } },
    { "nan", [] (int) { return std::nullopt; } },
    { "NaN", [] (int) { return std::nullopt; } },
    { "-nan", [] (int) { return std::nullopt; } },
    { "abc", [] (int) { return 0; } },
    { "", [] (int) { return 0; } },
    { "0x5", [] (int) { return 0; } },
};

/** A structured state text, with the index each parameter should end up at when it is accepted. */
struct GeneratedState
{
    std::string text;
    // Whether the root's name equals OK when case is ignored; without that the whole text must be
    // refused.
    bool rootMatches = false;
    std::array<std::optional<int>, 4> expectedIndex;   // empty: keeps the current value
};

class StateFuzzer
{
public:
    // The seed fixes the whole sequence. Adding or reordering a draw changes the inputs that
    // follow it.
    explicit StateFuzzer (juce::int64 seed) : random (seed) {}

    // Picks one of six kinds of block with equal chance. Only the last kind fills in structured;
    // for the others it stays empty, which tells the caller that the outcome is open.
    juce::MemoryBlock next (const juce::MemoryBlock& validBlock, std::optional<GeneratedState>& structured)
    {
        structured.reset();

        switch (random.nextInt (6))
        {
            case 0:  return randomBytes();
            case 1:  return flippedBytes (validBlock);
            // The bound is one above the size, so the cut can leave anything from 0 bytes to the
            // complete block.
            case 2:  return juce::MemoryBlock (validBlock.getData(), (size_t) random.nextInt ((int) validBlock.getSize() + 1));
            case 3:  return damagedHeader (validBlock);
            case 4:  return notMarkup();
            default: break;
        }

        structured = generateState();
        auto block = makeStateBlock (structured->text);

        // One in eight structured texts gets a length of 0 or from -1 down to -1000, while the
        // text itself stays intact.
        if (random.nextInt (8) == 0)
            return block.withLength (random.nextBool() ? 0 : -random.nextInt (1000) - 1);

        return block.block;
    }

private:
    juce::MemoryBlock randomBytes()
    {
        juce::MemoryBlock block ((size_t) random.nextInt (300));
        for (size_t i = 0; i < block.getSize(); ++i)
            block[i] = (char) random.nextInt (256);

        // With purely random bytes the magic would almost never match, so half of the blocks that
        // have room for it get it, and the later checks are reached too.
        if (block.getSize() >= 4 && random.nextBool())
            std::memcpy (block.getData(), "VC2!", 4);

        return block;
    }

    juce::MemoryBlock flippedBytes (const juce::MemoryBlock& valid)
    {
        auto block = valid;
        // Makes one to four replacements. The block must not be empty, and a replacement may
        // happen to equal the byte it replaces.
        for (int flips = 1 + random.nextInt (4); --flips >= 0;)
            block[(size_t) random.nextInt ((int) block.getSize())] = (char) random.nextInt (256);
        return block;
    }

    juce::MemoryBlock damagedHeader (const juce::MemoryBlock& valid)
    {
        const StateBlock block { valid };
        // The lengths sit at the edges: none, negative, both ends of the integer range, shorter
        // than the text, and the size of the whole block, which is 9 more than its text.
        const juce::int32 lengths[] { 0, -1, std::numeric_limits<juce::int32>::min(), std::numeric_limits<juce::int32>::max(),
                                      1, 9, (juce::int32) valid.getSize(), random.nextInt() };

        switch (random.nextInt (3))
        {
            case 0:  return block.withMagic ("VC2?");
            case 1:  return block.withMagic ("!2CV");
            default: return block.withLength (lengths[random.nextInt ((int) std::size (lengths))]);
        }
    }

    juce::MemoryBlock notMarkup()
    {
        const char* texts[] { "just words", "<OK", "<OK><PARAM id=\"Pow\" value=\"0\"></OK>", "<<>>",
                              "<?xml version=\"1.0\"?>", "</OK>", "<OK/><OK/>" };
        return makeStateBlock (texts[random.nextInt ((int) std::size (texts))]).block;
    }

    GeneratedState generateState()
    {
        const char* roots[] { "OK", "ok", "Ok", "STATE", "PARAM", "OKAY" };
        const char* root = roots[random.nextInt ((int) std::size (roots))];

        GeneratedState state;
        state.rootMatches = juce::String (root).equalsIgnoreCase ("OK");

        std::string children;

        for (int numChildren = random.nextInt (7); --numChildren >= 0;)
        {
            // 0 to 3 name a parameter; 4 and 5, a third of the draws, give a child that must
            // change nothing.
            const auto which = random.nextInt (6);

            if (which >= 4)
            {
                // Children that name no parameter, or not in the exact spelling, change nothing.
                const char* strangers[] { "<PARAM id=\"Gain\" value=\"3\"/>", "<PARAM id=\"pow\" value=\"0\"/>",
                                          "<PARAM value=\"2\"/>", "<OTHER id=\"Volume\"/>",
                                          "<PARAM id=\"Mix\" base64:value=\"AAAA\"/>" };
                children += strangers[random.nextInt ((int) std::size (strangers))];
                continue;
            }

            const auto& info = parameterInfos[which];
            // One in ten children has another tag but is still expected to set its parameter,
            // since the id decides and not the element's name.
            const auto tag = random.nextInt (10) == 0 ? "Other" : "PARAM";
            children += std::string ("<") + tag + " id=\"" + info.id + "\"";

            if (random.nextInt (8) == 0)
            {
                // A child without a value attribute resets its parameter to the default; it does
                // not keep the current value.
                state.expectedIndex[(size_t) which] = info.defaultIndex;
            }
            else
            {
                const auto& value = valueCases[(size_t) random.nextInt ((int) valueCases.size())];
                children += std::string (" value=\"") + value.text + "\"";
                // The same parameter can be drawn more than once, and the later child overwrites
                // the expectation. With Pow at "0" and then at "7", index 1 is expected.
                state.expectedIndex[(size_t) which] = value.index (info.numChoices).value_or (info.defaultIndex);
            }

            // One child in five gets content of its own. The value on the inner element must not
            // reach the parameter.
            children += random.nextInt (5) == 0 ? "><inner value=\"nan\"/>text</" + std::string (tag) + ">" : "/>";
        }

        state.text = std::string ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <") + root + ">" + children + "</" + root + ">";
        return state;
    }

    juce::Random random;
};

/** What an input must do: restore known indices, be refused, or either (damaged bytes). */
enum class Outcome { restores, isRefused, either };

// The outcome starts as either, so an input about which nothing is known is held only to the
// general checks.
struct FuzzInput
{
    juce::MemoryBlock block;
    Outcome outcome = Outcome::either;
    std::array<std::optional<int>, 4> expectedIndex;   // empty: keeps the current value
    std::string mutations;                             // what made the input, for messages
};

/** Turns a block of the old generator into an input with its outcome. */
FuzzInput fromStateFuzzer (StateFuzzer& fuzzer, const juce::MemoryBlock& validBlock)
{
    // Stays empty unless the fuzzer generated the text itself.
    std::optional<GeneratedState> structured;
    FuzzInput input;
    input.block = fuzzer.next (validBlock, structured);
    input.mutations = "generated block";

    // Rebuilding the block from the text shows whether the header was left alone: if the two are
    // equal, the root alone decides between restoring and refusing.
    if (structured && makeStateBlock (structured->text).block == input.block)
    {
        input.outcome = structured->rootMatches ? Outcome::restores : Outcome::isRefused;
        input.expectedIndex = structured->expectedIndex;
    }
    else if (structured)
    {
        input.outcome = Outcome::isRefused;   // the same text behind a length of 0 or less
    }

    return input;
}

/** Mutates real chunks at the level of their markup: each mutation knows whether the chunk stays
    one that restores Orvell's values, or must now be refused. Byte damage on top of that leaves
    either outcome open.
*/
class ChunkMutator
{
public:
    // As in StateFuzzer, one seed fixes every choice made here.
    explicit ChunkMutator (juce::int64 seed) : random (seed) {}

    // Gives source random values, saves it, cuts the text into pieces, applies one to three
    // mutations and puts the pieces together again. Because source writes a child for each of the
    // four parameters, every index is known when the chunk restores.
    FuzzInput next (BaseProcessor& source)
    {
        FuzzInput input;
        input.outcome = Outcome::restores;

        for (int p = 0; p < 4; ++p)
        {
            const auto index = random.nextInt (parameterInfos[p].numChoices);
            setIndex (source, parameterInfos[p].id, index);
            input.expectedIndex[(size_t) p] = index;
        }

        juce::MemoryBlock saved;
        source.getStateInformation (saved);
        auto chunk = Chunk::fromText (stateText (saved).toStdString());

        for (int n = 1 + random.nextInt (3); --n >= 0;)
        {
            const auto& mutation = mutations[(size_t) random.nextInt ((int) mutations.size())];
            input.mutations += std::string (mutation.name) + "; ";

            // One refusing mutation settles the outcome. Later ones that would keep a chunk
            // restoring do not set it back, so no mutation may repair what another has broken.
            if (! (this->*mutation.apply) (chunk))
                input.outcome = Outcome::isRefused;
        }

        auto text = chunk.text();

        // Damage comes last, on the finished text, and replaces whatever outcome the mutations
        // gave: it may break a good chunk or change nothing that matters.
        if (random.nextInt (4) == 0)
        {
            damageBytes (text);
            input.outcome = Outcome::either;
            input.mutations += "bytes damaged; ";
        }

        // The header is written after the damage, so its length always fits the text and only the
        // markup is put to the test.
        input.block = makeStateBlock (text).block;
        return input;
    }

private:
    static constexpr const char* writtenDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

    /** A chunk as Orvell writes it, in pieces that mutations can work on. */
    struct Chunk
    {
        // root is written into both the start and the end tag, so a change to it affects the two
        // alike.
        std::string declaration, gap, root, rootAttributes, trailing;
        std::vector<std::string> children;   // markup pieces between the root's tags

        static Chunk fromText (const std::string& text)
        {
            // 38 is the length of the written declaration, up to and including its "?>". The
            // single space after it goes into gap.
            Chunk chunk { text.substr (0, 38), " ", "OK", "", "", {} };

            // Each piece runs from "<PARAM" through the next "/>". This relies on the saved
            // children being self-closing, as they are for a source that has never restored a
            // foreign block.
            for (auto start = text.find ("<PARAM"); start != std::string::npos; start = text.find ("<PARAM", start + 1))
                chunk.children.push_back (text.substr (start, text.find ("/>", start) + 2 - start));

            return chunk;
        }

        std::string text() const
        {
            std::string t = declaration + gap + "<" + root + rootAttributes + ">";
            for (const auto& child : children)
                t += child;
            return t + "</" + root + ">" + trailing;
        }

        /** One of the children that set Orvell's parameters, whatever other mutations did to it. */
        std::string& orvellChild (juce::Random& r)
        {
            // Matches only at the start of a piece, so a PARAM inside a CDATA section is passed
            // over. Both kinds of quote are tried because singleQuotes may have rewritten the
            // child. The mutations neither remove these children nor touch their ids, so at least
            // one is found.
            std::vector<std::string*> found;

            for (auto& child : children)
                for (const auto& info : parameterInfos)
                    for (const auto* quote : { "\"", "'" })
                        if (child.rfind (std::string ("<PARAM id=") + quote + info.id + quote, 0) == 0)
                            found.push_back (&child);

            return *found[(size_t) r.nextInt ((int) found.size())];
        }
    };

    using Mutation = bool (ChunkMutator::*) (Chunk&);   // true: the chunk still restores
    struct NamedMutation { const char* name; Mutation apply; };

    // The size is deduced from the braced list at the call, so a list can grow without a count to
    // keep in step.
    template <size_t n>
    const char* pick (const char* const (&choices)[n]) { return choices[random.nextInt ((int) n)]; }

    // The position can be before the first child, after the last or anywhere between.
    void insertChild (Chunk& chunk, std::string piece)
    {
        chunk.children.insert (chunk.children.begin() + random.nextInt ((int) chunk.children.size() + 1), std::move (piece));
    }

    // Does nothing when the text is not there. A second round of whitespace on the same child, for
    // example, no longer finds " value=" after the first has moved the equals sign away.
    static void replaceFirst (std::string& text, const std::string& what, const std::string& with)
    {
        if (const auto at = text.find (what); at != std::string::npos)
            text.replace (at, what.size(), with);
    }

    //==============================================================================
    // Mutations that keep a chunk that restores.
    bool otherDeclaration (Chunk& c)
    {
        // Leaves alone what a mutation that must be refused has put there.
        if (c.declaration == writtenDeclaration)
            c.declaration = pick ({ "", "<?xml version='1.0'?>", "<?xml version=\"1.1\" encoding=\"utf-8\" standalone=\"no\"?>",
                                    "<?xml version = \"1.0\"\tencoding='UTF-8' ?>", "<?xml version=\"1.0\" standalone='yes'?>" });
        // Changed only while it is still the written space, so that a DOCTYPE put here by
        // documentType survives.
        if (c.gap == " ")
            c.gap = pick ({ "", " ", "\n", "\r\n\t  " });
        return true;
    }

    bool whitespaceInTags (Chunk& c)
    {
        auto& child = c.orvellChild (random);
        replaceFirst (child, " value=", pick ({ "\n value = ", "\t\tvalue=", " value =\r\n" }));
        replaceFirst (child, "/>", pick ({ " />", "\n/>", "/>" }));
        // Whitespace behind the root's end tag is allowed, so this keeps the chunk restoring.
        c.trailing += pick ({ "", " ", "\r\n", "\n\n\t" });
        return true;
    }

    bool singleQuotes (Chunk& c)
    {
        auto& child = c.orvellChild (random);
        std::replace (child.begin(), child.end(), '"', '\'');
        return true;
    }

    // Well-formed markup that names none of the four parameters, with references, nested elements,
    // binary attributes and non-ASCII text.
    bool foreignChild (Chunk& c)
    {
        insertChild (c, pick ({ "<Extra note=\"a &amp; b &lt;c&gt; &quot;d&quot; &apos;e&apos;\"/>",
                                "<Extra text=\"caf&#233; &#x1F600; &#1; tab&#9;\" other='\"'/>",
                                "<PARAM id=\"Gain\" value=\"3\"><inner deep=\"1\"/></PARAM>",
                                "<Extra base64:data=\"3.4ZiC\" base64:raw=\"AAAA\"/>",
                                "<Extra name=\"\xe6\x97\xa5\xe6\x9c\xac\" xml:lang=\"ja\" _a.b-c=\"\"/>",
                                "<Extra a=\"1\" b=\"2\" c=\"3\" d=\"&gt;/&gt;\"/>" }));
        return true;
    }

    // Bytes that are not valid UTF-8 are tolerated inside the values of foreign elements: lone
    // Latin-1 letters, an encoded surrogate and a four-byte character without its last byte.
    // Anywhere else such bytes must lead to refusal, see invalidUtf8OutsideForeignValues.
    bool latin1InForeignValue (Chunk& c)
    {
        insertChild (c, pick ({ "<Extra name=\"Caf\xe9\"/>", "<PARAM id=\"Gain\" label=\"\xc3\x28\xa9 \xff\"/>",
                                "<Extra a=\"\xed\xa0\x80\" b=\"\xf0\x9f\x98\"/>" }));
        return true;
    }

    bool nestedWithinTheLimit (Chunk& c)
    {
        // The root takes one level itself, so at most maxDepth - 1 elements are nested below it
        // and the deepest one sits exactly at the limit.
        const auto depth = 1 + random.nextInt (StateXmlReader::maxDepth - 1);   // under the root
        std::string nested;
        for (int i = 0; i < depth; ++i)
            nested += "<n>";
        for (int i = 0; i < depth; ++i)
            nested += "</n>";
        insertChild (c, nested);
        return true;
    }

    bool characterData (Chunk& c)
    {
        insertChild (c, pick ({ "words &amp; more", "\n  ", "&#65; &lt;tag&gt;", "caf\xc3\xa9" }));
        return true;
    }

    bool rootAttribute (Chunk& c)
    {
        // Set once only: a second pick could repeat an attribute name, and a duplicate attribute
        // must be refused.
        if (c.rootAttributes.empty())
            c.rootAttributes = pick ({ " version=\"3\"", " a='1' b=\"2\"" });
        return true;
    }

    //==============================================================================
    // Mutations after which a chunk must be refused.
    bool processingInstruction (Chunk& c)
    {
        // Also covers a second XML declaration, which is not allowed between the children.
        insertChild (c, pick ({ "<?pi x?>", "<?pi x?>a", "<?xml version=\"1.0\"?>", "<?>" }));
        return false;
    }

    bool documentType (Chunk& c)
    {
        // Goes between the declaration and the root. All document types are refused, with or
        // without entities, so entities that refer to themselves or multiply are never expanded.
        c.gap += pick ({ " <!DOCTYPE OK [<!ENTITY e \"&e;\">]> ",
                        " <!DOCTYPE OK [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">]> ",
                        " <!DOCTYPE OK> ", " <!DOCTYPE OK [<!ENTITY x \"<!--\">]> " });
        if (random.nextBool())
            insertChild (c, "<Extra v=\"&e;&b;\"/>");
        return false;
    }

    bool commentOrCData (Chunk& c)
    {
        // Comments and CDATA sections are refused even when they are well-formed.
        insertChild (c, pick ({ "<!-- note -->", "<![CDATA[<PARAM id=\"LowCut\" value=\"1\"/>]]>", "<!---->", "<!" }));
        return false;
    }

    bool badReference (Chunk& c)
    {
        // Covers names in the wrong case or unknown, references without digits or without an end,
        // and numbers that are no character: 0, a surrogate, and 1114112, which is 0x110000 and
        // one above the last code point.
        insertChild (c, std::string ("<Extra v=\"") + pick ({ "&AMP;", "&nbsp;", "&#0;", "&#xD800;", "&#1114112;", "&#12345678;",
                                                               "&", "&#x;", "&#;", "&e;", "&#-1;", "&#x110000;" }) + "\"/>");
        return false;
    }

    bool nestedTooDeep (Chunk& c)
    {
        // Starts at maxDepth elements below the root, one level more than nestedWithinTheLimit can
        // reach. One in 200 goes 100000 deep, which is too costly to do each time.
        const auto depth = random.nextInt (200) == 0 ? 100000 : StateXmlReader::maxDepth + random.nextInt (50);
        // The second and third form contain a ">" in a quoted value and a "/>" in the text, so a
        // scan that takes either for the end of an element would count the depth wrongly.
        const char* open = pick ({ "<n>", "<n a='>'>", "<n>/>" });
        std::string nested;
        for (int i = 0; i < depth; ++i)
            nested += open;
        for (int i = 0; i < depth; ++i)
            nested += "</n>";
        insertChild (c, nested);
        return false;
    }

    bool quoteInEndTag (Chunk& c)
    {
        if (random.nextBool())
            c.root += pick ({ "\"", " '", "=\"x\"" });
        else
            insertChild (c, pick ({ "<x></x'>", "<x></x\">'", "<x></x a=\"1\">" }));
        // The root's end tag repeats the root's name, so a quote there breaks the start tag too.
        return false;
    }

    bool invalidUtf8OutsideForeignValues (Chunk& c)
    {
        // The places are an attribute name, a foreign element or attribute name, the end of the
        // text, character data, and the value of one of Orvell's own parameters.
        switch (random.nextInt (5))
        {
            case 0:  replaceFirst (c.orvellChild (random), "value", "value\xc1\x81"); break;
            // Names are held to a stricter rule than values: the second is valid UTF-8 but not
            // ASCII, and the third starts with a digit.
            case 1:  insertChild (c, pick ({ "<Caf\xe9 a=\"1\"/>", "<Caf\xc3\xa9/>", "<Extra 1a=\"1\"/>" })); break;
            case 2:  c.trailing += pick ({ "\xc3", "\xe2\x82", "\xff" }); break;
            case 3:  insertChild (c, "text \xe9"); break;
            // The byte goes right behind the opening quote of the value, whichever kind of quote
            // the child has by now.
            default: { auto& child = c.orvellChild (random); child.insert (child.find_first_of ("\"'", child.find ("value")) + 1, "\xa9"); break; }
        }
        return false;
    }

    bool lessThanInValue (Chunk& c)
    {
        // XML forbids "<" in an attribute value even between quotes, and here the quoted text
        // could also pass for the root's end tag.
        insertChild (c, pick ({ "<Extra v=\"</OK>\"/>", "<Extra v='<'/>" }));
        return false;
    }

    bool mismatchedEndTag (Chunk& c)
    {
        // Names of their own, so that two of them never pair up.
        insertChild (c, pick ({ "<m1></m2>", "<m3><m4></m3></m4>", "</m5>", "<m6>" }));
        return false;
    }

    bool foreignDeclaration (Chunk& c)
    {
        // Replaces the declaration whatever it was. Refused are another encoding, a missing or
        // repeated version, version 2.0, a different instruction, a byte order mark in front and a
        // byte cut from a character.
        c.declaration = pick ({ "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>", "<?xml encoding=\"UTF-8\"?>",
                                "<?xml version=\"2.0\"?>", "<?xml version=\"1.0\" encoding=\"UTF-8\" version=\"1.0\"?>",
                                "<?xml-stylesheet href=\"a\"?>", "\xef\xbb\xbf<?xml version=\"1.0\"?>",
                                "<?xml version=\"1.0\" encoding=\"UTF-\xe2\"?>" });
        return false;
    }

    bool duplicateOrTooManyAttributes (Chunk& c)
    {
        if (random.nextBool())
        {
            // Gives one of Orvell's children a second value attribute, so it would be unclear
            // which one counts.
            replaceFirst (c.orvellChild (random), "/>", " value=\"3\"/>");
            return false;
        }

        std::string child = "<Extra";
        // The loop includes maxAttributes itself, which makes one attribute more than the limit.
        for (int i = 0; i <= StateXmlReader::maxAttributes; ++i)
            child += " a" + std::to_string (i) + "=\"\"";
        insertChild (c, child + "/>");
        return false;
    }

    bool controlCharacterOrBadBase64 (Chunk& c)
    {
        // In JUCE's base64 form the number before the dot is the size in bytes. Four characters of
        // 6 bits carry 3 bytes, so a size of 9 or 200000000 does not fit them.
        insertChild (c, pick ({ "<Extra v=\"\x01\"/>", "<Extra base64:data=\"-1.\"/>", "<Extra base64:data=\"200000000.AAAA\"/>",
                                "<Extra base64:=\"1.AA\"/>", "<Extra base64:data=\"9.AAAA\"/>" }));
        return false;
    }

    //==============================================================================
    void damageBytes (std::string& text)
    {
        // Returns the position of an existing byte, so the text must not be empty. Cutting it to
        // nothing is possible, but only one kind of damage is done per text.
        const auto at = [this, &text] { return (size_t) random.nextInt ((int) text.size()); };

        switch (random.nextInt (5))
        {
            case 0:  for (int n = 1 + random.nextInt (4); --n >= 0;) text[at()] = (char) random.nextInt (256); break;
            case 1:  text.insert (at(), 1, (char) random.nextInt (256)); break;
            case 2:  { const auto from = at(); text.erase (from, (size_t) random.nextInt (16)); break; }
            case 3:  text.resize (at()); break;
            default: { const auto from = at(); text.insert (at(), text.substr (from, (size_t) random.nextInt (40))); break; }
        }
    }

    // Each entry has the same chance. The first eight return true and the other twelve false, so a
    // single mutation keeps a chunk restoring in 40% of the draws and three in a row in about 6%.
    const std::vector<NamedMutation> mutations {
        { "other declaration", &ChunkMutator::otherDeclaration },
        { "whitespace in tags", &ChunkMutator::whitespaceInTags },
        { "single quotes", &ChunkMutator::singleQuotes },
        { "foreign child", &ChunkMutator::foreignChild },
        { "Latin-1 in a foreign value", &ChunkMutator::latin1InForeignValue },
        { "nested within the limit", &ChunkMutator::nestedWithinTheLimit },
        { "character data", &ChunkMutator::characterData },
        { "root attribute", &ChunkMutator::rootAttribute },
        { "processing instruction", &ChunkMutator::processingInstruction },
        { "DOCTYPE and entities", &ChunkMutator::documentType },
        { "comment or CDATA", &ChunkMutator::commentOrCData },
        { "bad reference", &ChunkMutator::badReference },
        { "nested too deep", &ChunkMutator::nestedTooDeep },
        { "quote in an end tag", &ChunkMutator::quoteInEndTag },
        { "invalid UTF-8 outside foreign values", &ChunkMutator::invalidUtf8OutsideForeignValues },
        { "'<' in a value", &ChunkMutator::lessThanInValue },
        { "mismatched end tag", &ChunkMutator::mismatchedEndTag },
        { "foreign declaration", &ChunkMutator::foreignDeclaration },
        { "duplicate or too many attributes", &ChunkMutator::duplicateOrTooManyAttributes },
        { "control character or bad base64", &ChunkMutator::controlCharacterOrBadBase64 },
    };

    juce::Random random;
};

/** The number of fuzzed inputs: a short run by default, a long one with ORVELL_STATE_FUZZ_INPUTS. */
int numFuzzInputs()
{
    const auto fromEnvironment = juce::SystemStats::getEnvironmentVariable ("ORVELL_STATE_FUZZ_INPUTS", {});
    // A setting without a number counts as 0 inputs, and the closing checks of the main test then
    // fail, since 0 is not greater than 0.
    return fromEnvironment.isNotEmpty() ? fromEnvironment.getIntValue() : numFuzzBlocks;
}

juce::int64 fuzzSeed()
{
    // The text is read as hexadecimal, with or without the 0x. The summary prints the seed in
    // decimal, which is 949777 for the default.
    return juce::SystemStats::getEnvironmentVariable ("ORVELL_STATE_FUZZ_SEED", "0x0e7e11").getHexValue64();
}

std::array<float, 4> valuesOf (const BaseProcessor& processor)
{
    return { rawValue (processor, 0), rawValue (processor, 1), rawValue (processor, 2), rawValue (processor, 3) };
}

// The dump stops after 600 bytes, because deeply nested inputs can run to hundreds of thousands.
std::string describe (const FuzzInput& input, int i)
{
    return "input " + std::to_string (i) + " (" + input.mutations + "): "
         + juce::String::toHexString (input.block.getData(), (int) juce::jmin ((size_t) 600, input.block.getSize()), 0).toStdString();
}

/** Value trees have no text elements, and JUCE's conversion stops at each of them to say so. */
void removeTextElements (juce::XmlElement& element)
{
    // Deletes only the direct text children, hence the recursion for the levels below.
    element.deleteAllTextElements();

    for (auto* child : element.getChildIterator())
        removeTextElements (*child);
}

/** For a text the reader takes as it is (it replaced no bytes; JUCE's own check of UTF-8 lets
    encoded surrogates through, which the reader replaces) and that JUCE's parser can be given
    safely (nothing cut off), the tree must be the one the framework's own parsing would restore.
    The trees are
    compared as the XML they save as: comparing values compares binary properties with memcmp,
    which JUCE calls on a null pointer for an empty block.
*/
void expectTheFrameworksTree (const FuzzInput& input, const std::string& where)
{
    // Skips the magic and the length. The caller makes sure that the block has more than these 8
    // bytes.
    const auto* text = static_cast<const char*> (input.block.getData()) + 8;
    // The text ends at its first 0 byte or, without one, at the end of the block, so strnlen never
    // reads past the data.
    const auto length = strnlen (text, input.block.getSize() - 8);
    const auto read = StateXmlReader::read ({ text, length });

    // Refused text, replaced bytes and invalid UTF-8 have no counterpart to compare with, so these
    // inputs are left out here.
    if (! read.tree.isValid() || ! read.elementsWithReplacedBytes.empty() || ! juce::CharPointer_UTF8::isValidString (text, (int) length))
        return;

    const auto xml = juce::parseXML (juce::String::fromUTF8 (text, (int) length));
    // A failed ASSERT leaves only this function; the calling test goes on with its next step.
    ASSERT_NE (xml, nullptr) << where;
    removeTextElements (*xml);
    EXPECT_EQ (read.tree.toXmlString(), juce::ValueTree::fromXml (*xml).toXmlString()) << where;
}

TEST (StateFuzzTest, DamagedBlocksNeverCrashAndNeverHalfApply)
{
    const auto numInputs = numFuzzInputs();
    const auto seed = fuzzSeed();
    Watchdog watchdog (std::chrono::seconds (20));

    auto processor = makeRecordingProcessor();
    auto source = makeRecordingProcessor();   // writes the real chunks that are mutated
    auto mirror = makeRecordingProcessor();   // restores every chunk the processor saves
    HostListener host;
    processor->addListener (&host);

    setIndex (*processor, "LowCut", 4);
    setIndex (*processor, "Pow", 0);
    juce::MemoryBlock validBlock;
    // Holds LowCut 4 and Pow 0. StateFuzzer damages copies of this block throughout the run, and
    // current starts out equal to it because it is the processor's state at this point.
    processor->getStateInformation (validBlock);

    StateFuzzer blockFuzzer (seed);
    // A different seed, so that the two generators do not draw the same numbers.
    ChunkMutator chunkMutator (seed + 1);
    juce::MemoryBlock current = validBlock;
    std::map<Outcome, std::pair<int, int>> accepted;   // per outcome: accepted, refused

    for (int i = 0; i < numInputs; ++i)
    {
        const auto input = i % 2 == 0 ? fromStateFuzzer (blockFuzzer, validBlock) : chunkMutator.next (*source);
        const auto where = describe (input, i);
        // Needed for parameters that an accepted block does not name: these must keep the value
        // they had just before it.
        const auto before = valuesOf (*processor);

        host.numParameterChanges = 0;
        // Armed around the restore alone, with the description built beforehand, so that saving
        // and comparing do not count towards the 20 seconds.
        watchdog.arm (where);
        processor->setStateInformation (input.block.getData(), (int) input.block.getSize());
        watchdog.disarm();

        juce::MemoryBlock saved;
        processor->getStateInformation (saved);
        // A chunk that restores may restore the values that were there already.
        const auto changed = saved != current || input.outcome == Outcome::restores;
        (changed ? accepted[input.outcome].first : accepted[input.outcome].second)++;

        // An open outcome that left the saved state as it was is held to the same rules as a
        // refusal: identical bytes, no message to the host and the same four values.
        if (input.outcome == Outcome::isRefused || (input.outcome == Outcome::either && ! changed))
        {
            ASSERT_EQ (saved, current) << "applied although it is no state: " << where;
            ASSERT_EQ (host.numParameterChanges, 0) << where;
            ASSERT_EQ (valuesOf (*processor), before) << where;
            continue;
        }

        // These limits hold for all accepted input, damaged bytes included: each value is a whole
        // index within the parameter's choices. The exact index is checked only where the outcome
        // is known to be a restore.
        for (int p = 0; p < 4; ++p)
        {
            const auto value = rawValue (*processor, p);
            ASSERT_FALSE (std::isnan (value)) << where;
            ASSERT_EQ (value, std::round (value)) << where;
            ASSERT_GE (value, 0.0f) << where;
            ASSERT_LE (value, (float) (parameterInfos[p].numChoices - 1)) << where;

            if (input.outcome == Outcome::restores)
            {
                const auto expected = input.expectedIndex[(size_t) p];
                ASSERT_EQ (value, expected ? (float) *expected : before[(size_t) p]) << parameterInfos[p].id << ", " << where;
            }
        }

        if (input.block.getSize() > 8)
            expectTheFrameworksTree (input, where);

        // What was accepted is saved in a form that restores to the same values and bytes.
        mirror->setStateInformation (saved.getData(), (int) saved.getSize());
        // The mirror still holds the previous round's state. The comparison passes only if the
        // saved chunk replaces all of it, foreign children included.
        juce::MemoryBlock mirrored;
        mirror->getStateInformation (mirrored);
        ASSERT_EQ (valuesOf (*mirror), valuesOf (*processor)) << "the saved chunk does not restore: " << where;
        ASSERT_EQ (mirrored, saved) << where;

        // From here on the accepted state is what a later refusal must leave untouched.
        current = saved;
    }

    processor->removeListener (&host);

    std::cout << numInputs << " inputs, seed " << seed << ": chunks that restore restored " << accepted[Outcome::restores].first
              << ", chunks to refuse refused " << accepted[Outcome::isRefused].second
              << " (accepted " << accepted[Outcome::isRefused].first << "), damaged bytes accepted " << accepted[Outcome::either].first
              << ", refused " << accepted[Outcome::either].second << std::endl;

    // The mix exercises both outcomes in earnest.
    EXPECT_GT (accepted[Outcome::restores].first, numInputs / 10);
    // By the generators' odds about 34% of all inputs must be refused and about 11% must restore.
    // The second share is close to the tenth demanded above, so another refusing mutation or more
    // byte damage can bring it below.
    EXPECT_GT (accepted[Outcome::isRefused].second, numInputs / 10);
}

// LowCut comes before the nested part, so a reader that applied values as it went along would have
// set it before meeting the excess depth. With an empty closeTag and a self-closing openTag the
// result is a row of siblings.
std::string nestedState (int depth, const char* openTag, const char* closeTag)
{
    std::string text = "<OK><PARAM id=\"LowCut\" value=\"2\"/>";
    for (int i = 0; i < depth; ++i)
        text += openTag;
    for (int i = 0; i < depth; ++i)
        text += closeTag;
    return text + "</OK>";
}

TEST (StateFuzzTest, DeeplyNestedMarkupIsRefusedBeforeParsing)
{
    struct Case { const char* what; int depth; const char* open; const char* close; bool accepted; };
    // Depth is limited, not the number of elements: 100000 siblings pass, the same number nested
    // does not. The first case has 100 levels below the root, so maxDepth must not go below 101.
    const Case cases[] {
        { "shallow extras", 100, "<a>", "</a>", true },
        { "self-closing siblings", 100000, "<a/>", "", true },
        { "quoted markup in attributes", 1000, "<a x=\"a/>\" y='/>'/>", "", true },
        { "nested a hundred thousand deep", 100000, "<a>", "</a>", false },
        { "nested behind fake closings in text", 100000, "<a>/>", "</a>", false },
        { "nested behind comments", 100000, "<a><!-- </a> -->", "</a>", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto processor = makeRecordingProcessor();
        const auto block = makeStateBlock (nestedState (c.depth, c.open, c.close)).block;

        processor->setStateInformation (block.getData(), (int) block.getSize());

        // LowCut is 2 in the text and 0 in a new processor, which tells the two outcomes apart.
        EXPECT_EQ (rawValue (*processor, 1), c.accepted ? 2.0f : 0.0f);
    }
}

TEST (StateFuzzTest, TextWithACharacterCutOffIsRefused)
{
    struct Case { const char* what; std::string text; bool accepted; };
    const std::string state = "<OK><PARAM id=\"LowCut\" value=\"2\"/></OK>";
    // The first two differ by one byte: a complete character behind the root is tolerated, its
    // first byte alone is not. The last case is cut nowhere, but its lone byte sits in the value
    // of one of Orvell's own parameters.
    const Case cases[] {
        { "whole two-byte character", state + "\xc3\xa9", true },
        { "two-byte character cut off at the end", state + "\xc3", false },
        { "three-byte character cut off at the end", state + "\xe2\x82", false },
        { "stray continuation byte", "<OK><PARAM id=\"LowCut\" value=\"2\xa9\"/></OK>", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto processor = makeRecordingProcessor();
        const auto block = makeStateBlock (c.text).block;

        processor->setStateInformation (block.getData(), (int) block.getSize());

        EXPECT_EQ (rawValue (*processor, 1), c.accepted ? 2.0f : 0.0f);
    }
}

} // namespace
} // namespace TWK::Testing
