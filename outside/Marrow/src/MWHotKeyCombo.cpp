// MWHotKeyCombo: the combination's bounds, and its dictionary form read back strictly.
#include "MWHotKeyCombo.h"

#include "platform/Foundation/Dictionary.h"

using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {

constexpr const char* kKeyCodeKey = "keyCode";
constexpr const char* kModifiersKey = "modifiers";

// The integer a stored number holds; nothing for a real, a boolean or anything else.
std::optional<int64_t> storedInteger(const Value* value)
{
    const auto* number = value ? value->number() : nullptr;
    // A number past INT64_MAX is no key code nor modifier set either.
    if (!number || number->isFloatingPoint() || number->isUnsigned())
        return std::nullopt;
    return number->int64Value();
}

} // namespace

std::optional<MWHotKeyCombo> MWHotKeyCombo::initWithKeyCode(int64_t keyCode, uint64_t keyModifiers)
{
    if (keyCode < 0 || keyCode > kMaxKeyCode || (keyModifiers & ~kModifierMask) != 0)
        return std::nullopt;
    return MWHotKeyCombo(uint16_t(keyCode), keyModifiers);
}

Value MWHotKeyCombo::plistRepresentation() const
{
    return Value(Dictionary {{kKeyCodeKey, Value(int64_t(m_keyCode))}, {kModifiersKey, Value(int64_t(m_modifiers))}});
}

std::optional<MWHotKeyCombo> MWHotKeyCombo::hotKeyComboFromPlistRepresentation(const Value& plist)
{
    if (!plist.isDictionary())
        return std::nullopt;
    const auto keyCode = storedInteger(plist.find(kKeyCodeKey));
    const auto modifiers = storedInteger(plist.find(kModifiersKey));
    if (!keyCode || !modifiers || *modifiers < 0)
        return std::nullopt;
    return initWithKeyCode(*keyCode, uint64_t(*modifiers));
}
