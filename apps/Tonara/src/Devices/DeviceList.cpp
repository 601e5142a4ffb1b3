// DeviceList: the placeholders of paired Bluetooth devices that are off.
#include "DeviceList.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <mutex>

#include "HDXDevice+TNDevicePresentation.h"
#include "HDXDevice.h"
#include "HDXDeviceManager.h"
#include "HDXDeviceReference.h"
#include "HDXVirtualDeviceConfig.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Dispatch/Thread.h"
#include "platform/Foundation/JSON.h"

using platform::foundation::Dictionary;
using platform::foundation::Value;
using platform::iobluetooth::IOBluetoothDevice;

namespace {

constexpr std::string_view kArchivePrefix = "HDXDevice:";

std::mutex& installerMutex()
{
    static auto* made = new std::mutex;
    return *made;
}

DeviceObserverInstaller& installer()
{
    static auto* made = new DeviceObserverInstaller;
    return *made;
}

void installObservers(const std::shared_ptr<HDXDevice>& device)
{
    DeviceObserverInstaller install;
    {
        std::lock_guard guard(installerMutex());
        install = installer();
    }
    if (install)
        install(device);
}

std::string upper(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    return text;
}

} // namespace

void setDeviceObserverInstaller(DeviceObserverInstaller observerInstaller)
{
    std::lock_guard guard(installerMutex());
    installer() = std::move(observerInstaller);
}

std::string disconnectedPlaceholderUID(const IOBluetoothDevice& device, bool input)
{
    return std::string(TNDisconnectedBluetoothUIDPrefix) + upper(device.addressString()) + (input ? ":input" : ":output");
}

std::optional<std::string> disconnectedPlaceholderArchive(const IOBluetoothDevice& device, bool input)
{
    std::shared_ptr<HDXVirtualDeviceConfig> config = HDXVirtualDeviceConfig::create();
    config->setDeviceUID(disconnectedPlaceholderUID(device, input));
    config->setName(device.name());
    config->setChannelCount(2, kAudioObjectPropertyScopeOutput);
    config->setChannelCount(1, kAudioObjectPropertyScopeInput);
    std::optional<Dictionary> archive = HDXDevice::archiveFromConfig(*config, input);
    if (!archive)
        return std::nullopt;
    archive->set(Value(HDXDeviceTransportTypeKey), Value("blue"));
    if (device.isAppleDevice()) {
        archive->set(Value(HDXDeviceManufacturerKey), Value("Apple Inc."));
        if (std::optional<uint32_t> product = device.productIDIfAnswered()) {
            char model[16];
            std::snprintf(model, sizeof model, "%x 4c", unsigned(*product));
            archive->set(Value(HDXDeviceModelKey), Value(model));
        }
    }
    // The name is the Bluetooth device's own, so it may be no UTF-8 at all:
    // such a device gets no placeholder rather than stopping the process.
    platform::Result<std::string> json = platform::foundation::JSON::write(Value(std::move(*archive)));
    if (!json)
        return std::nullopt;
    return std::string(kArchivePrefix) + *json;
}

std::shared_ptr<HDXDevice> disconnectedPlaceholder(const IOBluetoothDevice& device, bool input)
{
    std::optional<std::string> archive = disconnectedPlaceholderArchive(device, input);
    if (!archive)
        return nullptr;
    std::shared_ptr<HDXDevice> placeholder = HDXDeviceManager::sharedDeviceManager()->deviceFromArchive(*archive);
    if (!placeholder)
        return nullptr;
    if (platform::dispatch::isMainThread())
        installObservers(placeholder);
    else
        platform::dispatch::Queue::main()->async([placeholder] { installObservers(placeholder); });
    return placeholder;
}
