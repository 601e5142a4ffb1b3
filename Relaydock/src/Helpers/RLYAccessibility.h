// RLYAccessibility: reading and searching the Accessibility elements of the picker's window, and the process's trust.
#pragma once

// An element's attributes are another process's data, or the platform's
// reading of a window: nothing read is trusted. A text attribute that is
// absent, fails or is not text reads as the empty text; a list attribute that
// is not a list of elements reads as the empty list. Texts compare exactly.
// The synchronous readers and searches run on the calling thread and keep
// nothing between calls.

#include "platform/Concurrency/Async.h"
#include "platform/Foundation/Value.h"
#include "platform/System/AccessibilityElements.h"

#include <concepts>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_set>
#include <variant>
#include <vector>

class HDXDevice;

inline constexpr const char* RLYAXTitleAttribute = "AXTitle";
inline constexpr const char* RLYAXDescriptionAttribute = "AXDescription";
inline constexpr const char* RLYAXValueAttribute = "AXValue";
inline constexpr const char* RLYAXRowsAttribute = "AXRows";
inline constexpr const char* RLYAXWindowRole = "AXWindow";
inline constexpr const char* RLYAXTableRole = "AXTable";

// Sets of elements by the platform's equality and hash.
struct RLYElementHash {
    size_t operator()(const AXUIElementRef& element) const { return CFHash(element); }
};
struct RLYElementEqual {
    bool operator()(const AXUIElementRef& a, const AXUIElementRef& b) const { return CFEqual(a, b); }
};
using RLYElementSet = std::unordered_set<AXUIElementRef, RLYElementHash, RLYElementEqual>;

// A value an element's "AXValue" is compared with: a text, or a signed integer.
class AXValueMatching {
public:
    AXValueMatching(std::string text) : m_value(std::move(text)) { }
    AXValueMatching(const char* text) : m_value(std::string(text)) { }
    template<std::integral Integer>
        requires(!std::same_as<Integer, bool>)
    AXValueMatching(Integer integer) : m_value(static_cast<int64_t>(integer))
    {
    }

    // The text itself, or the integer's decimal digits.
    std::string stringVal() const;
    // Whether `value` has this value's type (text for text; for an integer, a
    // number holding an integer, or a boolean as 0 or 1) and the same text.
    // Absent, or of another type: false.
    bool isEqualToOtherValue(const std::optional<platform::foundation::Value>& value) const;
    bool operator==(const AXValueMatching&) const = default;

private:
    std::variant<std::string, int64_t> m_value;
};

// The route framework's Accessibility error. (The platform's own status type
// holds the name AXError.)
enum class RLYAXErrorCode {
    accessibilityProcessNotTrusted,
};
class RLYAXError : public std::runtime_error {
public:
    explicit RLYAXError(RLYAXErrorCode code);
    RLYAXErrorCode code;
    bool operator==(const RLYAXError& other) const { return code == other.code; }
};

// Readers.
std::string stringAttribute(const AXUIElementRef& element, std::string_view name);
std::string titleAttribute(const AXUIElementRef& element);
std::string descriptionAttribute(const AXUIElementRef& element);
std::vector<AXUIElementRef> children(const AXUIElementRef& element);
// A plain value of the attribute; none when absent, failing, or elements.
std::optional<platform::foundation::Value> valueAttribute(const AXUIElementRef& element, std::string_view name);

// Every element with `role` below and including `root`, depth first with the
// last child first; with `stopAtMatch` nothing below a match. Each element is
// looked at once, so an element that is its own descendant ends the path.
std::vector<AXUIElementRef> findElements(const AXUIElementRef& root, std::string_view role, bool stopAtMatch);

// The first element, depth first with children in order, whose title,
// description or text value is `text`; elements more than 20 levels below the
// first call's root (`depth` 0), and the subtrees of `visited` ones, are not
// searched.
inline constexpr int64_t RLYFindElementMaximumDepth = 20;
AXUIElementRef findElement(const AXUIElementRef& root, std::string_view text, int64_t depth, const RLYElementSet& visited);

// A row of the picker's table: its title and its elements (at least three,
// the title's element second).
struct RLYPickerRow {
    std::string title;
    std::vector<AXUIElementRef> elements;
};
std::vector<RLYPickerRow> pickerRows(const AXUIElementRef& window);

// Off the caller's executor. The elements with `role` whose "AXValue" matches
// `value`, of the first row titled with one of the device's picker names
// (that row decides, even when none match); empty when no row is so titled,
// or without a device.
platform::concurrency::Async<std::vector<AXUIElementRef>> pickerElements(
    AXUIElementRef window, std::shared_ptr<HDXDevice> device, std::string role, AXValueMatching value);

// Off the caller's executor. The window of this process whose direct child
// has the text value `title`, as that child's parent; none without one.
platform::concurrency::Async<AXUIElementRef> pickerWindowElement(std::string title);

// On the main actor. Returns once this process is trusted for Accessibility.
// Until a check with the prompt has passed, each call asks with the prompt
// and throws RLYAXError (accessibilityProcessNotTrusted) when refused; after
// that it never prompts again, and waits in 1 s steps while trust is
// withdrawn (CancellationError when its task is cancelled).
platform::concurrency::Async<void> AXProcessGetPermissions();

namespace rly_testing {
// Forgets that a prompting check has passed, as a new process would.
void resetAccessibilityTrustFlag();
} // namespace rly_testing
