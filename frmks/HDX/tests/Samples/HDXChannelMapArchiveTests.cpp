// HDXChannelMapArchiveTests: reading and writing mapping and map archives, and their signatures.
#include "HDXChannelMap.h"
#include "HDXChannelMapping.h"

#include "platform/Foundation/Array.h"
#include "platform/Foundation/Dictionary.h"

#include <gtest/gtest.h>

#include <cmath>

using platform::foundation::Array;
using platform::foundation::Dictionary;
using platform::foundation::Value;

// Names must match in lower case. Numbers must be finite and not negative, and lose their
// fraction: 2.7 becomes 2. The value 1 << 40 shows that a channel is not cut to 32 bits. Zero is a
// valid channel here, although a buffer has no channel 0.
TEST(HDXChannelMappingArchive, ChannelsAreNamesOrNonNegativeNumbers)
{
    struct Row { const char* name; Value channel; bool valid; const char* text; };
    const Row rows[] = {
        {"left", Value("left"), true, "L"},
        {"mono", Value("mono"), true, "M"},
        {"zero", Value(0), true, "0"},
        {"seven", Value(7), true, "7"},
        {"a real counts by its integer part", Value(2.7), true, "2"},
        {"a large unsigned number", Value(uint64_t(1) << 40), true, "1099511627776"},
        {"capitalised name", Value("Left"), false, ""},
        {"another name", Value("center"), false, ""},
        {"negative", Value(-1), false, ""},
        {"negative real", Value(-1.5), false, ""},
        {"not a number", Value(NAN), false, ""},
        {"infinity", Value(INFINITY), false, ""},
        {"null", Value(), false, ""},
        {"array", Value(Array{Value(1)}), false, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The check and the conversion must accept the same values, so both are held to the same
        // column.
        EXPECT_EQ(HDXChannelMapping::isChannelValid(row.channel), row.valid);
        auto channel = HDXChannel::fromValue(row.channel);
        // An ASSERT ends the whole test, so the rows after a failing one do not run.
        ASSERT_EQ(channel.has_value(), row.valid);
        // Rejected rows have no channel to describe; their empty text is not compared.
        if (channel) {
            EXPECT_EQ(channel->description(), row.text);
        }
    }
}

// Checks run in a fixed order: dictionary, source, destination, coefficient. Several rows hold two
// bad keys to pin this down; with the source missing and "mc" as text, the source is reported. An
// absent coefficient means 1.0, a number outside 0..1 is limited (1.5 to 1.0, -3 to 0.0), and text
// is an error.
TEST(HDXChannelMappingArchive, ReaderReportsTheFirstBadKey)
{
    struct Row { const char* name; Value archive; const char* error; float mixcoeff; };
    const Row rows[] = {
        {"complete", Value(Dictionary{{"src", 1}, {"dst", "left"}, {"mc", 0.5}}), nullptr, 0.5f},
        {"coefficient absent", Value(Dictionary{{"src", 1}, {"dst", 2}}), nullptr, 1.0f},
        {"coefficient above one", Value(Dictionary{{"src", 1}, {"dst", 2}, {"mc", 1.5}}), nullptr, 1.0f},
        {"coefficient below zero", Value(Dictionary{{"src", 1}, {"dst", 2}, {"mc", -3}}), nullptr, 0.0f},
        {"coefficient as text", Value(Dictionary{{"src", 1}, {"dst", 2}, {"mc", "x"}}), "mixcoeff not valid", 0.0f},
        {"not a dictionary", Value(Array{}), "archive not valid", 0.0f},
        {"source missing", Value(Dictionary{{"dst", 2}, {"mc", "x"}}), "source not valid", 0.0f},
        {"bad source before bad destination", Value(Dictionary{{"src", "center"}, {"dst", -1}}), "source not valid", 0.0f},
        {"bad destination", Value(Dictionary{{"src", 1}, {"dst", -1}, {"mc", "x"}}), "destination not valid", 0.0f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto mapping = HDXChannelMapping::fromArchive(row.archive);
        // A null error marks a row that must succeed; the mixcoeff column counts only for those
        // rows.
        if (row.error) {
            ASSERT_FALSE(mapping.ok());
            EXPECT_EQ(mapping.error().message, row.error);
            EXPECT_EQ(mapping.error().domain, "HDXErrorDomain");
            EXPECT_EQ(mapping.error().code, -1);
        } else {
            // The streamed message is evaluated only when the assertion fails, so error() is not
            // called on a good result.
            ASSERT_TRUE(mapping.ok()) << mapping.error().message;
            EXPECT_EQ(mapping.value()->mixcoeff(), row.mixcoeff);
        }
    }
}

TEST(HDXChannelMappingArchive, MappingsSurviveTheirArchive)
{
    // 0.25 is exact in both float and double, so the archived number can be compared with ==. A
    // value such as 0.1f would differ from the double 0.1 once widened.
    auto mapping = HDXChannelMapping::create(3, HDXChannelRight, 0.25f);
    Value archive = mapping->archive();
    EXPECT_EQ(archive, Value(Dictionary{{"src", 3}, {"dst", "right"}, {"mc", 0.25}}));
    auto back = HDXChannelMapping::fromArchive(archive);
    ASSERT_TRUE(back.ok());
    EXPECT_TRUE(back.value()->isEqual(*mapping));
    // Compared separately, so a lost coefficient shows up whether or not isEqual takes it into
    // account.
    EXPECT_EQ(back.value()->mixcoeff(), 0.25f);
    EXPECT_EQ(back.value()->signature(), mapping->signature());
}

// The reader checks the dictionary, then "input", then "mappings", then the elements. One bad
// element rejects the whole map, and the error is the map's general message, not the element's own
// "destination not valid".
TEST(HDXChannelMapArchive, ReaderChecksKeysInOrderAndSortsWithoutValidating)
{
    Value good = Value(Dictionary{{"src", 2}, {"dst", "right"}});
    Value left = Value(Dictionary{{"src", 1}, {"dst", "left"}});
    struct Row { const char* name; Value archive; const char* error; };
    const Row rows[] = {
        {"not a dictionary", Value("map"), "archive not valid"},
        {"input missing", Value(Dictionary{{"mappings", Array{}}}), "input not valid"},
        {"input as text", Value(Dictionary{{"input", "yes"}, {"mappings", 1}}), "input not valid"},
        {"mappings missing", Value(Dictionary{{"input", false}}), "channel mappings not valid"},
        {"mappings not a list", Value(Dictionary{{"input", false}, {"mappings", good}}), "channel mappings not valid"},
        {"a bad element", Value(Dictionary{{"input", false}, {"mappings", Array{good, Value(Dictionary{{"src", 1}})}}}),
            "channel mapping not valid"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto map = HDXChannelMap::fromArchive(row.archive);
        ASSERT_FALSE(map.ok());
        EXPECT_EQ(map.error().message, row.error);
    }

    // The number 0 is accepted as false for "input". The list starts with the mapping for channel
    // 2, so the description "1>L, 2>R" also shows that the reader sorts.
    auto output = HDXChannelMap::fromArchive(Value(Dictionary{{"input", 0}, {"mappings", Array{good, left}}}));
    ASSERT_TRUE(output.ok());
    EXPECT_EQ(output.value()->description(), "1>L, 2>R");
    EXPECT_TRUE(output.value()->isStereo());
    // Read as an input map the same mappings are not valid for the direction;
    // the reader keeps them, and the validity check says so.
    auto input = HDXChannelMap::fromArchive(Value(Dictionary{{"input", true}, {"mappings", Array{good, left}}}));
    ASSERT_TRUE(input.ok());
    EXPECT_FALSE(HDXChannelMap::isMapValid(input.value()));
}

// An input map is described as destination<source and sorted by destination. The four destinations
// 2, "mono", "left" and 1 therefore come out as L, M, 1, 2: names by their text, then numbers in
// rising order.
TEST(HDXChannelMapArchive, NamedStreamChannelsInAnUncheckedArchiveSortInAFixedOrder)
{
    // Destinations of an input map compare by plain value; names go first, by their text.
    auto map = HDXChannelMap::fromArchive(Value(Dictionary{{"input", true},
        {"mappings", Array{Value(Dictionary{{"src", "left"}, {"dst", 2}}), Value(Dictionary{{"src", 1}, {"dst", "mono"}}),
                         Value(Dictionary{{"src", 2}, {"dst", "left"}}), Value(Dictionary{{"src", 3}, {"dst", 1}})}}}));
    ASSERT_TRUE(map.ok());
    EXPECT_EQ(map.value()->description(), "L<2, M<1, 1<3, 2<L");
}

TEST(HDXChannelMapArchive, MapsSurviveTheirArchive)
{
    // The mappings are given with destination 2 before 1, and only one has a coefficient other
    // than the default, so the trip through the archive covers both ordering and coefficients.
    auto map = HDXChannelMap::create(std::vector<HDXChannelMappingPtr>{HDXChannelMapping::create(HDXChannelRight, 2, 0.5f),
                                         HDXChannelMapping::create(HDXChannelLeft, 1)},
        true);
    // The lines below dereference the map, so a null result has to stop the test here.
    ASSERT_NE(map, nullptr);
    auto back = HDXChannelMap::fromArchive(map->archive());
    ASSERT_TRUE(back.ok());
    EXPECT_TRUE(back.value()->isEqual(*map));
    // Compares the coefficients too, so the 0.5 on the right channel must come back unchanged.
    EXPECT_TRUE(HDXChannelMappingsEqualIncludingMixcoeff(back.value()->mappings(), map->mappings()));
    EXPECT_EQ(back.value()->signature(), map->signature());
}

TEST(HDXChannelMapSignature, FieldsAreFedInTheirFixedOrder)
{
    // The signature is kept as a std::string so that it outlives the temporary mapping or map it
    // came from.
    struct Row { const char* name; std::string signature; const char* expected; };
    // The first row's digest is of 01 00 00 00, "left", then 1.0 as a little-endian double.
    const Row rows[] = {
        {"output mapping 1 to left", HDXChannelMapping::create(1, HDXChannelLeft)->signature(), "15A61E34A371796202C8FAD8C611FC4E7F79CE3E"},
        {"input map: direction, then mappings in order",
            HDXChannelMap::create(std::vector<HDXChannelMappingPtr>{HDXChannelMapping::create(HDXChannelRight, 2, 0.5f),
                                      HDXChannelMapping::create(HDXChannelLeft, 1)},
                true)->signature(),
            "9DF551DD9D4B140502C57E60C0D2150BBFA4C489"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.signature, row.expected);
    }
    // Same channels as the first row, but 0.5 instead of 1.0: mappings that differ only in level
    // must not share a signature.
    EXPECT_NE(HDXChannelMapping::create(1, HDXChannelLeft, 0.5f)->signature(), rows[0].expected) << "the coefficient is signed";
}
