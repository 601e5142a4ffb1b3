// PropertyListTests: XML and binary round trips, signed integers, dates and refusals.
#include "platform/Foundation/PropertyList.h"

#include "platform/Foundation/FoundationErrors.h"

#include <gtest/gtest.h>

#include <cstdio>

#include <bit>
#include <cmath>
#include <optional>
#include <string>

using namespace platform::foundation;

namespace {

// Covers the property list kinds with awkward cases of each: both ends of the signed range, a real
// with a whole value that must not turn into an integer, text with markup characters and with
// two-byte and four-byte UTF-8, and empty strings, data and containers. The date is a whole number
// of seconds because XML keeps no fractions; with one, the XML round trip would not compare equal.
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

// Puts the body inside an array, so the value under test is at(0) and libplistText can find it
// between the array tags.
std::string document(const std::string& body)
{
    return "<?xml version=\"1.0\"?><plist version=\"1.0\"><array>" + body + "</array></plist>";
}

// libplist's reading of a one-value array, as it writes that value back in
// XML ("<integer>18446744073709551615</integer>"); nothing if it refuses.
std::optional<std::string> libplistText(const std::string& bytes)
{
    // Stays null when parsing fails, which is how a refusal is recognised below; the return codes
    // are not looked at.
    plist_t root = nullptr;
    if (bytes.starts_with("bplist"))
        plist_from_bin(bytes.data(), static_cast<uint32_t>(bytes.size()), &root);
    else
        plist_from_xml(bytes.data(), static_cast<uint32_t>(bytes.size()), &root);
    if (!root)
        return std::nullopt;
    char* xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(root, &xml, &length);
    // Copies the text out, so that both the buffer and the tree can be freed before it is taken
    // apart.
    std::string text(xml, length);
    plist_to_xml_free(xml);
    plist_free(root);
    // 7 is the length of "<array>", so `start` is the first character after the tag. The search
    // for the closing tag runs from the end.
    size_t start = text.find("<array>") + 7, end = text.rfind("</array>");
    std::string value = text.substr(start, end - start);
    // Removes the line breaks and indentation that libplist adds between elements. It would also
    // strip them from inside a string, so this helper suits numbers and not arbitrary text.
    std::erase_if(value, [](char c) { return c == '\n' || c == '\t'; });
    return value;
}

// Passes the length explicitly, because binary property lists contain zero bytes that would
// otherwise end the string early.
std::string bytesOf(const Data& data)
{
    return std::string(reinterpret_cast<const char*>(data.bytes().data()), data.size());
}

} // namespace

TEST(PropertyList, RoundTripsEveryKindInBothFormats)
{
    for (PropertyListFormat format : {PropertyListFormat::XML, PropertyListFormat::Binary}) {
        SCOPED_TRACE(format == PropertyListFormat::XML ? "XML" : "binary");
        auto bytes = PropertyList::write(sample(), format);
        ASSERT_TRUE(bytes) << bytes.error().message;
        // Filled in by read, which is not told the format and has to recognise it from the bytes.
        PropertyListFormat found;
        auto back = PropertyList::read(*bytes, &found);
        ASSERT_TRUE(back) << back.error().message;
        EXPECT_EQ(found, format);
        // The -1 goes in as an SInt32 and comes back as an SInt64, so this equality is one of
        // numeric value and not of type. The types are checked separately below.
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
    // XML dates have whole seconds and round down, not towards zero: -4.5 becomes -5, and even
    // -0.000001 becomes -1, where truncation would give -4 and 0. Binary stores the double itself,
    // so its column repeats the input. The last row lies at about 2.98e9 in Unix seconds, beyond
    // what a signed 32-bit time can hold.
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
        // Exact comparison is intended: binary must return the same double, and the XML results
        // are whole numbers.
        EXPECT_EQ(xml->at(0)->date()->secondsSinceReferenceDate, row.xml);
        EXPECT_EQ(binary->at(0)->date()->secondsSinceReferenceDate, row.binary);
    }
}

TEST(PropertyList, RefusesValuesWithoutAPropertyListForm)
{
    // A null, a set, a number as key, a string with a zero character, a URL and a date some 31,700
    // years after the reference date. Most sit inside a container, so the check has to reach
    // nested values. The string is given its length because the literal would otherwise end at the
    // zero.
    const Value rows[] = {
        Value(),
        Array {Set {1}},
        Dictionary {{1, 2}},
        Array {std::string("a\0b", 3)},
        Array {URL::fromString("https://example.com/").value()},
        Array {Date {1e12}},
    };
    for (const Value& value : rows) {
        SCOPED_TRACE(value.description());
        auto bytes = PropertyList::write(value, PropertyListFormat::Binary);
        ASSERT_FALSE(bytes);
        EXPECT_EQ(bytes.error().code, kPropertyListWriteInvalidError);
    }
}

