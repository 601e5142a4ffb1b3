// UserDefaults+TNShortcutsExpanded: one stored Boolean, absent read as false.
#include "UserDefaults+TNShortcutsExpanded.h"

#include <optional>

#include "platform/Defaults/UserDefaults.h"

bool shortcutsExpanded(platform::defaults::UserDefaults& defaults)
{
    const std::optional<platform::foundation::Value> stored = defaults.objectForKey(kTNShortcutsExpandedKey);
    return stored && stored->boolean().value_or(false);
}
