// StringsTests: UTF-16 lengths and orderings, invalid UTF-8 replaced, the compare options, and the platform's string-to-number reads.
#include "platform/Foundation/Strings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace platform::foundation;

TEST(Strings, CountsAndConvertsUTF16)
{
    EXPECT_EQ(utf16Length("abc"), 3u);
    EXPECT_EQ(utf16Length("\xC3\xA9"), 1u);
    // A character above U+FFFF takes a surrogate pair, so these four bytes count as two units,
    // where the two bytes of "é" count as one.
    EXPECT_EQ(utf16Length("\xF0\x9F\x98\x80"), 2u);
    EXPECT_EQ(toUTF8(toUTF16("a\xC3\xA9\xF0\x9F\x98\x80")), "a\xC3\xA9\xF0\x9F\x98\x80");
    EXPECT_TRUE(isValidUTF8("a\xC3\xA9"));
    // 0xC3 calls for a continuation byte, and 0x28, a plain "(", is not one.
    EXPECT_FALSE(isValidUTF8("\xC3\x28"));
    EXPECT_FALSE(isValidUTF8("\xED\xA0\x80"));  // an encoded surrogate
}

TEST(Strings, ReplacesEachByteOutsideAValidSequenceAndKeepsTheRest)
{
    // U+FFFD, the replacement character, in UTF-8.
    const std::string kReplacement = "\xEF\xBF\xBD";
    struct Row {
        const char* name;
        std::string bytes;
        std::string expected;
    };
    // Each bad byte gets a replacement of its own, not each bad sequence: "ab" and two bytes of a
    // cut-off three-byte form end in two replacements. The literal "\x80" "b" is split because a
    // hex escape would otherwise take the "b" as another digit, and the text with a zero byte
    // gives its length because a C string would end there.
    const Row rows[] = {
        {"valid text is kept", "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
        {"empty", "", ""},
        {"a lone continuation byte", "a\x80" "b", "a" + kReplacement + "b"},
        {"a lead byte without its continuation", "\xC3(", kReplacement + "("},
        {"a sequence cut short by the end", "ab\xE2\x82", "ab" + kReplacement + kReplacement},
        {"an overlong form, byte by byte", "\xC0\xAF", kReplacement + kReplacement},
        {"an encoded surrogate", "\xED\xA0\x80x", kReplacement + kReplacement + kReplacement + "x"},
        {"past U+10FFFF", "\xF4\x90\x80\x80", kReplacement + kReplacement + kReplacement + kReplacement},
        {"bytes that start no sequence", "\xFF\xFE", kReplacement + kReplacement},
        {"a zero byte is text", std::string("a\0b", 3), std::string("a\0b", 3)},
        {"valid after invalid", "\x80\xC3\xA9", kReplacement + "\xC3\xA9"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string replaced = replacingInvalidUTF8(row.bytes);
        EXPECT_EQ(replaced, row.expected);
        // Whatever the input held, the result must itself be valid UTF-8.
        EXPECT_TRUE(isValidUTF8(replaced));
    }
}

TEST(Strings, ComparesWithTheRequestedOptions)
{
    constexpr auto kLiteral = StringCompareOptions::Literal;
    constexpr auto kSortRule = StringCompareOptions::CaseInsensitive | StringCompareOptions::Numeric;
    struct Row {
        const char* a;
        const char* b;
        StringCompareOptions options;
        int order;
    };
    // With Numeric, a run of digits counts as one number, so 9 comes before 10 and 010 equals 10;
    // literally, "9" sorts after "1". In the surrogate row the emoji begins with the unit 0xD83D,
    // below 0xFF21, so it sorts first although its code point is the higher one.
    const Row rows[] = {
        {"B", "a", kLiteral, -1},
        {"a", "B", kSortRule, -1},
        {"item9", "item10", kLiteral, 1},
        {"item9", "item10", kSortRule, -1},
        {"item010", "item10", kSortRule, 0},
        {"ABC", "abc", StringCompareOptions::CaseInsensitive, 0},
        {"x2y", "x2z", kSortRule, -1},
        {"", "a", kSortRule, -1},
        {"\xEF\xBC\xA1", "\xF0\x9F\x98\x80", kLiteral, 1},  // U+FF21 after a surrogate pair, by code units
        {"item2\xC3\xA9", "ITEM10", kSortRule, -1},   // one side ASCII, the other not
        {"\xC3\xA9", "~", kLiteral, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.a) + " vs " + row.b);
        auto c = compareStrings(row.a, row.b, row.options);
        // Only the sign of the comparison matters, so it is reduced to -1, 0 or 1 to match the
        // table.
        EXPECT_EQ(c < 0 ? -1 : c > 0 ? 1 : 0, row.order);
    }
}

TEST(Strings, ContainmentFoldsCaseAndFindsNothingEmpty)
{
    struct Row {
        const char* text;
        const char* part;
        bool contains;
    };
    // An empty part is never found, not even in empty text, unlike with std::string::find.
    const Row rows[] = {
        {"My Music", "music", true},
        {"My Music", "MY M", true},
        {"Stra\xC3\x9F" "e", "STRASSE", true},   // full folding: "ß" meets "ss"
        {"\xC3\x89" "cole", "\xC3\xA9", true},      // "É" holds "é"
        {"Music", "Music Box", false},
        {"Music", "", false},
        {"", "", false},
        {"Radio", "dia", false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(containsCaseInsensitive(row.text, row.part), row.contains) << row.text << " / " << row.part;
}

TEST(Strings, ReadsNumbersAsThePlatformDoes)
{
    // One below the smallest 64-bit integer stops at the limit and does not wrap round.
    EXPECT_EQ(stringIntegerValue("-9223372036854775809"), INT64_MIN);
    // Reading stops at the first character that cannot belong to the number.
    EXPECT_EQ(stringIntegerValue("+42 apples"), 42);
    EXPECT_EQ(stringIntValue("\t\n 7"), 7);
    EXPECT_EQ(stringDoubleValue("1e400"), HUGE_VAL);
    EXPECT_EQ(stringDoubleValue("-.5"), -0.5);
    EXPECT_EQ(stringDoubleValue("abc"), 0.0);
    EXPECT_TRUE(stringBoolValue("true"));
    // Blanks and leading zeros are passed over, and the 9 then decides.
    EXPECT_TRUE(stringBoolValue(" 0009"));
    EXPECT_FALSE(stringBoolValue("no"));
    EXPECT_FALSE(stringBoolValue(""));
}
