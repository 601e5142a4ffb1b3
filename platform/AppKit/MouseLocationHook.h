// platform::appkit::mouseLocationHook: the member behind Event::mouseLocation(), which a process may replace.
#pragma once

// The pointer's reported location in screen coordinates ("mouseLocation").
// A replacement that calls `previous` answers the simulated mouse's own
// position. Install on the main thread; any thread may ask.

#include "platform/Foundation/Geometry.h"
#include "platform/ObjectRuntime/HookSlot.h"

namespace platform::appkit {

runtime::HookSlot<CGPoint()>& mouseLocationHook();

} // namespace platform::appkit
