// The settings rewrite of the one unit that keeps integer modes as texts: the integer grammar, the walk through
// nested values, the state chunk with its XML and the JSON inside, and input of the wrong shape coming back
// byte for byte.
#include "FarunitHostSettingsNormalizer.h"

#include "platform/Foundation/JSON.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using farunit::host::integerFromText;
using farunit::host::normalizeModeJSON;
using farunit::host::normalizePresetsJSON;
using farunit::host::normalizeStateChunk;
using farunit::host::normalizedSettings;
using farunit::host::normalizedUnitUid;
using platform::foundation::Array;
using platform::foundation::Data;
using platform::foundation::Dictionary;
using platform::foundation::Value;

Data chunkOf(std::string_view xml, size_t extraZeros = 0, uint32_t lengthField = 0xFFFFFFFF)
{
    const std::string raw = std::string("VC2!\0\0\0\0", 8) + std::string(xml) + std::string(1 + extraZeros, '\0');
    std::vector<uint8_t> bytes(raw.begin(), raw.end());
    const uint32_t length = lengthField == 0xFFFFFFFF ? static_cast<uint32_t>(bytes.size() - 9) : lengthField;
    for (int i = 0; i < 4; ++i)
        bytes[4 + static_cast<size_t>(i)] = static_cast<uint8_t>(length >> (8 * i));
    return Data(std::move(bytes));
}

uint32_t lengthFieldOf(const Data& chunk)
{
    const auto b = chunk.bytes();
    return uint32_t(b[4]) | uint32_t(b[5]) << 8 | uint32_t(b[6]) << 16 | uint32_t(b[7]) << 24;
}

std::string xmlOf(const Data& chunk)
{
    std::string text(chunk.asStringView().substr(8));
    while (!text.empty() && text.back() == '\0')
        text.pop_back();
    return text;
}

// The presets attribute as XML writes it: JSON quotes become entities.
std::string attributeText(std::string_view json)
{
    std::string out;
    for (char c : json)
        out += c == '"' ? std::string("&quot;") : std::string(1, c);
    return out;
}

TEST(SettingsNormalizerTest, IntegerTextsFollowTheGrammar)
{
    struct Case {
        const char* text;
        std::optional<int64_t> integer;
    };
    const Case cases[] = {
        {"3", 3},
        {"+3", 3},
        {"-0", 0},
        {"-12", -12},
        {"007", 7},
        {"9223372036854775807", INT64_MAX},
        {"-9223372036854775808", INT64_MIN},
        {"9223372036854775808", std::nullopt},
        {"-9223372036854775809", std::nullopt},
        {"3a", std::nullopt},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {"+-3", std::nullopt},
        {" 3", std::nullopt},
        {"3 ", std::nullopt},
        {"3.0", std::nullopt},
        {"0x10", std::nullopt},
        {"\xd9\xa3", std::nullopt},  // an Arabic-Indic three is no decimal digit here
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(integerFromText(c.text), c.integer);
    }
}

TEST(SettingsNormalizerTest, ModeTextsBecomeIntegersOnlyForTheOneUnitAndAtAnyDepth)
{
    const Dictionary settings {
        {"mode", "2"},
        {"name", "Preset"},
        {"other", "5"},
        {"nested", Value(Dictionary {{"list", Value(Array {Value(Dictionary {{"mode", "-7"}}), "mode"})}})},
        {"kept", Value(Dictionary {{"mode", "2x"}})},
        {"numeric", Value(Dictionary {{"mode", 4}})},
    };
    const Dictionary expected {
        {"mode", 2},
        {"name", "Preset"},
        {"other", "5"},
        {"nested", Value(Dictionary {{"list", Value(Array {Value(Dictionary {{"mode", -7}}), "mode"})}})},
        {"kept", Value(Dictionary {{"mode", "2x"}})},
        {"numeric", Value(Dictionary {{"mode", 4}})},
    };
    EXPECT_EQ(normalizedSettings(normalizedUnitUid, settings), expected);
    EXPECT_EQ(normalizedSettings("aufx.SoWp.PSTJ", settings), settings) << "the uid is compared exactly";
    EXPECT_EQ(normalizedSettings("aumu.Gain.Tnra", settings), settings);
    const Value converted = *normalizedSettings(normalizedUnitUid, settings).find("mode");
    EXPECT_TRUE(converted.isNumber());
    EXPECT_FALSE(normalizedSettings("aumu.Gain.Tnra", settings).find("mode")->isNumber());
}

