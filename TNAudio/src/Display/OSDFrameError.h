// OSDFrameError: why the menu-bar item or the banner's place could not be found.
#pragma once

// Only noControlCenter (no Sound or Control Center item) and noScreen (no main
// screen) are raised; the others name failures callers may meet elsewhere.
// Raised as an Error of kOSDFrameErrorDomain whose code is the case.

#include "platform/Foundation/Error.h"

inline constexpr const char* kOSDFrameErrorDomain = "OSDFrameError";

enum class OSDFrameError {
    noWindowList,
    noScreen,
    menuExtraOffScreen,
    noControlCenter,
    noAXFrame,
};

platform::Error OSDFrameErrorMake(OSDFrameError error);
