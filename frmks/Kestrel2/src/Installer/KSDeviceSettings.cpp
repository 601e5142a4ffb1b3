// KSDeviceSettings: reading and writing the snapshot through the HAL's property calls.
#include "KSDeviceSettings.h"

#include "HDXDeviceQueries.h"
#include "HDXPropertyAddress.h"
#include "platform/Dispatch/Thread.h"

#include <chrono>

using platform::foundation::Array;
using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {

// Captures each device's rate, volumes and mutes into a dictionary keyed by UID, and later writes
// such a dictionary back. Saving runs from the device list through settingsOfDevice to the
// getters; restoring turns each UID into a current device ID and runs through restoreDevice to the
// setters. One table of scopes and keys drives both directions, so they agree on key names and
// order. Missing values travel as empty optionals or shortened lists, for which the setters write
// nothing. The other functions find devices by UID or system property, some with retries.
struct ScopeKeys {
    AudioObjectPropertyScope scope;
    const char* volume;
    const char* volumes;
    const char* mute;
    const char* mutes;
};

// Input before output, volume before mute: the order restoring writes them in.
constexpr ScopeKeys kScopes[] = {
    {kAudioObjectPropertyScopeInput, "iv", "ivs", "im", "ims"},
    {kAudioObjectPropertyScopeOutput, "ov", "ovs", "om", "oms"},
};

// Returns the first result that tests true, or an empty one when every try fails. The sleep comes
// before each try except the first, so 3 failing attempts block the calling thread for about 2
// seconds, and 0 attempts never call the lookup.
template<typename Lookup>
auto withRetries(uint32_t attempts, Lookup lookup) -> decltype(lookup())
{
    for (uint32_t attempt = 0; attempt < attempts; ++attempt) {
        if (attempt > 0)
            platform::dispatch::sleepFor(std::chrono::seconds(1));
        if (auto found = lookup())
            return found;
    }
    return {};
}

Dictionary settingsOfDevice(AudioObjectID device)
{
    Dictionary settings;
    // A failed transport read gives an empty optional, which compares unequal to the constant, so
    // such a device counts as not aggregate and its rate is still asked for.
    const bool aggregate = HDXPropertyAddress::deviceTransportType().uint32ForObjectID(device) == kAudioDeviceTransportTypeAggregate;
    if (!aggregate) {
        if (auto rate = HDXPropertyAddress::deviceSampleRate().doubleForObjectID(device); rate && *rate != 0)
            settings.set("r", *rate);
    }
    for (const ScopeKeys& keys : kScopes) {
        const UInt32 channels = GetDeviceChannelCount(device, keys.scope);
        if (channels == 0)
            continue;
        // The main element and the separate channels are read independently, since a device may
        // offer a control on one and not on the other.
        if (auto volume = GetDeviceVolume(device, keys.scope, kAudioObjectPropertyElementMain))
            settings.set(keys.volume, *volume);
        if (auto volumes = GetDeviceVolumes(device, keys.scope, channels)) {
            Array array;
            for (float volume : *volumes)
                array.append(volume);
            settings.set(keys.volumes, std::move(array));
        }
        if (auto mute = GetDeviceMute(device, keys.scope, kAudioObjectPropertyElementMain))
            settings.set(keys.mute, *mute);
        if (auto mutes = GetDeviceMutes(device, keys.scope, channels)) {
            Array array;
            for (bool mute : *mutes)
                array.append(mute);
            settings.set(keys.mutes, std::move(array));
        }
    }
    return settings;
}

// The snapshot is the caller's: an entry that is not a number (or a boolean)
// is skipped like a refused write, never read as a text's value.
std::optional<double> numberOf(const Value* value)
{
    if (!value || !(value->isNumber() || value->isBoolean()))
        return std::nullopt;
    return value->doubleValue();
}

// Stops at the first entry that is not a number instead of skipping it: the position decides the
// channel, so dropping one from the middle would move later values to the wrong channels. For
// example, 0.5, a text, 0.7 gives only 0.5, and just channel 1 is written.
template<typename T>
std::vector<T> numbersOf(const Value* value)
{
    std::vector<T> numbers;
    if (!value || !value->array())
        return numbers;
    for (const Value& element : *value->array()) {
        auto number = numberOf(&element);
        if (!number)
            break;
        numbers.push_back(static_cast<T>(*number));
    }
    return numbers;
}

// With T as bool, any non-zero number becomes true. A missing or unusable entry stays empty, which
// the setters take as leaving the device's value alone.
template<typename T>
std::optional<T> scalarOf(const Value* value)
{
    auto number = numberOf(value);
    return number ? std::optional<T>(static_cast<T>(*number)) : std::nullopt;
}

// The result of each write is ignored, so a refused one does not stop those after it. Within a
// scope the channels are written after the main element, so the channel values are the last ones
// the device receives.
void restoreDevice(AudioObjectID device, const Value& settings)
{
    if (auto hertz = numberOf(settings.find("r")); hertz && *hertz != 0)
        HDXPropertyAddress::deviceSampleRate().setDouble(*hertz, device);
    for (const ScopeKeys& keys : kScopes) {
        SetDeviceVolume(device, keys.scope, kAudioObjectPropertyElementMain, scalarOf<float>(settings.find(keys.volume)));
        SetDeviceVolumes(device, keys.scope, numbersOf<float>(settings.find(keys.volumes)));
        SetDeviceMute(device, keys.scope, kAudioObjectPropertyElementMain, scalarOf<bool>(settings.find(keys.mute)));
        SetDeviceMutes(device, keys.scope, numbersOf<bool>(settings.find(keys.mutes)));
    }
}

// Channels 1, 2, … up to the first without a value.
template<typename T, typename Read>
std::optional<std::vector<T>> channelValues(AudioObjectID device, AudioObjectPropertyScope scope, UInt32 channelCount, Read read)
{
    // Cutting at the first gap keeps index i equal to channel i + 1, the mapping the plural
    // setters use when writing back. If channels 1, 2 and 4 of 4 have a value, the result holds
    // two entries and channel 4 is left out.
    std::vector<T> values;
    for (UInt32 channel = 1; channel <= channelCount; ++channel) {
        auto value = read(device, scope, channel);
        if (!value)
            break;
        values.push_back(*value);
    }
    // An empty list becomes nothing, so the snapshot gets no key for it.
    return values.empty() ? std::nullopt : std::optional(values);
}

} // namespace

