// bringTonaraForwardHotkey: the global shortcut that shows the application, one hot key of the manager's.
#pragma once

// Made active on first use under the global identifier "BTNFHotkey". A
// shortcut an older version kept under "bringFowardHK" is carried over to
// it once (a value that is no key combination leaves the current shortcut
// as it is) and the old key removed; it is never written again. Main thread.
//
//     bringTonaraForwardHotkey()->action = [] { toggleMainPopover(); };

#include <memory>

class TNHotkey;

inline constexpr const char* kBringForwardHotkeyIdentifier = "BTNFHotkey";
inline constexpr const char* kLegacyBringForwardHotkeyKey = "bringFowardHK";

std::shared_ptr<TNHotkey> bringTonaraForwardHotkey();
