// Bluetooth lookups: a Bluetooth device's battery level and audio devices, the device behind an audio device's uid,
// the headphone model of a product identifier, and the display names of applications.
#pragma once

// They keep no state. The audio devices of a Bluetooth device have the
// upper-cased address followed by ":output" or ":input" as their uids.
// Main thread for the device manager's answers; the rest on any thread.
//
//     double level = bluetoothBatteryLevel(*device);                 // 0.35 for left 80, right 35
//     uint8_t model = headphoneModel(device->productID());           // kNoHeadphoneModel for unknown ones

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "MWApplicationReference.h"
#include "TNAudioExclusions.h"
#include "platform/IOBluetooth/IOBluetoothDevice.h"

class HDXDevice;

inline constexpr uint8_t kNoHeadphoneModel = 16;

// The device's level, 0 to 1, read afresh by its address; 0 when it is not connected or reports nothing.
double bluetoothBatteryLevel(const platform::iobluetooth::IOBluetoothDevice& device);
// Its output device, then its input device, those the device manager has.
std::vector<std::shared_ptr<HDXDevice>> bluetoothHDXDevices(const platform::iobluetooth::IOBluetoothDevice& device);
std::shared_ptr<platform::iobluetooth::IOBluetoothDevice> bluetoothDevice(const std::string& deviceUID);
// Each reference's display name, else its executable's name; in the set's order.
std::vector<std::string> applicationNames(const TNAudioApplicationSet& applications);
// 0 to 15 for the known models, kNoHeadphoneModel otherwise; all 32 bits count.
uint8_t headphoneModel(uint32_t productID);
