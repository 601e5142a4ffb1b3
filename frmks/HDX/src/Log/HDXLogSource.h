// HDXLogSource: a source of log entries, and the parser that turns one record into an entry.
#pragma once

#include "platform/Foundation/Value.h"

#include <cstddef>
#include <memory>

// Keys of a log entry dictionary.
inline constexpr const char* HDXLogEntryLevel = "level";     // Number 0..5.
inline constexpr const char* HDXLogEntryHeader = "header";   // String.
inline constexpr const char* HDXLogEntryContent = "content"; // String, or a list of strings for a loss marker.

// The base of the file and live sources; it has no entries itself.
class HDXLogSource {
public:
    virtual ~HDXLogSource() = default;

    // The next entry, or null at the end (or when the timeout passes).
    virtual platform::foundation::Value readNextEntry();
    virtual platform::foundation::Value readNextEntry(double timeout);

    // Parses one record of `length` bytes: a record with a level marker
    // (": DEBUG: " … ": TEST: ", the first of them in that order that occurs)
    // gives level, header and content; one without gives content only; the
    // library's own file-transfer lines give null. Content ends in "\n".
    // Bytes that are not UTF-8 are replaced, so any input gives valid text.
    static platform::foundation::Value entryForBuffer(const char* bytes, size_t length);
};
