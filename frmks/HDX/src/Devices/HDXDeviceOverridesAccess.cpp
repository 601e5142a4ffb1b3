// HDXDevice overrides and icon: the device's per-device settings store, its icon name and its icon.
#include "HDXDevice.h"

#include "HDXAggregateDescription.h"
#include "HDXDeviceIconProvider.h"
#include "HDXDeviceManager.h"
#include "HDXDeviceOverrides.h"

using platform::foundation::Value;
using platform::observation::Observable;

namespace {

using Locker = std::lock_guard<HDXLock>;

} // namespace

void HDXDevice::makeOverrides(const HDXDeviceReference& reference)
{
    auto overrides = HDXDeviceOverrides::initWithDeviceReference(reference);
    std::weak_ptr<HDXDevice> weak = weak_from_this();
    // A new icon name, from this process or another, changes the icon shown.
    auto observation = overrides->observe(std::string(HDXDeviceIconOverrideKey), Observable::New, [weak](const Observable::Change&) {
        if (auto self = weak.lock())
            self->m_kvo->updateValuesForKeys({"deviceIcon", "deviceIconName"});
    });
    Locker l(m_lock);
    m_overrides = std::move(overrides);
    m_iconOverrideObservation = std::move(observation);
}

std::shared_ptr<HDXDeviceOverrides> HDXDevice::overrides() const
{
    Locker l(m_lock);
    return m_overrides;
}

std::optional<Value> HDXDevice::overrideForKey(std::string_view key) const
{
    auto store = overrides();
    return store ? store->objectForKey(key) : std::nullopt;
}

void HDXDevice::ownSetOverride(std::optional<Value> value, std::string_view key)
{
    if (auto store = overrides())
        store->setObject(std::move(value), key);
}

std::optional<std::string> HDXDevice::deviceIconName() const
{
    return published<std::optional<std::string>>("deviceIconName", [this]() -> std::optional<std::string> {
        // The store is read with our lock released: its announcements reach us with its lock held.
        auto store = overrides();
        if (!store)
            return std::nullopt;
        auto value = store->objectForKey(HDXDeviceIconOverrideKey);
        return value && value->string() ? std::optional<std::string>(*value->string()) : std::nullopt;
    });
}

void HDXDevice::setDeviceIconName(std::optional<std::string> name)
{
    // No name and the empty name are one name here.
    if (name.value_or("") == deviceIconName().value_or(""))
        return;
    setOverride(name ? std::optional<Value>(Value(*name)) : std::nullopt, HDXDeviceIconOverrideKey);
    m_kvo->updateValuesForKeys({"deviceIcon", "deviceIconName"});
    // The other side of the same hardware shows the same icon; its own call
    // stops once its name matches.
    if (auto manager = HDXDeviceManager::existingDeviceManager()) {
        if (auto counterpart = manager->counterpartForDevice(shared_from_this()))
            counterpart->setDeviceIconName(name);
    }
}

HDXDeviceIconRef HDXDevice::deviceIcon() const
{
    return HDXDeviceIconProvider::shared().iconForDevice(*this, HDXIconSize{});
}

HDXDeviceIconRef HDXDevice::deviceIconForSize(HDXIconSize size) const
{
    return HDXDeviceIconProvider::shared().iconForDevice(*this, size);
}

std::shared_ptr<const HDXAggregateDescription> HDXDevice::aggregateDescription() const
{
    Locker locker(m_lock);
    return m_aggregateDescription;
}
