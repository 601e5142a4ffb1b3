// JSONTests: byte-exact compact texts, the platform's key order, reading and refusals.
#include "platform/Foundation/JSON.h"

#include "platform/Foundation/FoundationErrors.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace platform::foundation;

TEST(JSON, WritesCompactTextAsThePlatformDoes)
{
    struct Row {
        const char* name;
        Value value;
        const char* text;
    };
    // Whole doubles are written as integers while they are in integer range, and 1e20 falls back
    // to an exponent. A float is shortened by its own precision: widened to double first, 0.1f
    // would print as 0.10000000149011612. The separator literal is split before "b" because b is a
    // hex digit and would otherwise join the \xA8 escape.
    const Row rows[] = {
        {"booleans apart from numbers", Array {true, false, 1, 0}, "[true,false,1,0]"},
        {"whole doubles without fraction", Array {1.0, -2.0, 0.5, 0.1}, "[1,-2,0.5,0.1]"},
        {"shortest exact double", 0.1 + 0.2, "0.30000000000000004"},
        {"whole doubles in integer range", Array {1e15, -4e18}, "[1000000000000000,-4000000000000000000]"},
        {"whole doubles beyond it", 1e20, "1e+20"},
        {"float shortest as float", 0.1f, "0.1"},
        {"large integers exact", Array {INT64_MIN, UINT64_MAX}, "[-9223372036854775808,18446744073709551615]"},
        {"slash escaped", "a/b", "\"a\\/b\""},
        {"quotes, backslash and controls", "\"\\\n\t\x01", "\"\\\"\\\\\\n\\t\\u0001\""},
        {"non-ASCII as UTF-8", "\xC3\xA9", "\"\xC3\xA9\""},
        {"line and paragraph separators escaped", "a\xE2\x80\xA8" "b\xE2\x80\xA9", "\"a\\u2028b\\u2029\""},
        {"other punctuation of their block as UTF-8", "\xE2\x80\xA6\xE2\x80\xAA", "\"\xE2\x80\xA6\xE2\x80\xAA\""},
        {"beyond the first plane as UTF-8", "\xF0\x9F\x8E\xB5", "\"\xF0\x9F\x8E\xB5\""},
        {"null", Value(), "null"},
        {"nested", Dictionary {{"a", Array {}}, {"b", Dictionary {}}}, "{\"a\":[],\"b\":{}}"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto text = JSON::write(row.value, JSONWriteOptions::SortedKeys);
        ASSERT_TRUE(text) << text.error().message;
        EXPECT_EQ(*text, row.text);
    }
}

TEST(JSON, SortsKeysNumericallyAndWithoutCase)
{
    // Runs of digits compare as numbers, so a2 comes before a10, and case is ignored, so B stands
    // between a10 and dt.
    Dictionary d {{"uid", 1}, {"dt", "d"}, {"i", true}, {"gid", 2}, {"B", 3}, {"a10", 4}, {"a2", 5}, {"a", 6}};
    EXPECT_EQ(JSON::write(d, JSONWriteOptions::SortedKeys).value(),
        "{\"a\":6,\"a2\":5,\"a10\":4,\"B\":3,\"dt\":\"d\",\"gid\":2,\"i\":true,\"uid\":1}");
    // Without the option, keys keep their insertion order.
    EXPECT_EQ(JSON::write(Dictionary {{"b", 1}, {"a", 2}}).value(), "{\"b\":1,\"a\":2}");
    // A device-reference shaped object, byte for byte.
    EXPECT_EQ(JSON::write(Dictionary {{"i", true}, {"dt", "d"}}, JSONWriteOptions::SortedKeys).value(),
        "{\"dt\":\"d\",\"i\":true}");
}

TEST(JSON, RefusesWhatHasNoJSONForm)
{
    // These values are ordinary in a property list or in memory but cannot be expressed in JSON: a
    // key that is a number, data, dates, sets, NaN and infinity. In the string rows, ED A0 80 and
    // ED B0 80 are the surrogates U+D800 and U+DC00 encoded as if they were characters, and E2 80
    // lacks the third byte its lead announces.
    const Value rows[] = {
        Dictionary {{1, "x"}},
        Array {Data({1})},
        Array {Date {0}},
        Set {1},
        std::nan(""),
        Array {HUGE_VAL},
        // An unpaired surrogate, as a string or as a key, and a truncated sequence.
        Array {"a\xED\xA0\x80"},
        Dictionary {{"\xED\xB0\x80", 1}},
        Value("\xE2\x80"),
    };
    for (const Value& value : rows) {
        SCOPED_TRACE(value.description());
        auto text = JSON::write(value);
        ASSERT_FALSE(text);
        EXPECT_EQ(text.error().domain, kCocoaErrorDomain);
        EXPECT_EQ(text.error().code, kPropertyListWriteInvalidError);
    }
}

TEST(JSON, ReadsValuesWithTheirKinds)
{
    auto value = JSON::read(R"({"a":[1,-2,2.5,true,null,"x\/y\u00e9"],"b":18446744073709551615,"a":{"k":1}})");
    ASSERT_TRUE(value) << value.error().message;
    const Value* b = value->find("b");
    ASSERT_TRUE(b && b->number());
    EXPECT_EQ(b->number()->uint64Value(), UINT64_MAX);
    // The repeated key keeps its last value and its first place.
    ASSERT_TRUE(value->find("a")->isDictionary());
    EXPECT_EQ(value->dictionary()->keys(), (std::vector<Value> {"a", "b"}));

    auto array = JSON::read(R"([1,-2,2.5,true,null,"x\/y\u00e9"])").value();
    // isIdenticalTo also tells kinds apart, which plain equality does not do: there 1 and `true`
    // can match, as dictionary keys show.
    EXPECT_TRUE(array.isIdenticalTo(Array {int64_t(1), int64_t(-2), 2.5, true, Value(), "x/y\xC3\xA9"}));
    // A text may be a bare value with no array or object around it, and white space on either side
    // is accepted.
    EXPECT_EQ(JSON::read("  \"top\" ").value(), Value("top"));
}

TEST(JSON, RoundTripsItsOwnTexts)
{
    Value value = Dictionary {{"n", "a/b\"c"}, {"list", Array {1, 2.25, false, Value()}}, {"d", Dictionary {{"x", -7}}}};
    auto text = JSON::write(value, JSONWriteOptions::SortedKeys).value();
    auto back = JSON::read(text);
    ASSERT_TRUE(back);
    // Plain equality fits here, because the int 1 that was written comes back as a 64-bit integer.
    EXPECT_EQ(*back, value);
}

TEST(JSON, RefusesMalformedText)
{
    // One level more than allowed. The row below closes every bracket again, so depth is the sole
    // reason to refuse it.
    const std::string deep(kMaxNestingDepth + 1, '[');
    const std::string rows[] = {
        "", "{", "[1,]", "{\"a\" 1}", "[1] x", "\"\xC3\x28\"", "\"\\ud800\"", "01", "NaN", deep + std::string(kMaxNestingDepth + 1, ']'),
    };
    for (const std::string& text : rows) {
        // Shortened, since the deep row would flood the trace with brackets.
        SCOPED_TRACE(text.substr(0, 20));
        auto value = JSON::read(text);
        ASSERT_FALSE(value);
        EXPECT_EQ(value.error().code, kPropertyListReadCorruptError);
        EXPECT_FALSE(value.error().message.empty());
    }
    // Nesting of exactly kMaxNestingDepth is still read, which pins the limit from both sides.
    std::string allowed = std::string(kMaxNestingDepth, '[') + std::string(kMaxNestingDepth, ']');
    EXPECT_TRUE(JSON::read(allowed));
}

TEST(JSON, RefusesARawNULWhereverItStands)
{
    struct Row {
        const char* name;
        std::string text;
        // Zero-based position of the NUL byte in the text, which the error message must name.
        size_t offset;
    };
    using namespace std::string_literals;
    // The s suffix keeps a string's full length; made from a plain char pointer, it would end at
    // the first NUL. Where a digit follows, the literal is split, because "\0123" would read as
    // the octal escape \012 and a 3.
    const Row rows[] = {
        {"before a value", "\0"s "123", 0},
        {"inside a number", "12\0"s "3", 2},
        {"inside a string", "[\"a\0b\"]"s, 3},
        {"inside a key", "{\"a\0\":1}"s, 3},
        {"after a number", "123\0"s, 3},
        {"between two objects", "{\"a\":1}\0{\"b\":2}"s, 7},
        {"in the white space after a value", "[1] \0"s, 4},
        {"alone", "\0"s, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto value = JSON::read(row.text);
        ASSERT_FALSE(value) << value->description();
        EXPECT_EQ(value.error().code, kPropertyListReadCorruptError);
        // The colon is part of the search so that offset 3 does not match a message about offset
        // 30.
        EXPECT_NE(value.error().message.find("offset " + std::to_string(row.offset) + ":"), std::string::npos)
            << value.error().message;
    }
    // Written as an escape, a NUL is an ordinary character of a string.
    EXPECT_EQ(JSON::read(R"(["a\u0000b"])").value(), Value(Array {std::string("a\0b", 3)}));
}

TEST(JSON, ReadsNumbersAtTheEdgesOfTheirRanges)
{
    struct Row {
        const char* text;
        Value expected;
    };
    // An integer is read as signed while it fits, as unsigned up to UINT64_MAX, and as a double
    // past either end: INT64_MIN - 1 rounds to -2^63. "-0" is an integer and loses its sign,
    // "-0.0" is a double and keeps it. Numbers too small for a double become a zero of the same
    // sign instead of an error.
    const Row rows[] = {
        {"9223372036854775807", INT64_MAX},
        {"9223372036854775808", uint64_t(1) << 63},
        {"18446744073709551615", UINT64_MAX},
        {"18446744073709551616", 18446744073709551616.0},
        {"-9223372036854775808", INT64_MIN},
        {"-9223372036854775809", -9223372036854775808.0},
        {"-0", int64_t(0)},
        {"-0.0", -0.0},
        {"1.7976931348623157e308", 1.7976931348623157e308},
        {"-1.7976931348623157e308", -1.7976931348623157e308},
        {"4.9e-324", 4.9e-324},
        {"-4.9e-324", -4.9e-324},
        {"1e-400", 0.0},
        {"-1e-400", -0.0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        auto value = JSON::read(row.text);
        ASSERT_TRUE(value) << value.error().message;
        ASSERT_TRUE(value->number());
        EXPECT_TRUE(value->isIdenticalTo(row.expected)) << value->description();
        EXPECT_EQ(value->number()->isUnsigned(), row.expected.number()->isUnsigned());
        // Zeros of either sign compare equal as doubles, so the sign is checked separately.
        EXPECT_EQ(std::signbit(value->number()->doubleValue()), std::signbit(row.expected.number()->doubleValue()));
    }
}

TEST(JSON, SaysWhyItRefusesTextInPlainWords)
{
    // An infinity has no JSON form, so it is not read as one either.
    struct Row {
        const char* text;
        const char* message;
    };
    // The offset is that of the last byte of the offending token: "1e400" fills bytes 0 to 4 and
    // is reported at 4, and one bracket and a minus sign move that to 6. 1.7976931348623159e308 is
    // just far enough above the largest double to round to infinity. Whole messages are compared,
    // so a change of wording must be made here too.
    const Row rows[] = {
        {"1e400", "JSON text is malformed at offset 4: the number '1e400' is beyond the double range"},
        {"[-1e400]", "JSON text is malformed at offset 6: the number '-1e400' is beyond the double range"},
        {"1.7976931348623159e308", "JSON text is malformed at offset 21: the number '1.7976931348623159e308' is beyond the double range"},
        {"[1,x]", "JSON text is malformed at offset 3: invalid literal; last read: '1,x'"},
        {"{\"a\" 1}", "JSON text is malformed at offset 5: unexpected number literal; expected ':'"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        auto value = JSON::read(row.text);
        ASSERT_FALSE(value) << value->description();
        EXPECT_EQ(value.error().message, row.message);
    }
}

TEST(JSON, KeepsTheSignOfANegativeZero)
{
    auto text = JSON::write(Array {-0.0, 0.0}).value();
    // The negative zero needs its fraction: written as "-0" it would be read back as the integer
    // 0. A positive zero is shortened like other whole doubles.
    EXPECT_EQ(text, "[-0.0,0]");
    auto back = JSON::read(text).value();
    EXPECT_TRUE(std::signbit(back.at(0)->number()->doubleValue()));
    EXPECT_TRUE(back.at(0)->number()->isFloatingPoint());
}
