// UserDefaults+TNShortcutsExpanded: the hot-key footer's open state as the standard defaults hold it, for the
// main model, which observes the key there.
#pragma once

namespace platform::defaults {
class UserDefaults;
}

inline constexpr const char* kTNShortcutsExpandedKey = "shortcutsExpanded";

// The Boolean stored under "shortcutsExpanded"; false when the key is absent or holds no Boolean (the
// preference's own default of true belongs to the preferences).
bool shortcutsExpanded(platform::defaults::UserDefaults& defaults);
