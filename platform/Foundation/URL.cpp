// platform::foundation::URL: checking URL text and making file URLs.
#include "platform/Foundation/URL.h"

#include <cctype>

namespace platform::foundation {
namespace {

bool isHex(char c)
{
    return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

// Expects a character isHex accepted. Setting bit 0x20 lowers a letter, so 'F' and 'f' both give 5
// + 10 = 15.
int hexValue(char c)
{
    return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
}

// Unreserved and reserved characters of RFC 3986; "%" is checked apart.
bool isURLCharacter(char c)
{
    if (std::isalnum(static_cast<unsigned char>(c)))
        return true;
    switch (c) {
    case '-': case '.': case '_': case '~': case ':': case '/': case '?': case '#': case '[': case ']': case '@':
    case '!': case '$': case '&': case '\'': case '(': case ')': case '*': case '+': case ',': case ';': case '=':
        return true;
    default:
        return false;
    }
}

} // namespace

std::optional<URL> URL::fromString(std::string_view text)
{
    if (text.empty())
        return std::nullopt;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '%') {
            // Both digits must lie inside the text: in "a%4" the index 1 + 2 reaches the size 3,
            // so the text is refused.
            if (i + 2 >= text.size() + 0 || !isHex(text[i + 1]) || !isHex(text[i + 2]))
                return std::nullopt;
            i += 2;
            continue;
        }
        if (!isURLCharacter(c))
            return std::nullopt;
    }
    return URL(std::string(text));
}

URL URL::fileURL(std::string_view absolutePath)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text = "file://";
    for (char c : absolutePath) {
        if (c != '%' && c != '?' && c != '#' && c != '[' && c != ']' && isURLCharacter(c)) {
            text += c;
        } else {
            auto byte = static_cast<unsigned char>(c);
            text += '%';
            text += kDigits[byte >> 4];
            text += kDigits[byte & 0xF];
        }
    }
    return URL(std::move(text));
}

std::string URL::scheme() const
{
    size_t colon = m_text.find(':');
    if (colon == std::string::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(m_text[0])))
        return {};
    std::string scheme;
    for (size_t i = 0; i < colon; ++i) {
        char c = m_text[i];
        // Also rejects a colon that belongs to a later part: in "a/b:c" the slash comes first, so
        // there is no scheme.
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.')
            return {};
        scheme += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return scheme;
}

std::string URL::path() const
{
    if (!isFileURL())
        return {};
    // Drops "file:", five characters in whatever case the text spells it.
    std::string_view rest = std::string_view(m_text).substr(5);
    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        size_t slash = rest.find('/');
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
    }
    // Cut before decoding, so an encoded "%3F" stays part of the path.
    rest = rest.substr(0, rest.find_first_of("?#"));
    std::string path;
    for (size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] == '%' && i + 2 < rest.size() + 0 && isHex(rest[i + 1]) && isHex(rest[i + 2])) {
            path += static_cast<char>(hexValue(rest[i + 1]) * 16 + hexValue(rest[i + 2]));
            i += 2;
        } else {
            path += rest[i];
        }
    }
    return path;
}

} // namespace platform::foundation
