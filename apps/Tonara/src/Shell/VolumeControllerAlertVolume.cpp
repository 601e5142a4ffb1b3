// VolumeController's sound-effects controller: the system alert volume, its own stored mute and the beep.
#include "VolumeController.h"

#include <chrono>
#include <cmath>
#include <mutex>

#include "HDXDevice.h"
#include "HDXDeviceManager+TNAudioSystemDevices.h"
#include "HDXDeviceManager.h"
#include "MWCoalesceOnMainQueue.h"
#include "platform/AppKit/Sound.h"
#include "platform/AudioToolbox/AudioServices.h"
#include "platform/Defaults/StandardDefaults.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Foundation/SystemLog.h"
#include "platform/Notify/DistributedNotificationCenter.h"

namespace {

// Builds a controller whose volume is the system alert volume and whose mute is a flag in the user
// defaults. sfx() replaces the closures of a plain controller, so the rules in setVolume and
// setMuted still apply. Levels are converted between the slider's scale and the system's
// exponential one on each read and write. Changes made elsewhere arrive as a distributed
// notification and are announced on the main queue.
constexpr const char* kSFXMutedKey = "SFXMuted";
constexpr std::chrono::milliseconds kBeepCoalescing{200};
// Below this the system's alert sound is no longer heard; the controller writes silence instead.
constexpr float kLowestAudibleAlertVolume = 0.37f;

// The last alert volume read, so a failed read answers what the user last heard. Any thread.
struct LastAlertVolume {
    std::mutex mutex;
    // Stays 1.0 until a read succeeds, so that is the answer if the very first one fails.
    float value = 1.0f;  // Guarded by mutex.
};

LastAlertVolume& lastAlertVolume()
{
    static auto& last = *new LastAlertVolume;
    return last;
}

float readAlertVolume()
{
    Float32 stored = 1.0f;
    UInt32 size = sizeof stored;
    const OSStatus status = AudioServicesGetProperty(kAudioServicesPropertySystemAlertVolume, 0, nullptr, &size, &stored);
    LastAlertVolume& last = lastAlertVolume();
    std::lock_guard lock(last.mutex);
    // A reply of the wrong size counts as a failure too, since the bytes in stored could not be
    // relied on.
    if (status != kAudioServicesNoError || size != sizeof stored) {
        platform::foundation::systemLog("VolumeController: reading the alert volume failed (" + std::to_string(status)
            + "); answering the last value read");
        return last.value;
    }
    last.value = stored;
    return stored;
}

} // namespace

// Computes 1 + ln(stored), held within 0 and 1: 1.0 gives 1, 0.5 gives about 0.31, and 0.3 gives
// about -0.2 and so 0. A stored 0 or a negative value has no finite logarithm and also gives 0.
double VolumeController::alertVolumeFromStored(float stored)
{
    const float logarithm = std::log(stored);
    const float level = 1 + logarithm;
    if (!std::isfinite(logarithm) || !std::isfinite(level))
        return 0;
    if (level < 1)
        return level >= 0 ? level : 0;
    return 1.0;
}

float VolumeController::storedFromAlertVolume(double volume)
{
    // The inverse of alertVolumeFromStored: 0.5 is stored as about 0.61. Level 0 would give about
    // 0.368, just under the threshold, so the bottom of the slider becomes true silence; 0.01
    // gives about 0.372 and is kept.
    const float stored = std::exp(float(volume - 1));
    return stored < kLowestAudibleAlertVolume ? 0 : stored;
}

bool VolumeController::sfxMuted()
{
    std::optional<platform::foundation::Value> stored = platform::defaults::standardUserDefaults()->objectForKey(kSFXMutedKey);
    // A missing entry or one that is not a boolean counts as unmuted; the type is tested before
    // the value is dereferenced.
    return stored && stored->isBoolean() && *stored->boolean();
}

void VolumeController::setSfxMuted(bool muted)
{
    (void)platform::defaults::standardUserDefaults()->setObject(kSFXMutedKey, platform::foundation::Value(muted));
}

std::shared_ptr<VolumeController> VolumeController::sfx()
{
    auto controller = std::make_shared<VolumeController>();
    // Must come before setMute is replaced: it then fills only the controller's own store and does
    // not write the flag back to the defaults.
    controller->setMuted(sfxMuted());
    controller->setMute = [](bool muted) { setSfxMuted(muted); };
    controller->getMute = [] { return sfxMuted(); };
    // Only the mute is reported, because the level goes into the system's own alert volume
    // property.
    controller->tapVolume = [] { return sfxMuted() ? 0.0 : 1.0; };
    controller->routeVolume = [] {
        std::shared_ptr<HDXDevice> device = currentSystemEffects(*HDXDeviceManager::sharedDeviceManager());
        // For a device without a volume of its own, its level is multiplied into the user's
        // notice: alert level 0.5 on a device at 0.8 reports 0.4.
        return !device || device->hasVolume() ? 1.0 : device->volume();
    };
    // Held weakly, or the observer stored in the controller would keep the controller alive.
    std::weak_ptr<VolumeController> weak = controller;
    std::shared_ptr<void> observation = platform::notify::DistributedNotificationCenter::defaultCenter().addObserver(
        std::string(kAlertVolumeChangedNotification), std::nullopt, platform::dispatch::Queue::main(),
        [weak](const platform::notify::DistributedNotification&) {
            if (auto alive = weak.lock())
                alive->announceVolume();
        });
    // Ties the observer token to the controller: this closure holds it once sfx() returns, and
    // lets go of it on cancelling.
    platform::combine::AnyCancellable([observation]() mutable { observation.reset(); }).store(controller->cancellable);
    controller->getVolume = [] { return alertVolumeFromStored(readAlertVolume()); };
    controller->setVolumeClosure = [](double volume) {
        const Float32 stored = storedFromAlertVolume(volume);
        const OSStatus status = AudioServicesSetProperty(kAudioServicesPropertySystemAlertVolume, 0, nullptr, sizeof stored, &stored);
        if (status != kAudioServicesNoError)
            platform::foundation::systemLog("VolumeController: writing the alert volume failed (" + std::to_string(status) + ")");
    };
    controller->registrar.withMutation("userSetVolumeCB", [&] {
        // Ignores the level passed in: the volume was already written when the notice comes.
        controller->userSetVolumeCB = [](double) { MWCoalesceOnMainQueue("SFXBeep", [] { platform::appkit::Sound::beep(); }, kBeepCoalescing); };
    });
    return controller;
}
