// TNRegularExpression: a compiled regular expression (PCRE2, UTF-8 with Unicode character classes) and its first match.
#define PCRE2_CODE_UNIT_WIDTH 8
#include "TNRegularExpression.h"

#include <pcre2.h>

struct TNRegularExpression::Code {
    pcre2_code* code = nullptr;
    ~Code() { pcre2_code_free(code); }
};

std::optional<TNRegularExpression> TNRegularExpression::compile(std::string_view pattern)
{
    int error = 0;
    PCRE2_SIZE offset = 0;
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), PCRE2_UTF | PCRE2_UCP,
        &error, &offset, nullptr);
    if (!code)
        return std::nullopt;
    auto owned = std::make_shared<Code>();
    owned->code = code;
    return TNRegularExpression(std::move(owned));
}

std::optional<TNRegularExpression::Match> TNRegularExpression::firstMatch(std::string_view text) const
{
    std::unique_ptr<pcre2_match_data, decltype(&pcre2_match_data_free)> data(
        pcre2_match_data_create_from_pattern(m_code->code, nullptr), &pcre2_match_data_free);
    if (!data)
        return std::nullopt;
    const int matched = pcre2_match(m_code->code, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0, 0, data.get(), nullptr);
    if (matched < 0)
        return std::nullopt;
    uint32_t groups = 0;
    pcre2_pattern_info(m_code->code, PCRE2_INFO_CAPTURECOUNT, &groups);
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data.get());
    Match match;
    for (uint32_t group = 0; group <= groups; ++group) {
        const PCRE2_SIZE start = ovector[2 * group];
        const PCRE2_SIZE end = ovector[2 * group + 1];
        if (start == PCRE2_UNSET || group >= static_cast<uint32_t>(matched))
            match.emplace_back(std::nullopt);
        else
            match.emplace_back(std::string(text.substr(start, end - start)));
    }
    return match;
}
