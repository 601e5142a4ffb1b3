// MenuBuilder: components stored by index; the section header's look; numbers read by key.
#include "MenuBuilder.h"

#include <cstdint>
#include <utility>

#include "MenuGroup.h"
#include "platform/AppKit/MenuItemObject.h"
#include "platform/AppKit/SystemColors.h"
#include "platform/CoreGraphics/Font.h"
#include "platform/Foundation/Value.h"
#include "platform/Observation/Observable.h"

// Collects a block's components by index and hands them to MenuGroup::build, which evaluates their
// bodies. Components must be stored from 0 upward; the places are reserved here, so storing within
// the capacity does not reallocate. The free functions stand apart from the builder: one restyles
// an item in place, the other turns a keyed value into a float.
MenuBuilder::MenuBuilder(size_t capacity) : m_capacity(capacity)
{
    m_components.reserve(capacity);
}

void MenuBuilder::storeComponent(size_t n, AnyMenuView component, MenuBuilder& builder, platform::SourceLocation where)
{
    // A place beyond the count would leave one before it empty, and one
    // beyond the capacity was never allocated: both are the block's mistake.
    platform::check(n < builder.m_capacity && n <= builder.m_components.size(),
        "a menu builder's component stored out of order or beyond its places", where);
    // Since n is at most the count, this can only shorten the list: with three stored, storing
    // again at 1 drops elements 1 and 2, and the count ends at 2.
    builder.m_components.resize(n);
    builder.m_components.push_back(std::move(component));
}

AnyMenuView MenuBuilder::group() const
{
    return MenuGroup::build(m_components);
}

void styleAsSectionHeader(platform::appkit::MenuItemObject& item)
{
    using namespace platform;
    item.setEnabled(false);
    appkit::MenuItemAttributedTitle title;
    // Copied now, so the item's title must be set before the call.
    title.text = item.title();
    title.attributes.font = graphics::Font::boldSystem(graphics::Font::menu(0).size);
    title.foregroundColor = appkit::SystemColors::secondaryLabelColor();
    item.setAttributedTitle(std::move(title));
}

namespace {

template<typename... Types>
std::optional<float> numberHeld(const platform::observation::AnyValue& value)
{
    // The fold below tries the types in the order listed and keeps the first match; no match
    // leaves this empty.
    std::optional<float> number;
    ((number || !value.get<Types>() ? void() : void(number = float(*value.get<Types>()))), ...);
    return number;
}

} // namespace

float floatValueForKey(const platform::observation::Observable& object, const std::string& key, float defaultValue)
{
    const platform::observation::AnyValue value = object.valueForKey(key);
    if (!value)
        return defaultValue;
    // A boxed value settles the matter: one that holds no number gives the default without trying
    // the types further down.
    if (const auto* stored = value.get<platform::foundation::Value>()) {
        if (const auto* number = stored->number())
            return number->floatValue();
        return defaultValue;
    }
    if (const auto* number = value.get<platform::foundation::Number>())
        return number->floatValue();
    return numberHeld<float, double, int, unsigned, long, unsigned long, long long, unsigned long long, int16_t,
        uint16_t, int8_t, uint8_t>(value).value_or(defaultValue);
}