// XML holds no control character but tab and newline, and only UTF-8 text:
// such a string or key is refused as XML, saying which; what XML is written
// reads back as it was.
TEST(PropertyList, WritesAsXMLOnlyWhatReadsBackAndSaysWhatItCannotHold)
{
    struct Row {
        std::string name;
        Value value;
        std::string refusal;   // Empty: written, and read back equal.
    };
    std::vector<Row> rows;
    // Starts at 1 because the zero character is refused in either format, as the test above shows.
    for (int c = 1; c < 0x20; ++c) {
        const std::string text = "a" + std::string(1, char(c)) + "b";
        // Room for "U+0001", which is six characters, and the terminating zero.
        char code[8];
        std::snprintf(code, sizeof code, "U+%04X", unsigned(c));
        // Carriage return is among the refused ones: XML parsers turn it into a newline when
        // reading, so the text would not come back as it was.
        const std::string refusal = c == '\t' || c == '\n' ? "" : std::string("it holds the control character ") + code;
        // Each character is tried both as a value and as a key, since a writer that checked only
        // values would let a bad key through.
        rows.push_back({"a string with " + std::string(code), Array {text}, refusal});
        rows.push_back({"a key with " + std::string(code), Dictionary {{text, 1}}, refusal});
    }
    // Length alone is no reason to refuse a key's value, so this row must round-trip.
    rows.push_back({"10 KB of text", Dictionary {{"id", std::string(10240, 'x')}}, ""});
    // The bytes FF and FE never occur in UTF-8.
    rows.push_back({"invalid UTF-8", Array {std::string("org.\xff\xfe")}, "it is not UTF-8 text"});
    rows.push_back({"markup characters", Array {std::string("<a & \"b\">")}, ""});
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto xml = PropertyList::write(row.value, PropertyListFormat::XML);
        if (!row.refusal.empty()) {
            ASSERT_FALSE(xml);
            EXPECT_EQ(xml.error().code, kPropertyListWriteInvalidError);
            EXPECT_NE(xml.error().message.find("cannot be written as XML: " + row.refusal), std::string::npos) << xml.error().message;
            // A refused row has no bytes to read back.
            continue;
        }
        ASSERT_TRUE(xml) << xml.error().message;
        EXPECT_EQ(PropertyList::read(*xml).value(), row.value);
    }
}

TEST(PropertyList, RefusesXMLWhoseTextIsNotOfItsType)
{
    // Each row is well-formed XML with one thing wrong: a number, date or base64 text that does
    // not parse, content in an element that takes none, a key without its value or a value without
    // its key, stray text, an unknown element, or two roots. An integer too large for 64 bits has
    // to be refused and not clamped.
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
        // Does not use document(), because its array would make the two strings of the last row
        // legal.
        std::string text = std::string("<?xml version=\"1.0\"?><plist version=\"1.0\">") + body + "</plist>";
        auto value = PropertyList::read(Data::fromString(text));
        ASSERT_FALSE(value);
        EXPECT_EQ(value.error().code, kPropertyListReadCorruptError);
    }
    // The document's own entities are not expanded, so they cannot multiply.
    EXPECT_FALSE(PropertyList::read(Data::fromString(
        "<?xml version=\"1.0\"?><!DOCTYPE plist [<!ENTITY e \"x\">]><plist><string>&e;</string></plist>")));

    // The counterpart to the refusals: comments, line breaks inside base64 and spaces around an
    // integer are all accepted. "AAEC" gives the bytes 0, 1 and 2 despite the whitespace around
    // it, and "+infinity" is a valid real.
    auto spaced = PropertyList::read(Data::fromString(
        "<?xml version=\"1.0\"?><plist version=\"1.0\"><!-- a note --><dict>\n\t<key>d</key><data>\n\tAAEC\n</data>"
        "<key>r</key><real>+infinity</real><key>n</key><integer> -12 </integer></dict></plist>"));
    ASSERT_TRUE(spaced) << spaced.error().message;
    EXPECT_EQ(*spaced, Value(Dictionary {{"d", Data({0, 1, 2})}, {"r", HUGE_VAL}, {"n", -12}}));
}

TEST(PropertyList, RefusesMalformedBytes)
{
    auto valid = PropertyList::write(sample(), PropertyListFormat::Binary).value();
    // A binary property list ends in a 32-byte trailer that says where the object table is.
    // Dropping 10 bytes leaves a correct header and damaged bookkeeping at the end.
    std::vector<uint8_t> truncated(valid.begin(), valid.end() - 10);
    // Deep enough that building the tree at all would exhaust the stack when it is freed.
    std::string deep = "<?xml version=\"1.0\"?><plist version=\"1.0\">";
    // All the tags are balanced, so the depth is the only reason to refuse this text, and it has
    // to be noticed before a tree is built.
    for (int i = 0; i < 200000; ++i)
        deep += "<array>";
    for (int i = 0; i < 200000; ++i)
        deep += "</array>";
    deep += "</plist>";
    // The rows run from no bytes at all, through text that is neither format and a binary header
    // with nothing after it, to the cut, over-deep and badly nested documents.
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
        // The size stands in for a name, since the bytes themselves would be unreadable or very
        // long in a failure message.
        SCOPED_TRACE(bytes.size());
        auto value = PropertyList::read(bytes);
        ASSERT_FALSE(value);
        EXPECT_EQ(value.error().code, kPropertyListReadCorruptError);
    }
}

