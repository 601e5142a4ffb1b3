// TNRegularExpression: a compiled regular expression (PCRE2, UTF-8 with Unicode character classes) and its first match.
#pragma once

// \d, \w and \s take every Unicode digit, word character and space, as the
// log watchers' expressions expect. Any thread: each match has its own
// match data.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class TNRegularExpression {
public:
    // Nothing when the pattern does not compile.
    static std::optional<TNRegularExpression> compile(std::string_view pattern);

    // The first match in `text`: the whole match, then each group (none for
    // a group that took no part); nothing without a match or for text that
    // is not UTF-8.
    using Match = std::vector<std::optional<std::string>>;
    std::optional<Match> firstMatch(std::string_view text) const;

    struct Code;

private:
    explicit TNRegularExpression(std::shared_ptr<const Code> code) : m_code(std::move(code)) { }
    std::shared_ptr<const Code> m_code;
};
