// TNAnswerWord: a name from outside (a bundle identifier a program gave itself, a device's UID or name, a refused
// word) written into an answer line so that it stays one word of that line and reaches the terminal as text.
#pragma once

// A program that plays names itself: its identifier may hold a line end (a forged second answer line), ESC
// (the terminal's control sequences), quotes or bytes that are no UTF-8. Written through these, a name is bare
// when it is printable ASCII without space, quote or backslash, else in double quotes with \" \\ \n \r \t and
// \xHH for every other control byte (C0, DEL, UTF-8's C1 characters) and every byte that is no UTF-8.
// Header-only, so that the demo, which reads these answers, writes its players' names as the answers do.

#include <cstddef>
#include <string>
#include <string_view>

namespace tonara_answer_detail {

// The length of the UTF-8 sequence of a printable character (U+00A0 and above) at `at`, or 0.
inline size_t printableSequenceAt(std::string_view text, size_t at)
{
    const auto byte = [&](size_t index) { return index < text.size() ? static_cast<unsigned char>(text[index]) : 0u; };
    const auto continuation = [&](size_t index) { return (byte(index) & 0xC0) == 0x80; };
    const unsigned lead = byte(at);
    if (lead >= 0xC2 && lead <= 0xDF)
        return continuation(at + 1) && (lead > 0xC2 || byte(at + 1) >= 0xA0) ? 2 : 0;
    if (lead >= 0xE0 && lead <= 0xEF) {
        const unsigned second = byte(at + 1);
        const bool shortest = lead != 0xE0 || second >= 0xA0;
        const bool noSurrogate = lead != 0xED || second < 0xA0;
        return continuation(at + 1) && continuation(at + 2) && shortest && noSurrogate ? 3 : 0;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        const unsigned second = byte(at + 1);
        const bool inRange = (lead != 0xF0 || second >= 0x90) && (lead != 0xF4 || second < 0x90);
        return continuation(at + 1) && continuation(at + 2) && continuation(at + 3) && inRange ? 4 : 0;
    }
    return 0;
}

} // namespace tonara_answer_detail

// What TNEscapedText escapes besides the bytes that print nothing: quotes and backslashes when the text goes inside
// double quotes.
enum class TNEscaping { ControlsOnly, QuotesToo };

// `text` with every control byte, C1 character and byte that is no UTF-8 escaped as above.
inline std::string TNEscapedText(std::string_view text, TNEscaping escaping = TNEscaping::ControlsOnly)
{
    const bool quoting = escaping == TNEscaping::QuotesToo;
    static constexpr char kHex[] = "0123456789abcdef";
    std::string escaped;
    for (size_t at = 0; at < text.size();) {
        const auto c = static_cast<unsigned char>(text[at]);
        if (quoting && (c == '"' || c == '\\')) {
            escaped += '\\';
            escaped += static_cast<char>(c);
        } else if (c == '\n') {
            escaped += "\\n";
        } else if (c == '\r') {
            escaped += "\\r";
        } else if (c == '\t') {
            escaped += "\\t";
        } else if (c >= 0x20 && c < 0x7f) {
            escaped += static_cast<char>(c);
        } else if (const size_t length = c >= 0x80 ? tonara_answer_detail::printableSequenceAt(text, at) : 0) {
            escaped.append(text.substr(at, length));
            at += length;
            continue;
        } else {
            escaped += "\\x";
            escaped += kHex[c >> 4];
            escaped += kHex[c & 0xF];
        }
        ++at;
    }
    return escaped;
}

// `text` in double quotes, escaped as above.
inline std::string TNQuotedText(std::string_view text)
{
    return "\"" + TNEscapedText(text, TNEscaping::QuotesToo) + "\"";
}

// `text` bare when it is one plain word, else quoted.
inline std::string TNAnswerWord(std::string_view text)
{
    bool plain = !text.empty();
    for (const char c : text)
        plain = plain && c > 0x20 && c < 0x7f && c != '"' && c != '\\';
    return plain ? std::string(text) : TNQuotedText(text);
}
