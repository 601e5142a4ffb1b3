// platform::foundation::URL: an absolute or relative URL kept as its text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform::foundation {

class URL {
public:
    // Nothing for text the platform would refuse as a URL: empty, or holding
    // spaces, control characters, characters outside RFC 3986 or a "%" not
    // followed by two hexadecimal digits.
    static std::optional<URL> fromString(std::string_view text);
    // "file://" followed by the absolute path, percent-encoding what needs it.
    static URL fileURL(std::string_view absolutePath);

    const std::string& absoluteString() const { return m_text; }
    // The scheme in lower case, or empty when the text has none.
    std::string scheme() const;
    bool isFileURL() const { return scheme() == "file"; }
    // For a file URL, the path with its percent escapes decoded; otherwise empty.
    std::string path() const;

    std::string description() const { return m_text; }
    bool operator==(const URL&) const = default;

private:
    explicit URL(std::string text) : m_text(std::move(text)) { }
    std::string m_text;
};

} // namespace platform::foundation
