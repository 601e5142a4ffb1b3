// QXInlineMarkup: spans found, their attribute objects read, everything else kept as it is.
#include "QXInlineMarkup.h"

#include <cctype>
#include <cmath>

#include "platform/CoreGraphics/FontWeights.h"
#include "platform/Foundation/JSON.h"

namespace {

bool isNameCharacter(char c)
{
    // The cast matters: isalnum is undefined for negative values, which the bytes of non-ASCII
    // text can be where char is signed.
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// The end (one past the closing brace) of the JSON object starting at `open`, strings skipped whole; npos
// when it does not close.
size_t objectEnd(std::string_view text, size_t open)
{
    // Only braces outside strings change the depth, so in {"a":"}"} the quoted brace is passed
    // over and the last one closes the object.
    int depth = 0;
    bool inString = false;
    for (size_t index = open; index < text.size(); ++index) {
        const char c = text[index];
        if (inString) {
            // Steps over the escaped character as well, so that \" does not end the string.
            if (c == '\\')
                ++index;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"')
            inString = true;
        else if (c == '{')
            ++depth;
        else if (c == '}' && --depth == 0)
            return index + 1;
    }
    return std::string_view::npos;
}

std::optional<double> weightOf(const platform::foundation::Value& value)
{
    // A name must match the table exactly; an unknown one gives no weight and is not tried as a
    // number.
    if (const auto* name = value.string()) {
        for (const auto& named : platform::graphics::kNamedFontWeights)
            if (*name == named.name)
                return named.value;
        return std::nullopt;
    }
    if (auto number = value.doubleValue(); number && std::isfinite(*number))
        return *number;
    return std::nullopt;
}

// The span at `start` ("<" there), or none; `end` is set one past its closing tag.
std::optional<QXInlineRun> spanAt(std::string_view text, size_t start, size_t& end)
{
    // For <b:{"qxFontSize":12}>Hi</b> at 0, the name ends at 2, the object runs from 3 to 19,
    // `close` is 20, the content starts at 21, the closing tag is found at 23 and `end` becomes
    // 27.
    size_t index = start + 1;
    while (index < text.size() && isNameCharacter(text[index]))
        ++index;
    const std::string_view name = text.substr(start + 1, index - start - 1);
    if (name.empty() || index >= text.size() || text[index] != ':' || index + 1 >= text.size()
        || text[index + 1] != '{')
        return std::nullopt;
    const size_t objectStart = index + 1;
    const size_t close = objectEnd(text, objectStart);
    if (close == std::string_view::npos || close >= text.size() || text[close] != '>')
        return std::nullopt;
    const std::string closing = "</" + std::string(name) + ">";
    const size_t contentStart = close + 1;
    // The first closing tag of the same name ends the span, so an inner span of that name would be
    // cut there and its opening kept as text.
    const size_t closingAt = text.find(closing, contentStart);
    if (closingAt == std::string_view::npos)
        return std::nullopt;
    auto object = platform::foundation::JSON::read(text.substr(objectStart, close - objectStart));
    if (!object || !object->dictionary())
        return std::nullopt;
    QXInlineRun run {
        std::string(text.substr(contentStart, closingAt - contentStart)), std::nullopt, std::nullopt};
    if (const auto* weight = object->dictionary()->find("qxFontWeight"))
        run.fontWeight = weightOf(*weight);
    // A size of zero or below, or one that is not finite, is dropped alone; the span still counts
    // and keeps its weight.
    if (const auto* size = object->dictionary()->find("qxFontSize"))
        if (auto points = size->doubleValue(); points && std::isfinite(*points) && *points > 0)
            run.fontSize = *points;
    // Set only on success; the caller reads it only when a run comes back.
    end = closingAt + closing.size();
    return run;
}

} // namespace

std::vector<QXInlineRun> QXParseInlineMarkup(std::string_view text)
{
    std::vector<QXInlineRun> runs;
    std::string literal;
    const auto flush = [&] {
        if (!literal.empty())
            runs.push_back({std::move(literal), std::nullopt, std::nullopt});
        // A moved-from string has unspecified contents, so it is cleared before more text is
        // gathered.
        literal.clear();
    };
    for (size_t index = 0; index < text.size();) {
        size_t end = 0;
        if (text[index] == '<') {
            if (auto span = spanAt(text, index, end)) {
                // Text gathered before the span goes out first, which keeps the runs in reading
                // order.
                flush();
                if (!span->text.empty())
                    runs.push_back(std::move(*span));
                index = end;
                continue;
            }
        }
        // A "<" that opens no span is kept like any other character and the scan resumes right
        // after it: "<<b:{}>x</b>" gives the runs "<" and "x".
        literal += text[index++];
    }
    flush();
    return runs;
}
