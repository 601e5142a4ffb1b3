// HDXDevice+TNDevicePresentation: the device questions of lists and menus.
#include "HDXDevice+TNDevicePresentation.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <vector>

#include "HDXDevice+TNAudioClassification.h"
#include "HDXDevice.h"
#include "HDXDeviceManager+TNAudioDeviceSets.h"
#include "RLYDeviceConnectionState.h"
#include "RLYNetworkDevice.h"
#include "TNBluetooth.h"
#include "platform/CoreGraphics/DrawingContext.h"
#include "platform/Foundation/Array.h"
#include "platform/CoreGraphics/GraphicsContext.h"
#include "platform/IOBluetooth/IOBluetoothDevice.h"

using platform::foundation::Value;

namespace {

constexpr std::string_view kDisconnectedPrefix = "disconnected:";

void removeAll(std::string& text, std::string_view part)
{
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at))
        text.erase(at, part.size());
}

bool isReachable(const HDXDevice& device)
{
    const platform::observation::AnyValue value = device.valueForKey("isReachable");
    const bool* reachable = value.get<bool>();
    return reachable && *reachable;
}

// A string as it is, anything else as its %@ text.
std::string plainText(const Value& value)
{
    if (const std::string* text = value.string())
        return *text;
    return value.description();
}

} // namespace

bool supportsBeingSetAsSystemDevice(const HDXDevice& device)
{
    return isRLYDevice(device) || awaitingConnection(device) || device.canBeDefaultDevice();
}

bool supportsBeingSetAsSystemEffectsDevice(const HDXDevice& device)
{
    if (!isOutput(device))
        return false;
    return isRLYDevice(device) || awaitingConnection(device) || device.canBeSoundEffectsDevice();
}

std::optional<std::string> bluetoothKey(const HDXDevice& device)
{
    if (!device.isBluetooth() || !TNBluetooth::shared()->hasPermissions())
        return std::nullopt;
    std::string key = device.deviceUID().value_or("");
    removeAll(key, TNDisconnectedBluetoothUIDPrefix);
    removeAll(key, kDisconnectedPrefix);
    // The audio devices' UIDs carry their direction already; the key names it once.
    const std::string_view direction = device.isInput() ? ":input" : ":output";
    if (!key.ends_with(direction))
        key += direction;
    std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return key;
}

bool awaitingConnection(const HDXDevice& device)
{
    if (!device.isBluetooth())
        return false;
    if (std::optional<std::string> key = bluetoothKey(device)) {
        const std::string address = key->substr(0, key->rfind(':'));
        if (auto paired = platform::iobluetooth::IOBluetoothDevice::deviceWithAddressString(address)) {
            if (paired->isConnected())
                return true;
            if (!paired->addressString().empty() && TNBluetooth::shared()->isAdvertisingWithDeviceAddress(paired->addressString()))
                return true;
        }
    }
    return device.isConnected() && device.isHidden();
}

bool tnIsReachable(const HDXDevice& device)
{
    if (device.isBluetooth())
        return isReachable(device) || connecting(device) || activating(device);
    return isReachable(device);
}

bool tnConnecting(const HDXDevice& device)
{
    if (isDeviceGroup(device))
        return connecting(device);
    return connectionState(device) == RLYDeviceConnectionState::connecting;
}

CGRect aspectFitRect(CGSize imageSize, CGRect rect)
{
    if (!(imageSize.width > 0) || !(imageSize.height > 0))
        return rect;
    const CGFloat scale = std::min(rect.size.width / imageSize.width, rect.size.height / imageSize.height);
    const CGSize fitted {imageSize.width * scale, imageSize.height * scale};
    const CGRect fit {{CGRectGetMidX(rect) - fitted.width / 2, CGRectGetMidY(rect) - fitted.height / 2}, fitted};
    std::shared_ptr<platform::graphics::GraphicsContext> current = platform::graphics::GraphicsContext::current();
    platform::graphics::DrawingContext* context = current ? current->drawingContext() : nullptr;
    if (!context)
        return fit;
    const CGRect destination = context->convertRectToDeviceSpace(rect);
    const CGRect device = context->convertRectToDeviceSpace(fit);
    // Whole pixels, never wider or taller than the destination's own.
    const CGFloat width = std::min(std::floor(destination.size.width), std::round(device.size.width));
    const CGFloat height = std::min(std::floor(destination.size.height), std::round(device.size.height));
    const CGRect pixels {{std::round(CGRectGetMidX(device) - width / 2), std::round(CGRectGetMidY(device) - height / 2)},
        {width, height}};
    return context->convertRectToUserSpace(pixels);
}

std::string debugText(const platform::foundation::Dictionary& values, std::string_view indent)
{
    std::vector<std::pair<std::string, const Value*>> entries;
    for (const auto& entry : values)
        entries.emplace_back(plainText(entry.key), &entry.value);
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::string text;
    for (const auto& [key, value] : entries) {
        if (const platform::foundation::Array* list = value->array()) {
            text.append(indent).append(key).append(": [");
            bool first = true;
            for (const Value& element : *list) {
                if (!first)
                    text += ", ";
                first = false;
                text += plainText(element);
            }
            text += "]\n";
            continue;
        }
        const std::string plain = plainText(*value);
        std::vector<std::string> lines;
        for (size_t start = 0;;) {
            const size_t end = plain.find('\n', start);
            lines.push_back(plain.substr(start, end == std::string::npos ? std::string::npos : end - start));
            if (end == std::string::npos)
                break;
            start = end + 1;
        }
        if (lines.size() == 1) {
            text.append(indent).append(key).append(": ").append(lines.front()).append("\n");
            continue;
        }
        text.append(indent).append(key).append(":\n");
        for (const std::string& line : lines)
            text.append(indent).append("\t").append(line).append("\n");
    }
    return text;
}
