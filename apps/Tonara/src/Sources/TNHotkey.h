// TNHotkey and TNHotkeyType: a recorded shortcut that acts on a source, and its system-wide registration.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "MWHotKey2.h"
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

    // The recorded combination as a person reads it ("⇧ ⌘ S"); empty when
    // none is recorded or the data does not decode (only through the bounded
    // archive reader: defaults are open to every process of the user).
    std::string keyEquivalent() const;
    // The combination the data decodes to; none for empty or unreadable data.
    std::optional<MWHotKeyCombo> combination() const;

    // While suspended (a count, so that each suspension needs its own resume)
    // the system hot key takes no combination, and a menu showing it as a key
    // equivalent gets the keys. The first suspension releases the
    // combination; the resume that brings the count back to 0 registers it
    // again. A resume with nothing suspended does nothing.
    void suspendCarbonRegistration();
    void resumeCarbonRegistration();
    int carbonSuspendCount() const { return m_carbonSuspendCount; }
    // Hands the system hot key the recorded combination: none while
    // suspended, while inactive, or when the data does not decode.
    void updateRegistration();
    const MWHotKey2& systemHotKey() const { return m_systemHotKey; }

    // Two hot keys are the same when they are one object: a map that swaps in a
    // fresh hot key is a change even when it records the same shortcut.
    bool isEqual(const TNHotkey& other) const { return this == &other; }

private:
    int m_carbonSuspendCount = 0;
    MWHotKey2 m_systemHotKey;
};
