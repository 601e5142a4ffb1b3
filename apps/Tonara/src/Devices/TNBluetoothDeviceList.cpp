// TNBluetooth: the remembered Bluetooth audio devices in the defaults, and their archives kept up with their connections.
#include "TNBluetooth.h"

#include "HDXDevice+TNDevicePresentation.h"
#include "HDXDevice.h"
#include "HDXDeviceManager.h"
#include "platform/Combine/ObservationPublishers.h"
#include "platform/Defaults/StandardDefaults.h"
#include "platform/Foundation/Array.h"
#include "platform/Foundation/Data.h"
#include "platform/Foundation/SystemLog.h"

using platform::foundation::Array;
using platform::foundation::Data;
using platform::foundation::Value;

std::vector<std::shared_ptr<HDXDevice>> TNBluetooth::bluetoothDevices() const
{
    if (!isPoweredOn())
        return {};
    std::optional<Value> stored = platform::defaults::standardUserDefaults()->objectForKey(TNBluetoothDevicesSeenKey);
    const Array* archives = stored ? stored->array() : nullptr;
    if (!archives)
        return {};
    for (const Value& archive : *archives) {
        if (!archive.data())
            return {};
    }
    std::shared_ptr<HDXDeviceManager> manager = HDXDeviceManager::sharedDeviceManager();
    std::vector<std::shared_ptr<HDXDevice>> devices;
    for (const Value& archive : *archives) {
        if (std::shared_ptr<HDXDevice> device = manager->deviceFromArchive(archive.data()->asStringView()))
            devices.push_back(std::move(device));
    }
    return devices;
}

void TNBluetooth::setBluetoothDevices(const std::vector<std::shared_ptr<HDXDevice>>& devices)
{
    std::shared_ptr<HDXDeviceManager> manager = HDXDeviceManager::sharedDeviceManager();
    Array archives;
    for (const std::shared_ptr<HDXDevice>& device : devices) {
        if (std::optional<std::string> archive = device ? manager->archiveForDevice(device) : std::nullopt)
            archives.append(Value(Data::fromString(*archive)));
    }
    if (platform::Result<void> stored = platform::defaults::standardUserDefaults()->setObject(TNBluetoothDevicesSeenKey, Value(std::move(archives)));
        !stored)
        platform::foundation::systemLog("The remembered Bluetooth devices could not be stored: " + stored.error().message);
}

std::vector<std::shared_ptr<HDXDevice>> TNBluetooth::bluetoothDevicesAwaitingConnection()
{
    std::vector<std::shared_ptr<HDXDevice>> awaiting;
    for (std::shared_ptr<HDXDevice>& device : bluetoothDevices()) {
        if (awaitingConnection(*device))
            awaiting.push_back(std::move(device));
    }
    return awaiting;
}

void TNBluetooth::followRememberedDevices()
{
    for (const std::shared_ptr<HDXDevice>& device : bluetoothDevices()) {
        m_cancellable.push_back(platform::combine::keyValuePublisher(device, "isConnected").dropFirst().sink(
            [weak = weak_from_this()](const platform::observation::AnyValue&) {
                std::shared_ptr<TNBluetooth> self = weak.lock();
                // While Bluetooth is unusable the list reads empty, and writing that back would forget every device.
                if (!self || !self->isPoweredOn())
                    return;
                self->setBluetoothDevices(self->bluetoothDevices());
            }));
    }
}
