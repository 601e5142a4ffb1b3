// MenuResolvedKeyEquivalent: the key and modifier mask a menu item's key-equivalent text stands for.
#pragma once

// A menu item records its key equivalent as text: the modifier glyphs "⌃",
// "⌥", "⇧" and "⌘" anywhere and in any number, spaces, and the key, which is
// what remains ("F1" to "F19", in any case, name the function keys). Its
// stored modifier flags, when it has any, start the mask. A key always comes
// with command: only flags stored as empty give a bare key without it. A value; any thread.
//
//     MenuResolvedKeyEquivalent::resolve("⌘⇧S", std::nullopt);   // {"s", command | shift}
//     MenuResolvedKeyEquivalent::resolve("s", 0);                // {"s", 0}

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/AppKit/Event.h"

struct MenuResolvedKeyEquivalent {
    // A lower-case key, a function key's character (U+F704 for F1 to U+F716 for F19), or empty.
    std::string key;
    platform::appkit::EventModifierFlags modifierMask = 0;

    bool operator==(const MenuResolvedKeyEquivalent&) const = default;

    // `text` as a menu item stores it; `storedModifierFlags` what it stores
    // as its modifiers, none when it stores none (or a value of another kind).
    static MenuResolvedKeyEquivalent resolve(std::string_view text,
        std::optional<platform::appkit::EventModifierFlags> storedModifierFlags);
};
