// HDXKeyPath: the key path parser.
#include "HDXKeyPath.h"

#include "ZLDebug.h"

#include <limits>

namespace {

// Turns a key path text into an ordered list of names and indexes in a single left-to-right scan.
// Characters gather in a pending name, which becomes a component at a dot, at an opening bracket
// or at the end of the text. The public parse() wraps this scan and logs each failure in one
// place, so the branches here just return nothing.
std::optional<HDXKeyPath> parseComponents(std::string_view text)
{
    HDXKeyPath path;
    std::string name;
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '.') {
            if (name.empty())
                return std::nullopt;
            path.components.emplace_back(std::move(name));
            name.clear();
            ++i;
        } else if (c == '[') {
            if (!name.empty()) {
                path.components.emplace_back(std::move(name));
                name.clear();
            }
            ++i;
            int64_t index = 0;
            size_t digits = 0;
            for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++digits) {
                const int64_t digit = text[i] - '0';
                // Tests before multiplying, so the index cannot overflow: 9223372036854775807 is
                // accepted, while a last digit of 8 is rejected.
                if (index > (std::numeric_limits<int64_t>::max() - digit) / 10)
                    return std::nullopt;
                index = index * 10 + digit;
            }
            if (digits == 0 || i == text.size() || text[i] != ']')
                return std::nullopt;
            path.components.emplace_back(index);
            ++i;
            // This dot must be consumed here, because the name is empty after an index and the dot
            // branch would reject "[2].c".
            if (i < text.size() && text[i] == '.')
                ++i;
        } else if (c == '\\') {
            if (i + 1 == text.size() || (text[i + 1] != '\\' && text[i + 1] != '.'))
                return std::nullopt;
            name.push_back(text[i + 1]);
            i += 2;
        } else {
            name.push_back(c);
            ++i;
        }
    }
    // The last name has no dot after it. "a." is therefore valid and gives just a, whereas "a..b"
    // fails.
    if (!name.empty())
        path.components.emplace_back(std::move(name));
    if (path.components.empty())
        return std::nullopt;
    return path;
}

} // namespace

std::optional<HDXKeyPath> HDXKeyPath::parse(std::string_view text)
{
    auto path = parseComponents(text);
    if (!path)
        ZLLogf(ZLLogLevelError, "Invalid key path: %@", text);
    return path;
}
