// WindowServerSpaces: the private window-server functions that report each display's spaces, found by name.
#pragma once

// The process finds them by name at run time, as it would look a symbol up
// among the loaded images; the scene decides which of them exist
// ("windowServerFunctions"). CGSCopyManagedDisplaySpaces hands out the scene's
// "managedDisplaySpaces" as it is: one dictionary per display with "Display
// Identifier" and "Current Space" {"type" …} (type 4 is a full-screen space).
// Any thread.

#include "platform/Foundation/Value.h"

#include <cstdint>
#include <optional>
#include <string_view>

using CGSConnectionID = int32_t;
using CGSMainConnectionIDFunction = CGSConnectionID (*)();
using CGSCopyManagedDisplaySpacesFunction = std::optional<platform::foundation::Value> (*)(CGSConnectionID connection);

namespace platform::system {

// The function of that name, or null when the scene has none by that name.
// Cast to the function type above named after it.
void* lookUpWindowServerFunction(std::string_view name);

} // namespace platform::system
