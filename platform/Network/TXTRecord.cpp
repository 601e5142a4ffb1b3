// platform::network TXT records: decoding bounded by the record's own bytes, and encoding.
#include "TXTRecord.h"

#include <algorithm>
#include <cctype>
#include <set>
#include <string>

namespace platform::network {

namespace {

// Reads and writes records made of strings, each one length byte followed by that many bytes. The
// decoder walks the record string by string and skips what it cannot use, while the encoder gives
// up on the first pair it cannot write. Both check keys with isValidKey(), which relies on this
// byte test; "=" is barred because the first one in a string ends the key.
bool isKeyByte(uint8_t byte)
{
    return byte >= 0x20 && byte <= 0x7E && byte != '=';
}

bool isValidKey(std::string_view key)
{
    return !key.empty() && key.size() <= 255
        && std::all_of(key.begin(), key.end(), [](char c) { return isKeyByte(static_cast<uint8_t>(c)); });
}

std::string lowerCased(std::string_view text)
{
    std::string lower(text);
    // std::tolower takes values of unsigned char; a negative char passed directly would be
    // undefined behaviour.
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

// A key as a log or an error shows it: unprintable bytes escaped, long keys cut.
std::string printable(std::string_view key)
{
    std::string shown;
    for (char c : key.substr(0, 64)) {
        const auto byte = static_cast<unsigned char>(c);
        // Quotes and backslashes are escaped as well, since the result is shown inside quotes: the
        // byte 0x01 becomes \x01 and a quote becomes \x22.
        if (byte >= 0x20 && byte <= 0x7E && c != '\\' && c != '"') {
            shown += c;
        } else {
            static constexpr char kHex[] = "0123456789abcdef";
            shown += "\\x";
            shown += kHex[byte >> 4];
            shown += kHex[byte & 0xF];
        }
    }
    // The limit counts bytes of the key, not characters shown; 64 escaped bytes give 256
    // characters before the dots.
    if (key.size() > 64)
        shown += "...";
    return shown;
}

platform::Error refusal(std::string reason)
{
    return {kTXTRecordErrorDomain, kTXTRecordBadParameter, "The TXT record cannot be encoded: " + std::move(reason) + "."};
}

} // namespace

TXTDictionary dictionaryFromTXTRecordData(std::span<const uint8_t> data)
{
    TXTDictionary result;
    std::set<std::string> seenKeys;   // Lower-cased: DNS-SD keys do not differ by case.
    size_t offset = 0;
    while (offset < data.size()) {
        const size_t length = data[offset];
        ++offset;
        // The offset is at most the size here, so the subtraction cannot wrap. In
        // {3,'a','=','1',9,'b','=','2'} the length 9 meets 3 remaining bytes, and decoding stops
        // with only "a" kept.
        if (length > data.size() - offset)
            break;
        const std::span<const uint8_t> entry = data.subspan(offset, length);
        offset += length;
        if (entry.empty())
            continue;
        // Only the first "=" splits, so "a=b=c" gives the key "a" and the value "b=c"; without one
        // the whole string is the key.
        const auto equals = std::find(entry.begin(), entry.end(), uint8_t('='));
        const std::string key(entry.begin(), equals);
        if (!isValidKey(key))
            continue;
        // Only valid keys get this far, so a skipped string does not block a later one. The
        // lower-cased form serves the comparison alone.
        if (!seenKeys.insert(lowerCased(key)).second)
            continue;
        TXTValue value;
        if (equals != entry.end())
            value.assign(equals + 1, entry.end());
        result.emplace(key, std::move(value));
    }
    return result;
}

platform::Result<std::vector<uint8_t>> dataFromTXTRecordDictionary(const TXTDictionary& dictionary)
{
    std::vector<uint8_t> data;
    for (const auto& [key, value] : dictionary) {
        if (!isValidKey(key))
            return refusal("the key \"" + printable(key) + "\" is not 1 to 255 printable ASCII bytes without \"=\"");
        // A one-byte key with a 253-byte value takes 1 + 1 + 253 = 255 bytes and fits; one more
        // value byte makes 256 and is refused.
        const size_t length = value.empty() ? key.size() : key.size() + 1 + value.size();
        if (length > 255)
            return refusal("the pair of key \"" + printable(key) + "\" takes " + std::to_string(length)
                + " bytes, more than one 255-byte string holds");
        data.push_back(static_cast<uint8_t>(length));
        data.insert(data.end(), key.begin(), key.end());
        if (value.empty())
            continue;
        data.push_back('=');
        data.insert(data.end(), value.begin(), value.end());
    }
    // Each pair adds at least two bytes, so this is reached with no data only for an empty
    // dictionary.
    if (data.empty())
        data.push_back(0);
    return data;
}

} // namespace platform::network
