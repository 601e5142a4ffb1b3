// HDXDevice+TNAudioActivity: whether audio really flows through a device, whether it is its direction's system device, the players the daemon feeds into it, and the observers that announce activity flips.
#pragma once

// Really flowing leaves out exempt processes (the routing driver's daemon,
// the previous driver's agent): their IO on a device says nothing about what
// the user hears. Any thread unless said otherwise.

#include <map>
#include <memory>
#include <vector>

#include "HDXDevice.h"
#include "HDXPlayer.h"
#include "TNAudioCancellableBag.h"
#include "platform/Combine/AnyCancellable.h"

HDXProcessSet activeProcessesWithoutExempt(const HDXDevice& device);
bool isActiveNonExempt(const HDXDevice& device);

// An input: whether it is the current system input. An output: whether it,
// or what it resolves to, is the current system output or what that resolves to.
bool isDefaultTN(const std::shared_ptr<HDXDevice>& device);

// The players of the daemon's virtual device with this device's UID; empty
// when the daemon hosts none. Asks the daemon on the calling thread.
std::vector<HDXPlayer> players(const HDXDevice& device);

// False for aggregates, the maker's own virtual devices, output groups and
// network routes; otherwise whether any running process that is not exempt
// does audio IO now.
bool changeAffectsPlayback(const HDXDevice& device);

// The activity observers of the connected devices, kept by their owner and
// used on one serial queue only.
struct TNAudioActivityObservers {
    HDXDeviceSet previous;
    std::map<std::shared_ptr<HDXDevice>, std::shared_ptr<TNAudioCancellableBag>> bags;
};

// Follows a new set of connected devices: drops the observers of the devices
// that left and gives each newcomer observers that announce "isActive" and
// "isActiveNonExempt" when they flip (on the thread that reports the device's
// active processes) and, for an aggregate, "preferredSourceDevice" when it
// changes. Devices already followed keep their observers.
void updateActivityObservers(const HDXDeviceSet& devices, TNAudioActivityObservers& observers);

// For an aggregate: announces "preferredSourceDevice" on the main thread,
// once a burst of changes of its channels, composition or main sub-device has
// been quiet for 100 ms, when the device it names changed. Nothing for other devices.
platform::combine::AnyCancellable observePreferredSourceChanges(const std::shared_ptr<HDXDevice>& device);
