// HDXDevice+TNDeviceLocks: the record of a device's locks, their switches, recording, the registry and the write-back keys.
#include "HDXDevice+TNDeviceLocks.h"

#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "HDXDevice+TNAudioChanges.h"
#include "HDXDevice+TNAudioClassification.h"
#include "HDXDevice+TNDeviceAttached.h"
#include "HDXDevice.h"
#include "HDXDeviceLock.h"
#include "platform/Observation/AnyValue.h"

using platform::foundation::Dictionary;
using platform::foundation::Value;
using platform::observation::AnyValue;

namespace {

using DevicePtr = std::shared_ptr<HDXDevice>;

const char kEnforcingLockKey = 0;

// Read and written only inside withLock().
struct EnforcingFlag {
    bool enforcing = false;
};

void storeRecord(HDXDevice& device, Dictionary record)
{
    device.setOverride(Value(std::move(record)), TNDeviceLockedSettingsOverrideKey);
}

LockedSettingValue currentValue(const HDXDevice& device, LockedSettings setting)
{
    switch (setting) {
    case LockedSettings::volume:
        return device.volume();
    case LockedSettings::balance:
        return device.balance();
    case LockedSettings::muted:
        return device.isMuted();
    case LockedSettings::source:
        return device.source();
    case LockedSettings::sampleRate:
        return device.sampleRate();
    }
    return 0.0;
}

DevicePtr outputSide(const DevicePtr& device)
{
    return device->isInput() ? counterpart(device) : device;
}

DevicePtr inputSide(const DevicePtr& device)
{
    return device->isInput() ? device : counterpart(device);
}

// Replaces only the setting's entry of the side's record.
void writeEntry(const DevicePtr& side, LockedSettings setting, const Dictionary& entry)
{
    if (!side)
        return;
    Dictionary record = lockedSettingsRecord(*side);
    record.set(Value(std::string(rawValue(setting))), Value(entry));
    storeRecord(*side, std::move(record));
}

void recordOn(HDXDevice& device, const Value& value, LockedSettings setting)
{
    Dictionary record = lockedSettingsRecord(device);
    Dictionary entry = lockedSettingEntry(record, setting);
    if (!isLockedEntry(entry))
        return;
    entry.set(Value(std::string(TNLockedSettingValueKey)), value);
    record.set(Value(std::string(rawValue(setting))), Value(std::move(entry)));
    storeRecord(device, std::move(record));
}

// Locks are made where the device's observers are installed, on the main
// thread; the mutex keeps a stray installation elsewhere from corrupting the
// registry. Never destroyed: its locks' queues may run while the process exits.
struct Registry {
    std::mutex mutex;
    // The locks keep their device, so the key stays the same object. Guarded by mutex.
    std::map<const HDXDevice*, std::vector<std::shared_ptr<HDXDeviceLock>>> locks;
};

Registry& registry()
{
    static auto* made = new Registry;
    return *made;
}

using Getter = AnyValue (*)(const DevicePtr&);
using Setter = bool (*)(const DevicePtr&, const AnyValue&);

void addWriteBackKey(LockedSettings setting, Getter getter, Setter setter)
{
    HDXDevice::addExtensionKey(std::string(writeBackKey(setting)), {getter, setter, {std::string(observedKey(setting))}});
}

} // namespace

Dictionary lockedSettingsRecord(HDXDevice& device)
{
    if (std::optional<Dictionary> record = lockedSettingsRecordFrom(device.overrideForKey(TNDeviceLockedSettingsOverrideKey)))
        return *record;
    // Another shape cannot be read entry by entry: it goes, and the device counts as having no locks.
    storeRecord(device, {});
    return {};
}

void recordLockedValue(HDXDevice& device, const Value& value, LockedSettings setting)
{
    if (isEnforcingLock(device))
        return;
    recordOn(device, value, setting);
    // The rate is the hardware's, not one direction's: the other direction's lock, which the switch locked alike,
    // would otherwise put the old rate back and tell the user it had stopped the application.
    if (setting == LockedSettings::sampleRate) {
        if (DevicePtr other = counterpart(device.shared_from_this()))
            recordOn(*other, value, setting);
    }
}

TNLockBinding lockBinding(const DevicePtr& device, LockedSettings setting)
{
    std::weak_ptr<HDXDevice> weak = device;
    return {
        [weak, setting] {
            DevicePtr held = weak.lock();
            return held && isSettingLocked(held, setting);
        },
        [weak, setting](bool locked) {
            if (DevicePtr held = weak.lock())
                setSettingLocked(held, setting, locked);
        },
    };
}

