// TNHotkey and TNHotkeyType: a recorded shortcut that acts on a source.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/Combine/Published.h"

enum class TNHotkeyType {
    none,
    volumeUp,
    volumeDown,
    toggleMute,
    toggleFX,
    bringTonaraForward,
    setAsSystem,
    setAsSystemEffects,
    loadQuickConfig,
};

// Main thread.
class TNHotkey {
public:
    TNHotkey() = default;
    TNHotkey(std::vector<uint8_t> archivedShortcut, bool isActive) : data(std::move(archivedShortcut)), active(isActive) { }
    TNHotkey(const TNHotkey&) = delete;
    TNHotkey& operator=(const TNHotkey&) = delete;

    // The archived shortcut; empty when none is recorded. Observable.
    platform::combine::Published<std::vector<uint8_t>> data{std::vector<uint8_t>{}};
    bool active = false;

    // Two hot keys are the same when they are one object: a map that swaps in a
    // fresh hot key is a change even when it records the same shortcut.
    bool isEqual(const TNHotkey& other) const { return this == &other; }
};
