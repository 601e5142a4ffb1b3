/*
 * Stores boolean flags on device objects and derives a single connection state from them together
 * with the device's own connectivity. A flag's static key serves twice: its address finds the
 * stored value, and its name is used for announcements and key-value coding. The setters differ in
 * when they announce, but their writes all end in one function that insists on the main thread.
 * Registration publishes these same getters and setters, so a write through key-value coding
 * follows the same rules as a direct call.
 */
#include "RLYDeviceConnectionState.h"

#include "HDXDevice.h"
#include "RLYDebugLog.h"
#include "RLYDeviceList.h"

#include "platform/Dispatch/Thread.h"
#include "platform/Foundation/Check.h"

#include <memory>
#include <string>

using platform::observation::AnyValue;

namespace {

// One distinct address per flag.
struct FlagKey {
    const char* name;
};
constexpr FlagKey kAwaitingActivity {"awaitingActivity"};
constexpr FlagKey kIsAudioActive {"isAudioActive"};
constexpr FlagKey kConnecting {"connecting"};
constexpr FlagKey kActivating {"activating"};
constexpr FlagKey kConnectingInternal {"connectingInternal"};
constexpr FlagKey kEstablishingRoute {"establishingRoute"};
constexpr FlagKey kAutoConnectionDisabled {"autoConnectionDisabled"};

// The key must come by reference, since its address is what finds the value; a copy would look in
// a different slot and read as false.
bool flag(const HDXDevice& device, const FlagKey& key)
{
    auto stored = device.associatedObject(&key);
    return stored && *static_cast<const bool*>(stored.get());
}

void store(HDXDevice& device, const FlagKey& key, bool value)
{
    // The writers rely on the main thread for their order (no lock orders
    // a read-compare-announce against another writer), so one elsewhere is
    // a fault of the caller.
    platform::check(platform::dispatch::isMainThread(), "a device's connection flags are written on the main thread only");
    // A new bool is stored for each write instead of changing the old one, so a reader on another
    // thread that still holds the old object sees a steady value.
    device.setAssociatedObject(&key, std::make_shared<bool>(value));
}

void storeAnnounced(HDXDevice& device, const FlagKey& key, bool value)
{
    // Checked here as well as in store(), so that a write from the wrong thread stops before
    // observers are told of a change.
    platform::check(platform::dispatch::isMainThread(), "a device's connection flags are written on the main thread only");
    device.willChangeValueForKey(key.name);
    store(device, key, value);
    device.didChangeValueForKey(key.name);
}

bool isReachable(const HDXDevice& device)
{
    // Read by key, so it depends on discovery's registration. A missing value, or one that is not
    // a bool, counts as not reachable.
    const AnyValue value = device.valueForKey("isReachable");
    const bool* reachable = value.get<bool>();
    return reachable && *reachable;
}

} // namespace

std::optional<RLYDeviceConnectionState> RLYDeviceConnectionStateFromRawValue(int64_t rawValue)
{
    // The bounds must follow the enum: 3 gives disconnected and 4 gives none. Without the check
    // the cast would yield a state with no name.
    if (rawValue < 0 || rawValue > 3)
        return std::nullopt;
    return RLYDeviceConnectionState(rawValue);
}

std::string_view RLYDeviceConnectionStateDescription(RLYDeviceConnectionState state)
{
    switch (state) {
    case RLYDeviceConnectionState::awaitingActivity:
        return "awaitingActivity";
    case RLYDeviceConnectionState::connecting:
        return "connecting";
    case RLYDeviceConnectionState::connected:
        return "connected";
    case RLYDeviceConnectionState::disconnected:
        return "disconnected";
    }
    // Reached only by a value outside the enumerators. Leaving out a default case lets the
    // compiler warn when a new state is not handled.
    return "disconnected";
}

// The first match wins, so the order is part of the result. A connected device that awaits
// activity reports awaitingActivity even while its connecting flag is set.
RLYDeviceConnectionState connectionState(const HDXDevice& device)
{
    const bool connected = device.isConnected();
    if (awaitingActivity(device) && connected)
        return RLYDeviceConnectionState::awaitingActivity;
    const bool reachable = isReachable(device);
    // Bluetooth devices count as connecting without being reachable. Another device with the flag
    // set but unreachable falls through to disconnected.
    if ((connecting(device) || activating(device)) && (reachable || device.isBluetooth()))
        return RLYDeviceConnectionState::connecting;
    // Both are required here, for Bluetooth too: connected but unreachable, with no flag set,
    // gives disconnected.
    if (!connected || !reachable)
        return RLYDeviceConnectionState::disconnected;
    return RLYDeviceConnectionState::connected;
}

