// TNHotKeyManager: every hot key of the application under its identifier, kept in the user's defaults.
#pragma once

// The contract:
// - An identifier is a source's hot key of one type (model) or a stored
//   arrangement's (quickConfig); its text, the hot key's uid, is its JSON
//   with sorted keys and parses back to it.
// - hotkey() answers the one hot key of an identifier, making it on first
//   use: with that uid, the given activity, a sub-model of the manager unless
//   it is a quickConfig one, and the manager committed.
// - removeHotkeys() clears and forgets every hot key whose identifier targets
//   the model's uid; deregister() does so for one.
// - store() writes the manager's record ("type", "uuid", "version" 1 and
//   "hotkeys", the uid and recorded key data of each) under "hotkeys.v1";
//   load() reads it from hotkeysDefaultsKey(): "hotkeys.v1" while anything is
//   stored there, else the older "hotkeys". A hot key that cannot be read
//   leaves the others alone and its record is written back as it was.
// Main thread.
//
//     auto key = TNHotKeyManager::shared().hotkey(TNHotkeyIdentifier::model(source.uid(), TNHotkeyType::volumeUp), false);

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "QXModelTree.h"
#include "TNHotkey.h"
#include "platform/Foundation/Result.h"
#include "platform/Foundation/Value.h"

inline constexpr const char* kHotkeysDefaultsKey = "hotkeys.v1";
inline constexpr const char* kOlderHotkeysDefaultsKey = "hotkeys";

std::string hotkeyTypeName(TNHotkeyType type);
std::optional<TNHotkeyType> hotkeyTypeNamed(const std::string& name);

struct TNHotkeyIdentifier {
    enum class Case { model, quickConfig };
    Case kind = Case::model;
    std::string uuid;  // modelUUID for a model's hot key.
    TNHotkeyType type = TNHotkeyType::none;

    static TNHotkeyIdentifier model(std::string modelUUID, TNHotkeyType type) { return {Case::model, std::move(modelUUID), type}; }
    static TNHotkeyIdentifier quickConfig(std::string uuid, TNHotkeyType type) { return {Case::quickConfig, std::move(uuid), type}; }
    bool operator==(const TNHotkeyIdentifier&) const = default;
    auto operator<=>(const TNHotkeyIdentifier&) const = default;

    std::string text() const;
    static std::optional<TNHotkeyIdentifier> parse(const std::string& text);
};

// A hot key that claims its combination while another records, and why it has it.
struct TNHotkeyInUse {
    std::shared_ptr<TNHotkey> owner;
    std::string reason;
    bool operator==(const TNHotkeyInUse&) const = default;
};

// "hotkeys.v1" while the standard defaults hold anything there, else "hotkeys".
std::string hotkeysDefaultsKey();

class TNHotKeyManager : public QXModelTree {
public:
    static const std::shared_ptr<TNHotKeyManager>& shared();
    std::string className() const override { return "TNHotKeyManager"; }

    std::shared_ptr<TNHotkey> hotkey(const TNHotkeyIdentifier& identifier, bool active);
    std::shared_ptr<TNHotkey> existingHotkey(const TNHotkeyIdentifier& identifier) const;
    const std::map<TNHotkeyIdentifier, std::shared_ptr<TNHotkey>>& hotkeys() const { return m_hotkeys; }
    // The hot keys whose key equivalent equals `keyEquivalent`, spaces removed
    // from both and ignoring case, in identifier order; none for a text
    // without anything but spaces.
    std::vector<std::shared_ptr<TNHotkey>> hotkeys(std::string_view keyEquivalent) const;
    // The hot keys, in identifier order, whose registered combination (or,
    // while none is registered, the one their data decodes to) is `combo`;
    // those whose data does not decode are left out.
    std::vector<std::shared_ptr<TNHotkey>> hotkeysUsing(const MWHotKeyCombo& combo) const;
    // The hot key recording now, if any (one at a time, TNHotkey::setIsRecording).
    std::shared_ptr<TNHotkey> currentRecording() const { return TNHotkey::currentRecording(); }

    // Set while a conflict question is open: the hot key that claims the
    // combination. A real change is announced on the main thread; none (or
    // an owner left empty) clears it.
    const std::optional<TNHotkeyInUse>& hotkeyInUse() const { return m_hotkeyInUse; }
    void setHotkeyInUse(std::optional<TNHotkeyInUse> inUse);

    void removeHotkeys(const std::string& modelUID);
    void deregister(const std::shared_ptr<TNHotkey>& hotkey);

    platform::foundation::Dictionary record() const;
    // One hot key's record: "type" "TNHotkey", "uuid" (its uid), "version" 1, "data" when a combination is recorded.
    static platform::foundation::Dictionary hotkeyRecord(const TNHotkey& hotkey);
    // Reads a hot key's record into it; "data" that is there but no data is an error, and changes nothing.
    static platform::Result<void> loadHotkeyRecord(TNHotkey& hotkey, const platform::foundation::Dictionary& record);
    void store() const;
    void load();
    // For tests: forgets every hot key and kept record.
    void reset();

private:
    void clear(TNHotkey& hotkey);
    std::map<TNHotkeyIdentifier, std::shared_ptr<TNHotkey>> m_hotkeys;
    std::vector<platform::foundation::Value> m_unreadRecords;
    std::optional<TNHotkeyInUse> m_hotkeyInUse;
};
