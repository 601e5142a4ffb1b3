// TNHotKeyManager: every hot key of the application under its identifier, kept in the user's defaults.
#pragma once

// The contract:
// - hotkey() answers the one hot key of an identifier, making it on first
//   use: with the identifier's uid, the given activity (registration rule
//   applied), a sub-model of the manager unless it is a quickConfig one (a
//   Vedid Uvazod holds those), and the manager committed. A second ask
//   changes nothing.
// - deregister() (also TNHotkey::deregister()) and removeHotkeysForQuickConfig() take
//   hot keys out of the table and retire them: no shortcut, no
//   registration, an action that stops the process.
// - save() writes the record {"type": "TNHotKeyManager", "uuid", "version": 1,
//   "hotkeys": [...]} under "hotkeys.v1": each hot key with a shortcut, as
//   its own record plus "identifier" (its uid), but a Vedid Uvazod's only
//   while the Vedid Uvazod group holds that Vedid Uvazod, and a
//   loadQuickConfig hot key of another case never.
// - load() reads "hotkeys.v1" while anything is stored there, else the older
//   "hotkeys" (never written or removed): every entry in order, its
//   identifier parsed by every older rule, an older "hotkeyType" making a
//   global identifier of the entry's uuid; the last of several entries for
//   one identifier gives the shortcut; every hot key read is inactive until
//   its owner activates it. An entry that is no dictionary, or whose "data"
//   is no bytes, is kept unread and written back as it was, each said in the
//   system log and returned.
// Main thread.
//
//     auto key = TNHotKeyManager::shared()->hotkey(TNHotkeyIdentifier::model(source.uid(), TNHotkeyType::volumeUp), false);

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "QXModelTree.h"
#include "StorableModel.h"
#include "TNHotkey.h"
#include "platform/Foundation/Result.h"
#include "platform/Foundation/Value.h"

inline constexpr const char* kHotkeysDefaultsKey = "hotkeys.v1";
inline constexpr const char* kOlderHotkeysDefaultsKey = "hotkeys";

// A hot key that claims its combination while another records, and why it has it.
struct TNHotkeyInUse {
    std::shared_ptr<TNHotkey> owner;
    std::string reason;
    bool operator==(const TNHotkeyInUse&) const = default;
};

// "hotkeys.v1" while the standard defaults hold anything there, else "hotkeys".
std::string hotkeysDefaultsKey();

class TNHotKeyManager : public QXModelTree, public StorableModel {
public:
    static constexpr const char* kStorableClassName = "TNHotKeyManager";
    TNHotKeyManager();
    static const std::shared_ptr<TNHotKeyManager>& shared();
    std::string className() const override { return kStorableClassName; }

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
    // Starts recording `hotkey`, which stops any other; none stops the one under way.
    void setCurrentRecording(const std::shared_ptr<TNHotkey>& hotkey);

    // Set while a conflict question is open: the hot key that claims the
    // combination. A real change is announced on the main thread; none (or
    // an owner left empty) clears it.
    const std::optional<TNHotkeyInUse>& hotkeyInUse() const { return m_hotkeyInUse; }
    void setHotkeyInUse(std::optional<TNHotkeyInUse> inUse);

    // Takes the hot key out of the table and retires it (the removal TNHotkey::deregister asks for).
    void deregister(const std::shared_ptr<TNHotkey>& hotkey);
    // Every hot key that loads the Vedid Uvazod `uuid`; others stay.
    void removeHotkeysForQuickConfig(const std::string& uuid);

    // One hot key's record and "identifier", as save() writes it.
    static platform::foundation::Dictionary hotkeyRecord(const TNHotkey& hotkey, const StorageContexts& contexts);
    // Reads a hot key's record into it; "data" that is there but no data is an error, and changes nothing.
    static platform::Result<void> loadHotkeyRecord(TNHotkey& hotkey, const platform::foundation::Dictionary& record);
    void save() const;
    std::vector<std::string> load();
    // For tests: forgets every hot key and kept record.
    void reset();

    // StorableModel.
    std::string_view storableClassName() const override { return kStorableClassName; }
    std::string uuid() const override { return m_uuid; }
    void setUuid(std::string) override { }
    void encode(platform::foundation::Dictionary& record, const StorageContexts& contexts) const override;
    platform::Result<void> decode(const platform::foundation::Dictionary& record, const LoadContexts& contexts) override;

private:
    bool worthStoring(const TNHotkey& hotkey) const;
    std::optional<std::string> readEntry(const platform::foundation::Value& entry);

    std::string m_uuid;
    std::map<TNHotkeyIdentifier, std::shared_ptr<TNHotkey>> m_hotkeys;
    std::vector<platform::foundation::Value> m_unreadRecords;
    std::optional<TNHotkeyInUse> m_hotkeyInUse;
};