bool awaitingActivity(const HDXDevice& device) { return flag(device, kAwaitingActivity); }
bool isAudioActive(const HDXDevice& device) { return flag(device, kIsAudioActive); }
bool connecting(const HDXDevice& device) { return flag(device, kConnecting); }
bool activating(const HDXDevice& device) { return flag(device, kActivating); }
bool connectingInternal(const HDXDevice& device) { return flag(device, kConnectingInternal); }
bool establishingRoute(const HDXDevice& device) { return flag(device, kEstablishingRoute); }
bool autoConnectionDisabled(const HDXDevice& device) { return flag(device, kAutoConnectionDisabled); }

void setAwaitingActivity(HDXDevice& device, bool value)
{
    storeAnnounced(device, kAwaitingActivity, value);
}

void setConnecting(HDXDevice& device, bool value)
{
    if (connecting(device) != value)
        storeAnnounced(device, kConnecting, value);
}

void setActivating(HDXDevice& device, bool value)
{
    if (activating(device) != value)
        storeAnnounced(device, kActivating, value);
}

void setConnectingInternal(HDXDevice& device, bool value) { store(device, kConnectingInternal, value); }
void setEstablishingRoute(HDXDevice& device, bool value) { store(device, kEstablishingRoute, value); }
void setAutoConnectionDisabled(HDXDevice& device, bool value) { store(device, kAutoConnectionDisabled, value); }

void updateAudioActivity(HDXDevice& device, bool active)
{
    // The monitor's loop repeats its reading several times a second while audio plays, so leaving
    // early spares observers and the log a stream of unchanged values.
    if (isAudioActive(device) == active)
        return;
    // Announced before the store, so that observers can still read the old value at this point.
    device.willChangeValueForKey(kIsAudioActive.name);
    RLYDebugLog(0, std::string("updateAudioActivity: ") + (active ? "true" : "false") + " [" + device.description() + "]");
    store(device, kIsAudioActive, active);
    device.didChangeValueForKey(kIsAudioActive.name);
}

void RLYRegisterConnectionStateKeys()
{
    // A local static runs its initialiser once, and concurrent first callers wait for it to
    // finish.
    static const bool registered = [] {
        // Comes first because connectionState, registered below, reads isReachable and lists it as
        // a dependency.
        RLYRegisterDeviceKeys();
        using Device = std::shared_ptr<HDXDevice>;
        // The null writer leaves the key without a setter, so isAudioActive is changed through
        // updateAudioActivity() alone.
        auto readOnly = [](bool (*read)(const HDXDevice&)) {
            return HDXDevice::ExtensionKey {[read](const Device& device) { return AnyValue(read(*device)); }, nullptr, {}};
        };
        auto writable = [](bool (*read)(const HDXDevice&), void (*write)(HDXDevice&, bool)) {
            return HDXDevice::ExtensionKey {[read](const Device& device) { return AnyValue(read(*device)); },
                [write](const Device& device, const AnyValue& value) {
                    const bool* flagValue = value.get<bool>();
                    // A value of another type is refused and the flag stays as it was.
                    if (!flagValue)
                        return false;
                    write(*device, *flagValue);
                    return true;
                },
                {}};
        };
        HDXDevice::addExtensionKey(kAwaitingActivity.name, writable(awaitingActivity, setAwaitingActivity));
        HDXDevice::addExtensionKey(kIsAudioActive.name, readOnly(isAudioActive));
        HDXDevice::addExtensionKey(kConnecting.name, writable(connecting, setConnecting));
        HDXDevice::addExtensionKey(kActivating.name, writable(activating, setActivating));
        HDXDevice::addExtensionKey(kConnectingInternal.name, writable(connectingInternal, setConnectingInternal));
        HDXDevice::addExtensionKey(kEstablishingRoute.name, writable(establishingRoute, setEstablishingRoute));
        HDXDevice::addExtensionKey(kAutoConnectionDisabled.name, writable(autoConnectionDisabled, setAutoConnectionDisabled));
        // The names listed are the keys whose announcements also announce connectionState. A
        // further flag read by connectionState() has to be added here, or observers would miss its
        // changes.
        HDXDevice::addExtensionKey("connectionState",
            {[](const Device& device) { return AnyValue(connectionState(*device)); }, nullptr,
                {kAwaitingActivity.name, kConnecting.name, kActivating.name, "isConnected", "isReachable"}});
        return true;
    }();
    (void)registered;
}
