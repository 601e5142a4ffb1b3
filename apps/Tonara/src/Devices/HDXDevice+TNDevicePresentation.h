// HDXDevice+TNDevicePresentation: what device lists and menus ask of a device: whether it may be a system device, is
// reachable, connecting or about to appear over Bluetooth, its Bluetooth key, its icon as a template image and as an
// icon file, fitted icon rectangles and debug text.
#pragma once

// Any thread, but awaitingConnection(), which waits for the Bluetooth
// scanner's queue and must not be asked there; lists and menus ask on the
// main thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/CoreGraphics/Image.h"
#include "platform/Foundation/Dictionary.h"
#include "platform/Foundation/Geometry.h"

class HDXDevice;
namespace platform::iobluetooth {
class IOBluetoothDevice;
}
struct HDXDeviceIcon;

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
// The paired Bluetooth device a Bluetooth device's key names, with the audio output the manager lists for it (its
// address in capitals, ":output"); none without a key, a paired device or such an output.
struct TNBluetoothCounterpart {
    std::shared_ptr<platform::iobluetooth::IOBluetoothDevice> bluetooth;
    std::shared_ptr<HDXDevice> output;
};
std::optional<TNBluetoothCounterpart> bluetoothCounterpart(const HDXDevice& device);

// An image of `imageSize` fitted into `rect`, centred. With a current
// graphics context that draws, it lies on whole device pixels and never
// exceeds `rect`. An empty image size gives `rect`.
CGRect aspectFitRect(CGSize imageSize, CGRect rect);

// The image a device icon names: a system symbol, the PNG file a device
// publishes, or one of the device library's own images. The library ships
// no image files, so its images are drawn as the symbol art of their name
// (a filled circle where the system has none). None for a symbol the system
// lacks or a file that is no PNG image.
std::optional<platform::graphics::Image> deviceIconImage(const HDXDeviceIcon& icon);
// The device's icon as a template of `size`, drawn on demand into
// aspectFitRect() of each destination, so it stays on whole pixels at any
// scale; the same image for the same size until resetTemplateIcons(). The
// no-redirect and system-effects placeholders show noRedirectIcon() when
// there is one. None for a device without an icon. Main thread.
std::optional<platform::graphics::Image> templateIcon(const HDXDevice& device, CGSize size);
// Drops the device's template icons, for a change of its icon.
void resetTemplateIcons(const HDXDevice& device);
// "device.noredirect" of the resources, as a template; looked up once, on
// first use, and none when the file is missing.
const std::optional<platform::graphics::Image>& noRedirectIcon();
// The icon at the large icon size, tinted mid grey, as an icon file of one
// 128-pixel image; none when there is no icon or it cannot be written.
std::optional<std::vector<uint8_t>> icnsData(const HDXDevice& device);

// One line per key in ascending order, each led by `indent`: a list as
// "key: [a, b]", a one-line value as "key: value", a value of several lines
// as "key:" and each line below, indented once more.
std::string debugText(const platform::foundation::Dictionary& values, std::string_view indent);

// While the "Tonara" debugger is active: the device's archive, the daemon's
// configuration for its UID (asked on a utility queue, where the line is
// written) and its settings, the locks among them.
void logDebugDescription(const HDXDevice& device);
