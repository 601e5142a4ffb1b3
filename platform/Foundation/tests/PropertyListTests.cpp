// PropertyListTests: XML and binary round trips, signed integers, dates and refusals.
#include "platform/Foundation/PropertyList.h"

#include "platform/Foundation/FoundationErrors.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace platform::foundation;

namespace {

Value sample()
{
    return Dictionary {
        {"flag", true},
        {"off", false},
        {"negative", -1},
        {"min", INT64_MIN},
        {"max", INT64_MAX},
        {"real", 1.0},
        {"fraction", -0.125},
        {"text", "a<&>\xC3\xA9\xF0\x9F\x98\x80"},
        {"empty", ""},
        {"data", Data({0, 1, 0xFF})},
        {"nothing", Data()},
        {"list", Array {1, Array {}, Dictionary {}}},
        {"when", Date {-86400.0}},
    };
}

} // namespace

TEST(PropertyList, RoundTripsEveryKindInBothFormats)
{
    for (PropertyListFormat format : {PropertyListFormat::XML, PropertyListFormat::Binary}) {
        SCOPED_TRACE(format == PropertyListFormat::XML ? "XML" : "binary");
        auto bytes = PropertyList::write(sample(), format);
        ASSERT_TRUE(bytes) << bytes.error().message;
        PropertyListFormat found;
        auto back = PropertyList::read(*bytes, &found);
        ASSERT_TRUE(back) << back.error().message;
        EXPECT_EQ(found, format);
        EXPECT_EQ(*back, sample()) << back->description();
        // Integers come back as SInt64 and reals as Float64, booleans as booleans.
        EXPECT_EQ(back->find("negative")->number()->type(), NumberType::SInt64);
        EXPECT_EQ(back->find("real")->number()->type(), NumberType::Float64);
        EXPECT_TRUE(back->find("flag")->isBoolean());
        EXPECT_EQ(back->dictionary()->keys(), sample().dictionary()->keys());
    }
}

TEST(PropertyList, KeepsDatesToTheFormatsPrecision)
{
    struct Row {
        double seconds;
        double xml;
        double binary;
    };
    const Row rows[] = {
        {0, 0, 0},
        {12.5, 12, 12.5},
        {-4.5, -5, -4.5},
        {-1.25, -2, -1.25},
        {0.25, 0, 0.25},
        {-0.5, -1, -0.5},
        {-0.000001, -1, -0.000001},
        {-0.1234567891, -1, -0.1234567891},
        {12.1234567891, 12, 12.1234567891},
        {7.0000001, 7, 7.0000001},
        {2e9, 2e9, 2e9},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.seconds);
        Value value = Array {Date {row.seconds}};
        auto xml = PropertyList::read(PropertyList::write(value, PropertyListFormat::XML).value());
        auto binary = PropertyList::read(PropertyList::write(value, PropertyListFormat::Binary).value());
        ASSERT_TRUE(xml && binary);
        EXPECT_EQ(xml->at(0)->date()->secondsSinceReferenceDate, row.xml);
        EXPECT_EQ(binary->at(0)->date()->secondsSinceReferenceDate, row.binary);
    }
}

TEST(PropertyList, RefusesValuesWithoutAPropertyListForm)
{
    const Value rows[] = {
        Value(),
        Array {Set {1}},
        Dictionary {{1, 2}},
        Array {std::string("a\0b", 3)},
        Array {URL::fromString("https://example.com/").value()},
        Array {Date {1e12}},
        Array {UINT64_MAX},
    };
    for (const Value& value : rows) {
        SCOPED_TRACE(value.description());
        auto bytes = PropertyList::write(value, PropertyListFormat::Binary);
        ASSERT_FALSE(bytes);
        EXPECT_EQ(bytes.error().code, kPropertyListWriteInvalidError);
    }
}

TEST(PropertyList, RefusesXMLWhoseTextIsNotOfItsType)
{
    const char* rows[] = {
        "<integer>x</integer>",
        "<integer>99999999999999999999999</integer>",
        "<integer>-</integer>",
        "<real>abc</real>",
        "<date>garbage</date>",
        "<date>2001-13-01T00:00:00Z</date>",
        "<data>!!!</data>",
        "<true>x</true>",
        "<dict><key>a</key></dict>",
        "<dict><string>a</string><true/></dict>",
        "<array><key>a</key></array>",
        "<array>text<true/></array>",
        "<array><unknown/></array>",
        "<string>a</string><string>b</string>",
    };
    for (const char* body : rows) {
        SCOPED_TRACE(body);
        std::string text = std::string("<?xml version=\"1.0\"?><plist version=\"1.0\">") + body + "</plist>";
        auto value = PropertyList::read(Data::fromString(text));
        ASSERT_FALSE(value);
        EXPECT_EQ(value.error().code, kPropertyListReadCorruptError);
    }
    // The document's own entities are not expanded, so they cannot multiply.
    EXPECT_FALSE(PropertyList::read(Data::fromString(
        "<?xml version=\"1.0\"?><!DOCTYPE plist [<!ENTITY e \"x\">]><plist><string>&e;</string></plist>")));

    auto spaced = PropertyList::read(Data::fromString(
        "<?xml version=\"1.0\"?><plist version=\"1.0\"><!-- a note --><dict>\n\t<key>d</key><data>\n\tAAEC\n</data>"
        "<key>r</key><real>+infinity</real><key>n</key><integer> -12 </integer></dict></plist>"));
    ASSERT_TRUE(spaced) << spaced.error().message;
    EXPECT_EQ(*spaced, Value(Dictionary {{"d", Data({0, 1, 2})}, {"r", HUGE_VAL}, {"n", -12}}));
}

TEST(PropertyList, RefusesMalformedBytes)
{
    auto valid = PropertyList::write(sample(), PropertyListFormat::Binary).value();
    std::vector<uint8_t> truncated(valid.begin(), valid.end() - 10);
    // Deep enough that building the tree at all would exhaust the stack when it is freed.
    std::string deep = "<?xml version=\"1.0\"?><plist version=\"1.0\">";
    for (int i = 0; i < 200000; ++i)
        deep += "<array>";
    for (int i = 0; i < 200000; ++i)
        deep += "</array>";
    deep += "</plist>";
    const std::vector<uint8_t> rows[] = {
        {},
        {'h', 'e', 'l', 'l', 'o'},
        {'b', 'p', 'l', 'i', 's', 't', '0', '0'},
        truncated,
        std::vector<uint8_t>(deep.begin(), deep.end()),
        std::vector<uint8_t>(std::begin("<?xml version=\"1.0\"?><plist><dict><key>a</key></plist>"),
            std::end("<?xml version=\"1.0\"?><plist><dict><key>a</key></plist>") - 1),
    };
    for (const auto& bytes : rows) {
        SCOPED_TRACE(bytes.size());
        auto value = PropertyList::read(bytes);
        ASSERT_FALSE(value);
        EXPECT_EQ(value.error().code, kPropertyListReadCorruptError);
    }
}
