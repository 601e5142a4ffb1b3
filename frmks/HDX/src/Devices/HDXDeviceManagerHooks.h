// HDXDeviceManagerHooks: the device manager's counterpart lookup and archive resolution, replaceable by a layer above.
#pragma once

// What HDXDeviceManager::counterpartForDevice() and deviceFromArchive()
// answer, for every caller of the process; each replacement gets the
// library's own behaviour as `previous`. Install at start-up, before other
// threads ask; calls may come from any thread after that.

#include <memory>
#include <string_view>

#include "HDXDeviceManager.h"
#include "platform/ObjectRuntime/HookSlot.h"

using HDXDeviceManagerCounterpartSlot
    = platform::runtime::HookSlot<std::shared_ptr<HDXDevice>(HDXDeviceManager&, const std::shared_ptr<HDXDevice>&)>;
using HDXDeviceManagerArchiveSlot = platform::runtime::HookSlot<std::shared_ptr<HDXDevice>(HDXDeviceManager&, std::string_view)>;

// "counterpartForDevice:"
HDXDeviceManagerCounterpartSlot& HDXDeviceManagerCounterpartForDeviceHook();
// "deviceFromArchive:"
HDXDeviceManagerArchiveSlot& HDXDeviceManagerDeviceFromArchiveHook();
