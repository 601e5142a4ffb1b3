// TNQXListTypeSelect: the type-select buffer and the matching rule, folded with ICU so that no locale's rules apply.
#include "TNQXListTypeSelect.h"

#include <memory>

#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "platform/AppKit/TextField.h"
#include "platform/AppKit/TextView.h"
#include "platform/AppKit/Window.h"

#include "QXTextField.h"

using platform::appkit::Event;
using platform::appkit::EventType;
using platform::appkit::Window;

namespace {

// The private-use block the keyboard gives arrows, function keys, Home, End, the page keys and forward delete.
constexpr UChar32 kFunctionKeyFirst = 0xF700;
constexpr UChar32 kFunctionKeyLast = 0xF8FF;

bool isNoTypedCharacter(UChar32 c)
{
    // The control category takes in Return, Tab and Escape, so those keys never reach the
    // type-select buffer.
    const int8_t category = u_charType(c);
    return category == U_CONTROL_CHAR || category == U_FORMAT_CHAR || (c >= kFunctionKeyFirst && c <= kFunctionKeyLast);
}

// Tab is named separately because Unicode classes it as a control character, not a space
// separator. No-break spaces are separators and are trimmed; line breaks are not.
bool isTrimmedBlank(UChar32 c) { return c == u'\t' || u_charType(c) == U_SPACE_SEPARATOR; }

bool textObjectHoldsKeyboard(const Event& event)
{
    // An event without a window number, or whose window is not found, is judged by the key window.
    std::shared_ptr<Window> window = event.windowNumber ? Window::windowWithWindowNumber(event.windowNumber) : nullptr;
    if (!window)
        window = platform::appkit::keyWindow();
    if (!window)
        return false;
    auto* responder = window->firstResponder().get();
    return dynamic_cast<platform::appkit::TextView*>(responder) || dynamic_cast<platform::appkit::TextField*>(responder)
        || dynamic_cast<QXTextField*>(responder);
}

// Compatibility-decomposed (width), without nonspacing marks (diacritics), case-folded.
icu::UnicodeString folded(std::string_view text)
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfkd = icu::Normalizer2::getNFKDInstance(status);
    icu::UnicodeString source = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    // Decomposing first is what exposes the accents: "Café" becomes "Cafe" plus a combining mark,
    // the mark is dropped, and folding gives "cafe". If normalization fails, the source text still
    // goes through the other two steps.
    icu::UnicodeString decomposed = U_SUCCESS(status) ? nfkd->normalize(source, status) : source;
    if (U_FAILURE(status))
        decomposed = source;
    icu::UnicodeString kept;
    for (int32_t i = 0; i < decomposed.length();) {
        const UChar32 c = decomposed.char32At(i);
        if (u_charType(c) != U_NON_SPACING_MARK)
            kept.append(c);
        i = decomposed.moveIndex32(i, 1);
    }
    return kept.foldCase();
}

// Works in code points, so a character stored as a surrogate pair counts once and is not mistaken
// for two.
std::u32string codePoints(const icu::UnicodeString& text)
{
    std::u32string points;
    for (int32_t i = 0; i < text.length(); i = text.moveIndex32(i, 1))
        points.push_back(static_cast<char32_t>(text.char32At(i)));
    return points;
}

// The letter a repeated press types: two or more of one character, in either case.
std::optional<std::string> repeatedLetter(std::string_view typed)
{
    icu::UnicodeString text = icu::UnicodeString::fromUTF8(icu::StringPiece(typed.data(), static_cast<int32_t>(typed.size())));
    // Lowercases a copy, leaving `text` as typed. "aA" becomes "aa" and yields "a"; "a" alone and
    // "aab" yield nothing.
    const std::u32string lowered = codePoints(icu::UnicodeString(text).toLower(icu::Locale::getRoot()));
    if (lowered.size() < 2 || lowered.find_first_not_of(lowered.front()) != std::u32string::npos)
        return std::nullopt;
    std::string first;
    icu::UnicodeString(text.char32At(0)).toUTF8String(first);
    return first;
}

} // namespace

// One buffer serves the whole process, so lists share the typed text and its times.
ListTypeSelectState& listTypeSelectState()
{
    static ListTypeSelectState state;
    return state;
}

