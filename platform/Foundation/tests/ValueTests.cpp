// ValueTests: the platform's equality and hashing across kinds, ordering, conversions and %@ texts.
#include "platform/Foundation/Value.h"

#include "platform/Foundation/Format.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace platform::foundation;

TEST(Value, EqualityAndHashFollowThePlatform)
{
    struct Row {
        const char* name;
        Value a;
        Value b;
        bool equal;
    };
    // Numbers are equal when their exact values are, whatever their types. 0.5f is exactly 0.5,
    // but 0.1f widened to double is not 0.1. 2^53+1 would round to 2^53 if it were turned into a
    // double first, and UINT64_MAX has the same bits as -1, so neither pair may be compared
    // through a plain cast.
    const Row rows[] = {
        {"true equals 1", true, 1, true},
        {"true equals 1.0", true, 1.0, true},
        {"false equals 0", false, 0, true},
        {"true is not 2", true, 2, false},
        {"int 1 equals int64 1", int32_t(1), int64_t(1), true},
        {"int equals double of the same value", 3, 3.0, true},
        {"float 0.5 equals double 0.5", 0.5f, 0.5, true},
        {"float 0.1 is not double 0.1", 0.1f, 0.1, false},
        {"huge unsigned is not -1", Value(UINT64_MAX), Value(int64_t(-1)), false},
        {"2^53+1 is not the double 2^53", Value(int64_t(9007199254740993)), Value(9007199254740992.0), false},
        {"number is not string", 1, "1", false},
        {"null equals null", Value(), nullptr, true},
        {"null is not 0", Value(), 0, false},
        {"strings by bytes", "é", "é", true},
        {"strings are not normalised", "\xC3\xA9", "e\xCC\x81", false},
        {"data by bytes", Data({1, 2}), Data({1, 2}), true},
        {"empty data equals empty data", Data(), Data(std::vector<uint8_t>{}), true},
        {"arrays element-wise", Array {1, "a"}, Array {1.0, "a"}, true},
        {"arrays keep order", Array {1, 2}, Array {2, 1}, false},
        {"dictionaries in any order", Dictionary {{"a", 1}, {"b", 2}}, Dictionary {{"b", 2}, {"a", true}}, true},
        {"dictionaries differ in a value", Dictionary {{"a", 1}}, Dictionary {{"a", 2}}, false},
        {"sets in any order", Set {1, 2, 3}, Set {3, 2, 1}, true},
        {"ordered sets keep order", OrderedSet {1, 2}, OrderedSet {2, 1}, false},
        {"array is not ordered set", Array {1}, OrderedSet {1}, false},
        {"dates by time", Date {10}, Date {10}, true},
        {"NaN dates are one date", Date {std::nan("")}, Date {-std::nan("")}, true},
        {"NaN numbers are one number", std::nan(""), -std::nan(""), true},
        {"errors by domain, code and user info", ErrorValue(platform::Error {"D", -1, "m"}),
            ErrorValue("D", -1, Dictionary {{"NSLocalizedDescription", "m"}}), true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.a == row.b, row.equal);
        // Equality must hold, or fail, in both directions, since the two sides may be of different
        // kinds.
        EXPECT_EQ(row.b == row.a, row.equal);
        if (row.equal) {
            // Equal values must hash alike or hashed look-ups would miss them. Unequal values may
            // collide, so nothing is asked of them.
            EXPECT_EQ(row.a.hash(), row.b.hash());
        }
    }
}

TEST(Value, KindTellsBooleansFromNumbers)
{
    EXPECT_EQ(Value(true).kind(), ValueKind::Boolean);
    EXPECT_EQ(Value(1).kind(), ValueKind::Number);
    // Identity is stricter than equality: true == 1 and int32 1 == int64 1 hold, yet neither pair
    // is identical. The same strictness reaches into collections, down to dictionary keys.
    EXPECT_FALSE(Value(true).isIdenticalTo(Value(1)));
    EXPECT_FALSE(Value(int32_t(1)).isIdenticalTo(Value(int64_t(1))));
    EXPECT_TRUE(Value(Dictionary {{"a", Array {1, 2.5}}}).isIdenticalTo(Dictionary {{"a", Array {1, 2.5}}}));
    EXPECT_FALSE(Value(Dictionary {{1, "x"}}).isIdenticalTo(Dictionary {{1.0, "x"}}));
}

