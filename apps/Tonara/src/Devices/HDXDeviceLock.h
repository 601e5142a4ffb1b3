// HDXDeviceLock: one locked setting of one device held against changes made elsewhere, on a serial queue of its own.
#pragma once

// While the setting's entry in the device's record says locked and the
// device is connected, a change that arrives from outside is answered by
// writing the locked value back, twice (the second 10 ms after the first, for
// the devices that take a moment to settle), and by a notice that offers to
// show the locked setting. A change is judged 100 ms after the last of a
// burst, on its last value; values within 0.0001 of the one before them are
// not changes at all. A connection writes the locked value at once, without
// a notice. The record is read at every judgement, so switching a lock on or
// off needs nothing from the lock object.
//
// The value and connection changes arrive on whatever thread the device
// announces them; judging, writing back and the delayed second write run on
// lockQueue(); the notice and its action on the main queue. The lock keeps
// its device alive; its subscriptions end with it.

#include <atomic>
#include <memory>
#include <string>
#include <unordered_set>

#include "LockedSettings.h"
#include "platform/Combine/AnyCancellable.h"
#include "platform/Dispatch/Clock.h"
#include "platform/Dispatch/Queue.h"

class HDXDevice;

inline constexpr const char* TNDeviceLockQueueLabel = "com.velmora.tonara.hdxdevicelock";
// How long a value must stand before it is judged, and when the second write-back follows the first.
inline constexpr platform::dispatch::Duration TNDeviceLockDebounce = std::chrono::milliseconds(100);
inline constexpr platform::dispatch::Duration TNDeviceLockSecondWriteDelay = std::chrono::milliseconds(10);
inline constexpr const char* TNDeviceLockNoticeTitle = "Setting Change Blocked";
// The standard-defaults flag that asks the Audio Devices window to show the locked settings.
inline constexpr const char* TNShowLockedSettingsDefaultsKey = "showLockedSettings";

class HDXDeviceLock : public std::enable_shared_from_this<HDXDeviceLock> {
    struct PassKey {
        explicit PassKey() = default;
    };

public:
    // Watches `keyPath` of the device and writes through `lockKeyPath`
    // (observedKey() and writeBackKey() of the setting). Any thread; the
    // device's current value and connection are taken at once.
    static std::shared_ptr<HDXDeviceLock> init(std::shared_ptr<HDXDevice> device, std::string keyPath,
        std::string lockKeyPath, LockedSettings setting);
    HDXDeviceLock(PassKey, std::shared_ptr<HDXDevice> device, std::string keyPath, std::string lockKeyPath,
        LockedSettings setting);
    ~HDXDeviceLock();
    HDXDeviceLock(const HDXDeviceLock&) = delete;
    HDXDeviceLock& operator=(const HDXDeviceLock&) = delete;

    const std::shared_ptr<HDXDevice>& device() const { return m_device; }
    LockedSettings setting() const { return m_setting; }
    const std::shared_ptr<platform::dispatch::Queue>& lockQueue() const { return m_lockQueue; }
    // True only while this lock writes its device. Any thread.
    bool enforcingLock() const { return m_enforcingLock.load(std::memory_order_acquire); }

    // Lock queue. Writes the locked value back when the setting is locked,
    // the device connected and `observed` differs from the locked value (or
    // `force`), then once more shortly after; with `notify`, the notice too.
    void enforce(const LockedSettingValue& observed, bool force, bool notify);
    // Main queue. Posts "Setting Change Blocked" about this setting of the device.
    void scheduleNotification();
    // Main queue. The notice's action: the Audio Devices window opened on the
    // device's advanced pane, at the row of this setting.
    void showLockedSetting();

private:
    void subscribe();
    void writeBack(const LockedSettingValue& value);

    const std::shared_ptr<HDXDevice> m_device;
    const LockedSettings m_setting;
    const std::string m_keyPath;
    const std::string m_lockKeyPath;
    // Cancelled with the lock. Written once, by subscribe(), before any delivery can reach the lock.
    std::unordered_set<platform::combine::AnyCancellable> m_observers;
    const std::shared_ptr<platform::dispatch::Queue> m_lockQueue;
    // Written on the lock queue, read by the value subscription on the announcing thread.
    std::atomic<bool> m_enforcingLock {false};
};