TEST(SettingsNormalizerTest, TheModeInsideACalibrationProfileIsRewritten)
{
    const std::string profile = R"({"mode":"3","gain":1.5})";
    const std::string presets = platform::foundation::JSON::write(Value(Dictionary {
        {"presets", Value(Array {Value(Dictionary {{"calibrationProfile", profile}, {"title", "A"}}),
                        Value(Dictionary {{"title", "B"}})})},
        {"version", 2}})).value();
    const std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<root>\n  <extra id=\"x\" presets=\""
        + attributeText(presets) + "\" flag=\"1\"/>\n  <!-- kept -->\n  <other><![CDATA[a<b]]></other>\n</root>\n";
    const Data chunk = chunkOf(xml);
    const Data out = normalizeStateChunk(chunk);
    ASSERT_NE(out, chunk);

    EXPECT_EQ(lengthFieldOf(out), out.size() - 9);
    EXPECT_EQ(out.bytes().back(), 0);
    const std::string rewritten = xmlOf(out);
    EXPECT_NE(rewritten.find("id=\"x\""), std::string::npos) << "other attributes stay";
    EXPECT_NE(rewritten.find("flag=\"1\""), std::string::npos);
    EXPECT_NE(rewritten.find("<!-- kept -->"), std::string::npos);
    EXPECT_NE(rewritten.find("<![CDATA[a<b]]>"), std::string::npos);

    // The attribute now holds presets whose profile has an integer mode.
    const size_t start = rewritten.find("presets=\"") + 9;
    std::string attribute = rewritten.substr(start, rewritten.find('"', start) - start);
    for (size_t at; (at = attribute.find("&quot;")) != std::string::npos;)
        attribute.replace(at, 6, "\"");
    auto parsed = platform::foundation::JSON::read(attribute);
    ASSERT_TRUE(parsed);
    const Value& first = *parsed->find("presets")->at(0);
    auto inner = platform::foundation::JSON::read(*first.find("calibrationProfile")->string());
    ASSERT_TRUE(inner);
    EXPECT_EQ(*inner->find("mode"), Value(3));
    EXPECT_TRUE(inner->find("mode")->isNumber());
    EXPECT_EQ(*first.find("title"), Value("A"));
    EXPECT_EQ(*parsed->find("version"), Value(2));

    // The same chunk reached through the settings walk, for the unit only.
    const Dictionary settings {{"state", Value(chunk)}};
    EXPECT_EQ(*normalizedSettings(normalizedUnitUid, settings).find("state"), Value(out));
    EXPECT_EQ(*normalizedSettings("aufx.Gain.Tnra", settings).find("state"), Value(chunk));
}

