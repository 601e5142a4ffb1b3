// TXTRecordTests: decoding DNS-SD TXT strings, bounded by the record's own bytes.
#include "platform/Network/TXTRecord.h"

#include <gtest/gtest.h>

using platform::network::dataFromTXTRecordDictionary;
using platform::network::dictionaryFromTXTRecordData;
using platform::network::TXTDictionary;
using platform::network::TXTValue;

namespace {

std::vector<uint8_t> bytes(std::initializer_list<int> values)
{
    std::vector<uint8_t> result;
    for (int value : values)
        result.push_back(static_cast<uint8_t>(value));
    return result;
}

std::vector<uint8_t> strings(std::initializer_list<std::string> entries)
{
    std::vector<uint8_t> data;
    for (const std::string& entry : entries) {
        data.push_back(static_cast<uint8_t>(entry.size()));
        data.insert(data.end(), entry.begin(), entry.end());
    }
    return data;
}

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
    const TXTDictionary dictionary = {{"am", text("AudioAccessory5,1")}, {"deviceid", text("AA:BB:CC:DD:EE:FF")},
        {"flag", {}}, {"raw", bytes({0xC3, 0x28})}};
    EXPECT_EQ(dictionaryFromTXTRecordData(dataFromTXTRecordDictionary(dictionary)), dictionary);
    EXPECT_EQ(dataFromTXTRecordDictionary({}), bytes({0}));
    // A pair that cannot fit one string is left out rather than cut.
    const TXTDictionary tooLong = {{"k", TXTValue(254, 'x')}, {"ok", text("1")}};
    EXPECT_EQ(dictionaryFromTXTRecordData(dataFromTXTRecordDictionary(tooLong)), (TXTDictionary{{"ok", text("1")}}));
}
