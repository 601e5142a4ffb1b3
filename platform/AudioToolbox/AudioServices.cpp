// AudioServices: the alert volume behind a lock, scripted failures, and the notice after each write.
#include "platform/AudioToolbox/AudioServices.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include "platform/AudioToolbox/AudioComponent.h"
#include "platform/Notify/DistributedNotificationCenter.h"

namespace {

// Holds the process's one alert volume and answers the get and set calls on it. Both calls check
// the property, specifier, pointers and size in that order, then take the lock and return a
// scripted failure if there is one. A successful set stores the clamped value and posts the change
// notice after the lock is released. The testing calls change the same state under the same lock.
struct AlertVolume {
    std::mutex mutex;
    Float32 volume = 1;                      // Guarded by mutex.
    std::optional<OSStatus> getFailure;      // Guarded by mutex.
    std::optional<OSStatus> setFailure;      // Guarded by mutex.
};

AlertVolume& alertVolume()
{
    // Never destroyed: a sound may be set up while the process exits.
    static auto* shared = new AlertVolume();
    return *shared;
}

} // namespace

OSStatus AudioServicesGetProperty(AudioServicesPropertyID propertyID, UInt32 specifierSize, const void*,
    UInt32* ioPropertyDataSize, void* outPropertyData)
{
    if (propertyID != kAudioServicesPropertySystemAlertVolume)
        return kAudioServicesUnsupportedPropertyError;
    if (specifierSize != 0)
        return kAudioServicesBadSpecifierSizeError;
    if (!ioPropertyDataSize || !outPropertyData)
        return kAudio_ParamError;
    // A get accepts more room than it needs and reports the 4 bytes written, whereas a set insists
    // on exactly 4.
    if (*ioPropertyDataSize < sizeof(Float32))
        return kAudioServicesBadPropertySizeError;
    AlertVolume& shared = alertVolume();
    std::lock_guard lock(shared.mutex);
    // A scripted failure leaves the caller's data and size untouched.
    if (shared.getFailure)
        return *shared.getFailure;
    std::memcpy(outPropertyData, &shared.volume, sizeof(Float32));
    *ioPropertyDataSize = sizeof(Float32);
    return kAudioServicesNoError;
}

OSStatus AudioServicesSetProperty(AudioServicesPropertyID propertyID, UInt32 specifierSize, const void*,
    UInt32 propertyDataSize, const void* propertyData)
{
    if (propertyID != kAudioServicesPropertySystemAlertVolume)
        return kAudioServicesUnsupportedPropertyError;
    if (specifierSize != 0)
        return kAudioServicesBadSpecifierSizeError;
    if (!propertyData)
        return kAudio_ParamError;
    if (propertyDataSize != sizeof(Float32))
        return kAudioServicesBadPropertySizeError;
    Float32 volume;
    // Copied bytewise, so the caller's pointer need not be aligned for a float.
    std::memcpy(&volume, propertyData, sizeof volume);
    // Must come before the clamp, whose comparisons are all false for NaN and would let it
    // through. Infinities pass here and clamp to 0 or 1.
    if (std::isnan(volume))
        return kAudio_ParamError;
    {
        AlertVolume& shared = alertVolume();
        std::lock_guard lock(shared.mutex);
        // Returning here skips both the store and the notice.
        if (shared.setFailure)
            return *shared.setFailure;
        // 1.5 is stored as 1 and -0.2 as 0. The notice follows even if the stored value is the
        // same as before.
        shared.volume = std::clamp(volume, 0.0f, 1.0f);
    }
    // Outside the lock: the notice reaches this process's own observers too.
    (void)platform::notify::DistributedNotificationCenter::defaultCenter().post(kAlertVolumeChangedNotification, std::nullopt, std::nullopt);
    return kAudioServicesNoError;
}

namespace platform::audiotoolbox {

void AudioServicesTesting::scriptGetFailure(std::optional<OSStatus> status)
{
    std::lock_guard lock(alertVolume().mutex);
    alertVolume().getFailure = status;
}

void AudioServicesTesting::scriptSetFailure(std::optional<OSStatus> status)
{
    std::lock_guard lock(alertVolume().mutex);
    alertVolume().setFailure = status;
}

void AudioServicesTesting::reset()
{
    // One lock spans all three changes, so no other call sees a half-reset state. No notice is
    // posted.
    std::lock_guard lock(alertVolume().mutex);
    alertVolume().volume = 1;
    alertVolume().getFailure.reset();
    alertVolume().setFailure.reset();
}

} // namespace platform::audiotoolbox
