// HDXDevice+TNDeviceNames: the per-device name caches, the nickname and the hidden rules.
#include "HDXDevice+TNDeviceNames.h"

#include <memory>
#include <mutex>

#include "HDXDevice+TNAudioChanges.h"
#include "HDXDevice+TNAudioClassification.h"
#include "HDXDevice+TNAudioPlaceholder.h"
#include "HDXDevice+TNDeviceAttached.h"
#include "HDXDevice+TNDeviceControl.h"
#include "HDXDevice.h"
#include "RLYNetworkDevice.h"
#include "RLYNetworkDeviceRoute.h"
#include "RLYVirtualDeviceActivation.h"
#include "TNPreferences.h"
#include "platform/Concurrency/Task.h"
#include "platform/Foundation/Value.h"

using platform::foundation::Value;

namespace {

// Only the address of this constant matters: it is the key under which attachedState() finds a
// device's caches, so its value is never read.
const char kNameCachesKey = 0;

// Kept with the device for its life. An empty text is "nothing cached" for
// the name caches; for the nickname it is "read, and none stored".
struct NameCaches {
    std::mutex mutex;
    // Three states: an absent optional means the override has not been read yet, an empty text
    // means it was read and there is none, and other text is the nickname itself.
    std::optional<std::string> nickname;   // Guarded by mutex.
    std::string displayName;               // Guarded by mutex.
    std::string displayNameWithSource;     // Guarded by mutex.
};

NameCaches& cachesOf(const HDXDevice& device)
{
    return attachedState<NameCaches>(device, &kNameCachesKey);
}

// Works only for a device that a shared_ptr owns, since shared_from_this() throws otherwise. The
// const is cast away because counterpart() and the setters work on mutable devices.
std::shared_ptr<HDXDevice> sharedOf(const HDXDevice& device)
{
    return std::const_pointer_cast<HDXDevice>(device.shared_from_this());
}

// `field` and `library` must describe the same name, or one cache would be filled with the other's
// text. A name that comes out empty is stored but still counts as a miss, so it is computed again
// on each read. Two threads that miss together both compute, and the later store stays.
std::string cachedName(const HDXDevice& device, std::string NameCaches::*field, std::string (*library)(const HDXDevice&))
{
    NameCaches& caches = cachesOf(device);
    {
        std::lock_guard lock(caches.mutex);
        if (!(caches.*field).empty())
            return caches.*field;
    }
    // Computed outside our lock: the library's getter takes the device's.
    std::string name = strippingProcessName(library(device));
    std::lock_guard lock(caches.mutex);
    caches.*field = name;
    return name;
}

// Both display names are announced along with the nickname, because the nickname replaces them.
// The caches' mutex is held only for the assignment: an observer told here may read a name
// straight back, and nickname() takes the same non-recursive mutex.
void setNicknameOn(HDXDevice& device, const std::optional<std::string>& value)
{
    for (const char* key : {"nickname", "displayName", "displayNameWithSource"})
        notifyWillChange(device, key);
    {
        NameCaches& caches = cachesOf(device);
        std::lock_guard lock(caches.mutex);
        // An empty text, not an absent optional, so that the next nickname() answers "none" from
        // the cache without reading the override again.
        caches.nickname = value.value_or("");
    }
    device.setOverride(value ? std::optional<Value>(Value(*value)) : std::nullopt, TNDeviceNicknameOverrideKey);
    for (const char* key : {"displayName", "displayNameWithSource", "nickname"})
        notifyDidChange(device, key);
}

// None and false differ for the caller: a stored false settles the matter in hiddenFromUI(), while
// none lets it go on to the rule for receivers.
std::optional<bool> storedHidden(const HDXDevice& device)
{
    std::optional<Value> stored = device.overrideForKey(TNDeviceHiddenOverrideKey);
    return stored ? stored->boolean() : std::nullopt;
}

// Nobody waits for either: a receiver whose route or virtual device is
// already gone has nothing left to take down.
platform::concurrency::Async<void> tearDownReceiver(std::shared_ptr<HDXDevice> device)
{
    // The device is a by-value parameter, so the coroutine itself keeps it alive while it is
    // suspended, even if the caller lets go.
    try {
        co_await deactivateAirPlayRoute(device);
    } catch (...) {
    }
}

platform::concurrency::Async<void> removeReceiverDevice(std::shared_ptr<HDXDevice> device)
{
    try {
        co_await deactiveVAD(device);
    } catch (...) {
    }
}

} // namespace