TEST(PropertyList, ReadsXMLIntegersAcrossTheSixtyFourBitRange)
{
    struct Row {
        const char* text;
        std::optional<Value> expected; // Nothing where it is refused.
    };
    // 9223372036854775808 is 2^63, one more than INT64_MAX, so from there on the number has to be
    // unsigned. The accepted range thus runs from INT64_MIN to UINT64_MAX, and one step beyond
    // either end is refused.
    const Row rows[] = {
        {"9223372036854775807", INT64_MAX},
        {"9223372036854775808", uint64_t(1) << 63},
        {"18446744073709551615", UINT64_MAX},
        {"-9223372036854775808", INT64_MIN},
        {"+42", int64_t(42)},
        // libplist turns these into UINT64_MAX and INT64_MAX: another value.
        {"18446744073709551616", std::nullopt},
        {"-9223372036854775809", std::nullopt},
        {"-18446744073709551615", std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        std::string xml = document(std::string("<integer>") + row.text + "</integer>");
        auto value = PropertyList::read(Data::fromString(xml));
        if (!row.expected) {
            ASSERT_FALSE(value) << value->description();
            EXPECT_EQ(value.error().code, kPropertyListReadCorruptError);
            // Bad text such as "x" gives the same error code, so the message is what shows that
            // the range was the reason.
            EXPECT_NE(value.error().message.find("beyond the 64-bit range"), std::string::npos) << value.error().message;
            continue;
        }
        ASSERT_TRUE(value) << value.error().message;
        const Number* number = value->at(0)->number();
        ASSERT_TRUE(number);
        EXPECT_TRUE(value->at(0)->isIdenticalTo(*row.expected)) << value->description();
        EXPECT_EQ(number->isUnsigned(), row.expected->number()->isUnsigned());
        // libplist serves as a second, independent reader: what it makes of the same document must
        // have the same decimal text as our number. For "+42" both give 42.
        EXPECT_EQ(libplistText(xml), "<integer>" + number->description() + "</integer>");
    }
}

TEST(PropertyList, WritesIntegersAboveINT64MAXAsPeersReadThem)
{
    // Includes UINT64_MAX and -1 together because both are 64 one-bits: only the recorded
    // signedness keeps them apart.
    const Value integers = Array {INT64_MAX, uint64_t(1) << 63, UINT64_MAX, INT64_MIN, int64_t(-1)};
    const std::string texts = "<integer>9223372036854775807</integer><integer>9223372036854775808</integer>"
                              "<integer>18446744073709551615</integer><integer>-9223372036854775808</integer>"
                              "<integer>-1</integer>";
    for (PropertyListFormat format : {PropertyListFormat::XML, PropertyListFormat::Binary}) {
        SCOPED_TRACE(format == PropertyListFormat::XML ? "XML" : "binary");
        auto bytes = PropertyList::write(integers, format);
        ASSERT_TRUE(bytes) << bytes.error().message;
        auto back = PropertyList::read(*bytes);
        ASSERT_TRUE(back) << back.error().message;
        EXPECT_TRUE(back->isIdenticalTo(integers)) << back->description();
        EXPECT_TRUE(back->at(2)->number()->isUnsigned());
        EXPECT_FALSE(back->at(4)->number()->isUnsigned());
        // Both formats must give the same texts, so this covers the binary encoding as another
        // reader understands it, not just as our own reader does.
        EXPECT_EQ(libplistText(bytesOf(*bytes)), texts);
    }
    // The binary form is the platform's: a 16-byte integer, its high half zero.
    std::string binary = bytesOf(PropertyList::write(Array {UINT64_MAX}, PropertyListFormat::Binary).value());
    // In the marker byte 0x14 the 1 means integer and the 4 means 2^4 = 16 bytes, stored with the
    // high half first. An eight-byte integer of all one-bits would be read as -1, hence the wider
    // form. The zeros are built with a count because a literal would stop at the first one.
    EXPECT_NE(binary.find(std::string("\x14") + std::string(8, '\0') + std::string(8, '\xFF')), std::string::npos);
}

TEST(PropertyList, ReadsXMLRealsBeyondTheDoubleRangeAsInfinitiesAndSignedZeros)
{
    struct Row {
        const char* text;
        double expected;
    };
    // 1.7976931348623157e308 is the largest double and must survive, while the same number ending
    // in 159 rounds up to infinity. At the other end 4.94e-324 is the smallest double above zero;
    // 2.4e-324 is less than half of it and rounds to zero. Underflow keeps the sign, so -1e-400
    // gives -0.0. The long row reaches the same underflow without an exponent.
    const Row rows[] = {
        {"1e400", HUGE_VAL},
        {"-1e400", -HUGE_VAL},
        {"1.7976931348623159e308", HUGE_VAL},
        {"1.7976931348623157e308", 1.7976931348623157e308},
        {"-1.7976931348623157e308", -1.7976931348623157e308},
        {"4.9406564584124654e-324", 4.9406564584124654e-324},
        {"-4.9406564584124654e-324", -4.9406564584124654e-324},
        {"2.4e-324", 0.0},
        {"1e-400", 0.0},
        {"-1e-400", -0.0},
        {"-0.0", -0.0},
        {"+1e400", HUGE_VAL},
        {"0.00000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
         "00000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
         "00000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
         "0000000000000000000000001",
            0.0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        std::string xml = document(std::string("<real>") + row.text + "</real>");
        auto value = PropertyList::read(Data::fromString(xml));
        ASSERT_TRUE(value) << value.error().message;
        ASSERT_TRUE(value->at(0)->number());
        double real = value->at(0)->number()->doubleValue();
        // Compares bits because 0.0 == -0.0 is true, and a lost sign would go unnoticed.
        EXPECT_EQ(std::bit_cast<uint64_t>(real), std::bit_cast<uint64_t>(row.expected)) << real;
        // libplist reads each the same way.
        plist_t root = nullptr;
        plist_from_xml(xml.data(), static_cast<uint32_t>(xml.size()), &root);
        ASSERT_TRUE(root);
        // Starts at a value that no row expects, so a call that left it unset would fail the
        // comparison.
        double oracle = 1;
        plist_get_real_val(plist_array_get_item(root, 0), &oracle);
        plist_free(root);
        EXPECT_EQ(std::bit_cast<uint64_t>(oracle), std::bit_cast<uint64_t>(row.expected)) << oracle;
    }
}

TEST(PropertyList, ReadsXMLDatesWithTheirSmallerUnitsLeftOut)
{
    struct Row {
        const char* text;
        std::optional<double> unixSeconds; // Nothing where it is refused.
    };
    // Midnight UTC on 1 January 2011 in Unix seconds; the expected times are offsets from it.
    constexpr double kNewYear2011 = 1293840000;
    // Units can be left out from the right only, and a missing one takes its lowest value:
    // "2011-03" is 1 March, 31 + 28 = 59 days into the year. Once there is a "T", an hour and the
    // closing "Z" are both required; without a time the "Z" is optional. Fields have a fixed
    // width, so "2011-1-01" and "12:3" are refused, as are month 00, hour 24 and a space in place
    // of the "T".
    const Row rows[] = {
        {"2011-01-01T12:30:15Z", kNewYear2011 + 12 * 3600 + 30 * 60 + 15},
        {"2011-01-01T12:30Z", kNewYear2011 + 12 * 3600 + 30 * 60},
        {"2011-01-01T12Z", kNewYear2011 + 12 * 3600},
        {"2011-01-01", kNewYear2011},
        {"2011-01-01Z", kNewYear2011},
        {"2011-03", kNewYear2011 + (31 + 28) * 86400},
        {"2011", kNewYear2011},
        {" 2011-01-02 ", kNewYear2011 + 86400},
        {"2011-01-01T12", std::nullopt},
        {"2011-01-01T12:30:15", std::nullopt},
        {"2011-01-01T", std::nullopt},
        {"2011-01-01TZ", std::nullopt},
        {"2011-01-01T12:3Z", std::nullopt},
        {"2011-1-01", std::nullopt},
        {"2011-01-01 12:00:00Z", std::nullopt},
        {"2011-00", std::nullopt},
        {"2011-01-01T24Z", std::nullopt},
        {"20110101", std::nullopt},
        {"201", std::nullopt},
        {"", std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        auto value = PropertyList::read(Data::fromString(document(std::string("<date>") + row.text + "</date>")));
        if (!row.unixSeconds) {
            ASSERT_FALSE(value) << value->description();
            EXPECT_EQ(value.error().code, kPropertyListReadCorruptError);
            continue;
        }
        ASSERT_TRUE(value) << value.error().message;
        ASSERT_TRUE(value->at(0)->date());
        // The expected times are whole seconds, which a double holds exactly at this size, so no
        // tolerance is needed.
        EXPECT_EQ(value->at(0)->date()->unixSeconds(), *row.unixSeconds);
    }
}
