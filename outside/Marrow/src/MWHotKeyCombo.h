// MWHotKeyCombo: one key with the modifier keys held with it, as a system-wide hot key takes it, with a property-list form.
#pragma once

// A value. The key is one of the keyboard's virtual key codes (0 to 127),
// the modifiers any of shift, control, option and command, in the event
// modifier flags' bits; a modifier key alone (shift with shift held) is a
// combination too. The property-list form is the dictionary
// {"keyCode": integer, "modifiers": integer}, which is how combinations are
// stored in archives and defaults. Any thread.
//
//     auto combo = MWHotKeyCombo::initWithKeyCode(kVK_ANSI_A, kEventModifierFlagCommand);
//     platform::foundation::Value stored = combo->plistRepresentation();
//     auto again = MWHotKeyCombo::hotKeyComboFromPlistRepresentation(stored);   // again == combo

#include <cstdint>
#include <optional>
#include <string>

#include "platform/Foundation/Value.h"

class MWHotKeyCombo {
public:
    static constexpr int64_t kMaxKeyCode = 0x7F;
    // Shift, control, option and command.
    static constexpr uint64_t kModifierMask = 0x1E0000;

    // Nothing for a key code outside 0 to kMaxKeyCode or modifier bits outside kModifierMask.
    static std::optional<MWHotKeyCombo> initWithKeyCode(int64_t keyCode, uint64_t keyModifiers);

    uint16_t keyCode() const { return m_keyCode; }
    uint64_t modifiers() const { return m_modifiers; }

    platform::foundation::Value plistRepresentation() const;
    // Nothing unless `plist` is a dictionary whose "keyCode" and "modifiers"
    // are integer numbers making a combination; other keys are ignored.
    static std::optional<MWHotKeyCombo> hotKeyComboFromPlistRepresentation(const platform::foundation::Value& plist);

    // The combination as a person reads it (MWHotKeyComboDescription.cpp):
    // the glyphs of its modifiers, control, option, shift and command in that
    // order, then the key's name (a letter upper-cased, a special key by its
    // glyph or name, "F5"), all separated by single spaces: "⇧ ⌘ S". A key
    // with no name of its own (a modifier key) adds nothing.
    std::string spacedDescription() const;

    friend bool operator==(const MWHotKeyCombo&, const MWHotKeyCombo&) = default;

private:
    MWHotKeyCombo(uint16_t keyCode, uint64_t modifiers) : m_keyCode(keyCode), m_modifiers(modifiers) { }

    uint16_t m_keyCode;
    uint64_t m_modifiers;
};
