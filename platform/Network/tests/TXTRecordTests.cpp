// TXTRecordTests: decoding DNS-SD TXT strings, bounded by the record's own bytes.
#include "platform/Network/TXTRecord.h"

#include <gtest/gtest.h>

using platform::network::dataFromTXTRecordDictionary;
using platform::network::dictionaryFromTXTRecordData;
using platform::network::TXTDictionary;
using platform::network::TXTValue;

namespace {

// Feeds hand-built records to the decoder and dictionaries to the encoder, mostly from tables
// whose rows name one case each. The small helpers build the inputs: raw bytes for malformed
// records, length-prefixed strings for well-formed ones, and values from text. One test checks
// decoding alone, two go through both directions, and one checks refusals and their messages.
// Taking int values here lets rows mix numbers, characters and bytes such as 0xFF without
// narrowing errors.
std::vector<uint8_t> bytes(std::initializer_list<int> values)
{
    std::vector<uint8_t> result;
    for (int value : values)
        result.push_back(static_cast<uint8_t>(value));
    return result;
}

// Puts the length byte before each entry, so {"a=1", "b=2"} becomes 3, a, =, 1, 3, b, =, 2.
std::vector<uint8_t> strings(std::initializer_list<std::string> entries)
{
    std::vector<uint8_t> data;
    for (const std::string& entry : entries) {
        data.push_back(static_cast<uint8_t>(entry.size()));
        data.insert(data.end(), entry.begin(), entry.end());
    }
    return data;
}

// The value holds the characters alone, with no terminating zero, as the decoder returns it.
TXTValue text(std::string_view value)
{
    return TXTValue(value.begin(), value.end());
}

} // namespace



