// netreceiver: a receiver's entry in the world's list of receivers (name, service type, TXT record, ports), as the file it writes.
#include "NetReceiverEntry.h"

#include "platform/Foundation/Dictionary.h"
#include "platform/Foundation/JSON.h"
#include "platform/Foundation/Number.h"
#include "platform/Foundation/Value.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>

namespace netreceiver {

namespace {

using platform::foundation::Dictionary;
using platform::foundation::JSON;
using platform::foundation::Value;

// Turns a receiver's entry into JSON text and back, and gathers the entries found in a folder.
// Both directions go through validEntry, so encodeEntry writes nothing that breaks the rules
// decodeEntry applies to text from another process. readEntries lists the files, sorts them and
// passes each one's bytes to decodeEntry, leaving out what it refuses. No state is kept between
// calls, and failure shows as an empty string or an empty optional.
bool validName(std::string_view name)
{
    return !name.empty() && name.size() <= 63 && name.find('\0') == std::string_view::npos;
}

bool validType(std::string_view type)
{
    // "_service._tcp." or "_service._udp.", the service name of letters, digits and hyphens.
    if (type.size() < 8 || type.size() > 32 || type.front() != '_')
        return false;
    // The minimum of 8 is an underscore, one service character and a 6-byte suffix, so neither
    // substr below can run off the front. For "_airplay._tcp." (14 bytes) the suffix is "._tcp."
    // and the service the 7 bytes "airplay".
    const std::string_view suffix = type.substr(type.size() - 6);
    if (suffix != "._tcp." && suffix != "._udp.")
        return false;
    const std::string_view service = type.substr(1, type.size() - 7);
    return !service.empty()
        && std::all_of(service.begin(), service.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-'; });
}

bool validPair(const std::string& key, const std::string& value)
{
    // The + 1 is the "=" that joins key and value in a TXT string, whose length must fit one byte.
    // A key of 2 bytes therefore leaves room for a value of 252.
    return !key.empty() && key.size() + 1 + value.size() <= 255
        && std::all_of(key.begin(), key.end(), [](char c) { return c >= 0x20 && c <= 0x7e && c != '='; });
}

bool validEntry(const ReceiverEntry& entry)
{
    if (!validName(entry.name) || !validType(entry.type) || entry.controlPort == 0 || entry.audioPort == 0 || entry.txt.size() > kMaxTXTPairs)
        return false;
    return std::all_of(entry.txt.begin(), entry.txt.end(), [](const auto& pair) { return validPair(pair.first, pair.second); });
}

std::optional<uint16_t> port(const Value* value)
{
    if (!value || !value->isNumber())
        return std::nullopt;
    auto number = value->integerValue();
    auto real = value->doubleValue();
    // The comparison as doubles keeps a fraction such as 7000.5 from passing as its whole part,
    // and the range is checked before the cast to 16 bits could wrap it.
    if (!number || !real || double(*number) != *real || *number < 1 || *number > 65535)
        return std::nullopt;
    return uint16_t(*number);
}

} // namespace

std::string encodeEntry(const ReceiverEntry& entry)
{
    if (!validEntry(entry))
        return {};
    Dictionary txt;
    for (const auto& [key, value] : entry.txt)
        txt.set(Value(key), Value(value));
    const Dictionary top {
        {"name", Value(entry.name)},
        {"type", Value(entry.type)},
        {"txt", Value(txt)},
        {"controlPort", Value(int64_t(entry.controlPort))},
        {"audioPort", Value(int64_t(entry.audioPort))},
    };
    auto text = JSON::write(Value(top));
    // The same limit decodeEntry applies, so an entry too large to be read back is never handed
    // out.
    if (!text || text.value().size() > kMaxEntrySize)
        return {};
    return text.value();
}

std::optional<ReceiverEntry> decodeEntry(std::string_view text)
{
    if (text.size() > kMaxEntrySize)
        return std::nullopt;
    auto read = JSON::read(text);
    if (!read || !read.value().isDictionary())
        return std::nullopt;
    const Dictionary& top = *read.value().dictionary();
    // With exactly five members and all five names looked up below, an entry with an unknown extra
    // member is refused.
    if (top.size() != 5)
        return std::nullopt;
    const Value* name = top.find("name");
    const Value* type = top.find("type");
    const Value* txt = top.find("txt");
    if (!name || !name->isString() || !type || !type->isString() || !txt || !txt->isDictionary())
        return std::nullopt;
    ReceiverEntry entry;
    entry.name = *name->string();
    entry.type = *type->string();
    auto control = port(top.find("controlPort"));
    auto audio = port(top.find("audioPort"));
    if (!control || !audio || txt->dictionary()->size() > kMaxTXTPairs)
        return std::nullopt;
    entry.controlPort = *control;
    entry.audioPort = *audio;
    for (const auto& pair : *txt->dictionary()) {
        if (!pair.key.isString() || !pair.value.isString())
            return std::nullopt;
        entry.txt[*pair.key.string()] = *pair.value.string();
    }
    // Values have only had their types checked so far, apart from the ports and the pair count;
    // the name, service type and TXT rules are applied here.
    if (!validEntry(entry))
        return std::nullopt;
    return entry;
}

std::vector<ReceiverEntry> readEntries(const std::filesystem::path& folder)
{
    std::vector<std::filesystem::path> files;
    std::error_code error;
    // With the error code, a folder that cannot be opened gives no items, and so an empty list,
    // instead of an exception.
    for (const auto& item : std::filesystem::directory_iterator(folder, error)) {
        if (item.is_regular_file(error) && item.path().extension() == kEntryExtension)
            files.push_back(item.path());
    }
    // Directory order is unspecified; sorting makes the result repeatable.
    std::sort(files.begin(), files.end());
    std::vector<ReceiverEntry> entries;
    for (const auto& file : files) {
        std::ifstream stream(file, std::ios::binary);
        std::string text;
        // One byte beyond the limit is enough to tell an oversized file: it fills the buffer and
        // decodeEntry refuses it by size, without the rest being read.
        text.resize(kMaxEntrySize + 1);
        stream.read(text.data(), std::streamsize(text.size()));
        text.resize(size_t(stream.gcount()));
        if (auto entry = decodeEntry(text))
            entries.push_back(std::move(*entry));
    }
    return entries;
}

} // namespace netreceiver
