// LooseDevice: a device object that no manager keeps, made and released on the manager queue as the device library requires.
#pragma once

#include "HDXDevice.h"
#include "HDXDeviceManager.h"

#include <memory>

// For tests of what happens once a device object is gone.
class LooseDevice {
public:
    LooseDevice(AudioObjectID deviceID, const HDXDeviceReference& reference)
    {
        HDXDeviceManager::dispatch_sync([&] { m_device = HDXDevice::initWithDeviceID(deviceID, reference); });
    }
    ~LooseDevice() { release(); }
    LooseDevice(const LooseDevice&) = delete;
    LooseDevice& operator=(const LooseDevice&) = delete;

    const std::shared_ptr<HDXDevice>& device() const { return m_device; }
    void release()
    {
        HDXDeviceManager::dispatch_sync([&] { m_device.reset(); });
    }

private:
    std::shared_ptr<HDXDevice> m_device;
};
