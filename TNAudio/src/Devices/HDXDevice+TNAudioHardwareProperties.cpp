// HDXDevice+TNAudioHardwareProperties: the per-device property objects, their HAL reads and their written-behind HAL writes.
#include "HDXDevice+TNAudioHardwareProperties.h"

#include "HDXAggregateDescription.h"
#include "HDXDevice+TNAudioChanges.h"
#include "HDXDevice.h"
#include "HDXDeviceManager.h"
#include "HDXPropertyAddress.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

using platform::foundation::Array;
using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {

using DevicePtr = std::shared_ptr<HDXDevice>;

// The HAL side of each value type: a read (nothing when the HAL gives nothing
// usable) and a write (false when the HAL refused it).
std::optional<UInt32> readHAL(const HDXPropertyAddress& address, const HDXDevice& device, const UInt32*)
{
    // The unnamed last parameter only selects the overload for the value type. get() passes a null
    // pointer of type const T*, and it is never read.
    UInt32 value = 0;
    // A failed read gives nothing rather than 0, so get() can tell a real 0 from no answer and
    // apply the default.
    if (!address.getUInt32(&value, device.deviceID()))
        return std::nullopt;
    return value;
}

bool writeHAL(const HDXPropertyAddress& address, const HDXDevice& device, const UInt32& value)
{
    return address.setUInt32(value, device.deviceID());
}

std::optional<std::vector<UInt32>> readHAL(const HDXPropertyAddress& address, const HDXDevice& device, const std::vector<UInt32>*)
{
    return address.uint32ArrayForObjectID(device.deviceID());
}

bool writeHAL(const HDXPropertyAddress& address, const HDXDevice& device, const std::vector<UInt32>& value)
{
    // The HAL wrapper takes a list as a Foundation array, so each identifier is boxed as a number.
    Array numbers;
    for (UInt32 each : value)
        numbers.append(Value(each));
    return address.setObject(Value(std::move(numbers)), device.deviceID());
}

// A sub-device is named by its object identifier or, failing that, by its UID.
std::optional<DevicePtr> readHAL(const HDXPropertyAddress& address, const HDXDevice& device, const DevicePtr*)
{
    // The lookup direction comes from the address scope. A scope that is neither output nor global
    // counts as input.
    const bool input = !address.isOutput() && !address.isGlobal();
    auto manager = HDXDeviceManager::sharedDeviceManager();
    UInt32 objectID = 0;
    // A number from the HAL settles the matter. If the manager does not know it, the result holds
    // a null device, and the UID route below is not tried.
    if (address.getUInt32(&objectID, device.deviceID()))
        return manager->deviceWithDeviceID(objectID, input);
    auto object = address.objectForObjectID(device.deviceID());
    if (object && object->string())
        return manager->deviceWithDeviceUID(object->string(), input);
    return std::nullopt;
}

bool writeHAL(const HDXPropertyAddress& address, const HDXDevice& device, const DevicePtr& subdevice)
{
    // Reporting success lets set() keep and announce the null device. A false here would mark the
    // property stale and drop the value.
    if (!subdevice)
        return true;
    // The identifier is tried first and the UID only when that is refused, in the same order as
    // the read.
    if (address.setUInt32(subdevice->deviceID(), device.deviceID()))
        return true;
    return address.setObject(Value(subdevice->deviceUID().value_or("")), device.deviceID());
}

// A common base lets one table hold properties of different value types. The virtual destructor
// also makes the type polymorphic, which the dynamic cast in propertyOf() requires.
struct AnyProperty {
    virtual ~AnyProperty() = default;
};

// One cached HAL property of one device. The values are guarded by the device's override lock.
template<typename T>
struct ObservedProperty : AnyProperty {
    ObservedProperty(std::string keyPath, HDXPropertyAddress address, T defaultValue)
        : keyPath(std::move(keyPath)), address(address), defaultValue(std::move(defaultValue))
    {
    }
    const std::string keyPath;
    const HDXPropertyAddress address;
    const T defaultValue;
    // Empty until the first read or the first accepted write.
    std::optional<T> cachedValue;
    // After a refused write: the value is kept to compare with, but the next read asks the HAL.
    bool stale = false;
    // The value of the latest write still on its way, and that write's number.
    std::optional<T> requestedValue;
    // Lets a queued write see whether it is still the newest. After writes 1 and 2, the first
    // finds the count at 2 and leaves requestedValue alone; the second matches and clears it.
    uint64_t requests = 0;
};

template<typename T>
struct PropertySpec {
    // The name finds the property in the device's table, while keyPath is what observers are told.
    // The two may differ, as they do for kPreferredSubdevice.
    const char* name;
    const char* keyPath;
    HDXPropertyAddress (*address)();
    T defaultValue;
};

const PropertySpec<UInt32> kListeningMode {"listeningMode", "listeningMode", &HDXPropertyAddress::listeningMode, 0};
const PropertySpec<DevicePtr> kPreferredSubdevice {"preferredSubdevice", "preferredSourceDevice",
    &HDXPropertyAddress::aggregateMainSubDevice, nullptr};
const PropertySpec<std::vector<UInt32>> kActiveSubdevices {"activeSubdevices", "activeSubdevices",
    &HDXPropertyAddress::aggregateActiveSubDeviceList, {}};

// Each device's property objects by name, attached to the device.
struct PropertyTable {
    std::map<std::string, std::shared_ptr<AnyProperty>> byName;   // Guarded by registryLock().
};

// Only the address of this constant matters, as the key among the device's associated objects.
const char kPropertyTableSlot = 0;

// One lock serves the tables of all devices. It covers finding and creating property objects only;
// their values are under each device's override lock.
std::mutex& registryLock()
{
    static auto* lock = new std::mutex;
    return *lock;
}

template<typename T>
std::shared_ptr<ObservedProperty<T>> propertyOf(HDXDevice& device, const PropertySpec<T>& spec)
{
    std::lock_guard lock(registryLock());
    // The unchecked cast holds because the slot's address is private to this file and only a
    // PropertyTable is stored under it.
    auto table = std::static_pointer_cast<PropertyTable>(device.associatedObject(&kPropertyTableSlot));
    if (!table) {
        table = std::make_shared<PropertyTable>();
        device.setAssociatedObject(&kPropertyTableSlot, table);
    }
    // A new name gets an empty pointer here. The cast of an empty pointer fails, so control falls
    // through to the creation below.
    std::shared_ptr<AnyProperty>& slot = table->byName[spec.name];
    if (auto typed = std::dynamic_pointer_cast<ObservedProperty<T>>(slot))
        return typed;
    auto created = std::make_shared<ObservedProperty<T>>(spec.keyPath, spec.address(), spec.defaultValue);
    slot = created;
    return created;
}

template<typename T>
T get(const DevicePtr& device, const PropertySpec<T>& spec)
{
    auto property = propertyOf(*device, spec);
    // The value is copied out under the lock, which is released before the HAL is asked.
    auto cached = withLock(*device, [&] { return property->stale ? std::nullopt : property->cachedValue; });
    if (cached)
        return *cached;
    // The default is cached like a real answer, so a HAL that gives nothing is not asked again
    // until a refused write marks the property stale.
    T read = readHAL(property->address, *device, static_cast<const T*>(nullptr)).value_or(property->defaultValue);
    return withLock(*device, [&] {
        // A write that landed while we asked the HAL is newer than what we read.
        if (!property->cachedValue || property->stale) {
            property->cachedValue = read;
            property->stale = false;
        }
        return *property->cachedValue;
    });
}

template<typename T>
void set(const DevicePtr& device, const PropertySpec<T>& spec, T value)
{
    auto property = propertyOf(*device, spec);
    std::optional<uint64_t> request = withLock(*device, [&]() -> std::optional<uint64_t> {
        // The pending write counts before the cached value. With 1 cached and 2 on its way,
        // setting 1 must still be queued; compared with the cache alone it would be dropped and
        // the HAL would end at 2.
        std::optional<T> latest = property->requestedValue;
        // A stale value is no ground for skipping a write, so repeating a refused value asks the
        // HAL again. With nothing known at all, the write goes out too.
        if (!latest && !property->stale)
            latest = property->cachedValue;
        if (latest && *latest == value)
            return std::nullopt;
        property->requestedValue = value;
        return ++property->requests;
    });
    if (!request)
        return;
    // The device is captured weakly, so a waiting write does not keep it alive. The property is
    // captured strongly and stays usable for the block.
    TNAudioPublisherQueue()->async([weak = std::weak_ptr<HDXDevice>(device), property, value = std::move(value), request = *request] {
        auto device = weak.lock();
        if (!device)
            return;
        const bool written = writeHAL(property->address, *device, value);
        const bool changed = withLock(*device, [&] {
            // A newer write has replaced requestedValue with its own value, so an older one must
            // not clear it.
            if (property->requests == request)
                property->requestedValue.reset();
            if (!written) {
                property->stale = true;
                return false;
            }
            // The HAL has accepted what the cache already holds. The value is confirmed and no
            // longer stale, and observers have nothing to hear.
            if (property->cachedValue && *property->cachedValue == value) {
                property->stale = false;
                return false;
            }
            return true;
        });
        if (!changed)
            return;
        // The cached value changes between the two announcements, and the lock is taken for the
        // assignment alone, so neither announcement is made holding it.
        notifyWillChange(*device, property->keyPath);
        withLock(*device, [&] {
            property->cachedValue = value;
            property->stale = false;
        });
        notifyDidChange(*device, property->keyPath);
    });
}

} // namespace