// The first call reads the override and keeps the result, a missing one included; later calls
// answer from the cache, which setNicknameOn() keeps in step. The override is read with the mutex
// released.
std::optional<std::string> nickname(const HDXDevice& device)
{
    NameCaches& caches = cachesOf(device);
    {
        std::lock_guard lock(caches.mutex);
        if (caches.nickname)
            return caches.nickname->empty() ? std::nullopt : caches.nickname;
    }
    std::optional<Value> stored = device.overrideForKey(TNDeviceNicknameOverrideKey);
    const std::string* text = stored ? stored->string() : nullptr;
    std::lock_guard lock(caches.mutex);
    caches.nickname = text ? *text : std::string();
    return caches.nickname->empty() ? std::nullopt : caches.nickname;
}

void setNickname(HDXDevice& device, std::optional<std::string> value)
{
    // Empty text becomes none here, so both directions are cleared in the same way and no empty
    // nickname is stored.
    if (value && value->empty())
        value.reset();
    setNicknameOn(device, value);
    if (auto other = counterpart(sharedOf(device)))
        setNicknameOn(*other, value);
}

// Differs from the two functions below: the library's name is returned as it is, neither stripped
// of the process name nor cached, and placeholders get no special case.
std::string replacedNameWithSource(const HDXDevice& device)
{
    if (auto name = nickname(device))
        return *name;
    return tnDisplayName(device);
}

std::string replacedDisplayName(const HDXDevice& device)
{
    // The switch belongs to the class, not to this device. It is turned off before the library is
    // asked, since the text computed below may stay in the cache.
    HDXDevice::setDisplayNameIncludesConnectionStateSymbolPrefix(false);
    if (auto name = nickname(device))
        return *name;
    // A placeholder shows its own name and never reaches the cache.
    if (isDummyDevice(device))
        return device.name();
    return cachedName(device, &NameCaches::displayName, tnDisplayName);
}

std::string replacedDisplayNameWithSource(const HDXDevice& device)
{
    HDXDevice::setDisplayNameIncludesConnectionStateSymbolPrefix(false);
    if (auto name = nickname(device))
        return *name;
    if (isDummyDevice(device))
        return device.name();
    return cachedName(device, &NameCaches::displayNameWithSource, tnDisplayNameWithSource);
}

void dropDisplayNameCaches(const HDXDevice& device)
{
    NameCaches& caches = cachesOf(device);
    std::lock_guard lock(caches.mutex);
    // Emptying is enough, because cachedName() takes an empty text as a miss. The nickname stays,
    // as it mirrors the stored override and not a library name.
    caches.displayName.clear();
    caches.displayNameWithSource.clear();
}

// The first rule that applies decides: a true stored on the other direction, then this device's
// own entry, then the receivers' preference. With true stored on the other side and false here,
// the device is hidden; a false on the other side decides nothing.
bool hiddenFromUI(const HDXDevice& device)
{
    // Reads the other direction's stored entry and not its hiddenFromUI(), which would ask this
    // device in turn and could recurse without end.
    if (auto other = counterpart(sharedOf(device)); other && storedHidden(*other) == true)
        return true;
    if (std::optional<bool> own = storedHidden(device))
        return *own;
    if (!isRLYDevice(device))
        return false;
    return !TNPreferences::shared()->airplayDevicesShowing();
}

void setHiddenFromUI(HDXDevice& device, bool hidden)
{
    auto shared = sharedOf(device);
    auto other = counterpart(shared);
    if (other)
        notifyWillChange(*other, "hiddenFromUI");
    notifyWillChange(device, "hiddenFromUI");
    const bool receiver = isRLYDevice(device);
    // While the receivers are collapsed an explicit false keeps this one listed.
    std::optional<Value> stored;
    if (receiver && !TNPreferences::shared()->airplayDevicesShowing())
        stored = Value(hidden);
    else if (hidden)
        stored = Value(true);
    // Both entries are written before either "did change" goes out, because each side's
    // hiddenFromUI() also reads the other's entry. An observer thus sees the final state of both.
    device.setOverride(stored, TNDeviceHiddenOverrideKey);
    if (other)
        other->setOverride(stored, TNDeviceHiddenOverrideKey);
    notifyDidChange(device, "hiddenFromUI");
    if (other)
        notifyDidChange(*other, "hiddenFromUI");
    notifyChanged(shared);
    // Started only after the new state is stored and announced. The two tasks are independent, so
    // a failure in one does not stop the other, and this function does not wait for them to
    // finish.
    if (hidden && receiver) {
        (void)platform::concurrency::runTask(tearDownReceiver, shared);
        (void)platform::concurrency::runTask(removeReceiverDevice, shared);
    }
}
