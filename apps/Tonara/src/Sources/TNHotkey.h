// TNHotkey: one global shortcut: what it acts on, the combination recorded for it, its system-wide registration,
// its firing, and its recording by a shortcut recorder.
#pragma once

// The contract:
// - The identifier says what the hot key acts on and does; the hot key's uid
//   is the identifier's, adopted once by the manager that makes it, and
//   setUuid() takes nothing else.
// - data holds the recorded combination as a keyed archive (empty: no
//   shortcut); it is decoded only through the bounded archive reader, as the
//   defaults and stored arrangements are open to every process of the user.
//   Undecodable data is kept as it is but shows no text and registers nothing.
// - Registration rule, after every change of data, activity or suspension:
//   while suspended the system hot key takes nothing; otherwise it takes the
//   decoded combination when active, nothing when not.
// - Firing notes the date and posts "TNHotkeyFired", then: while another hot
//   key records, reports itself in use to the manager instead of acting;
//   while this one records, ends that recording silently; else runs action.
// - One hot key records at a time, across the process; an end with changed
//   data tells VoiceOver "Shortcut set to …" or "Shortcut cleared".
// - Its record is the storable-model record "TNHotkey" with "data" and
//   "preventionReason"; for the defaults context "data" is empty and the
//   reason left out. Applying a record takes its bytes (anything else empties
//   the shortcut) and a string reason (anything else keeps the current one).
// Main thread.
//
//     auto key = TNHotKeyManager::shared()->hotkey(TNHotkeyIdentifier::model(uuid, TNHotkeyType::toggleMute), false);
//     key->action = [weakSource] { ... };
//     key->setActive(true);

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "MWHotKey2.h"
#include "QXModelTree.h"
#include "StorableModel.h"
#include "TNHotkeyIdentifier.h"
#include "platform/Combine/Published.h"

// The notification each firing posts on the default centre, with the hot key as its object.
inline constexpr const char* kTNHotkeyFiredNotification = "TNHotkeyFired";

class TNHotkey : public QXModelTree, public StorableModel {
public:
    static constexpr const char* kStorableClassName = "TNHotkey";
    // The live texts a recorder shows that are no combination.
    static constexpr const char* kTypeShortcutText = "Type Shortcut";
    static constexpr const char* kReplaceShortcutText = "Replace Shortcut?";

    TNHotkey();
    // A loose hot key, outside the manager, as row and recorder tests use.
    TNHotkey(std::vector<uint8_t> archivedShortcut, bool isActive);
    ~TNHotkey() override;
    std::string className() const override { return "TNHotkey"; }
    static void registerStorableClass();

    // Set by the manager when it makes the hot key; not changed afterwards.
    TNHotkeyIdentifier identifier = TNHotkeyIdentifier::global(freshUUID(), TNHotkeyType::none);
    // The identifier's type, under the name the recorder reads it by.
    TNHotkeyType& type = identifier.type;

    // The archived combination; empty when none is recorded. Observable.
    // setData() and clear() apply the registration rule; a direct set does not.
    platform::combine::Published<std::vector<uint8_t>> data{std::vector<uint8_t>{}};
    // The owner allows registration; setActive() applies the registration rule.
    bool active = false;
    // Completes the recorder's sentence about a key combination that is taken.
    std::string registrationPreventionReason;
    std::function<void()> action = [] { };
    std::chrono::system_clock::time_point lastFireDate = std::chrono::system_clock::time_point::min();

    void setActive(bool isActive);
    // Records `archived` (empty clears the shortcut), announces the change and applies the registration rule.
    void setData(std::vector<uint8_t> archived);
    void clear() { setData({}); }
    // Asks the manager to remove and retire this hot key.
    void deregister();

    // What the system does when the combination is pressed (see the contract).
    void fire();
    // Who hears that a firing hot key claims its combination while another
    // records (the hot key), and that the question is over (none): the manager.
    static void setInUseReporter(std::function<void(const std::shared_ptr<TNHotkey>&)> reporter);
    // Who removes a hot key that deregisters: the manager.
    static void setRemover(std::function<void(const std::shared_ptr<TNHotkey>&)> remover);

    // The recorded combination as a person reads it ("⇧ ⌘ S"); empty when
    // none is recorded or the data does not decode.
    std::string keyEquivalent() const;
    // The combination the data decodes to; none for empty or unreadable data.
    std::optional<MWHotKeyCombo> combination() const;
    // The combination registered now, else the one the data decodes to.
    std::optional<MWHotKeyCombo> combo() const;
    bool hasShortcut() const { return !keyEquivalent().empty(); }
    bool showsIdlePrompt() const { return keyEquivalent().empty(); }
    bool isRegistered() const { return !data.get().empty() && active; }

    // Recording. Writing the flag announces a real change (on the main
    // thread) and then keeps one recording at a time: a start ends the one
    // under way elsewhere, remembers the data it started from and shows
    // "Type Shortcut"; an end empties the live text and, when the data
    // changed meanwhile, tells VoiceOver on a later main-queue turn.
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
    // The registration rule.
    void updateRegistration();
    const MWHotKey2& systemHotKey() const { return m_systemHotKey; }

    // The manager's removal: no shortcut, no recording, no registration, and
    // an action that stops the process, for a retired hot key must never fire.
    void retire();
    bool isRetired() const { return m_retired; }

    // Two hot keys are the same when they are one object: a map that swaps in a
    // fresh hot key is a change even when it records the same shortcut.
    bool isEqual(const TNHotkey& other) const { return this == &other; }

    // StorableModel.
    std::string_view storableClassName() const override { return kStorableClassName; }
    std::string uuid() const override { return uid(); }
    // Only the identifier's own uid is taken.
    void setUuid(std::string uuid) override;
    void encode(platform::foundation::Dictionary& record, const StorageContexts& contexts) const override;
    // Never fails: a record's values of the wrong kind count as absent.
    platform::Result<void> decode(const platform::foundation::Dictionary& record, const LoadContexts& contexts) override;

private:
    static std::string freshUUID();
    void registerKeys();
    void isRecordingDidChange(bool wasRecording);
    void endRecording();
    void announceChange();

    int m_carbonSuspendCount = 0;
    MWHotKey2 m_systemHotKey;
    bool m_isRecording = false;
    bool m_retired = false;
    std::string m_typedString;
    std::optional<std::vector<uint8_t>> m_dataAtRecordingStart;
};
