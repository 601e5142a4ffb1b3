// DeviceVolumeRecordFuzzer: property-list bytes as a device's own volume record, made as a new controller and decoded
// into one; whatever it holds, the volume stays within unity and the record writes again.
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "HDXDeviceManager.h"
#include "TNDeviceVolumeController.h"
#include "ZLDebug.h"
#include "platform/CoreAudio/HAL.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/Foundation/PropertyList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static platform::testing::World* world = [] {
        auto* made = new platform::testing::World();
        platform::coreaudio::HAL::setCurrent(platform::coreaudio::HAL::create());
        TNDeviceVolumeController::registerStorableClass();
        return made;
    }();
    platform::Result<platform::foundation::Value> plist = platform::foundation::PropertyList::read(std::span<const uint8_t>(data, size));
    if (!plist)
        return 0;
    auto made = StorableModel::make<TNDeviceVolumeController>(*plist, {LoadContext::load()});
    if (made)
        (void)(*made)->plist({StorageContext::store()});
    if (const platform::foundation::Dictionary* record = plist->dictionary()) {
        TNDeviceVolumeController controller(nullptr);
        (void)controller.decode(*record, {LoadContext::load()});
        const double volume = controller.volume();
        platform::check(volume >= 0 && volume <= 1, "a decoded volume left the controller's range");
        (void)controller.plist({StorageContext::store(), StorageContext::defaults()});
    }
    world->runUntilIdle();
    ZLLogFlush();
    return 0;
}