TEST(Value, ComparesAsThePlatformDoes)
{
    struct Row {
        const char* name;
        Value a;
        Value b;
        int order;
    };
    // The boolean compares as 1, so it is above 0.5. Casting -1 to unsigned would make it equal to
    // UINT64_MAX instead of less. The supplementary character starts with the unit 0xD83D and so
    // precedes 0xFFFD, although its UTF-8 bytes are the greater ones.
    const Row rows[] = {
        {"int against double", 2, 2.5, -1},
        {"bool against number", true, 0.5, 1},
        {"equal across types", 3, 3.0, 0},
        {"negative against unsigned", -1, Value(UINT64_MAX), -1},
        {"upper case first", "B", "a", -1},
        {"UTF-16 order puts supplementary before U+FFFD", "\xF0\x9F\x98\x80", "\xEF\xBF\xBD", -1},
        {"prefix first", "ab", "abc", -1},
        {"dates by time", Date {1}, Date {2}, -1},
        {"arrays lexicographically", Array {1, 2}, Array {1, 3}, -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto c = row.a.compare(row.b);
        EXPECT_EQ(c < 0 ? -1 : c > 0 ? 1 : 0, row.order);
    }
}

TEST(Value, ConvertsScalarsByThePlatformRules)
{
    EXPECT_EQ(Value("5").intValue(), 5);
    EXPECT_EQ(Value("  -12abc").intValue(), -12);
    // Too large for 32 bits, the number stops at the maximum.
    EXPECT_EQ(Value("99999999999").intValue(), INT32_MAX);
    EXPECT_EQ(Value("x").intValue(), 0);
    EXPECT_EQ(Value(" 2.5e1").doubleValue(), 25.0);
    EXPECT_EQ(Value("YES").boolValue(), true);
    // The sign and the zeros are skipped, and the 1 makes it true.
    EXPECT_EQ(Value("-0001").boolValue(), true);
    EXPECT_EQ(Value("0").boolValue(), false);
    // The fraction is cut off, not rounded: 2.9 gives 2.
    EXPECT_EQ(Value(2.9).intValue(), 2);
    EXPECT_EQ(Value(true).doubleValue(), 1.0);
    // A collection has no number at all, which differs from the 0 that the unreadable text "x"
    // gives.
    EXPECT_EQ(Value(Array {}).intValue(), std::nullopt);
}

TEST(Value, DescribesInThePercentAtStyle)
{
    struct Row {
        const char* name;
        Value value;
        const char* text;
    };
    // A string standing alone is written bare; inside a collection it is quoted when empty or when
    // it holds a space or a dot, as "a b" and "x.y" do. Data is split into groups of four bytes,
    // so five bytes give "<0a0bff00 11>". A float is written with its own short digits, not those
    // of its widened double. Dates count seconds from the start of 2001, so 0 is that midnight.
    // The spaces inside nested collections are part of the expected text.
    const Row rows[] = {
        {"null", Value(), "<null>"},
        {"true", true, "1"},
        {"whole double", 1.0, "1"},
        {"fraction", 0.5, "0.5"},
        {"float", 0.1f, "0.1"},
        {"negative", -3, "-3"},
        {"big unsigned", Value(UINT64_MAX), "18446744073709551615"},
        {"string as is", "a b", "a b"},
        {"data", Data({0x0a, 0x0b, 0xff, 0x00, 0x11}), "<0a0bff00 11>"},
        {"date", Date {0}, "2001-01-01 00:00:00 +0000"},
        {"empty array", Array {}, "(\n)"},
        {"array", Array {1, "a b", ""}, "(\n    1,\n    \"a b\",\n    \"\"\n)"},
        {"dictionary sorted by key", Dictionary {{"b", 2}, {"a", "x.y"}}, "{\n    a = \"x.y\";\n    b = 2;\n}"},
        {"nested collections", Dictionary {{"a", Array {1}}}, "{\n    a =     (\n        1\n    );\n}"},
        {"array in array", Array {Value(Array {1})}, "(\n        (\n        1\n    )\n)"},
        {"set", Set {"a"}, "{(\n    a\n)}"},
        {"error", ErrorValue(platform::Error {"D", -1, "went wrong"}),
            "Error Domain=D Code=-1 \"went wrong\" UserInfo={NSLocalizedDescription=went wrong}"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.value.description(), row.text);
    }
    // Formatting with %@ gives the same text as description(), including the whole double written
    // as 1.
    EXPECT_EQ(format("v=%@", Value(Array {1.0})), "v=(\n    1\n)");
}

TEST(Value, CopiesShareAndStayUnchangedByLaterEdits)
{
    Dictionary d {{"a", 1}};
    Value first = d;
    // The edit comes after the first Value was made, so it may show only in the second: counts 1
    // and 2.
    d.set("b", 2);
    Value second = d;
    EXPECT_EQ(first.count(), 1u);
    EXPECT_EQ(second.count(), 2u);
    Value copy = second;
    EXPECT_EQ(copy.dictionary(), second.dictionary());
}
