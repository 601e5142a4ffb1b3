// DeviceList: the placeholder devices that stand for paired Bluetooth devices that are off.
#pragma once

// A placeholder's UID is the UID the connected device of its direction will
// have, behind TNDisconnectedBluetoothUIDPrefix, so that a list can hand it
// over to that device once it appears. Its archive is a virtual device's of
// two output channels and one input channel, told as Bluetooth, and for an
// Apple device with its maker and "<product in hex> 4c" as its model.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/IOBluetooth/IOBluetoothDevice.h"

class HDXDevice;

// The UID of `device`'s placeholder of one direction.
std::string disconnectedPlaceholderUID(const platform::iobluetooth::IOBluetoothDevice& device, bool input);
// The archive of that placeholder; none when the device's name cannot be
// written (it is not UTF-8).
std::optional<std::string> disconnectedPlaceholderArchive(const platform::iobluetooth::IOBluetoothDevice& device, bool input);
// The device the archive gives, its observers installed on the main queue
// (at once on the main thread); none when there is no archive or it gives
// no device. Any thread.
std::shared_ptr<HDXDevice> disconnectedPlaceholder(const platform::iobluetooth::IOBluetoothDevice& device, bool input);

// What installs a device's observers; until one is set, nothing does.
using DeviceObserverInstaller = std::function<void(const std::shared_ptr<HDXDevice>&)>;
void setDeviceObserverInstaller(DeviceObserverInstaller installer);
