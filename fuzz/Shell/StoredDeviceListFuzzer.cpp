// StoredDeviceListFuzzer: property-list bytes as a stored device list, read all or nothing: a list comes back only
// when every element made a device, one for each, and otherwise the first element that made none is named.
#include <cstddef>
#include <cstdint>
#include <span>

#include "HDXDeviceManager.h"
#include "StoredLists.h"
#include "ZLDebug.h"
#include "platform/CoreAudio/HAL.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/Foundation/Array.h"
#include "platform/Foundation/Check.h"
#include "platform/Foundation/PropertyList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Made once: the virtual clock keeps the main queue, which devices publish to, in our hands.
    static auto* world = [] {
        auto* made = new platform::testing::World();
        platform::coreaudio::HAL::setCurrent(platform::coreaudio::HAL::create());
        return made;
    }();
    platform::Result<platform::foundation::Value> plist = platform::foundation::PropertyList::read(std::span<const uint8_t>(data, size));
    if (!plist)
        return 0;
    const auto devices = decodeStoredDevices(*plist);
    const auto bad = firstUndecodableDevice(*plist);
    const platform::foundation::Array* array = plist->array();
    if (!array) {
        platform::check(!devices && !bad, "a value that is no array read as a list");
    } else if (devices) {
        platform::check(!bad && devices->size() == array->size(), "a list read with an element left out");
        for (const auto& device : *devices)
            platform::check(device != nullptr, "a list read with an empty element");
    } else {
        platform::check(bad && *bad < array->size(), "a list read as none without an element that made no device");
    }
    (void)decodeStoredTexts(*plist);
    world->runUntilIdle();
    ZLLogFlush();
    // Resolved archives stay with the manager: every input meets a fresh one, so memory stays bounded.
    if (devices && !devices->empty()) {
        HDXDeviceManager::resetSharedDeviceManager();
        world->runUntilIdle();
        ZLLogFlush();
    }
    return 0;
}