TEST(SettingsNormalizerTest, ChunksOfTheWrongShapeComeBackByteForByte)
{
    const std::string good = R"({"presets":[{"calibrationProfile":"{\"mode\":\"1\"}"}]})";
    const std::string goodXml = "<root><extra presets=\"" + attributeText(good) + "\"/></root>";
    auto withMagic = [](std::string_view magic, std::string_view xml) {
        Data chunk = chunkOf(xml);
        std::vector<uint8_t> bytes(chunk.begin(), chunk.end());
        std::memcpy(bytes.data(), magic.data(), 4);
        return Data(std::move(bytes));
    };
    struct Case {
        const char* name;
        Data chunk;
    };
    const Case cases[] = {
        {"eight bytes with the magic", Data {'V', 'C', '2', '!', 0, 0, 0, 0}},
        {"another magic", withMagic("VC3!", goodXml)},
        {"invalid UTF-8", chunkOf("<root><extra presets=\"\xff\"/></root>")},
        {"not XML", chunkOf("<root><extra")},
        {"invalid JSON in the attribute", chunkOf("<root><extra presets=\"{&quot;presets&quot;:[\"/></root>")},
        {"presets not an array", chunkOf("<root><extra presets=\"{&quot;presets&quot;:3}\"/></root>")},
        {"a preset that is no object", chunkOf("<root><extra presets=\"{&quot;presets&quot;:[1]}\"/></root>")},
        {"a top level that is no object", chunkOf("<root><extra presets=\"[1]\"/></root>")},
        {"no extra element", chunkOf("<root><other presets=\"" + attributeText(good) + "\"/></root>")},
        {"an extra without presets", chunkOf("<root><extra other=\"1\"/></root>")},
        {"an external entity is never fetched",
            chunkOf("<!DOCTYPE r [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><root><extra presets=\"&e;\"/></root>")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Data out = normalizeStateChunk(c.chunk);
        EXPECT_EQ(out, c.chunk);
        EXPECT_EQ(*normalizedSettings(normalizedUnitUid, Dictionary {{"s", Value(c.chunk)}}).find("s"),
            Value(c.chunk));
    }
}

TEST(SettingsNormalizerTest, AShortChunkIsExaminedAndTrailingZerosAreIgnored)
{
    const std::string presets = R"({"presets":[{"calibrationProfile":"{\"mode\":\"+4\"}"}]})";
    const std::string xml = "<root><extra presets=\"" + attributeText(presets) + "\"/></root>";
    const Data plain = normalizeStateChunk(chunkOf(xml));
    const Data padded = normalizeStateChunk(chunkOf(xml, 5, 7));
    EXPECT_EQ(plain, padded) << "further zero bytes and a wrong length field read the same";
    EXPECT_NE(xmlOf(plain).find("\\&quot;mode\\&quot;:4"), std::string::npos) << xmlOf(plain);
    EXPECT_EQ(xmlOf(plain).find("<?xml"), std::string::npos) << "no declaration was added";

    const Data nine {'V', 'C', '2', '!', 0, 0, 0, 0, 0};
    EXPECT_EQ(normalizeStateChunk(nine), nine) << "a nine-byte chunk holds an empty document, which fails";
}

TEST(SettingsNormalizerTest, TheJSONStepsReportFailureAndRewriteOnlyAnIntegerMode)
{
    struct Case {
        const char* text;
        std::optional<std::string> mode;
    };
    const Case modes[] = {
        {R"({"mode":"5"})", R"({"mode":5})"},
        {R"({"mode":"-0","a":[1]})", R"({"mode":0,"a":[1]})"},
        {R"({"mode":5})", std::nullopt},
        {R"({"mode":"5b"})", std::nullopt},
        {R"({"other":"5"})", std::nullopt},
        {R"(["mode"])", std::nullopt},
        {R"({"mode":)", std::nullopt},
    };
    for (const Case& c : modes) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(normalizeModeJSON(c.text), c.mode);
    }
    // A profile that does not convert stays as it was; the presets text is written afresh all the same.
    EXPECT_EQ(normalizePresetsJSON(R"({ "presets" : [ {"calibrationProfile":"{\"mode\":\"x\"}"}, {} ] })"),
        std::optional<std::string>(R"({"presets":[{"calibrationProfile":"{\"mode\":\"x\"}"},{}]})"));
    EXPECT_EQ(normalizePresetsJSON(R"({"presets":[{"calibrationProfile":7}]})"),
        std::optional<std::string>(R"({"presets":[{"calibrationProfile":7}]})"));
    EXPECT_EQ(normalizePresetsJSON(R"({"other":[]})"), std::nullopt);
}

} // namespace
