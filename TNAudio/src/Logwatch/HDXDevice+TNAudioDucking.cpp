// HDXDevice+TNAudioDucking: the device VoiceOver speaks on, and the factor by which VoiceOver's ducking lowers a device's audio.
#include "HDXDevice+TNAudioDucking.h"

#include "HDXDevice+TNAudioVirtualVolume.h"
#include "HDXDevice.h"
#include "TNVODuckingController.h"

#include <mutex>
#include <string>

namespace {

// Keeps one process-wide VoiceOver device behind a mutex and derives each device's ducking factor
// from it. Replacing the device changes the factor of both the old and the new one, so each is
// told that its virtual volume changed. The mutex and the pointer are allocated once and never
// destroyed, so late readers at exit still find them.
std::mutex& voiceOverDeviceMutex()
{
    static auto* mutex = new std::mutex;
    return *mutex;
}

std::shared_ptr<HDXDevice>& storedVoiceOverDevice()   // Guarded by voiceOverDeviceMutex().
{
    static auto* device = new std::shared_ptr<HDXDevice>;
    return *device;
}

void announceVirtualVolume(HDXDevice& device)
{
    const std::string key(TNAudioVirtualVolumeKeyPath);
    device.willChangeValueForKey(key);
    device.didChangeValueForKey(key);
}

} // namespace

double duckVolume(const HDXDevice& device)
{
    const double level = TNVODuckingController::shared().duckVolume();
    if (voiceOverDevice().get() != &device)
        return 1.0;
    const float l = static_cast<float>(level);
    // A level of 0.5 gives 0.25; 1.2 gives 1.44, which is capped to 1.0.
    const float squared = l * l;
    return squared < 1.0f ? static_cast<double>(squared) : 1.0;
}

void TNAudioRegisterDuckingKeys()
{
    static std::once_flag once;
    std::call_once(once, [] {
        HDXDevice::addExtensionKey("duckVolume",
            {[](const std::shared_ptr<HDXDevice>& device) { return platform::observation::AnyValue(duckVolume(*device)); }, nullptr, {}});
    });
}

std::shared_ptr<HDXDevice> voiceOverDevice()
{
    std::lock_guard lock(voiceOverDeviceMutex());
    return storedVoiceOverDevice();
}

void setVoiceOverDevice(std::shared_ptr<HDXDevice> device)
{
    std::shared_ptr<HDXDevice> old;
    {
        // The lock covers the swap only: an observer of the announcement may read duckVolume(),
        // which takes this same non-recursive mutex.
        std::lock_guard lock(voiceOverDeviceMutex());
        old = std::exchange(storedVoiceOverDevice(), device);
    }
    if (old) {
        if (old == device)
            return;
        announceVirtualVolume(*old);
    }
    if (device)
        announceVirtualVolume(*device);
}