TEST(TXTRecord, DecodesPairsAndRefusesWhatIsMalformed)
{
    struct Row {
        const char* name;
        std::vector<uint8_t> data;
        TXTDictionary expected;
    };
    // The bare key and "gid=" both expect an empty value, as the dictionary does not tell them
    // apart. In the truncated row the 9 promises more than the three bytes left, so only "a"
    // survives; in the mixed-case row the first spelling, "Model", is the one kept.
    const Row rows[] = {
        {"pairs", strings({"deviceid=AA:BB", "igl=1"}), {{"deviceid", text("AA:BB")}, {"igl", text("1")}}},
        {"bare key is present with no value", strings({"flag"}), {{"flag", {}}}},
        {"empty value", strings({"gid="}), {{"gid", {}}}},
        {"value keeps later equals signs", strings({"a=b=c"}), {{"a", text("b=c")}}},
        {"the one empty string of no data", bytes({0}), {}},
        {"no bytes at all", {}, {}},
        {"empty key skipped", strings({"=x", "k=v"}), {{"k", text("v")}}},
        {"key with a control byte skipped", strings({std::string("a\x01") + "=1", "b=2"}), {{"b", text("2")}}},
        {"first of a key in any case wins", strings({"Model=one", "model=two"}), {{"Model", text("one")}}},
        {"truncated string ends decoding", bytes({3, 'a', '=', '1', 9, 'b', '=', '2'}), {{"a", text("1")}}},
        {"value bytes are kept raw", bytes({4, 'k', '=', 0xFF, 0x00}), {{"k", bytes({0xFF, 0x00})}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(dictionaryFromTXTRecordData(row.data), row.expected);
    }
}

TEST(TXTRecord, EncodedRecordDecodesToTheSameDictionary)
{
    // A key of 255 bytes fills a whole string, so it can be written only in its bare form.
    const std::string longestKey(255, 'k');
    struct Row {
        const char* name;
        TXTDictionary dictionary;
        std::vector<uint8_t> record;
    };
    // The first row lists "b" before "a", but the map sorts its keys and the record starts with
    // "a=1". The boundary row takes 1 + 1 + 253 = 255 bytes, and the raw row's prefix is 3 + 1 + 2
    // = 6.
    const Row rows[] = {
        {"pairs in key order", {{"b", text("2")}, {"a", text("1")}}, strings({"a=1", "b=2"})},
        {"an empty value is a bare key", {{"flag", {}}}, strings({"flag"})},
        {"a 255-byte bare key fills one string", {{longestKey, {}}}, strings({longestKey})},
        {"a pair of exactly 255 bytes", {{"k", TXTValue(253, 'x')}}, strings({"k=" + std::string(253, 'x')})},
        {"raw value bytes", {{"raw", bytes({0xC3, 0x28})}}, bytes({6, 'r', 'a', 'w', '=', 0xC3, 0x28})},
        {"no pairs is the one empty string", {}, bytes({0})},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto record = dataFromTXTRecordDictionary(row.dictionary);
        // An assertion rather than an expectation, because the lines below read the record, which
        // exists only on success.
        ASSERT_TRUE(record.ok()) << record.error().message;
        EXPECT_EQ(*record, row.record);
        EXPECT_EQ(dictionaryFromTXTRecordData(*record), row.dictionary);
    }
}

TEST(TXTRecord, RefusesWithAReasonWhatNoRecordCanHold)
{
    struct Row {
        const char* name;
        TXTDictionary dictionary;
        // A part of the message that must appear, chosen so that it shows which rule refused the
        // dictionary.
        const char* reasonNames;
    };
    // The lengths in the messages count the "=": 1 + 1 + 254 = 256 and 255 + 1 + 1 = 257. The
    // valid "ok" pair in those two rows must not rescue the dictionary. In the last row the
    // doubled backslash stands for the escaped text that the message shows in place of the control
    // byte.
    const Row rows[] = {
        {"a pair one byte past a string", {{"k", TXTValue(254, 'x')}, {"ok", text("1")}}, "\"k\" takes 256 bytes"},
        {"a 255-byte key with a value", {{std::string(255, 'k'), text("1")}, {"ok", text("1")}}, "takes 257 bytes"},
        {"a 256-byte key", {{std::string(256, 'k'), {}}}, "is not 1 to 255 printable"},
        {"an empty key", {{"", text("1")}}, "the key \"\""},
        {"a key holding =", {{"a=b", text("1")}}, "the key \"a=b\""},
        {"a key holding a control byte", {{std::string("a\x01"), text("1")}}, "the key \"a\\x01\""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto record = dataFromTXTRecordDictionary(row.dictionary);
        ASSERT_FALSE(record.ok());
        EXPECT_EQ(record.error().domain, platform::network::kTXTRecordErrorDomain);
        EXPECT_EQ(record.error().code, platform::network::kTXTRecordBadParameter);
        // The message is added to the failure output, since find() alone would report only a
        // position.
        EXPECT_NE(record.error().message.find(row.reasonNames), std::string::npos) << record.error().message;
    }
}

TEST(TXTRecord, EveryDecodedRecordEncodesBackToTheSameDictionary)
{
    // What a peer may send: whatever the decoder keeps must fit a record again.
    const std::string longestKey(255, 'k');
    // A 254-byte key followed by "=" fills its string with 255 bytes, yet is written back without
    // the "=", as is "e=" in the last row. The records may therefore differ while the dictionaries
    // agree.
    const std::vector<uint8_t> received[] = {
        strings({longestKey}),
        strings({longestKey + "="}),
        strings({std::string(254, 'k') + "="}),
        strings({"k=" + std::string(253, 'v'), "flag", "e="}),
    };
    for (const auto& data : received) {
        SCOPED_TRACE(data.size());
        const TXTDictionary decoded = dictionaryFromTXTRecordData(data);
        // Guards against a hollow pass: a decoder that dropped everything would otherwise compare
        // two empty dictionaries.
        ASSERT_FALSE(decoded.empty());
        const auto record = dataFromTXTRecordDictionary(decoded);
        ASSERT_TRUE(record.ok()) << record.error().message;
        // Dictionaries are compared instead of bytes, because an empty value has two spellings in
        // a record and the encoder writes only the bare one.
        EXPECT_EQ(dictionaryFromTXTRecordData(*record), decoded);
    }
}
