// HDXDevice+TNAudioActivity: whether audio really flows through a device, the players the daemon feeds into it, and whether a change of it can interrupt playback.
#pragma once

// Really flowing leaves out exempt processes (the routing driver's daemon,
// the previous driver's agent): their IO on a device says nothing about what
// the user hears. Any thread.

#include <memory>
#include <vector>

#include "HDXDevice.h"
#include "HDXPlayer.h"

HDXProcessSet activeProcessesWithoutExempt(const HDXDevice& device);
bool isActiveNonExempt(const HDXDevice& device);

// The players of the daemon's virtual device with this device's UID; empty
// when the daemon hosts none. Asks the daemon on the calling thread.
std::vector<HDXPlayer> players(const HDXDevice& device);

// False for aggregates, the maker's own virtual devices, output groups and
// network routes; otherwise whether any running process that is not exempt
// does audio IO now.
bool changeAffectsPlayback(const HDXDevice& device);
