/*
 * Tests the generated lookups of two embedded resource sets against hand-written tables of what
 * each set should hold. Function pointers and name lists are gathered per set, so most tests run
 * the same checks on both sets in one loop. The tables serve in both directions: each listed
 * resource must be found with its exact data, size and file name, and each name the set reports
 * must be in its table. Further tests cover names that must miss, names belonging to the other
 * set, and names built to collide in the lookup's hash.
 */
#include "BinaryData.h"
#include "CommonBinaryData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace
{
// One resource set as the editor sees it: its lookups and its two parallel name lists.
struct ResourceSet
{
    const char* label;
    const char* (*getNamedResource) (const char*, int&);
    const char* (*getOriginalFilename) (const char*);
    const char** names;
    const char** fileNames;
    int numNames;
};

const ResourceSet productSet { "product", BinaryData::getNamedResource,
                               BinaryData::getNamedResourceOriginalFilename,
                               BinaryData::namedResourceList, BinaryData::originalFilenames,
                               BinaryData::namedResourceListSize };

const ResourceSet commonSet { "common", CommonBinaryData::getNamedResource,
                              CommonBinaryData::getNamedResourceOriginalFilename,
                              CommonBinaryData::namedResourceList, CommonBinaryData::originalFilenames,
                              CommonBinaryData::namedResourceListSize };

struct Resource
{
    const char* name;
    const char* fileName;
    const char* data;
    int size;
};

// This table and the next must be kept in step with the embedded resources: adding or removing one
// without its row here fails the count check in the first test.
const std::vector<Resource> productResources {
    { "Background_png", "Background.png", BinaryData::Background_png, BinaryData::Background_pngSize },
    { "About_png", "About.png", BinaryData::About_png, BinaryData::About_pngSize },
    { "StepKnob_png", "StepKnob.png", BinaryData::StepKnob_png, BinaryData::StepKnob_pngSize },
    { "KnobLoad_png", "KnobLoad.png", BinaryData::KnobLoad_png, BinaryData::KnobLoad_pngSize },
    { "Switch_png", "Switch.png", BinaryData::Switch_png, BinaryData::Switch_pngSize },
    { "TWIcon_ico", "TWIcon.ico", BinaryData::TWIcon_ico, BinaryData::TWIcon_icoSize },
    { "TWIcon_icns", "TWIcon.icns", BinaryData::TWIcon_icns, BinaryData::TWIcon_icnsSize },
};

const std::vector<Resource> commonResources {
    { "banner_png", "banner.png", CommonBinaryData::banner_png, CommonBinaryData::banner_pngSize },
    { "settings_png", "settings.png", CommonBinaryData::settings_png, CommonBinaryData::settings_pngSize },
    { "source_sans_pro_otf", "source_sans_pro.otf", CommonBinaryData::source_sans_pro_otf,
      CommonBinaryData::source_sans_pro_otfSize },
    { "TWIcon_ico", "TWIcon.ico", CommonBinaryData::TWIcon_ico, CommonBinaryData::TWIcon_icoSize },
    { "TWFolderIcon_ico", "TWFolderIcon.ico", CommonBinaryData::TWFolderIcon_ico,
      CommonBinaryData::TWFolderIcon_icoSize },
    { "font_regular_otf", "font_regular.otf", CommonBinaryData::font_regular_otf,
      CommonBinaryData::font_regular_otfSize },
    { "font_bold_otf", "font_bold.otf", CommonBinaryData::font_bold_otf, CommonBinaryData::font_bold_otfSize },
    { "courier_new_ttf", "courier_new.ttf", CommonBinaryData::courier_new_ttf,
      CommonBinaryData::courier_new_ttfSize },
    { "courier_new_bold_ttf", "courier_new_bold.ttf", CommonBinaryData::courier_new_bold_ttf,
      CommonBinaryData::courier_new_bold_ttfSize },
};

// Put into size before a lookup, this negative value can't be mistaken for a real size, so the
// checks afterwards prove that the lookup wrote to it, on a miss as well as on a hit.
constexpr int sizeNotWritten = -12345;

bool contains (const std::vector<Resource>& resources, const char* name)
{
    for (const auto& r : resources)
        if (std::strcmp (r.name, name) == 0)
            return true;
    return false;
}

// The lookup's hash: h = h * 31 + c over the name's bytes taken as signed chars, wrapping at 32 bits.
std::uint32_t nameHash (const std::string& name)
{
    std::uint32_t h = 0;
    // Going through signed char gives the same result whether plain char is signed or not: byte
    // 0xE9 counts as -23 everywhere. For "ab" the hash is 97, then 97 * 31 + 98 = 3105.
    for (char c : name)
        h = h * 31u + (std::uint32_t) (std::int32_t) (signed char) c;
    return h;
}
} // namespace

TEST (ResourceSets, EachNameGivesItsOwnDataSizeAndFileName)
{
    // The pairs hold copies of the set and its table, but the copied pointers still lead to the
    // same embedded data, so comparing addresses below stays meaningful.
    for (const auto& [set, resources] : { std::pair { productSet, productResources },
                                          std::pair { commonSet, commonResources } })
    {
        ASSERT_EQ (set.numNames, (int) resources.size()) << set.label;

        for (const auto& r : resources)
        {
            SCOPED_TRACE (std::string (set.label) + " " + r.name);
            int size = sizeNotWritten;
            // Comparing two const char* this way compares addresses, not contents: the lookup must
            // return the very array the set exposes by name. The file name further down is
            // compared as text instead.
            EXPECT_EQ (set.getNamedResource (r.name, size), r.data);
            EXPECT_EQ (size, r.size);
            EXPECT_GT (r.size, 0);
            EXPECT_STREQ (set.getOriginalFilename (r.name), r.fileName);
        }
    }
}

