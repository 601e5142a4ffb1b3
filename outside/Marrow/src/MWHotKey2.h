// MWHotKey2: a system-wide hot key's registration, holding the combination it takes (or none) and recording each one it is given.
#pragma once

// Stands in for the registration with the window server: what matters to the
// system is which combination is taken at a time, so every call is kept in
// order for tests and tools to read. Main thread.
//
//     MWHotKey2 key;
//     key.setHotKeyCombo(MWHotKeyCombo::initWithKeyCode(kVK_ANSI_A, kEventModifierFlagCommand));
//     key.setHotKeyCombo(std::nullopt);    // released: the combination reaches applications again

#include <optional>
#include <vector>

#include "MWHotKeyCombo.h"

class MWHotKey2 {
public:
    void setHotKeyCombo(std::optional<MWHotKeyCombo> combo);
    const std::optional<MWHotKeyCombo>& hotKeyCombo() const { return m_combo; }
    // Every combination given, in order, none included.
    const std::vector<std::optional<MWHotKeyCombo>>& givenCombos() const { return m_given; }

private:
    std::optional<MWHotKeyCombo> m_combo;
    std::vector<std::optional<MWHotKeyCombo>> m_given;
};
