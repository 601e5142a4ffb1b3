// HDXDeviceLock: the two subscriptions of a lock, its judgement and double write-back, the notice and its action.
#include "HDXDeviceLock.h"

#include <mutex>
#include <optional>
#include <utility>

#include "FocusedNotification.h"
#include "TNFocusIdentifier.h"
#include "HDXDevice+TNDevicesWindow.h"
#include "HDXDevice+TNDeviceLocks.h"
#include "HDXDevice.h"
#include "TNFailureReporting.h"
#include "TNUserNotification.h"
#include "TNUserNotificationCenter.h"
#include "platform/Combine/ObservationPublishers.h"
#include "platform/Defaults/StandardDefaults.h"
#include "platform/Observation/AnyValue.h"

using platform::combine::Publisher;
using platform::dispatch::Queue;
using platform::observation::AnyValue;

namespace {

// Drops a value within the tolerance of the one that arrived just before it,
// whether that one was dropped or not: a slow drift in small steps is never a
// change, however far it goes.
class ArrivalDuplicates {
public:
    bool isNew(const LockedSettingValue& value)
    {
        std::lock_guard lock(m_mutex);
        const bool fresh = !m_last || !approximatelyEqual(*m_last, value);
        m_last = value;
        return fresh;
    }

private:
    std::mutex m_mutex;
    std::optional<LockedSettingValue> m_last;   // Guarded by m_mutex.
};

std::string noticeMessage(LockedSettings setting, const std::string& deviceName)
{
    return "Tonara prevented a change to the " + std::string(noticeWord(setting)) + " setting of \u201C" + deviceName
        + "\u201D.";
}

} // namespace

std::shared_ptr<HDXDeviceLock> HDXDeviceLock::init(std::shared_ptr<HDXDevice> device, std::string keyPath,
    std::string lockKeyPath, LockedSettings setting)
{
    auto lock = std::make_shared<HDXDeviceLock>(PassKey(), std::move(device), std::move(keyPath), std::move(lockKeyPath), setting);
    lock->subscribe();
    return lock;
}

HDXDeviceLock::HDXDeviceLock(PassKey, std::shared_ptr<HDXDevice> device, std::string keyPath, std::string lockKeyPath,
    LockedSettings setting)
    : m_device(std::move(device))
    , m_setting(setting)
    , m_keyPath(std::move(keyPath))
    , m_lockKeyPath(std::move(lockKeyPath))
    , m_lockQueue(Queue::createSerial(TNDeviceLockQueueLabel))
{
}

HDXDeviceLock::~HDXDeviceLock()
{
    platform::combine::cancelAll(m_observers);
}

void HDXDeviceLock::subscribe()
{
    // The subscriptions hold the lock weakly: the registry keeps it, and a delivery racing its end finds it gone.
    std::weak_ptr<HDXDeviceLock> weak = weak_from_this();
    const LockedSettings setting = m_setting;

    auto duplicates = std::make_shared<ArrivalDuplicates>();
    Publisher<AnyValue> observed = platform::combine::keyValuePublisher(m_device, m_keyPath);
    m_observers.insert(observed
            .map([setting](const AnyValue& value) { return lockedSettingValue(value, setting); })
            .filter([](const std::optional<LockedSettingValue>& value) { return value.has_value(); })
            .map([](const std::optional<LockedSettingValue>& value) { return *value; })
            // Our own write-back is no change to fight.
            .filter([weak](const LockedSettingValue&) {
                auto lock = weak.lock();
                return lock && !lock->enforcingLock();
            })
            .filter([duplicates](const LockedSettingValue& value) { return duplicates->isNew(value); })
            .debounce(TNDeviceLockDebounce, m_lockQueue)
            .sink([weak](const LockedSettingValue& value) {
                if (auto lock = weak.lock())
                    lock->enforce(value, false, true);
            }));

    m_observers.insert(platform::combine::keyValuePublisher<bool>(m_device, "isConnected")
            .filter([](bool connected) { return connected; })
            .receiveOn(m_lockQueue)
            .sink([weak](bool) {
                auto lock = weak.lock();
                if (!lock)
                    return;
                if (std::optional<LockedSettingValue> current = lockedSettingValue(lock->m_device->valueForKey(lock->m_keyPath), lock->m_setting))
                    lock->enforce(*current, true, false);
            }));
}

void HDXDeviceLock::enforce(const LockedSettingValue& observed, bool force, bool notify)
{
    if (!m_device->isConnected())
        return;
    const platform::foundation::Dictionary entry = lockedSettingEntry(lockedSettingsRecord(*m_device), m_setting);
    if (!isLockedEntry(entry))
        return;
    std::optional<LockedSettingValue> stored = lockedEntryValue(entry, m_setting);
    if (!stored)
        return;
    if (!force && approximatelyEqual(observed, *stored))
        return;

    writeBack(*stored);
    // Some devices settle on a value of their own just after a write: the second one makes the locked value stick.
    // It runs even when the lock is switched off meanwhile, with the value read now.
    m_lockQueue->after(TNDeviceLockSecondWriteDelay, [weak = weak_from_this(), value = *stored] {
        if (auto lock = weak.lock())
            lock->writeBack(value);
    });
    debugLine("applying " + std::string(caseName(m_setting)) + " device lock of " + description(*stored) + " to "
        + m_device->description());
    if (notify) {
        Queue::main()->async([weak = weak_from_this()] {
            if (auto lock = weak.lock())
                lock->scheduleNotification();
        });
    }
}

void HDXDeviceLock::writeBack(const LockedSettingValue& value)
{
    m_enforcingLock.store(true, std::memory_order_release);
    setIsEnforcingLock(*m_device, true);
    (void)m_device->setValueForKey(std::visit([](const auto& held) { return AnyValue(held); }, value), m_lockKeyPath);
    setIsEnforcingLock(*m_device, false);
    m_enforcingLock.store(false, std::memory_order_release);
}

void HDXDeviceLock::scheduleNotification()
{
    auto notice = TNUserNotification::create(TNNotificationID::globalLockSetting, TNDeviceLockNoticeTitle, "",
        noticeMessage(m_setting, m_device->displayName()), TNUserNotification::standardTimeout());
    notice->setPrimaryAction([weak = weak_from_this()] {
        if (auto lock = weak.lock())
            lock->showLockedSetting();
    });
    TNUserNotificationCenter::shared()->post(notice);
}

void HDXDeviceLock::showLockedSetting()
{
    setDetailPane(*m_device, TNDeviceDetailPane::advanced);
    (void)platform::defaults::standardUserDefaults()->setObject(TNShowLockedSettingsDefaultsKey, platform::foundation::Value(true));
    FocusedNotification::shared()->focus(
        TNFocusIdentifier::lockedSetting(m_device->reference().string(), focusTitle(m_setting)), std::nullopt);
    showDevicesWindowWithFocusing(m_device);
}