bool isSettingLocked(const DevicePtr& device, LockedSettings setting)
{
    if (!canLockSetting(*device, setting))
        return false;
    return isLockedEntry(lockedSettingEntry(lockedSettingsRecord(*device), setting));
}

void setSettingLocked(const DevicePtr& device, LockedSettings setting, bool locked)
{
    // The value first, so that a change waiting to be judged meets the value the switch saw.
    Dictionary record = lockedSettingsRecord(*device);
    Dictionary entry = lockedSettingEntry(record, setting);
    entry.set(Value(std::string(TNLockedSettingValueKey)), storedValue(currentValue(*device, setting)));
    record.set(Value(std::string(rawValue(setting))), Value(entry));
    storeRecord(*device, std::move(record));

    entry.set(Value(std::string(TNLockedSettingLockedKey)), Value(locked));
    writeEntry(outputSide(device), setting, entry);
    writeEntry(inputSide(device), setting, entry);
}

bool isEnforcingLock(const HDXDevice& device)
{
    EnforcingFlag& flag = attachedState<EnforcingFlag>(device, &kEnforcingLockKey);
    return withLock(device, [&] { return flag.enforcing; });
}

void setIsEnforcingLock(HDXDevice& device, bool enforcing)
{
    EnforcingFlag& flag = attachedState<EnforcingFlag>(device, &kEnforcingLockKey);
    withLock(device, [&] { flag.enforcing = enforcing; });
}

void installSettingLocks(const DevicePtr& device)
{
    if (!device)
        return;
    if (DevicePtr input = inputSide(device))
        createSettingLocks(input);
    if (DevicePtr output = outputSide(device))
        createSettingLocks(output);
}

void createSettingLocks(const DevicePtr& device)
{
    registerDeviceLockKeys();
    Registry& locks = registry();
    {
        std::lock_guard lock(locks.mutex);
        if (locks.locks.contains(device.get()))
            return;
        // Claimed before the locks exist: their set-up announces nothing that could come back here, but a second
        // caller must not make another five meanwhile.
        locks.locks[device.get()];
    }
    std::vector<std::shared_ptr<HDXDeviceLock>> made;
    for (LockedSettings setting : {LockedSettings::volume, LockedSettings::balance, LockedSettings::muted,
             LockedSettings::sampleRate, LockedSettings::source})
        made.push_back(HDXDeviceLock::init(device, std::string(observedKey(setting)), std::string(writeBackKey(setting)), setting));
    std::lock_guard lock(locks.mutex);
    locks.locks[device.get()] = std::move(made);
}

std::vector<std::shared_ptr<HDXDeviceLock>> deviceSettingLocks(const HDXDevice& device)
{
    Registry& locks = registry();
    std::lock_guard lock(locks.mutex);
    auto found = locks.locks.find(&device);
    return found == locks.locks.end() ? std::vector<std::shared_ptr<HDXDeviceLock>>() : found->second;
}

void registerDeviceLockKeys()
{
    static std::once_flag once;
    std::call_once(once, [] {
        addWriteBackKey(
            LockedSettings::volume, [](const DevicePtr& d) { return AnyValue(d->volume()); },
            [](const DevicePtr& d, const AnyValue& value) {
                const double* volume = value.get<double>();
                return volume && d->setVolume(*volume);
            });
        addWriteBackKey(
            LockedSettings::balance, [](const DevicePtr& d) { return AnyValue(d->balance()); },
            [](const DevicePtr& d, const AnyValue& value) {
                const double* balance = value.get<double>();
                return balance && d->setBalance(*balance);
            });
        addWriteBackKey(
            LockedSettings::muted, [](const DevicePtr& d) { return AnyValue(d->isMuted()); },
            [](const DevicePtr& d, const AnyValue& value) {
                const bool* muted = value.get<bool>();
                return muted && d->setMuted(*muted);
            });
        addWriteBackKey(
            LockedSettings::sampleRate, [](const DevicePtr& d) { return AnyValue(d->sampleRate()); },
            [](const DevicePtr& d, const AnyValue& value) {
                const double* rate = value.get<double>();
                return rate && d->setSampleRate(*rate);
            });
        // The source goes to the library directly: the application has no source setter of its own.
        addWriteBackKey(
            LockedSettings::source, [](const DevicePtr& d) { return AnyValue(d->source()); },
            [](const DevicePtr& d, const AnyValue& value) {
                const std::string* source = value.get<std::string>();
                return source && d->setSource(source);
            });
    });
}
