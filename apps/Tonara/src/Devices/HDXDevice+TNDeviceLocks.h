// HDXDevice+TNDeviceLocks: a device's locked settings: the stored record, the switch of each lock, the value the
// application sets, and the locks of both directions of the hardware.
#pragma once

// Locked or not lives only in the record (LockedSettings.h); the lock
// objects (HDXDeviceLock.h) read it each time they judge a change, so
// switching a lock never touches them. A switch writes the same entry into
// the records of both directions of the hardware. The application's own
// setters record what they set as the new locked value, so the locks never
// fight the application; a write-back of a lock sets the device's enforcing
// flag around its write, and nothing is recorded meanwhile.

#include <functional>
#include <memory>
#include <vector>

#include "LockedSettings.h"
#include "platform/Foundation/Dictionary.h"
#include "platform/Foundation/Value.h"

class HDXDevice;
class HDXDeviceLock;

// The stored record; one of another shape (or none) is replaced by an empty
// one, stored, and read as empty. Any thread.
platform::foundation::Dictionary lockedSettingsRecord(HDXDevice& device);

// Any thread, before the device changes: `value` becomes the setting's locked
// value while the setting is locked and no lock is writing the device. A
// sample rate is recorded for the other direction too, which shares it.
void recordLockedValue(HDXDevice& device, const platform::foundation::Value& value, LockedSettings setting);

// A lock's switch. Reading: false when the device cannot lock the setting
// (canLockSetting()), otherwise whether its entry says locked. Writing: the
// device's current value becomes the entry's value, the entry is marked, and
// the same entry goes into the record of the output and the input side of
// the hardware. The binding holds the device weakly and does nothing once it
// is gone. Main thread.
struct TNLockBinding {
    std::function<bool()> get;
    std::function<void(bool locked)> set;
};
TNLockBinding lockBinding(const std::shared_ptr<HDXDevice>& device, LockedSettings setting);
bool isSettingLocked(const std::shared_ptr<HDXDevice>& device, LockedSettings setting);
void setSettingLocked(const std::shared_ptr<HDXDevice>& device, LockedSettings setting, bool locked);

// True only while a lock writes the device. Read and written under the
// device's lock (withLock). Any thread.
bool isEnforcingLock(const HDXDevice& device);
void setIsEnforcingLock(HDXDevice& device, bool enforcing);

// The five locks of the input side and then of the output side of the
// hardware (the device and its other direction), each made once per device
// object and kept for the life of the process. Main thread, where the
// device's observers are installed.
void installSettingLocks(const std::shared_ptr<HDXDevice>& device);
// Five locks (volume, balance, mute, sample rate, source) for the device,
// unless it has them already; whatever the device supports.
void createSettingLocks(const std::shared_ptr<HDXDevice>& device);
// The device's locks, in the order they were made; none before.
std::vector<std::shared_ptr<HDXDeviceLock>> deviceSettingLocks(const HDXDevice& device);

// The write-back keys of every device ("lockVolume", …), readable and
// writable by key: each reads the setting and writes it through the device's
// own setter. Added once per process; later calls do nothing.
void registerDeviceLockKeys();
