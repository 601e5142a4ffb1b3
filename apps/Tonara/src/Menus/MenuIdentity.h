// MenuIdentity: the hashable identity of a menu component: a UUID, a value the application chose, or a placeholder.
#pragma once

// Components made afresh by every evaluation of a body get a new UUID; the
// application names a component it wants kept across rebuilds with a value
// of its own (a text or a number, through `id(_:)`). Two identities are the
// same when they hold the same kind of value and the values are equal: 1
// and "1" differ. A DummyUUID marks the absence of an identity. A value;
// any thread.
//
//     MenuIdentity a = MenuIdentity::fresh();
//     MenuIdentity b = "output-devices";            // the application's own
//     MenuIdentity::placeholder().isPlaceholder();   // true, and never equal to another

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <variant>

#include "DummyUUID.h"
#include "platform/Foundation/UUID.h"

class MenuIdentity {
public:
    using Value = std::variant<platform::foundation::UUID, DummyUUID, std::string, int64_t>;

    MenuIdentity(platform::foundation::UUID uuid) : m_value(uuid) { }
    MenuIdentity(DummyUUID dummy) : m_value(dummy) { }
    MenuIdentity(std::string text) : m_value(std::move(text)) { }
    MenuIdentity(const char* text) : m_value(std::string(text)) { }
    MenuIdentity(int64_t number) : m_value(number) { }
    MenuIdentity(int number) : m_value(int64_t(number)) { }

    // A new random UUID.
    static MenuIdentity fresh();
    // A new DummyUUID: no two placeholders are equal.
    static MenuIdentity placeholder();

    bool isPlaceholder() const { return std::holds_alternative<DummyUUID>(m_value); }
    const Value& value() const { return m_value; }
    std::size_t hash() const;
    // The UUID's string, the text, or the number; a placeholder as "DummyUUID(<uuid>)".
    std::string description() const;

    bool operator==(const MenuIdentity&) const = default;

private:
    Value m_value;
};

template<>
struct std::hash<MenuIdentity> {
    std::size_t operator()(const MenuIdentity& identity) const { return identity.hash(); }
};