std::optional<std::string> typeSelectText(const Event& event)
{
    if (event.type != EventType::KeyDown || textObjectHoldsKeyboard(event))
        return std::nullopt;
    // Shift and Option pass, since they take part in typing characters.
    if (event.modifierFlags & (platform::appkit::kEventModifierFlagControl | platform::appkit::kEventModifierFlagCommand))
        return std::nullopt;
    if (event.characters.empty())
        return std::nullopt;
    const icu::UnicodeString characters = icu::UnicodeString::fromUTF8(
        icu::StringPiece(event.characters.data(), static_cast<int32_t>(event.characters.size())));
    for (int32_t i = 0; i < characters.length(); i = characters.moveIndex32(i, 1)) {
        if (isNoTypedCharacter(characters.char32At(i)))
            return std::nullopt;
    }
    // A space can continue a search but not start one. With an empty or expired buffer it is
    // refused here, which leaves the key free for other uses.
    if (event.characters == " ") {
        const ListTypeSelectState& state = listTypeSelectState();
        if (state.text.empty() || event.timestamp - state.lastKeyTime > kTypeSelectContinuation)
            return std::nullopt;
    }
    return event.characters;
}

const std::string& appendTypeSelectText(const std::string& text, const Event& event)
{
    ListTypeSelectState& state = listTypeSelectState();
    // The timestamp identifies the event: passing the same key press through twice adds its text
    // once.
    if (event.timestamp == state.lastEventTime)
        return state.text;
    // The pause is measured from the previous key, not the first, so steady typing can go on
    // indefinitely. A gap of exactly kTypeSelectContinuation still continues. The returned
    // reference is to the shared buffer and changes with the next append.
    if (event.timestamp - state.lastKeyTime > kTypeSelectContinuation)
        state.text.clear();
    state.text += text;
    state.lastKeyTime = event.timestamp;
    state.lastEventTime = event.timestamp;
    return state.text;
}

std::string trimmedTypeSelectLabel(std::string_view label)
{
    icu::UnicodeString text = icu::UnicodeString::fromUTF8(icu::StringPiece(label.data(), static_cast<int32_t>(label.size())));
    int32_t start = 0;
    int32_t end = text.length();
    while (start < end && isTrimmedBlank(text.char32At(start)))
        start = text.moveIndex32(start, 1);
    // Stopping at `start` makes an all-blank label come out empty. Both loops step by whole code
    // points, so a surrogate pair is never split.
    while (end > start) {
        const int32_t previous = text.moveIndex32(end, -1);
        if (!isTrimmedBlank(text.char32At(previous)))
            break;
        end = previous;
    }
    std::string trimmed;
    text.tempSubStringBetween(start, end).toUTF8String(trimmed);
    return trimmed;
}

bool typeSelectLabelBeginsWith(std::string_view label, std::string_view probe)
{
    return folded(label).startsWith(folded(probe));
}

std::optional<size_t> typeSelectMatch(std::string_view typed, size_t count, std::optional<size_t> anchorIndex,
    const TypeSelectLabel& label)
{
    if (typed.empty() || count == 0)
        return std::nullopt;
    // An item without a label never matches, but still takes up its index.
    auto matches = [&](size_t index, std::string_view probe) {
        const std::optional<std::string> text = label(index);
        return text && typeSelectLabelBeginsWith(trimmedTypeSelectLabel(*text), probe);
    };
    if (const auto letter = repeatedLetter(typed)) {
        // Repeating a letter cycles through its matches, starting after the anchor. With 5 items,
        // anchor 3 and "ss", the order is 4, 0, 1, 2, 3; the anchor comes last and is found again
        // if nothing else matches.
        const size_t start = anchorIndex ? (*anchorIndex + 1) % count : 0;
        for (size_t step = 0; step < count; ++step) {
            const size_t index = (start + step) % count;
            if (matches(index, *letter))
                return index;
        }
        return std::nullopt;
    }
    // Other text is searched from the top whatever the anchor, so lengthening "ro" to "roc" keeps
    // the same item as long as it still matches.
    for (size_t index = 0; index < count; ++index) {
        if (matches(index, typed))
            return index;
    }
    return std::nullopt;
}