UInt32 listeningMode(const DevicePtr& device)
{
    return get(device, kListeningMode);
}

void setListeningMode(const DevicePtr& device, UInt32 mode)
{
    set(device, kListeningMode, mode);
}

DevicePtr preferredSubdevice(const DevicePtr& device)
{
    return get(device, kPreferredSubdevice);
}

void setPreferredSubdevice(const DevicePtr& device, DevicePtr subdevice)
{
    set(device, kPreferredSubdevice, std::move(subdevice));
}

std::vector<UInt32> activeSubdevices(const DevicePtr& device)
{
    // Other devices are answered here, without creating a property or asking the HAL.
    if (!device->isAggregate())
        return {};
    return get(device, kActiveSubdevices);
}

void setActiveSubdevices(const DevicePtr& device, std::vector<UInt32> subdevices)
{
    set(device, kActiveSubdevices, std::move(subdevices));
}

// Built afresh from the current description on each call, with nothing cached. The key
// "subdevices" therefore names "aggregateDescription" as what it depends on.
std::vector<DevicePtr> subdevices(const HDXDevice& device)
{
    std::vector<DevicePtr> found;
    auto description = device.aggregateDescription();
    if (!description)
        return found;
    auto manager = HDXDeviceManager::sharedDeviceManager();
    for (const std::string& uid : description->deviceUIDsForInput(device.isInput())) {
        if (auto subdevice = manager->deviceWithDeviceUID(&uid, device.isInput()))
            found.push_back(std::move(subdevice));
    }
    return found;
}

Dictionary aggregateComposition(const HDXDevice& device)
{
    auto description = device.aggregateDescription();
    return description ? description->composition() : Dictionary();
}
