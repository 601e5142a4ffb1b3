// Displays: the window server's display numbers, bounds and UUIDs, from the current scene.
#pragma once

// A display is a screen of the scene with a "displayID". Display bounds are in
// the window server's global coordinates: origin at the top-left corner of the
// primary display, y downwards. Any thread.

#include "platform/Foundation/Geometry.h"
#include "platform/Foundation/UUID.h"

#include <cstdint>
#include <optional>

using CGDirectDisplayID = uint32_t;
inline constexpr CGDirectDisplayID kCGNullDirectDisplay = 0;

// The display of the primary screen (the first of the scene); kCGNullDirectDisplay when it has none.
CGDirectDisplayID CGMainDisplayID();
// CGRectZero for a display the scene does not have.
CGRect CGDisplayBounds(CGDirectDisplayID display);
// None for a display the scene does not have, or one without a UUID.
std::optional<platform::foundation::UUID> CGDisplayCreateUUIDFromDisplayID(CGDirectDisplayID display);
