// MenuResolvedKeyEquivalent: glyphs to modifiers, then the key's own case.
#include "MenuResolvedKeyEquivalent.h"

#include <array>

#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace {

using platform::appkit::EventModifierFlags;

struct Glyph {
    std::string_view text;
    EventModifierFlags flag;
};
// In the order they are taken out of the text.
constexpr std::array<Glyph, 4> kGlyphs{{
    {"\u2303", platform::appkit::kEventModifierFlagControl},
    {"\u2325", platform::appkit::kEventModifierFlagOption},
    {"\u21E7", platform::appkit::kEventModifierFlagShift},
    {"\u2318", platform::appkit::kEventModifierFlagCommand},
}};

constexpr char32_t kF1FunctionKey = 0xF704;
constexpr int kFunctionKeys = 19;

// Removes every occurrence of `piece`; true when there was one.
bool removeAll(std::string& text, std::string_view piece)
{
    bool found = false;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at)) {
        text.erase(at, piece.size());
        found = true;
    }
    return found;
}

bool isWhiteSpaceOrLineBreak(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

std::string trimmed(const std::string& text)
{
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && isWhiteSpaceOrLineBreak(text[begin]))
        ++begin;
    while (end > begin && isWhiteSpaceOrLineBreak(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

// 1 to 19 for "F1" to "F19" in either case, else 0. "F05" names no key.
int functionKeyNumber(const std::string& text)
{
    if (text.size() < 2 || text.size() > 3 || (text[0] != 'F' && text[0] != 'f'))
        return 0;
    if (text[1] < '1' || text[1] > '9')
        return 0;
    int number = text[1] - '0';
    if (text.size() == 3) {
        if (text[2] < '0' || text[2] > '9')
            return 0;
        number = number * 10 + (text[2] - '0');
    }
    return number <= kFunctionKeys ? number : 0;
}

std::string utf8(char32_t character)
{
    std::string text;
    icu::UnicodeString(UChar32(character)).toUTF8String(text);
    return text;
}

// By the root locale's rules, so that a key reads the same wherever the application runs.
std::string lowercased(const std::string& text)
{
    std::string lowered;
    icu::UnicodeString::fromUTF8(text).toLower(icu::Locale::getRoot()).toUTF8String(lowered);
    return lowered;
}

} // namespace

MenuResolvedKeyEquivalent MenuResolvedKeyEquivalent::resolve(
    std::string_view text, std::optional<EventModifierFlags> storedModifierFlags)
{
    std::string remaining(text);
    removeAll(remaining, " ");
    EventModifierFlags mask = storedModifierFlags.value_or(0);
    for (const Glyph& glyph : kGlyphs) {
        if (removeAll(remaining, glyph.text))
            mask |= glyph.flag;
    }
    remaining = trimmed(remaining);
    if (remaining.empty())
        return {"", mask};

    // Flags stored as empty are the one way to ask for a key without command.
    if (!(mask == 0 && storedModifierFlags))
        mask |= platform::appkit::kEventModifierFlagCommand;
    if (int number = functionKeyNumber(remaining))
        return {utf8(kF1FunctionKey + char32_t(number - 1)), mask};
    return {lowercased(remaining), mask};
}
