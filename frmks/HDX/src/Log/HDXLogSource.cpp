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

// Turns one raw record into an entry dictionary, and gives the base class reads that find nothing.
// entryForBuffer first drops the file-transfer records, then tries the markers, whose place in
// kMarkers is the level number, and splits the record around the one it finds.
const char* const kMarkers[] = {": DEBUG: ", ": INFO: ", ": NOTICE: ", ": WARNING: ", ": ERROR: ", ": TEST: "};

bool containsIgnoringCase(std::string_view text, std::string_view fragment)
{
    // The casts matter: tolower is undefined for negative values, which bytes of non-ASCII text
    // can be.
    auto found = std::search(text.begin(), text.end(), fragment.begin(), fragment.end(),
        [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b)); });
    return found != text.end();
}

std::string withNewline(std::string text)
{
    // A newline that is already there is not doubled; empty text becomes "\n".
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
        // Level order decides, not position: "x: ERROR: a: DEBUG: b" gives level 0, header "x:
        // ERROR: a" and content "b\n".
        size_t at = text.find(kMarkers[level]);
        if (at == std::string_view::npos)
            continue;
        std::string_view header = text.substr(0, at);
        std::string_view content = text.substr(at + std::string_view(kMarkers[level]).size());
        Dictionary entry;
        entry.set(HDXLogEntryLevel, level);
        // A header with invalid bytes is emptied as a whole, while content is repaired.
        entry.set(HDXLogEntryHeader,
            platform::foundation::isValidUTF8(header) ? std::string(header) : std::string());
        entry.set(HDXLogEntryContent, withNewline(platform::foundation::replacingInvalidUTF8(content)));
        return entry;
    }
    Dictionary entry;
    entry.set(HDXLogEntryContent, withNewline(platform::foundation::replacingInvalidUTF8(text)));
    return entry;
}
