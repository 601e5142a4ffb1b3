// TNProcessListRow: one line of the process list that "ps -axo pid=,ppid=,command= -ww" prints.
#include "TNProcessListRow.h"

#include <cctype>
#include <charconv>

namespace {

bool isWhitespace(char c)
{
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

std::optional<int32_t> decimal(std::string_view text)
{
    int32_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// The next field of `line` from `at`, after any whitespace; `at` ends on the whitespace that ends it.
std::string_view field(std::string_view line, size_t& at)
{
    while (at < line.size() && isWhitespace(line[at]))
        ++at;
    const size_t start = at;
    while (at < line.size() && !isWhitespace(line[at]))
        ++at;
    return line.substr(start, at - start);
}

} // namespace

std::optional<TNProcessListRow> TNProcessListRow::parse(std::string_view line)
{
    size_t at = 0;
    auto pid = decimal(field(line, at));
    auto parentPID = decimal(field(line, at));
    if (!pid || !parentPID || at >= line.size())
        return std::nullopt;
    std::string_view command = line.substr(at + 1);
    if (command.empty())
        return std::nullopt;
    return TNProcessListRow{*pid, *parentPID, std::string(command)};
}
