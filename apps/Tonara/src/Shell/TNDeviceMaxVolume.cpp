/*
 * Makes a device's observable maximum on the first request and finds that same one again later
 * through the device's associated objects.
 */
#include "TNDeviceMaxVolume.h"

#include <cmath>
#include <mutex>

#include "HDXDevice.h"

namespace {

// Only the address counts, as the association's key.
const char kMaxVolumeKey = 0;

double storedMaxVolume(const HDXDevice& device)
{
    std::optional<platform::foundation::Value> stored = device.overrideForKey("TNDeviceMaxVolumeKey");
    std::optional<double> value = stored ? stored->doubleValue() : std::nullopt;
    return value && !std::isnan(*value) ? *value : 1.0;
}

} // namespace

const std::shared_ptr<platform::combine::Published<double>>& maxVolumeOfDevice(HDXDevice& device)
{
    using Value = platform::combine::Published<double>;
    using Holder = std::shared_ptr<Value>;
    static std::mutex* creation = new std::mutex;
    // Held across lookup and store, so two first callers cannot each make a value.
    std::lock_guard lock(*creation);
    std::shared_ptr<void> stored = device.associatedObject(&kMaxVolumeKey);
    if (!stored) {
        // One shared pointer inside another, so a reference to the inner can be returned.
        stored = std::make_shared<Holder>(std::make_shared<Value>(storedMaxVolume(device)));
        device.setAssociatedObject(&kMaxVolumeKey, stored);
    }
    // The holder lives as long as the device keeps it.
    return *static_cast<Holder*>(stored.get());
}
