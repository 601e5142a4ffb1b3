// platform::system::CodeRequirement: the requirement language's clauses, read from text.
#include "platform/System/CodeSigning.h"

namespace platform::system {

namespace {

// Reads requirement text such as `anchor trusted and identifier "a.b"` into a CodeRequirement. The
// helpers share one view as a cursor, each cutting what it recognised off the front, while
// compile() keeps the whole text for its error message.
Error badRequirement(std::string_view text)
{
    return Error {kCodeSigningErrorDomain, kCodeSigningBadRequirement, "requirement not valid: " + std::string(text)};
}

void skipSpaces(std::string_view& text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\n'))
        text.remove_prefix(1);
}

// Stops at a quote as well as at a space, so `team"x"` yields `team` and leaves `"x"` for
// quoted(). Nothing is returned at the end of the text or before a quote.
std::optional<std::string_view> word(std::string_view& text)
{
    skipSpaces(text);
    size_t end = 0;
    while (end < text.size() && text[end] != ' ' && text[end] != '\t' && text[end] != '\n' && text[end] != '"')
        ++end;
    if (end == 0)
        return std::nullopt;
    std::string_view found = text.substr(0, end);
    text.remove_prefix(end);
    return found;
}

// A double-quoted string without escapes.
std::optional<std::string> quoted(std::string_view& text)
{
    skipSpaces(text);
    if (text.empty() || text.front() != '"')
        return std::nullopt;
    // For `"abc" and`, close is 4: the value is the 3 characters from index 1, and 5 are cut off.
    // An empty pair of quotes gives an empty value, not a failure.
    size_t close = text.find('"', 1);
    if (close == std::string_view::npos)
        return std::nullopt;
    std::string value(text.substr(1, close - 1));
    text.remove_prefix(close + 1);
    return value;
}

} // namespace

Result<CodeRequirement> CodeRequirement::compile(std::string_view text)
{
    CodeRequirement requirement;
    std::string_view rest = text;
    bool any = false;
    while (true) {
        auto clause = word(rest);
        if (!clause)
            return badRequirement(text);
        if (*clause == "anchor") {
            if (word(rest) != std::optional<std::string_view>("trusted"))
                return badRequirement(text);
            requirement.anchorTrusted = true;
        } else if (*clause == "identifier" || *clause == "team") {
            auto value = quoted(rest);
            if (!value)
                return badRequirement(text);
            (*clause == "identifier" ? requirement.identifier : requirement.team) = std::move(*value);
        } else {
            return badRequirement(text);
        }
        any = true;
        skipSpaces(rest);
        if (rest.empty())
            break;
        // Going round again demands another clause, so a trailing `and` is refused.
        if (word(rest) != std::optional<std::string_view>("and"))
            return badRequirement(text);
    }
    if (!any)
        return badRequirement(text);
    return requirement;
}

} // namespace platform::system
