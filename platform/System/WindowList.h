// WindowList: the window server's list of windows as info dictionaries, and its window levels.
#pragma once

// The list is the current scene's "windows", each a dictionary of the keys
// below in top-left coordinates, front to back. Any thread.
//
//     auto list = CGWindowListCopyWindowInfo(kCGWindowListOptionOnScreenOnly, kCGNullWindowID);
//     for (const Value& info : *list->array()) { ... info.find(kCGWindowLayer) ... }

#include "platform/Foundation/Value.h"

#include <cstdint>
#include <limits>
#include <optional>

using CGWindowID = uint32_t;
using CGWindowLevel = int32_t;
using CGWindowListOption = uint32_t;

inline constexpr CGWindowID kCGNullWindowID = 0;

inline constexpr CGWindowListOption kCGWindowListOptionAll = 0;
inline constexpr CGWindowListOption kCGWindowListOptionOnScreenOnly = 1 << 0;
// With a relative window: that window's entry alone (an empty list when the scene has none).
inline constexpr CGWindowListOption kCGWindowListOptionIncludingWindow = 1 << 3;
inline constexpr CGWindowListOption kCGWindowListExcludeDesktopElements = 1 << 4;

inline constexpr const char* kCGWindowNumber = "kCGWindowNumber";
inline constexpr const char* kCGWindowLayer = "kCGWindowLayer";
inline constexpr const char* kCGWindowBounds = "kCGWindowBounds";
inline constexpr const char* kCGWindowAlpha = "kCGWindowAlpha";
inline constexpr const char* kCGWindowOwnerPID = "kCGWindowOwnerPID";
inline constexpr const char* kCGWindowOwnerName = "kCGWindowOwnerName";
inline constexpr const char* kCGWindowName = "kCGWindowName";
inline constexpr const char* kCGWindowIsOnscreen = "kCGWindowIsOnscreen";

enum CGWindowLevelKey : int32_t {
    kCGBaseWindowLevelKey,
    kCGMinimumWindowLevelKey,
    kCGDesktopWindowLevelKey,
    kCGDesktopIconWindowLevelKey,
    kCGNormalWindowLevelKey,
    kCGFloatingWindowLevelKey,
    kCGMainMenuWindowLevelKey,
    kCGStatusWindowLevelKey,
    kCGPopUpMenuWindowLevelKey,
    kCGDraggingWindowLevelKey,
};

CGWindowLevel CGWindowLevelForKey(CGWindowLevelKey key);

// The scene's list filtered by `option`: on-screen only drops the windows
// whose "kCGWindowIsOnscreen" is false; excluding desktop elements drops the
// windows at the desktop and desktop-icon levels. A relative window is
// supported only with kCGWindowListOptionIncludingWindow. None when the scene's list cannot be
// read; a list that is not an array of dictionaries is handed out unfiltered.
std::optional<platform::foundation::Value> CGWindowListCopyWindowInfo(CGWindowListOption option, CGWindowID relativeToWindow);
