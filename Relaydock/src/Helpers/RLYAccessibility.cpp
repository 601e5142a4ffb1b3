// RLYAccessibility: element readers, the role and text searches, the picker's rows and window, and the trust wait.
#include "RLYAccessibility.h"

#include "RLYNetworkDevice.h"

#include "HDXDevice.h"

#include "platform/Concurrency/Actor.h"
#include "platform/Concurrency/Sleep.h"
#include "platform/System/AccessibilityTrust.h"

#include <chrono>
#include <cmath>
#include <unistd.h>

using platform::foundation::Value;
using namespace platform::concurrency;

namespace {

// Touched only on the main actor.
bool s_trustedOnce = false;

std::optional<int64_t> integerOf(const Value& value)
{
    if (auto flag = value.boolean())
        return *flag ? 1 : 0;
    const auto* number = value.number();
    if (!number)
        return std::nullopt;
    if (!number->isFloatingPoint()) {
        if (number->isUnsigned())
            return std::nullopt;
        return number->int64Value();
    }
    // A real number counts as an integer only when it is one exactly.
    const double real = number->doubleValue();
    if (!std::isfinite(real) || std::trunc(real) != real || real < -9.2233720368547758e18 || real >= 9.2233720368547758e18)
        return std::nullopt;
    return static_cast<int64_t>(real);
}

} // namespace

std::string AXValueMatching::stringVal() const
{
    if (const auto* text = std::get_if<std::string>(&m_value))
        return ::stringVal(*text);
    return ::stringVal(std::get<int64_t>(m_value));
}

bool AXValueMatching::isEqualToOtherValue(const std::optional<Value>& value) const
{
    if (!value)
        return false;
    if (std::holds_alternative<std::string>(m_value)) {
        const auto* text = value->string();
        return text && ::stringVal(*text) == stringVal();
    }
    auto integer = integerOf(*value);
    return integer && ::stringVal(*integer) == stringVal();
}

RLYAXError::RLYAXError(RLYAXErrorCode errorCode)
    : std::runtime_error("accessibilityProcessNotTrusted")
    , code(errorCode)
{
}

std::optional<Value> valueAttribute(const AXUIElementRef& element, std::string_view name)
{
    AXAttributeValue value;
    if (AXUIElementCopyAttributeValue(element, name, value) != kAXErrorSuccess)
        return std::nullopt;
    if (auto* plain = std::get_if<Value>(&value))
        return *plain;
    return std::nullopt;
}

std::string stringAttribute(const AXUIElementRef& element, std::string_view name)
{
    auto value = valueAttribute(element, name);
    if (value && value->string())
        return *value->string();
    return {};
}

std::string titleAttribute(const AXUIElementRef& element)
{
    return stringAttribute(element, RLYAXTitleAttribute);
}

std::string descriptionAttribute(const AXUIElementRef& element)
{
    return stringAttribute(element, RLYAXDescriptionAttribute);
}

namespace {

std::vector<AXUIElementRef> elementsAttribute(const AXUIElementRef& element, std::string_view name)
{
    AXAttributeValue value;
    if (AXUIElementCopyAttributeValue(element, name, value) != kAXErrorSuccess)
        return {};
    if (auto* list = std::get_if<std::vector<AXUIElementRef>>(&value))
        return std::move(*list);
    return {};
}

std::optional<std::string> textValue(const AXUIElementRef& element)
{
    auto value = valueAttribute(element, RLYAXValueAttribute);
    if (value && value->string())
        return *value->string();
    return std::nullopt;
}

} // namespace

std::vector<AXUIElementRef> children(const AXUIElementRef& element)
{
    return elementsAttribute(element, kAXChildrenAttribute);
}