std::vector<AudioObjectID> DeviceIDList()
{
    return HDXPropertyAddress::hardwareDevices().uint32ArrayForObjectID(kAudioObjectSystemObject);
}

UInt32 GetDeviceChannelCount(AudioObjectID device, AudioObjectPropertyScope scope)
{
    return HDXDeviceQueries::shared()._deviceChannelCount(device, scope);
}

std::optional<float> GetDeviceVolume(AudioObjectID device, AudioObjectPropertyScope scope, AudioObjectPropertyElement element)
{
    return HDXPropertyAddress::deviceVolumeScalar(scope, element).floatForObjectID(device);
}

std::optional<bool> GetDeviceMute(AudioObjectID device, AudioObjectPropertyScope scope, AudioObjectPropertyElement element)
{
    // The property is a 32-bit integer in which non-zero means muted. An unreadable one stays
    // empty rather than false, so the snapshot never records a missing control as unmuted.
    auto mute = HDXPropertyAddress::deviceMute(scope, element).uint32ForObjectID(device);
    return mute ? std::optional<bool>(*mute != 0) : std::nullopt;
}

std::optional<std::vector<float>> GetDeviceVolumes(AudioObjectID device, AudioObjectPropertyScope scope, UInt32 channelCount)
{
    return channelValues<float>(device, scope, channelCount, GetDeviceVolume);
}

std::optional<std::vector<bool>> GetDeviceMutes(AudioObjectID device, AudioObjectPropertyScope scope, UInt32 channelCount)
{
    return channelValues<bool>(device, scope, channelCount, GetDeviceMute);
}

