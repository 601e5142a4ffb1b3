// HDXDeviceArchiveFuzzer: device archives from anywhere resolve to one object, or to nothing, and never crash.
#include "HDXDeviceManager.h"
#include "ZLDebug.h"
#include "platform/CoreAudio/HAL.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/Foundation/Check.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Made once: the virtual clock keeps the main queue, which devices publish to, in our hands.
    static auto* world = new platform::testing::World();
    static bool installed = [] {
        platform::coreaudio::HAL::setCurrent(platform::coreaudio::HAL::create());
        return true;
    }();
    (void)installed;

    std::string_view archive(reinterpret_cast<const char*>(data), size);
    auto manager = HDXDeviceManager::sharedDeviceManager();
    auto device = manager->deviceFromArchive(archive);
    if (device) {
        platform::check(manager->deviceFromArchive(archive) == device, "an archive resolved twice gave two objects");
        platform::check(!device->isConnected(), "an archive of no listed device gave a connected object");
        if (auto again = manager->archiveForDevice(device))
            platform::check(manager->deviceFromArchive(*again) == device, "a device's own archive resolved to another object");
    }
    world->runUntilIdle();
    // The manager logs archives it cannot resolve, and the log's thread frees
    // each line after the input is done: the fuzzer would count more
    // allocations than frees and scan the whole heap for a leak.
    ZLLogFlush();
    // An archive that resolves to nothing leaves the manager as it was, so the
    // next input may use it: making and starting one costs far more than most
    // inputs. A resolved archive is kept for the life of a manager: start
    // afresh, so that every input meets a manager that holds no archive and
    // memory stays bounded.
    if (!device)
        return 0;
    HDXDeviceManager::resetSharedDeviceManager();
    world->runUntilIdle();
    ZLLogFlush();
    return 0;
}
