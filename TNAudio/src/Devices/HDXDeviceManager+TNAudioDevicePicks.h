// HDXDeviceManager+TNAudioDevicePicks: telling other programs which system output or input device was picked here, and hearing their picks.
#pragma once

// A pick is announced before the default device is written, and posted only
// once the write succeeded (consumeSystemDevicePick), within 30 seconds of
// the announcement and for the announced device; with a condition it is
// posted again every 420 seconds while the device stays the default and the
// condition holds (Bluetooth devices get no repeats). Picks travel as a
// distributed notification (platform/Notify/DistributedNotificationCenter.h),
// so only processes of this user hear them or can send them.
//
//     announceSystemDevicePick(device, [] { return stillAutomatic(); });
//     ... write the default output ...
//     consumeSystemDevicePick(device, false);   // the writer, after a successful write
//
//     observeSystemDevicePicks([](const std::shared_ptr<HDXDevice>& device) { ... });

#include <functional>
#include <memory>
#include <string_view>

#include "HDXDevice.h"
#include "HDXDeviceManager.h"

// The notification, its user-info keys and direction words.
inline constexpr std::string_view TNAudioDevicePickNotification = "com.velmora.TNAudio.systemDevicePicked";
inline constexpr std::string_view TNAudioDevicePickUIDKey = "deviceUID";
inline constexpr std::string_view TNAudioDevicePickNameKey = "deviceName";
inline constexpr std::string_view TNAudioDevicePickDirectionKey = "direction";
inline constexpr std::string_view TNAudioDevicePickPickerKey = "picker";
inline constexpr std::string_view TNAudioDevicePickInput = "input";
inline constexpr std::string_view TNAudioDevicePickOutput = "output";
inline constexpr std::string_view TNAudioDevicePickPicker = "Tonara";

// Records the pick for the device's direction (the visible USB side of a
// headphone that has one instead), replacing an earlier one. Any thread.
void announceSystemDevicePick(const std::shared_ptr<HDXDevice>& device, std::function<bool()> repeatingWhile = nullptr);

// After a successful write of the default output or input: posts the pending
// pick of that direction when it is for `device` and not expired, then
// (re)starts or ends the direction's repeats on the main queue. Any thread.
void consumeSystemDevicePick(const std::shared_ptr<HDXDevice>& device, bool isInput);

// Posts one pick at once. Any thread.
void postSystemDevicePick(const HDXDevice& device, bool isInput);

// Calls `handler` on the main queue with the device of each pick another
// program of this user posts; replaces the observation made before. Any thread.
void observeSystemDevicePicks(std::function<void(const std::shared_ptr<HDXDevice>&)> handler);
