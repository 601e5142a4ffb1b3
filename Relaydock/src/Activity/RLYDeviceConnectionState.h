// RLYDeviceConnectionState: the flags route code keeps on a device object while it connects it, and the state derived from them.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

class HDXDevice;

enum class RLYDeviceConnectionState : int64_t {
    awaitingActivity = 0,
    connecting = 1,
    connected = 2,
    disconnected = 3,
};

// None for a raw value outside 0 to 3.
std::optional<RLYDeviceConnectionState> RLYDeviceConnectionStateFromRawValue(int64_t rawValue);
std::string_view RLYDeviceConnectionStateDescription(RLYDeviceConnectionState state);

// The flags live on the device object (its associated objects), one key
// each, and read as false until written. Reads are fine from any thread;
// every write must come from the main thread, which the route code and the
// application share: a write from elsewhere stops the process rather than
// racing the writers there. The keys are visible to key-value coding once
// RLYRegisterConnectionStateKeys() ran; "connectionState" is announced
// whenever "awaitingActivity", "connecting", "activating", "isConnected" or
// "isReachable" is, never for "isBluetooth" alone.
RLYDeviceConnectionState connectionState(const HDXDevice& device);

bool awaitingActivity(const HDXDevice& device);
bool isAudioActive(const HDXDevice& device);
bool connecting(const HDXDevice& device);
bool activating(const HDXDevice& device);
bool connectingInternal(const HDXDevice& device);
bool establishingRoute(const HDXDevice& device);
// Kept like the flags: set when a connection attempt failed in a way that
// should stop the application from retrying on its own.
bool autoConnectionDisabled(const HDXDevice& device);

// Announced at every write, also when the value stays.
void setAwaitingActivity(HDXDevice& device, bool value);
// Announced only when the value changes.
void setConnecting(HDXDevice& device, bool value);
void setActivating(HDXDevice& device, bool value);
// Stored without an announcement of their own.
void setConnectingInternal(HDXDevice& device, bool value);
void setEstablishingRoute(HDXDevice& device, bool value);
void setAutoConnectionDisabled(HDXDevice& device, bool value);
// The activity monitor's write of isAudioActive: announced and logged only when it changes.
void updateAudioActivity(HDXDevice& device, bool active);

// Makes the keys above (and discovery's "isReachable") known to key-value
// coding of every device; once per process, later calls do nothing.
void RLYRegisterConnectionStateKeys();
