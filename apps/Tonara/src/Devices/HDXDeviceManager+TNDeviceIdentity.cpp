// HDXDeviceManager+TNDeviceIdentity: counterparts through placeholders, refused stale archives, placeholder references.
#include "HDXDeviceManager+TNDeviceIdentity.h"

#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "HDXDevice+TNAudioClassification.h"
#include "HDXDevice+TNDevicePresentation.h"
#include "HDXDevice.h"
#include "HDXDeviceManager.h"
#include "HDXDeviceManagerHooks.h"
#include "HDXDeviceReference.h"
#include "HDXDeviceReferenceHooks.h"
#include "RLYDeviceIdentity.h"
#include "TNBluetooth.h"

using platform::foundation::Value;

namespace {

// All four hooks are installed under this key. The same key must go to callPrevious(), to reach
// what the replacement stands in front of, and to restore(), to take it out.
constexpr const char* kInstallKey = "Tonara";
constexpr std::string_view kNetworkReceiverPrefix = "com.velmora.Relaydock:";
constexpr std::string_view kOutputGroupPrefix = "TNOutputGroup:";

// One flag per install function, as either can be called without the other.
std::atomic<bool> s_managerInstalled{false};
std::atomic<bool> s_referenceInstalled{false};

// The counterparts found for connected Bluetooth devices, by reference text;
// entries are added, never replaced or removed. Made once and never
// destroyed: queue threads ask for counterparts while the process exits.
struct CounterpartCache {
    std::mutex mutex;
    std::map<std::string, std::shared_ptr<HDXDevice>> devices;  // Guarded by mutex.
};

CounterpartCache& counterpartCache()
{
    static auto& cache = *new CounterpartCache;
    return cache;
}

void replaceAll(std::string& text, std::string_view from, std::string_view to)
{
    // The search resumes after the inserted text, so a replacement is not itself replaced. With an
    // empty `to` it resumes at the same place, which also removes a prefix that occurs twice in a
    // row. `from` must not be empty, or the loop would find a match forever.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

std::shared_ptr<HDXDevice> libraryCounterpart(HDXDeviceManager& manager, const std::shared_ptr<HDXDevice>& device)
{
    // Goes to the implementation beneath the replacement. Asking the manager for the counterpart
    // in the usual way would lead back into tnCounterpart().
    return HDXDeviceManagerCounterpartForDeviceHook().callPrevious(kInstallKey, manager, device);
}

std::optional<std::string> uidWithoutPlaceholderPrefix(const HDXDeviceReference& reference)
{
    std::optional<std::string> uid = reference.deviceUID();
    if (uid && uid->starts_with(TNDisconnectedBluetoothUIDPrefix))
        uid->erase(0, TNDisconnectedBluetoothUIDPrefix.size());
    return uid;
}

} // namespace

std::shared_ptr<HDXDevice> tnCounterpart(HDXDeviceManager& manager, const std::shared_ptr<HDXDevice>& device)
{
    if (!device || !device->isBluetooth())
        return libraryCounterpart(manager, device);
    const std::string key = device->reference().string();
    CounterpartCache& cache = counterpartCache();
    {
        // The lock covers only the cache. It is released before the manager is asked below, so the
        // lookup runs without it and the result has to be stored with try_emplace().
        std::lock_guard lock(cache.mutex);
        if (auto cached = cache.devices.find(key); cached != cache.devices.end())
            return cached->second;
    }
    // Derives the UID of the other direction. For an output whose UID is the placeholder prefix
    // followed by "AA-BB:output", removing the prefix gives "AA-BB:output", and the swap then
    // gives "AA-BB:input".
    std::string uid = device->deviceUID().value_or("");
    replaceAll(uid, TNDisconnectedBluetoothUIDPrefix, "");
    if (device->isInput())
        replaceAll(uid, ":input", ":output");
    else
        replaceAll(uid, ":output", ":input");
    if (std::shared_ptr<HDXDevice> connected = manager.deviceWithDeviceUID(&uid, !device->isInput())) {
        std::lock_guard lock(cache.mutex);
        // A lookup on another thread may have stored one meanwhile; the first stays.
        return cache.devices.try_emplace(key, connected).first->second;
    }
    // A match found here is returned but not cached. Cache entries are never replaced, so a
    // remembered placeholder would hide the connected device once it appears.
    for (const std::shared_ptr<HDXDevice>& seen : TNBluetooth::shared()->bluetoothDevices()) {
        std::optional<std::string> seenUID = seen ? seen->deviceUID() : std::nullopt;
        // A placeholder's UID is the prefix followed by the real UID, so comparing the ends finds
        // it: the prefix plus "AA-BB:input" ends with "AA-BB:input".
        if (seenUID && seenUID->ends_with(uid))
            return seen;
    }
    return libraryCounterpart(manager, device);
}

std::shared_ptr<HDXDevice> tnDeviceFromArchiveFromArchive(HDXDeviceManager& manager, std::string_view data)
{
    std::shared_ptr<HDXDevice> device = HDXDeviceManagerDeviceFromArchiveHook().callPrevious(kInstallKey, manager, data);
    if (!device)
        return nullptr;
    const std::string uid = device->deviceUID().value_or("");
    // The second test lets UIDs with the current prefix through. Only a UID that has the one-colon
    // prefix and not the current one is refused, and the output groups below follow the same
    // pattern.
    if (uid.starts_with(kNetworkReceiverPrefix) && !uid.starts_with(RLYDeviceUIDPrefix))
        return nullptr;
    if (uid.starts_with(kOutputGroupPrefix) && !uid.starts_with(TNOutputGroupUIDPrefix))
        return nullptr;
    return device;
}

bool tnIsEqualReference(const HDXDeviceReference& reference, const HDXDeviceReference& other)
{
    if (HDXDeviceReferenceIsEqualHook().callPrevious(kInstallKey, reference, other))
        return true;
    const std::optional<Value> input = reference.input();
    const std::optional<Value> otherInput = other.input();
    // The sides must agree, both absent or both equal, before the UIDs are compared. Otherwise the
    // input and output of one headset could pass as the same device.
    if (input.has_value() != otherInput.has_value())
        return false;
    if (input && !(*input == *otherInput))
        return false;
    const std::optional<std::string> uid = reference.deviceUID();
    const std::optional<std::string> otherUID = other.deviceUID();
    if (!uid || !otherUID)
        return false;
    const std::string prefix(TNDisconnectedBluetoothUIDPrefix);
    // Tested both ways round so that the order of the arguments does not matter. One UID must be
    // exactly the prefix plus the other, so two placeholders of different devices stay unequal.
    return *otherUID == prefix + *uid || *uid == prefix + *otherUID;
}

size_t tnReferenceHash(const HDXDeviceReference& reference)
{
    // 0 stands for a reference without a side, 1 for an input, and 2 for anything else, including
    // a side that is not a boolean.
    size_t side = 0;
    if (std::optional<Value> input = reference.input())
        side = input->boolValue().value_or(false) ? 1 : 2;
    const std::optional<std::string> uid = uidWithoutPlaceholderPrefix(reference);
    // A reference without a UID hashes as the library's does; none of those is a placeholder's.
    if (!uid)
        return HDXDeviceReferenceHashHook().callPrevious(kInstallKey, reference);
    // A placeholder for "AA-BB:output" and the real device both come to 2 ^ hash("AA-BB:output").
    // Any change to tnIsEqualReference() must keep this agreement, or hashed containers will miss
    // equal references.
    return side ^ Value(*uid).hash();
}

void installDeviceManagerSwizzles()
{
    // exchange() tests and sets the flag in one step, so of two calls only one installs the hooks.
    if (s_managerInstalled.exchange(true))
        return;
    // The first argument is ignored because the replacement reaches the earlier implementation
    // through callPrevious() and the key.
    HDXDeviceManagerCounterpartForDeviceHook().install(kInstallKey,
        [](const auto&, HDXDeviceManager& manager, const std::shared_ptr<HDXDevice>& device) { return tnCounterpart(manager, device); });
    HDXDeviceManagerDeviceFromArchiveHook().install(kInstallKey,
        [](const auto&, HDXDeviceManager& manager, std::string_view data) { return tnDeviceFromArchiveFromArchive(manager, data); });
}

void installDeviceReferenceSwizzles()
{
    if (s_referenceInstalled.exchange(true))
        return;
    HDXDeviceReferenceIsEqualHook().install(kInstallKey,
        [](const auto&, const HDXDeviceReference& reference, const HDXDeviceReference& other) {
            return tnIsEqualReference(reference, other);
        });
    HDXDeviceReferenceHashHook().install(kInstallKey, [](const auto&, const HDXDeviceReference& reference) {
        return tnReferenceHash(reference);
    });
}

void restoreDeviceIdentitySwizzlesForTesting()
{
    HDXDeviceManagerCounterpartForDeviceHook().restore(kInstallKey);
    HDXDeviceManagerDeviceFromArchiveHook().restore(kInstallKey);
    HDXDeviceReferenceIsEqualHook().restore(kInstallKey);
    HDXDeviceReferenceHashHook().restore(kInstallKey);
    // The flags are reset after the hooks are out, which lets the next install calls through
    // again.
    s_managerInstalled = false;
    s_referenceInstalled = false;
}
