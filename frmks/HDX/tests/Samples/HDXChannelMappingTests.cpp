// HDXChannelMappingTests: channel validity, direction rules, orders, equality and descriptions.
#include "HDXChannelMap.h"
#include "HDXChannelMapping.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Order and content are checked in one comparison of string lists, and a failure prints readable
// text. The flag selects the notation: the mapping from right to 2 reads "2<R" with true, while
// with false a mapping reads source first, as in "R>L".
std::vector<std::string> texts(const std::vector<HDXChannelMappingPtr>& mappings, bool input = false)
{
    std::vector<std::string> result;
    for (const HDXChannelMappingPtr& mapping : mappings)
        result.push_back(mapping->descriptionWithInput(input));
    return result;
}

// Keeps the order it is given, so comparing with a literal list also checks sorting and the
// removal of duplicates.
std::vector<std::string> texts(const std::vector<HDXChannel>& channels)
{
    std::vector<std::string> result;
    for (const HDXChannel& channel : channels)
        result.push_back(channel.description());
    return result;
}

} // namespace

// The stream side is the source for output and the destination for input. Direction is not stored
// in a mapping, so it is passed to each validity check, and 1 to left is valid as output but
// invalid as input.
TEST(HDXChannelMapping, OnlyTheStreamSideMustBeNumbered)
{
    struct Row { const char* name; HDXChannel source; HDXChannel destination; bool validOutput; bool validInput; };
    const Row rows[] = {
        {"numbers both sides", 1, 2, true, true},
        {"output to a named device channel", 1, HDXChannelLeft, true, false},
        {"input from a named device channel", HDXChannelLeft, 1, false, true},
        {"names both sides", HDXChannelMono, HDXChannelRight, false, false},
        {"channel 0", 0, 0, true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto mapping = HDXChannelMapping::create(row.source, row.destination);
        EXPECT_EQ(HDXChannelMapping::isMappingValid(mapping, false), row.validOutput);
        EXPECT_EQ(HDXChannelMapping::isMappingValid(mapping, true), row.validInput);
        // A valid mapping goes first, so the row's mapping alone decides the result and a check
        // that stopped after the first element would be caught.
        std::vector<HDXChannelMappingPtr> list = {HDXChannelMapping::create(3, 3), mapping};
        EXPECT_EQ(HDXChannelMapping::areMappingsValid(list, false), row.validOutput);
        // Creating a map applies the same rule to the list: one bad mapping gives a null map, not
        // a map without that mapping.
        EXPECT_EQ(HDXChannelMap::create(list, true) != nullptr, row.validInput);
    }
    // A missing mapping is invalid, but an empty list is valid because no element in it breaks the
    // rule.
    EXPECT_FALSE(HDXChannelMapping::isMappingValid(nullptr, false));
    EXPECT_TRUE(HDXChannelMapping::areMappingsValid({}, true));
}

TEST(HDXChannelMappingDeathTest, InvalidChannelsCannotBeMade)
{
    // This style runs the test binary again for the dying child instead of carrying on from a
    // fork, which matters if other threads are running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The second argument is a pattern looked for in what the dying process writes to stderr, so
    // rewording those messages breaks this test. The lowest number accepted is 0.
    EXPECT_DEATH(HDXChannel("Left"), "channel name");
    EXPECT_DEATH(HDXChannel("center"), "channel name");
    EXPECT_DEATH(HDXChannel(-1), "at least 0");
}

TEST(HDXChannelMapping, EqualityIgnoresTheCoefficientUnlessAskedFor)
{
    // The two differ in the coefficient alone. Since they count as equal, their hashes must agree
    // too, or hashed containers would keep both.
    auto a = HDXChannelMapping::create(1, HDXChannelLeft, 1.0f);
    auto b = HDXChannelMapping::create(1, HDXChannelLeft, 0.5f);
    EXPECT_TRUE(a->isEqual(*b));
    EXPECT_EQ(a->hash(), b->hash());
    EXPECT_FALSE(a->isEqual(*HDXChannelMapping::create(1, HDXChannelRight)));
    // Source and destination are not interchangeable: 1 to left differs from left to 1.
    EXPECT_FALSE(a->isEqual(*HDXChannelMapping::create(HDXChannelLeft, 1)));

    struct Row { const char* name; float first; float second; bool equal; };
    // The coefficients must differ by less than 0.001. 0.5 and 0.5009 are about 0.0009 apart and
    // match; 0 and 0.001 sit on the limit and do not. Starting that row at 0 keeps rounding out of
    // the difference.
    const Row rows[] = {
        {"identical", 0.5f, 0.5f, true},
        {"just under 0.001 apart", 0.5f, 0.5009f, true},
        {"exactly 0.001 apart", 0.0f, 0.001f, false},
        {"far apart", 1.0f, 0.0f, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The first elements are identical, so the differing coefficient is found only if the
        // comparison goes on to the second.
        std::vector<HDXChannelMappingPtr> x = {HDXChannelMapping::create(2, 2), HDXChannelMapping::create(1, 1, row.first)};
        std::vector<HDXChannelMappingPtr> y = {HDXChannelMapping::create(2, 2), HDXChannelMapping::create(1, 1, row.second)};
        EXPECT_EQ(HDXChannelMappingsEqualIncludingMixcoeff(x, y), row.equal);
    }
    // Lists of different length are unequal, even though the shorter one matches the start of the
    // longer.
    std::vector<HDXChannelMappingPtr> one = {a};
    std::vector<HDXChannelMappingPtr> two = {a, b};
    EXPECT_FALSE(HDXChannelMappingsEqualIncludingMixcoeff(one, two));
}

TEST(HDXChannelMapping, DescriptionsReadInTheDirectionOfTheSignal)
{
    struct Row { const char* name; HDXChannel source; HDXChannel destination; float mixcoeff; bool input; const char* text; };
    // The part before the sign is the source for output and the destination for input, so right to
    // 2 as input reads "2<R". A coefficient of 1 is left out; others follow after "@".
    const Row rows[] = {
        {"output to left at half", 1, HDXChannelLeft, 0.5f, false, "1>L@0.5"},
        {"input from right", HDXChannelRight, 2, 1.0f, true, "2<R"},
        {"mono", 3, HDXChannelMono, 1.0f, false, "3>M"},
        {"numbers", 12, 4, 0.25f, false, "12>4@0.25"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto mapping = HDXChannelMapping::create(row.source, row.destination, row.mixcoeff);
        EXPECT_EQ(mapping->descriptionWithInput(row.input), row.text);
    }
    // Without a direction the text takes the output form.
    EXPECT_EQ(HDXChannelMapping::create(1, 2)->description(), "1>2");
}

TEST(HDXChannelMapping, CopiesLimitTheCoefficientAndUnityCopiesAreShared)
{
    // Values outside 0 to 1 move to the nearer limit, so 1.5 becomes 1 and -0.5 becomes 0. NaN has
    // no nearer limit and becomes 1, full level.
    struct Row { const char* name; float mixcoeff; float copied; };
    const Row rows[] = {
        {"within range", 0.25f, 0.25f},
        {"above one", 1.5f, 1.0f},
        {"below zero", -0.5f, 0.0f},
        {"not a number", NAN, 1.0f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto mapping = HDXChannelMapping::create(2, HDXChannelRight, row.mixcoeff);
        auto copy = mapping->copy();
        // Pointers are compared here: even a mapping already within range gets a new object.
        // Equality holds on the next line for limited coefficients as well, because it ignores
        // them.
        EXPECT_NE(copy, mapping);
        EXPECT_TRUE(copy->isEqual(*mapping));
        EXPECT_EQ(copy->mixcoeff(), row.copied);
    }
    auto unity = HDXChannelMapping::create(1, 1);
    // At unity the same object comes back, so a caller cannot count on getting a separate one.
    EXPECT_EQ(unity->mappingWithoutMixcoeff(), unity);
    auto scaled = HDXChannelMapping::create(1, 1, 0.5f);
    // With 0.5 there is something to remove, so a new object is made and the original keeps its
    // coefficient.
    auto plain = scaled->mappingWithoutMixcoeff();
    EXPECT_NE(plain, scaled);
    EXPECT_EQ(plain->mixcoeff(), 1.0f);
    EXPECT_EQ(scaled->mixcoeff(), 0.5f);
}

TEST(HDXChannelMapping, CollectionsOrderNamedChannelsBeforeNumbers)
{
    std::vector<HDXChannelMappingPtr> mappings = {HDXChannelMapping::create(1, HDXChannelMono), HDXChannelMapping::create(2, HDXChannelLeft),
        HDXChannelMapping::create(2, 1), HDXChannelMapping::create(HDXChannelRight, HDXChannelLeft)};
    // The destinations arrive as M, L, 1, L; the second L is dropped and the names come before the
    // number. Left precedes mono here, whereas a channel map puts mono before left.
    EXPECT_EQ(texts(HDXChannelMapping::destinations(mappings)), (std::vector<std::string>{"L", "M", "1"}))
        << "collections key \"mono\" as 0";
    EXPECT_EQ(texts(HDXChannelMapping::sources(mappings)), (std::vector<std::string>{"R", "1", "2"}));
    // Mappings sort by source first and destination second, which is why "2>L" comes before "2>1"
    // and both follow "1>M".
    EXPECT_EQ(texts(HDXChannelMapping::sortMappings(mappings)), (std::vector<std::string>{"R>L", "1>M", "2>L", "2>1"}));

    HDXChannelMapping::Set set(mappings.begin(), mappings.end());
    set.insert(HDXChannelMapping::create(2, 1, 0.5f)); // equal to one already there
    // The insert is refused because the set's equality ignores the coefficient; the mapping from 2
    // to 1 stays single.
    EXPECT_EQ(set.size(), 4u);
    EXPECT_EQ(HDXChannelMapping::destinations(set).size(), 3u);
    EXPECT_EQ(HDXChannelMapping::sources(set).count(HDXChannel(HDXChannelRight)), 1u);
}

// In both directions the rows come out by destination, then by source. The destination is the
// device channel for output and the stream channel for input. Stereo means exactly two mappings
// that join 1 with left and 2 with right; a third mapping or swapped sides rule it out.
TEST(HDXChannelMap, MapsKeepTheirDirectionsOrder)
{
    struct Row { const char* name; std::vector<HDXChannelMappingPtr> mappings; bool input; std::vector<std::string> order; bool stereo; };
    const Row rows[] = {
        {"output by device channel", {HDXChannelMapping::create(2, HDXChannelRight), HDXChannelMapping::create(1, HDXChannelLeft),
             HDXChannelMapping::create(3, 4)}, false, {"1>L", "2>R", "3>4"}, false},
        {"output stereo pair", {HDXChannelMapping::create(2, HDXChannelRight), HDXChannelMapping::create(1, HDXChannelLeft)}, false,
            {"1>L", "2>R"}, true},
        {"mono before left", {HDXChannelMapping::create(1, HDXChannelLeft), HDXChannelMapping::create(1, HDXChannelMono)}, false,
            {"1>M", "1>L"}, false},
        {"output, equal destinations by source", {HDXChannelMapping::create(3, 1), HDXChannelMapping::create(2, 1)}, false,
            {"2>1", "3>1"}, false},
        {"input by stream channel, then device channel", {HDXChannelMapping::create(HDXChannelRight, 2),
             HDXChannelMapping::create(HDXChannelLeft, 1), HDXChannelMapping::create(HDXChannelMono, 1)}, true,
            {"1<M", "1<L", "2<R"}, false},
        {"input stereo pair", {HDXChannelMapping::create(HDXChannelRight, 2), HDXChannelMapping::create(HDXChannelLeft, 1)}, true,
            {"1<L", "2<R"}, true},
        {"right then left is not stereo", {HDXChannelMapping::create(HDXChannelRight, 1), HDXChannelMapping::create(HDXChannelLeft, 2)},
            true, {"1<R", "2<L"}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto map = HDXChannelMap::create(row.mappings, row.input);
        // Must stop the test on failure, since creation can return null and the lines below go
        // through the pointer.
        ASSERT_NE(map, nullptr);
        EXPECT_TRUE(HDXChannelMap::isMapValid(map));
        EXPECT_EQ(map->isInput(), row.input);
        EXPECT_EQ(texts(map->mappings(), row.input), row.order);
        EXPECT_EQ(map->isStereo(), row.stereo);
    }
}

TEST(HDXChannelMap, EqualMapsShareDirectionAndMappings)
{
    // Given in the order 2, 1 and with a coefficient of 0.5, unlike the next map. They still
    // match, because a map sorts its mappings and its equality ignores coefficients.
    auto output = HDXChannelMap::create(
        std::vector<HDXChannelMappingPtr>{HDXChannelMapping::create(2, 2), HDXChannelMapping::create(1, 1, 0.5f)}, false);
    auto reordered = HDXChannelMap::create(
        std::vector<HDXChannelMappingPtr>{HDXChannelMapping::create(1, 1), HDXChannelMapping::create(2, 2)}, false);
    auto input = HDXChannelMap::create(
        std::vector<HDXChannelMappingPtr>{HDXChannelMapping::create(1, 1), HDXChannelMapping::create(2, 2)}, true);
    EXPECT_TRUE(output->isEqual(*reordered));
    EXPECT_EQ(output->hash(), reordered->hash());
    EXPECT_FALSE(output->isEqual(*input));
    // Direction has to enter the hash as well as the comparison: these two maps hold the same
    // channel pairs.
    EXPECT_NE(output->hash(), input->hash());
    // The description does show the coefficient that equality ignores, so equal maps can have
    // different texts.
    EXPECT_EQ(output->description(), "1>1@0.5, 2>2");
    EXPECT_EQ(input->description(), "1<1, 2<2");
}
