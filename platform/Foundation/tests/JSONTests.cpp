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
    Dictionary d {{"uid", 1}, {"dt", "d"}, {"i", true}, {"gid", 2}, {"B", 3}, {"a10", 4}, {"a2", 5}, {"a", 6}};
    EXPECT_EQ(JSON::write(d, JSONWriteOptions::SortedKeys).value(),
        "{\"a\":6,\"a2\":5,\"a10\":4,\"B\":3,\"dt\":\"d\",\"gid\":2,\"i\":true,\"uid\":1}");
    EXPECT_EQ(JSON::write(Dictionary {{"b", 1}, {"a", 2}}).value(), "{\"b\":1,\"a\":2}");
    // A device-reference shaped object, byte for byte.
    EXPECT_EQ(JSON::write(Dictionary {{"i", true}, {"dt", "d"}}, JSONWriteOptions::SortedKeys).value(),
        "{\"dt\":\"d\",\"i\":true}");
}

TEST(JSON, RefusesWhatHasNoJSONForm)
{
    const Value rows[] = {
        Dictionary {{1, "x"}},
        Array {Data({1})},
        Array {Date {0}},
        Set {1},
        std::nan(""),
        Array {HUGE_VAL},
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
    EXPECT_TRUE(array.isIdenticalTo(Array {int64_t(1), int64_t(-2), 2.5, true, Value(), "x/y\xC3\xA9"}));
    EXPECT_EQ(JSON::read("  \"top\" ").value(), Value("top"));
}

TEST(JSON, RoundTripsItsOwnTexts)
{
    Value value = Dictionary {{"n", "a/b\"c"}, {"list", Array {1, 2.25, false, Value()}}, {"d", Dictionary {{"x", -7}}}};
    auto text = JSON::write(value, JSONWriteOptions::SortedKeys).value();
    auto back = JSON::read(text);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, value);
}

TEST(JSON, RefusesMalformedText)
{
    const std::string deep(kMaxNestingDepth + 1, '[');
    const std::string rows[] = {
        "", "{", "[1,]", "{\"a\" 1}", "[1] x", "\"\xC3\x28\"", "\"\\ud800\"", "01", "NaN", deep + std::string(kMaxNestingDepth + 1, ']'),
    };
    for (const std::string& text : rows) {
        SCOPED_TRACE(text.substr(0, 20));
        auto value = JSON::read(text);
        ASSERT_FALSE(value);
        EXPECT_EQ(value.error().code, kPropertyListReadCorruptError);
        EXPECT_FALSE(value.error().message.empty());
    }
    std::string allowed = std::string(kMaxNestingDepth, '[') + std::string(kMaxNestingDepth, ']');
    EXPECT_TRUE(JSON::read(allowed));
}
