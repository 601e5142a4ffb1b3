// HDXDevice+TNDeviceObservers: the application's observers of every device it shows: its changes announced, its notices and enforcements, its icon and reachability told.
#pragma once

// installObservers() is called for each device something in the application
// shows or handles, once or many times: the first call installs, once for the
// life of the process, key-value observers that turn the device's property
// changes into its change signal (volume, balance and mute held while a mouse
// button is down, the rest at once), into the notices and enforcements of
// HDXDevice+TNDeviceNotices.h, and into "TNDeviceIconDidChange" and
// "TNDeviceReachabilityDidChange" on the default notification center (the
// device as object). The device stays in the registry, and with it its
// observers, for the rest of the process; each observer holds it weakly.
//
// The device library announces on the main thread; the engine, the
// network-route framework and this application may announce on the thread
// that changes a property. Change signals always go out on the main queue,
// and so do the notices and enforcements: a change delivered elsewhere is
// handed to the main queue with its value. The name-cache drop and the
// reachability notification run on the delivering thread.
//
// Main thread: installObservers() and the registry.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/Combine/AnyCancellable.h"
#include "platform/Observation/AnyValue.h"

class HDXDevice;

inline constexpr const char* TNDeviceIconDidChangeNotification = "TNDeviceIconDidChange";
inline constexpr const char* TNDeviceReachabilityDidChangeNotification = "TNDeviceReachabilityDidChange";

enum class HDXDeviceChangeAnnouncement {
    // The change signal at once.
    immediate,
    // At once while no mouse button is down, else once after all are released.
    afterMouseRelease,
};

void installObservers(const std::shared_ptr<HDXDevice>& device);

// The devices whose observers are installed, with their subscriptions.
using TNInstalledDeviceObservers = std::map<std::shared_ptr<HDXDevice>, std::vector<platform::combine::AnyCancellable>>;
const TNInstalledDeviceObservers& installedObservers();
bool observersInstalled(const std::shared_ptr<HDXDevice>& device);
// For tests: cancels every installed observer and empties the registry, so
// that a fresh world's devices start without any.
void forgetInstalledObservers();

// The observers' building blocks, each storing its subscription under the
// device. A change of `keyPath` (new values only) schedules the device's
// change signal, then calls `onChange` with the new value.
using TNDeviceChangeReaction = std::function<void(const std::shared_ptr<HDXDevice>& device, const platform::observation::AnyValue& value)>;
void observe(const std::shared_ptr<HDXDevice>& device, const std::string& keyPath, HDXDeviceChangeAnnouncement announce,
    TNDeviceChangeReaction onChange = nullptr);
// As above, and each change also announces a change of `alsoNotifying` to
// its key-value observers, on the delivering thread.
void observe(const std::shared_ptr<HDXDevice>& device, const std::string& keyPath, const std::string& alsoNotifying,
    HDXDeviceChangeAnnouncement announce);
// The change signal by `announce`. Main thread.
void announceChange(const std::shared_ptr<HDXDevice>& device, HDXDeviceChangeAnnouncement announce);

// The reactions of the observers that are not notices.
void invalidateDisplayNameCache(const std::shared_ptr<HDXDevice>& device);
void deviceIconDidChange(const std::shared_ptr<HDXDevice>& device);
void postReachabilityChange(const std::shared_ptr<HDXDevice>& device);

// The device's action phrases for the system's Shortcuts, prepared by the
// Shortcuts layer once it installs its step; until then nothing is prepared.
using TNDeviceInstallationStep = std::function<void(const std::shared_ptr<HDXDevice>& device)>;
void setActionPhrasePreparer(TNDeviceInstallationStep step);
