/*
 * Checks the embedded fonts and icon files by parsing their raw bytes and then handing the same
 * bytes to JUCE. The endian readers at the top turn file bytes into numbers: big-endian for fonts
 * and icns, little-endian for ico. The font tests loop over one shared table of resources, first
 * looking at the container, then drawing a line of text. The icon tests walk each directory or
 * chunk list, check every entry's bounds before touching its data, and decode it as a PNG to
 * compare the real size with the listed one.
 */
#include "BinaryData.h"
#include "CommonBinaryData.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace
{
std::uint32_t bigEndian32 (const char* p)
{
    const auto* b = reinterpret_cast<const unsigned char*> (p);
    // Each byte is widened before its shift, because a byte of 0x80 or more shifted by 24 would
    // not fit a signed int. The bytes 00 01 00 00 give 0x00010000.
    return (std::uint32_t) b[0] << 24 | (std::uint32_t) b[1] << 16 | (std::uint32_t) b[2] << 8 | b[3];
}

std::uint16_t bigEndian16 (const char* p)
{
    const auto* b = reinterpret_cast<const unsigned char*> (p);
    return (std::uint16_t) (b[0] << 8 | b[1]);
}

std::uint32_t littleEndian32 (const char* p)
{
    const auto* b = reinterpret_cast<const unsigned char*> (p);
    return (std::uint32_t) b[3] << 24 | (std::uint32_t) b[2] << 16 | (std::uint32_t) b[1] << 8 | b[0];
}

std::uint16_t littleEndian16 (const char* p)
{
    const auto* b = reinterpret_cast<const unsigned char*> (p);
    return (std::uint16_t) (b[1] << 8 | b[0]);
}

// The table tags of an sfnt font file (OpenType or TrueType), in file order.
std::set<std::string> sfntTables (const char* data, int size)
{
    // A set keeps each tag once, so count() in the tests is either 0 or 1.
    std::set<std::string> tags;
    if (size < 12)
        return tags;
    const int numTables = bigEndian16 (data + 4);
    // Table records of 16 bytes follow a 12-byte header, and the second condition stops at the
    // last record lying wholly inside the data. With size 50, records end at 28 and 44, and the
    // third, ending at 60, is not read.
    for (int i = 0; i < numTables && 12 + 16 * (i + 1) <= size; ++i)
        tags.insert (std::string (data + 12 + 16 * i, 4));
    return tags;
}

struct FontResource
{
    const char* name;
    const char* data;
    int size;
    bool cffOutlines; // OpenType with CFF outlines, else TrueType outlines
};

const FontResource fonts[] = {
    { "source_sans_pro_otf", CommonBinaryData::source_sans_pro_otf, CommonBinaryData::source_sans_pro_otfSize, true },
    { "font_regular_otf", CommonBinaryData::font_regular_otf, CommonBinaryData::font_regular_otfSize, true },
    { "font_bold_otf", CommonBinaryData::font_bold_otf, CommonBinaryData::font_bold_otfSize, true },
    { "courier_new_ttf", CommonBinaryData::courier_new_ttf, CommonBinaryData::courier_new_ttfSize, false },
    { "courier_new_bold_ttf", CommonBinaryData::courier_new_bold_ttf, CommonBinaryData::courier_new_bold_ttfSize,
      false },
};

juce::Image decodePng (const char* data, std::uint32_t size)
{
    // The false makes the stream read the caller's memory without copying it, so the data must
    // stay alive during decoding. Bytes that are no PNG give an invalid image, which callers test
    // with isValid().
    juce::MemoryInputStream stream (data, size, false);
    return juce::PNGImageFormat().decodeImage (stream);
}
} // namespace

TEST (Fonts, EachFontHasTheOutlinesOfItsFormat)
{
    for (const auto& f : fonts)
    {
        SCOPED_TRACE (f.name);
        ASSERT_GT (f.size, 12);
        const auto tables = sfntTables (f.data, f.size);
        if (f.cffOutlines)
        {
            EXPECT_EQ (std::string (f.data, 4), "OTTO");
            // Tags are always four bytes, so this one carries a trailing space.
            EXPECT_EQ (tables.count ("CFF "), 1u);
        }
        else
        {
            EXPECT_EQ (bigEndian32 (f.data), 0x00010000u);
            EXPECT_EQ (tables.count ("glyf"), 1u);
        }
        EXPECT_EQ (tables.count ("cmap"), 1u);
    }
}

