/*
 * Gets the one hot key for showing the application from the manager, already active, and before
 * handing it out moves any combination stored under the older defaults key into it and drops that
 * key.
 */
#include "TNBringForwardHotkey.h"

#include "HotKeyComboArchive.h"
#include "MWDebugCenter.h"
#include "MWHotKeyCombo.h"
#include "TNHotKeyManager.h"
#include "TNHotkey.h"
#include "platform/Defaults/StandardDefaults.h"

namespace {

void carryOverLegacyShortcut(TNHotkey& hotkey)
{
    auto defaults = platform::defaults::standardUserDefaults();
    const std::optional<platform::foundation::Value> stored = defaults->objectForKey(kLegacyBringForwardHotkeyKey);
    if (!stored)
        return;
    // An old value that gives no combination must not erase a shortcut the user has set since.
    if (const std::optional<MWHotKeyCombo> combo = MWHotKeyCombo::hotKeyComboFromPlistRepresentation(*stored))
        if (platform::Result<platform::foundation::Data> data = archivedPlistRepresentation(*combo); data.ok()) {
            const auto bytes = data.value().bytes();
            hotkey.setData(std::vector<uint8_t>(bytes.begin(), bytes.end()));
        }
    // The removal comes after the import and also happens for a value that gave no combination, so
    // later calls stop at the missing key. A failed removal is only logged, and the hot key is
    // still handed out.
    if (platform::Result<void> removed = defaults->removeObject(kLegacyBringForwardHotkeyKey); !removed)
        MWLogDebuggerMessage("Tonara", "The older bring-forward shortcut was not removed: " + removed.error().message);
}

} // namespace

std::shared_ptr<TNHotkey> bringTonaraForwardHotkey()
{
    auto hotkey = TNHotKeyManager::shared()->hotkey(TNHotkeyIdentifier::global(kBringForwardHotkeyIdentifier, TNHotkeyType::bringTonaraForward), true);
    if (hotkey)
        carryOverLegacyShortcut(*hotkey);
    return hotkey;
}
