// DefaultsTextFormsTests: arrays, dictionaries and rectangles kept as text, and the product list's lines.
#include "DefaultsTextForms.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

using platform::foundation::Array;
using platform::foundation::Dictionary;
using platform::foundation::Value;

TEST(DefaultsTextForms, ArraysReadBackOrNotAtAll)
{
    EXPECT_EQ(arrayRawValue(Array()), "[]");
    EXPECT_EQ(arrayRawValue(Array{Value("a"), Value(2)}), "[\"a\",2]");
    // A NaN has no JSON form: the empty form, never a half-written text.
    EXPECT_EQ(arrayRawValue(Array{Value("a"), Value(std::numeric_limits<double>::quiet_NaN())}), "[]");

    struct Row {
        const char* text;
        std::optional<Array> expected;
    };
    // Valid JSON of another kind, such as {"a":1}, is refused like broken text. The empty text is
    // also no array, so a caller can tell it from "[]", which reads as an empty one.
    const Row rows[] = {
        {"[]", Array()},
        {"[\"a\",2]", Array{Value("a"), Value(2)}},
        {"not json", std::nullopt},
        {"{\"a\":1}", std::nullopt},
        {"", std::nullopt},
        {"[1,", std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(arrayFromRawValue(row.text), row.expected);
    }
}

TEST(DefaultsTextForms, DictionariesReadAllOrNothing)
{
    // The conversion answers nothing for a value that is not a number, and that is how an entry is
    // refused.
    const DictionaryValueConversion<double> asNumber = [](const Value& value) -> std::optional<double> {
        return value.isNumber() ? value.doubleValue() : std::nullopt;
    };
    const std::string mixed = dictionaryRawValue(Dictionary{{"gain", 1.5}, {"name", "Speakers"}});
    // "gain" converts but "name" does not, and the one refusal drops the whole result. The same
    // text read without a conversion keeps both entries.
    EXPECT_EQ(dictionaryFromRawValue<double>(mixed, asNumber), std::nullopt);
    EXPECT_EQ(dictionaryFromRawValue(mixed), (Dictionary{{"gain", 1.5}, {"name", "Speakers"}}));

    using Entries = std::vector<std::pair<std::string, double>>;
    // The typed form gives a list of pairs, not a dictionary. The whole number 1 is accepted as a
    // double.
    EXPECT_EQ(dictionaryFromRawValue<double>("{\"a\":1,\"b\":2.5}", asNumber), (Entries{{"a", 1}, {"b", 2.5}}));
    EXPECT_EQ(dictionaryFromRawValue<double>("{}", asNumber), Entries());
    // "[1]" and "\"text\"" are valid JSON but not dictionaries, so both readers must check the
    // outermost kind and not just whether the text parses.
    for (const char* text : {"[1]", "not json", "\"text\""}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(dictionaryFromRawValue<double>(text, asNumber), std::nullopt);
        EXPECT_EQ(dictionaryFromRawValue(text), std::nullopt);
    }
    // Infinity has no JSON form either, so the whole dictionary falls back to the empty form.
    EXPECT_EQ(dictionaryRawValue(Dictionary{{"bad", std::numeric_limits<double>::infinity()}}), "{}");
}

TEST(DefaultsTextForms, RectanglesFromAnyText)
{
    const CGRect rect = CGRectMake(10, 20, 30, 40);
    EXPECT_EQ(rectRawValue(rect), "{{10, 20}, {30, 40}}");
    EXPECT_TRUE(CGRectEqualToRect(rectFromRawValue(rectRawValue(rect)), rect));
    // A negative, a very small and a fractional number must come back exactly equal, so the text
    // has to keep enough digits.
    const CGRect fractional = CGRectMake(-0.5, 1e-3, 1234.25, 0);
    EXPECT_TRUE(CGRectEqualToRect(rectFromRawValue(rectRawValue(fractional)), fractional));

    struct Row {
        const char* text;
        CGRect expected;
    };
    // Numbers are taken in the order they appear, whatever the braces say. Missing ones become 0
    // and those after the fourth are ignored. A lone "-" or "." is no number and is passed over,
    // so in the last row 2 and 4 become x and y, and the size is 0.
    const Row rows[] = {
        {"", CGRectMake(0, 0, 0, 0)},
        {"garbage", CGRectMake(0, 0, 0, 0)},
        {"{{1, 2}}", CGRectMake(1, 2, 0, 0)},
        {"{{-1, +2}, {3.5, 4}}", CGRectMake(-1, 2, 3.5, 4)},
        {"{{1, 2}, {3, 4}, {5, 6}}", CGRectMake(1, 2, 3, 4)},
        {"{{-, 2}, {., 4}}", CGRectMake(2, 4, 0, 0)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_TRUE(CGRectEqualToRect(rectFromRawValue(row.text), row.expected));
    }
}

TEST(DefaultsTextForms, ProductListOnePairALine)
{
    EXPECT_EQ(productListDescription({}), "");
    // Quotes inside a name are escaped, and the line break stands between pairs with none at the
    // end. 4294967295 is the largest unsigned 32-bit number; written as signed it would come out
    // as -1.
    EXPECT_EQ(productListDescription({{"Buds", 8207}, {"Phones \"Max\"", 4294967295u}}),
        "(\"Buds\", 8207)\n(\"Phones \\\"Max\\\"\", 4294967295)");
}
