// SoundOrControlCenterMenuExtraFrame: one uncached search for the menu bar's Sound item, or else the Control
// Center item, on a screen.
#pragma once

#include "OSDFrameError.h"

#include "platform/AppKit/Screen.h"
#include "platform/Foundation/Geometry.h"
#include "platform/Foundation/Result.h"

#include <memory>

// The item's frame in screen coordinates, or OSDFrameError::noControlCenter
// when neither item was found (or the search ran out of its half second).
// The caller's thread; blocks for up to about 0.5 s.
[[nodiscard]] platform::Result<CGRect> SoundOrControlCenterMenuExtraFrame(const std::shared_ptr<platform::appkit::Screen>& on);