std::vector<AXUIElementRef> findElements(const AXUIElementRef& root, std::string_view role, bool stopAtMatch)
{
    std::vector<AXUIElementRef> found;
    std::vector<AXUIElementRef> stack {root};
    // An element reached again (another process may report an element as its
    // own descendant) is not looked at twice, so the search always ends.
    RLYElementSet seen;
    while (!stack.empty()) {
        AXUIElementRef element = std::move(stack.back());
        stack.pop_back();
        if (!seen.insert(element).second)
            continue;
        if (stringAttribute(element, kAXRoleAttribute) == role) {
            found.push_back(element);
            if (stopAtMatch)
                continue;
        }
        for (auto& child : children(element))
            stack.push_back(std::move(child));
    }
    return found;
}

AXUIElementRef findElement(const AXUIElementRef& root, std::string_view text, int64_t depth, const RLYElementSet& visited)
{
    if (depth > RLYFindElementMaximumDepth)
        return nullptr;
    if (visited.contains(root))
        return nullptr;
    if (titleAttribute(root) == text || descriptionAttribute(root) == text)
        return root;
    if (auto value = textValue(root); value && *value == text)
        return root;
    for (const auto& child : children(root)) {
        if (auto match = findElement(child, text, depth + 1, visited))
            return match;
    }
    return nullptr;
}

std::vector<RLYPickerRow> pickerRows(const AXUIElementRef& window)
{
    auto tables = findElements(window, RLYAXTableRole, true);
    if (tables.empty())
        return {};
    std::vector<RLYPickerRow> rows;
    for (const auto& row : elementsAttribute(tables.front(), RLYAXRowsAttribute)) {
        auto cells = children(row);
        if (cells.empty())
            continue;
        auto elements = children(cells.front());
        if (elements.size() < 3)
            continue;
        if (auto title = textValue(elements[1]))
            rows.push_back(RLYPickerRow {std::move(*title), std::move(elements)});
    }
    return rows;
}

Async<std::vector<AXUIElementRef>> pickerElements(
    AXUIElementRef window, std::shared_ptr<HDXDevice> device, std::string role, AXValueMatching value)
{
    co_await hopToGlobal();
    if (!device)
        co_return std::vector<AXUIElementRef>();
    const auto names = rlyPickerNames(*device);
    for (auto& row : pickerRows(window)) {
        for (const auto& name : names) {
            if (row.title != name)
                continue;
            std::vector<AXUIElementRef> collected;
            for (auto& element : row.elements) {
                if (stringAttribute(element, kAXRoleAttribute) == role
                    && value.isEqualToOtherValue(valueAttribute(element, RLYAXValueAttribute)))
                    collected.push_back(std::move(element));
            }
            co_return collected;
        }
    }
    co_return std::vector<AXUIElementRef>();
}

Async<AXUIElementRef> pickerWindowElement(std::string title)
{
    co_await hopToGlobal();
    auto application = AXUIElementCreateApplication(getpid());
    for (const auto& window : children(application)) {
        if (stringAttribute(window, kAXRoleAttribute) != RLYAXWindowRole)
            continue;
        for (const auto& child : children(window)) {
            auto value = textValue(child);
            if (!value || *value != title)
                continue;
            AXAttributeValue parent;
            if (AXUIElementCopyAttributeValue(child, kAXParentAttribute, parent) == kAXErrorSuccess) {
                if (auto* element = std::get_if<AXUIElementRef>(&parent); element && *element)
                    co_return *element;
            }
            break;
        }
    }
    co_return AXUIElementRef();
}

Async<void> AXProcessGetPermissions()
{
    co_await hopTo(MainActor::shared());
    auto& trust = platform::system::AccessibilityTrust::shared();
    if (!s_trustedOnce && !trust.isProcessTrustedWithOptions(true))
        throw RLYAXError(RLYAXErrorCode::accessibilityProcessNotTrusted);
    s_trustedOnce = true;
    while (!trust.isProcessTrustedWithOptions(false))
        co_await sleep(std::chrono::seconds(1));
}

namespace rly_testing {

void resetAccessibilityTrustFlag()
{
    s_trustedOnce = false;
}

} // namespace rly_testing
