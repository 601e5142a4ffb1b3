// HDXDevice+TNDevicePresentation: what device lists and menus ask of a device: whether it may be a system device, is
// reachable, connecting or about to appear over Bluetooth, its Bluetooth key, fitted icon rectangles and debug text.
#pragma once

// Any thread, but awaitingConnection(), which waits for the Bluetooth
// scanner's queue and must not be asked there; lists and menus ask on the
// main thread.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Foundation/Dictionary.h"
#include "platform/Foundation/Geometry.h"

class HDXDevice;

// The UID prefix of the placeholders of paired Bluetooth devices that are off.
inline constexpr std::string_view TNDisconnectedBluetoothUIDPrefix = "DISCONNECTED_BT:";

// A network receiver, a Bluetooth device about to appear, or what the device
// library allows.
bool supportsBeingSetAsSystemDevice(const HDXDevice& device);
// As above, for outputs only.
bool supportsBeingSetAsSystemEffectsDevice(const HDXDevice& device);
// A paired Bluetooth device that is connected or advertising nearby; else
// an audio device that is there but hidden by the audio system.
bool awaitingConnection(const HDXDevice& device);
// A Bluetooth device also while it connects or activates.
bool tnIsReachable(const HDXDevice& device);
// An output group by its own flag, any other device by its connection state.
bool tnConnecting(const HDXDevice& device);
// The UID without the placeholder prefixes, ending in its direction once, lower-cased
// ("aa-bb-cc-dd-ee-ff:output"); none for a device that is no Bluetooth
// device or without the Bluetooth permission.
std::optional<std::string> bluetoothKey(const HDXDevice& device);

// An image of `imageSize` fitted into `rect`, centred. With a current
// graphics context that draws, it lies on whole device pixels and never
// exceeds `rect`. An empty image size gives `rect`.
CGRect aspectFitRect(CGSize imageSize, CGRect rect);

// One line per key in ascending order, each led by `indent`: a list as
// "key: [a, b]", a one-line value as "key: value", a value of several lines
// as "key:" and each line below, indented once more.
std::string debugText(const platform::foundation::Dictionary& values, std::string_view indent);

// While the "Tonara" debugger is active: the device's archive, the daemon's
// configuration for its UID (asked on a utility queue, where the line is
// written) and its settings, the locks among them.
void logDebugDescription(const HDXDevice& device);
// Whether a setting ("volume", "balance", "muted", "source", "sampleRate")
// is locked on a device; until the locks answer, none is.
using SettingLockQuery = std::function<bool(const HDXDevice& device, std::string_view setting)>;
void setSettingLockQuery(SettingLockQuery query);