TEST (Fonts, EachFontMakesATypefaceThatDrawsText)
{
    for (const auto& f : fonts)
    {
        SCOPED_TRACE (f.name);
        auto typeface = juce::Typeface::createSystemTypefaceFor (f.data, (size_t) f.size);
        ASSERT_NE (typeface, nullptr);
        EXPECT_TRUE (typeface->getName().isNotEmpty());

        juce::GlyphArrangement glyphs;
        glyphs.addLineOfText (juce::Font (typeface).withHeight (16.0f), "VERSION 3.0.0 BUILD 332", 0.0f, 0.0f);
        // The -1 takes in all glyphs to the end and true counts white space too. For 23
        // characters, 50 units is only about 2 each, a floor that catches missing or zero-width
        // glyphs without depending on a font's exact metrics.
        EXPECT_GT (glyphs.getBoundingBox (0, -1, true).getWidth(), 50.0f);
    }

    auto sourceSans = juce::Typeface::createSystemTypefaceFor (CommonBinaryData::source_sans_pro_otf,
                                                               (size_t) CommonBinaryData::source_sans_pro_otfSize);
    EXPECT_EQ (sourceSans->getName(), "Source Sans Pro");
}

// Each ICO entry is a PNG of the size its directory entry gives (0 meaning 256), inside the file.
TEST (Icons, IcoFilesHoldPngImagesOfTheirListedSizes)
{
    const std::pair<const char*, std::pair<const char*, int>> icons[] = {
        { "product TWIcon_ico", { BinaryData::TWIcon_ico, BinaryData::TWIcon_icoSize } },
        { "common TWIcon_ico", { CommonBinaryData::TWIcon_ico, CommonBinaryData::TWIcon_icoSize } },
        { "TWFolderIcon_ico", { CommonBinaryData::TWFolderIcon_ico, CommonBinaryData::TWFolderIcon_icoSize } },
    };

    for (const auto& [label, icon] : icons)
    {
        SCOPED_TRACE (label);
        const auto [data, size] = icon;
        ASSERT_GE (size, 6);
        EXPECT_EQ (littleEndian16 (data), 0);
        EXPECT_EQ (littleEndian16 (data + 2), 1) << "type 1 is an icon";
        const int count = littleEndian16 (data + 4);
        ASSERT_GT (count, 0);
        // The header takes 6 bytes and each directory entry 16, so four entries need at least 70
        // bytes before any of them may be read.
        ASSERT_GE (size, 6 + 16 * count);

        std::set<int> sides;
        for (int i = 0; i < count; ++i)
        {
            const char* entry = data + 6 + 16 * i;
            const int side = (unsigned char) entry[0] == 0 ? 256 : (unsigned char) entry[0];
            const std::uint32_t length = littleEndian32 (entry + 8), offset = littleEndian32 (entry + 12);
            // The sum is made in 64 bits because two 32-bit values can wrap: offset 0xFFFFFFF0
            // plus length 0x20 would come out as 0x10 and pass.
            ASSERT_LE ((std::uint64_t) offset + length, (std::uint64_t) size);
            const auto image = decodePng (data + offset, length);
            ASSERT_TRUE (image.isValid()) << "entry " << i;
            EXPECT_EQ (image.getWidth(), side);
            EXPECT_EQ (image.getHeight(), side);
            sides.insert (side);
        }
        EXPECT_EQ (sides, (std::set<int> { 16, 32, 48, 256 }));
    }
}

// An icon family is "icns", its total length, then entries of type, length and PNG data, which
// fill the file exactly.
TEST (Icons, IcnsFamilyWalksToItsEndWithPngEntries)
{
    const char* data = BinaryData::TWIcon_icns;
    const auto size = (std::uint32_t) BinaryData::TWIcon_icnsSize;
    ASSERT_GE (size, 8u);
    EXPECT_EQ (std::string (data, 4), "icns");
    EXPECT_EQ (bigEndian32 (data + 4), size);

    const std::pair<std::string, int> expectedSides[] = { { "icp4", 16 }, { "icp5", 32 }, { "icp6", 64 },
                                                         { "ic07", 128 }, { "ic08", 256 }, { "ic09", 512 },
                                                         { "ic10", 1024 } };
    std::uint32_t position = 8;
    int entries = 0;
    while (position + 8 <= size)
    {
        const std::string type (data + position, 4);
        const std::uint32_t length = bigEndian32 (data + position + 4);
        // An entry's length includes its own 8-byte header. A smaller value would make length - 8
        // wrap to a huge number below, and a zero would keep the walk from advancing.
        ASSERT_GE (length, 8u) << type;
        ASSERT_LE (position + length, size) << type;
        const auto image = decodePng (data + position + 8, length - 8);
        ASSERT_TRUE (image.isValid()) << type;

        bool known = false;
        for (const auto& [t, side] : expectedSides)
            if (t == type)
            {
                known = true;
                EXPECT_EQ (image.getWidth(), side) << type;
                EXPECT_EQ (image.getHeight(), side) << type;
            }
        EXPECT_TRUE (known) << type;
        position += length;
        ++entries;
    }
    // The loop also ends when fewer than 8 bytes are left over, so this is what shows that no
    // stray tail follows the last entry.
    EXPECT_EQ (position, size);
    EXPECT_EQ (entries, 7);
}
