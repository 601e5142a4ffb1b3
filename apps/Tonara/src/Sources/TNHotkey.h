// TNHotkey and TNHotkeyType: a recorded shortcut that acts on a source, its system-wide registration, and its
// recording by a shortcut recorder.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "MWHotKey2.h"
#include "QXModelBase.h"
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

// A model, so that a recorder's face reads its keys ("isRecording",
// "showsIdlePrompt", "hasShortcut", "keyEquivalent", "typedString",
// "typedStringIsCombo") and its "recording" style. One hot key records at a
// time, across the process. Main thread.
class TNHotkey : public QXModelBase {
public:
    // The live texts a recorder shows that are no combination.
    static constexpr const char* kTypeShortcutText = "Type Shortcut";
    static constexpr const char* kReplaceShortcutText = "Replace Shortcut?";

    TNHotkey();
    TNHotkey(std::vector<uint8_t> archivedShortcut, bool isActive);
    std::string className() const override { return "TNHotkey"; }

    // The archived shortcut; empty when none is recorded. Observable.
    platform::combine::Published<std::vector<uint8_t>> data{std::vector<uint8_t>{}};
    bool active = false;
    // The text of the identifier the hot-key manager keeps it under; empty for a loose hot key.
    std::string uid;
    // The type of that identifier; none for a loose hot key.
    TNHotkeyType type = TNHotkeyType::none;
    // Completes the recorder's sentence about a key combination that is taken.
    std::string registrationPreventionReason;
    std::function<void()> action = [] { };
    std::chrono::system_clock::time_point lastFireDate{};

    // What the system does when the combination is pressed: the date, the
    // action, then the notification. While another hot key records, the
    // press is reported as taken by this one instead (setInUseReporter).
    void fire();
    // Who hears that a firing hot key claims its combination while another
    // records: the hot-key manager, once it exists.
    static void setInUseReporter(std::function<void(const std::shared_ptr<TNHotkey>&)> reporter);

    // The recorded combination as a person reads it ("⇧ ⌘ S"); empty when
    // none is recorded or the data does not decode (only through the bounded
    // archive reader: defaults are open to every process of the user).
    std::string keyEquivalent() const;
    // The combination the data decodes to; none for empty or unreadable data.
    std::optional<MWHotKeyCombo> combination() const;
    // Records `archived` (empty clears the shortcut), announces the change
    // and registers the new combination.
    void setData(std::vector<uint8_t> archived);
    bool hasShortcut() const { return !keyEquivalent().empty(); }
    bool showsIdlePrompt() const { return keyEquivalent().empty(); }

    // Recording. Writing the flag announces a real change (on the main
    // thread) and then keeps one recording at a time: a start ends the one
    // under way elsewhere, remembers the data it started from and shows
    // "Type Shortcut"; an end empties the live text and, when the data
    // changed meanwhile, tells VoiceOver "Shortcut set to …" or "Shortcut cleared".
    bool isRecording() const { return m_isRecording; }
    void setIsRecording(bool recording);
    // The hot key recording now, if any.
    static std::shared_ptr<TNHotkey> currentRecording();
    // The recorder's live text; a real change is announced.
    const std::string& typedString() const { return m_typedString; }
    void setTypedString(std::string text);
    // The live text is a combination's glyphs rather than a prompt.
    bool typedStringIsCombo() const;
    // "recording" while recording.
    std::vector<std::string> styles() const override;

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
    void registerKeys();
    void isRecordingDidChange(bool wasRecording);
    void announceChange();

    int m_carbonSuspendCount = 0;
    MWHotKey2 m_systemHotKey;
    bool m_isRecording = false;
    std::string m_typedString;
    std::vector<uint8_t> m_dataAtRecordingStart;
};