void SetDeviceVolume(AudioObjectID device, AudioObjectPropertyScope scope, AudioObjectPropertyElement element, std::optional<float> volume)
{
    if (volume)
        HDXPropertyAddress::deviceVolumeScalar(scope, element).setFloat(*volume, device);
}

void SetDeviceMute(AudioObjectID device, AudioObjectPropertyScope scope, AudioObjectPropertyElement element, std::optional<bool> mute)
{
    if (mute)
        HDXPropertyAddress::deviceMute(scope, element).setUInt32(*mute ? 1 : 0, device);
}

void SetDeviceVolumes(AudioObjectID device, AudioObjectPropertyScope scope, const std::vector<float>& volumes)
{
    // Element 0 is the main element, so channels start at 1: volumes 0.2 and 0.4 go to elements 1
    // and 2.
    for (size_t index = 0; index < volumes.size(); ++index)
        SetDeviceVolume(device, scope, AudioObjectPropertyElement(index + 1), volumes[index]);
}

void SetDeviceMutes(AudioObjectID device, AudioObjectPropertyScope scope, const std::vector<bool>& mutes)
{
    for (size_t index = 0; index < mutes.size(); ++index)
        SetDeviceMute(device, scope, AudioObjectPropertyElement(index + 1), mutes[index]);
}

Value KSGetDeviceSettings()
{
    Dictionary snapshot;
    for (AudioObjectID device : DeviceIDList()) {
        // The UID is the key because device IDs are not stable across a restart of the audio
        // service; a device without a UID could not be found again, so it is left out.
        auto uid = HDXDeviceQueries::shared()._deviceUIDForDeviceID(device);
        if (!uid)
            continue;
        Dictionary settings = settingsOfDevice(device);
        if (!settings.empty())
            snapshot.set(*uid, std::move(settings));
    }
    return snapshot;
}

void KSSetDeviceSettings(const Value& snapshot)
{
    const Dictionary* devices = snapshot.dictionary();
    if (!devices)
        return;
    for (const auto& [uid, settings] : *devices) {
        const std::string* text = uid.string();
        // The ID is looked up afresh for each entry, and a device that is gone is skipped while
        // the rest are still restored. A key that is not a string is passed on as a null pointer.
        AudioObjectID device = KSDeviceIDFromUID(text);
        if (device == kAudioObjectUnknown)
            continue;
        restoreDevice(device, settings);
    }
}

AudioObjectID KSDeviceIDFromUID(const std::string* uid)
{
    return HDXDeviceQueries::shared()._deviceIDForDeviceUID(uid);
}

AudioObjectID KSDeviceIDFromUIDWithRetries(const std::string* uid, uint32_t attempts)
{
    // An unknown device, ID 0, is turned into an empty optional so that it counts as a failed try;
    // an optional holding 0 would test true and end the retries.
    auto found = withRetries(attempts, [&]() -> std::optional<AudioObjectID> {
        AudioObjectID device = KSDeviceIDFromUID(uid);
        return device ? std::optional(device) : std::nullopt;
    });
    return found.value_or(kAudioObjectUnknown);
}

std::optional<std::string> KSResolveDeviceUID(AudioObjectPropertySelector selector)
{
    auto device = HDXPropertyAddress(selector).uint32ForObjectID(kAudioObjectSystemObject);
    // The read can succeed and still name no device; this is treated like a failed read, so the
    // retrying version tries again.
    if (!device || *device == kAudioObjectUnknown)
        return std::nullopt;
    return HDXDeviceQueries::shared()._deviceUIDForDeviceID(*device);
}

std::optional<std::string> KSResolveDeviceUIDWithRetries(AudioObjectPropertySelector selector, uint32_t attempts)
{
    // Each try reads the property again, so a default device that appears or changes between tries
    // is picked up.
    return withRetries(attempts, [&] { return KSResolveDeviceUID(selector); });
}

bool KSSetDeviceID(AudioObjectPropertySelector selector, AudioObjectID device)
{
    return HDXPropertyAddress(selector).setUInt32(device, kAudioObjectSystemObject);
}
