// RLYServiceNames: the two name rules, matched by hand with the meaning of their patterns.
#include "RLYServiceNames.h"

#include <cerrno>
#include <charconv>
#include <filesystem>
#include <unistd.h>

namespace {

// The pattern's "\s": ASCII white space.
bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The pattern's ".": anything but a line break.
bool isLineBreak(char c)
{
    return c == '\n' || c == '\r';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Whether `rest` is a (possibly empty) run of blanks, "(", digits, ")" and nothing after.
bool isCopySuffix(std::string_view rest)
{
    size_t i = 0;
    while (i < rest.size() && isSpace(rest[i]))
        ++i;
    if (i == rest.size() || rest[i] != '(')
        return false;
    ++i;
    const size_t digitsStart = i;
    while (i < rest.size() && isDigit(rest[i]))
        ++i;
    return i > digitsStart && i + 1 == rest.size() && rest[i] == ')';
}

// The shortest non-empty head of `text` without line breaks after which only
// nothing or a copy suffix is left; none when there is no such head.
std::optional<std::string_view> shortestHead(std::string_view text)
{
    for (size_t length = 1; length <= text.size(); ++length) {
        if (isLineBreak(text[length - 1]))
            return std::nullopt;
        const std::string_view rest = text.substr(length);
        if (rest.empty() || isCopySuffix(rest))
            return text.substr(0, length);
    }
    return std::nullopt;
}

} // namespace

std::optional<int64_t> RLYServiceIndex(std::string_view name)
{
    if (name.size() < 3 || name.back() != ')')
        return std::nullopt;
    size_t start = name.size() - 1;
    while (start > 0 && isDigit(name[start - 1]))
        --start;
    const size_t digits = name.size() - 1 - start;
    if (digits == 0 || start == 0 || name[start - 1] != '(')
        return std::nullopt;
    int64_t value = 0;
    const auto [end, error] = std::from_chars(name.data() + start, name.data() + name.size() - 1, value);
    if (error != std::errc() || end != name.data() + name.size() - 1)
        return std::nullopt;
    return value;
}

std::string RLYBaseServiceName(std::string_view name)
{
    // The identifier prefix is tried first, as the optional group is greedy.
    const size_t at = name.find('@');
    if (at != std::string_view::npos && at > 0) {
        if (auto head = shortestHead(name.substr(at + 1)))
            return std::string(*head);
    }
    if (auto head = shortestHead(name))
        return std::string(*head);
    return std::string(name);
}

std::string RLYDecoratedDeviceName(std::string_view name)
{
    std::string decorated(name);
    decorated += " [";
    decorated += RLYProcessName();
    decorated += "]";
    return decorated;
}

const std::string& RLYProcessName()
{
    static const std::string& name = *new const std::string([] {
        std::error_code error;
        const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
        if (!error && !executable.filename().empty())
            return executable.filename().string();
        return std::string(program_invocation_short_name);
    }());
    return name;
}
