// HDXLogSource: a source of log entries, and the parser that turns one record into an entry.
#include "HDXLogSource.h"

#include "platform/Foundation/Dictionary.h"
#include "platform/Foundation/Strings.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>

using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {

const char* const kMarkers[] = {": DEBUG: ", ": INFO: ", ": NOTICE: ", ": WARNING: ", ": ERROR: ", ": TEST: "};

bool containsIgnoringCase(std::string_view text, std::string_view fragment)
{
    auto found = std::search(text.begin(), text.end(), fragment.begin(), fragment.end(),
        [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b)); });
    return found != text.end();
}

// Keeps valid UTF-8 sequences and replaces every other byte by U+FFFD.
std::string sanitized(std::string_view bytes)
{
    if (platform::foundation::isValidUTF8(bytes))
        return std::string(bytes);
    std::string out;
    size_t index = 0;
    while (index < bytes.size()) {
        auto byte = static_cast<unsigned char>(bytes[index]);
        size_t length = byte < 0x80 ? 1 : (byte >> 5) == 6 ? 2 : (byte >> 4) == 14 ? 3 : (byte >> 3) == 30 ? 4 : 0;
        if (length && index + length <= bytes.size() && platform::foundation::isValidUTF8(bytes.substr(index, length))) {
            out.append(bytes.substr(index, length));
            index += length;
        } else {
            out += "\xEF\xBF\xBD";
            ++index;
        }
    }
    return out;
}

std::string withNewline(std::string text)
{
    if (text.empty() || text.back() != '\n')
        text += '\n';
    return text;
}

} // namespace

Value HDXLogSource::readNextEntry()
{
    return Value();
}

Value HDXLogSource::readNextEntry(double)
{
    return Value();
}

Value HDXLogSource::entryForBuffer(const char* bytes, size_t length)
{
    if (!bytes)
        return Value();
    std::string_view text(bytes, length);
    if (containsIgnoringCase(text, "]: INFO: FILE[") || containsIgnoringCase(text, "]: INFO: FDAT["))
        return Value();
    for (int level = 0; level < 6; ++level) {
        size_t at = text.find(kMarkers[level]);
        if (at == std::string_view::npos)
            continue;
        std::string_view header = text.substr(0, at);
        std::string_view content = text.substr(at + std::string_view(kMarkers[level]).size());
        Dictionary entry;
        entry.set(HDXLogEntryLevel, level);
        entry.set(HDXLogEntryHeader,
            platform::foundation::isValidUTF8(header) ? std::string(header) : std::string());
        entry.set(HDXLogEntryContent, withNewline(sanitized(content)));
        return entry;
    }
    Dictionary entry;
    entry.set(HDXLogEntryContent, withNewline(sanitized(text)));
    return entry;
}
