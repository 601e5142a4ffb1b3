// RLYReceiverVirtualDevice: the virtual device the daemon hosts for a network receiver, as its configuration is first made.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class HDXDevice;
class HDXVirtualDeviceConfig;
class RLYManager;

// The receiver's icon: a 128 × 128 square of the receiver symbol, as ICNS
// data; none when any step of its making fails.
std::optional<std::vector<uint8_t>> airPlayIconData();

// The configuration of a receiver's virtual device when the daemon holds
// none: one source of the receiver's own UID in output scope (never muted,
// every process, channels 1 and 2 to 1 and 2), the icon, the high latency
// mode, the device's name and UID (empty when it has none), hidden unless
// `visible`, two output channels and no input ones, not managed, volume not
// attenuating, 44.1 kHz, and the reported output latency of the receiver
// through `manager` (the process's unless given), at most 2.8 s (NaN too). No players:
// route establishment sets them.
std::shared_ptr<HDXVirtualDeviceConfig> makeVirtualDeviceConfig(const HDXDevice& device, bool visible,
    const RLYManager* manager = nullptr);
