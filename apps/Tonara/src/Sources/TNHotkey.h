// TNHotkey and TNHotkeyType: a recorded shortcut that acts on a source.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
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

// The notification each firing posts on the default centre, with the hot key as its object.
inline constexpr const char* kTNHotkeyFiredNotification = "TNHotkeyFired";

// Main thread.
class TNHotkey : public std::enable_shared_from_this<TNHotkey> {
public:
    TNHotkey() = default;
    TNHotkey(std::vector<uint8_t> archivedShortcut, bool isActive) : data(std::move(archivedShortcut)), active(isActive) { }
    TNHotkey(const TNHotkey&) = delete;
    TNHotkey& operator=(const TNHotkey&) = delete;

    // The archived shortcut; empty when none is recorded. Observable.
    platform::combine::Published<std::vector<uint8_t>> data{std::vector<uint8_t>{}};
    bool active = false;
    // The text of the identifier the hot-key manager keeps it under; empty for a loose hot key.
    std::string uid;
    // Completes the recorder's sentence about a key combination that is taken.
    std::string registrationPreventionReason;
    std::function<void()> action = [] { };
    std::chrono::system_clock::time_point lastFireDate{};

    // What the system does when the combination is pressed: the date, the
    // action, then the notification.
    void fire();

    // Two hot keys are the same when they are one object: a map that swaps in a
    // fresh hot key is a change even when it records the same shortcut.
    bool isEqual(const TNHotkey& other) const { return this == &other; }
};