TEST (ResourceSets, NameListsRunParallelInTheSetsOrder)
{
    for (const auto& [set, resources] : { std::pair { productSet, productResources },
                                          std::pair { commonSet, commonResources } })
    {
        std::vector<std::string> names, expected;
        for (int i = 0; i < set.numNames; ++i)
        {
            SCOPED_TRACE (std::string (set.label) + " " + set.names[i]);
            ASSERT_TRUE (contains (resources, set.names[i]));
            EXPECT_STREQ (set.getOriginalFilename (set.names[i]), set.fileNames[i]);
            names.push_back (set.names[i]);
        }
        for (const auto& r : resources)
            expected.push_back (r.name);
        // Sorting leaves the order of the table out of the comparison, while duplicates still
        // count, so a name listed twice or left out makes the vectors differ.
        std::sort (names.begin(), names.end());
        std::sort (expected.begin(), expected.end());
        EXPECT_EQ (names, expected) << set.label;
    }
}

TEST (ResourceSets, NullEmptyAndUnknownNamesGiveNothingWithSizeZero)
{
    // These strings must outlive the array below, which keeps only pointers into them. The misses
    // are near ones: wrong case, a missing extension, a file name in place of a resource name, a
    // trailing space.
    const std::string lowerCase = "switch_png", upperCase = "SWITCH_PNG", noUnderscore = "Switch.png";
    const char* misses[] = { nullptr, "", "Switch", lowerCase.c_str(), upperCase.c_str(),
                             noUnderscore.c_str(), "background_png", "Background_png ", "Banner_png",
                             "SOURCE_SANS_PRO_OTF" };

    for (const auto& set : { productSet, commonSet })
        for (const char* name : misses)
        {
            // A null pointer can't be appended to a std::string, so the trace shows a placeholder
            // for it.
            SCOPED_TRACE (std::string (set.label) + " '" + (name != nullptr ? name : "(null)") + "'");
            int size = sizeNotWritten;
            EXPECT_EQ (set.getNamedResource (name, size), nullptr);
            EXPECT_EQ (size, 0);
        }

    EXPECT_EQ (BinaryData::getNamedResourceOriginalFilename ("background_png"), nullptr);
    // The file name lookup takes resource names too; the file name itself is not a key.
    EXPECT_EQ (BinaryData::getNamedResourceOriginalFilename ("Background.png"), nullptr);
    EXPECT_EQ (CommonBinaryData::getNamedResourceOriginalFilename (""), nullptr);
}

TEST (ResourceSets, NamesOfTheOtherSetAreNotFound)
{
    for (const auto& [set, own, other] : { std::tuple { productSet, productResources, commonResources },
                                           std::tuple { commonSet, commonResources, productResources } })
        for (const auto& r : other)
        {
            // TWIcon_ico is in both tables, so it is rightly found in either set and is skipped
            // here; BothSetsHoldTheirOwnIcon covers it.
            if (contains (own, r.name))
                continue;
            SCOPED_TRACE (std::string (set.label) + " " + r.name);
            int size = sizeNotWritten;
            EXPECT_EQ (set.getNamedResource (r.name, size), nullptr);
            EXPECT_EQ (size, 0);
            EXPECT_EQ (set.getOriginalFilename (r.name), nullptr);
        }
}

TEST (ResourceSets, BothSetsHoldTheirOwnIcon)
{
    int productSize = 0, commonSize = 0;
    const char* product = BinaryData::getNamedResource ("TWIcon_ico", productSize);
    const char* common = CommonBinaryData::getNamedResource ("TWIcon_ico", commonSize);

    ASSERT_NE (product, nullptr);
    ASSERT_NE (common, nullptr);
    EXPECT_EQ (product, BinaryData::TWIcon_ico);
    EXPECT_EQ (common, CommonBinaryData::TWIcon_ico);
    // The sizes are compared first, so memcmp runs only when they are equal and can't read past
    // the end of the shorter icon.
    EXPECT_FALSE (productSize == commonSize && std::memcmp (product, common, (size_t) productSize) == 0)
        << "the product's and the maker's icon should be different pictures";
}

// The lookup compares hashes, never the names: a name built to collide with a resource name's
// hash yields that resource.
TEST (ResourceSets, ANameWithTheSameHashYieldsThatResource)
{
    for (const auto& [set, resources] : { std::pair { productSet, productResources },
                                          std::pair { commonSet, commonResources } })
        for (const auto& r : resources)
        {
            // Raising one byte by 1 and lowering the next by 31 keeps h * 31 + c unchanged.
            std::string twin = r.name;
            // For "Background_png", 'B' and 'a' (66 and 97) become 'C' and 'B' (67 and 66): 66 *
            // 31 + 97 and 67 * 31 + 66 are both 2143, and the equal remainder of the name keeps
            // the hashes equal. Names need at least two characters for this.
            twin[0] = (char) (twin[0] + 1);
            twin[1] = (char) (twin[1] - 31);
            // Confirms the collision with this file's own hash first, so that a failure further
            // down points to the lookup and not to a badly built twin.
            ASSERT_EQ (nameHash (twin), nameHash (r.name));
            ASSERT_NE (twin, r.name);

            SCOPED_TRACE (std::string (set.label) + " " + r.name + " as " + twin);
            int size = sizeNotWritten;
            EXPECT_EQ (set.getNamedResource (twin.c_str(), size), r.data);
            EXPECT_EQ (size, r.size);
        }
}
