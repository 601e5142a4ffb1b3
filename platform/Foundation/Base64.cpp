// platform::foundation::Base64: table-driven encoding and a decoder that refuses anything loose.
#include "platform/Foundation/Base64.h"

#include <array>

namespace platform::foundation {
namespace {

const char* alphabetOf(Base64Alphabet alphabet)
{
    return alphabet == Base64Alphabet::Standard ? "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"
                                                : "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
}

std::array<int8_t, 256> decodingTable(Base64Alphabet alphabet)
{
    std::array<int8_t, 256> table;
    table.fill(-1);
    const char* characters = alphabetOf(alphabet);
    for (int i = 0; i < 64; ++i)
        table[static_cast<unsigned char>(characters[i])] = static_cast<int8_t>(i);
    return table;
}

} // namespace

std::string Base64::encode(std::span<const uint8_t> bytes, Base64Alphabet alphabet, Base64Padding padding)
{
    const char* characters = alphabetOf(alphabet);
    std::string text;
    text.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        uint32_t group = (uint32_t(bytes[i]) << 16) | (uint32_t(bytes[i + 1]) << 8) | bytes[i + 2];
        text += characters[(group >> 18) & 63];
        text += characters[(group >> 12) & 63];
        text += characters[(group >> 6) & 63];
        text += characters[group & 63];
    }
    size_t rest = bytes.size() - i;
    if (rest > 0) {
        uint32_t group = uint32_t(bytes[i]) << 16;
        if (rest == 2)
            group |= uint32_t(bytes[i + 1]) << 8;
        text += characters[(group >> 18) & 63];
        text += characters[(group >> 12) & 63];
        if (rest == 2)
            text += characters[(group >> 6) & 63];
        if (padding == Base64Padding::Padded)
            text.append(3 - rest, '=');
    }
    return text;
}

std::optional<std::vector<uint8_t>> Base64::decode(std::string_view text, Base64Alphabet alphabet)
{
    static const auto standard = decodingTable(Base64Alphabet::Standard);
    static const auto urlSafe = decodingTable(Base64Alphabet::URLSafe);
    const auto& table = alphabet == Base64Alphabet::Standard ? standard : urlSafe;

    size_t padding = 0;
    if (text.size() % 4 == 0 && text.ends_with("=="))
        padding = 2;
    else if (text.size() % 4 == 0 && text.ends_with("="))
        padding = 1;
    std::string_view body = text.substr(0, text.size() - padding);
    if (body.size() % 4 == 1)
        return std::nullopt;
    // Padding, when present, must complete the last group exactly.
    if (padding > 0 && (body.size() + padding) % 4 != 0)
        return std::nullopt;

    std::vector<uint8_t> bytes;
    bytes.reserve(body.size() / 4 * 3 + 2);
    uint32_t group = 0;
    size_t filled = 0;
    for (char c : body) {
        int8_t value = table[static_cast<unsigned char>(c)];
        if (value < 0)
            return std::nullopt;
        group = (group << 6) | static_cast<uint32_t>(value);
        if (++filled == 4) {
            bytes.push_back(static_cast<uint8_t>(group >> 16));
            bytes.push_back(static_cast<uint8_t>(group >> 8));
            bytes.push_back(static_cast<uint8_t>(group));
            group = 0;
            filled = 0;
        }
    }
    if (filled == 2) {
        if (group & 0xF)
            return std::nullopt;
        bytes.push_back(static_cast<uint8_t>(group >> 4));
    } else if (filled == 3) {
        if (group & 0x3)
            return std::nullopt;
        bytes.push_back(static_cast<uint8_t>(group >> 10));
        bytes.push_back(static_cast<uint8_t>(group >> 2));
    }
    return bytes;
}

} // namespace platform::foundation
