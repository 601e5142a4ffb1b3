// TNQXOutputGroupDeviceModel: one device of an output group as its rows show it, holding the device weakly.
#pragma once

// Main thread. The device may go away while a row still shows the model;
// everything read through it then answers as for no device.

#include <memory>

class HDXDevice;

class TNQXOutputGroupDeviceModel {
public:
    explicit TNQXOutputGroupDeviceModel(const std::shared_ptr<HDXDevice>& device) : m_device(device) { }

    std::shared_ptr<HDXDevice> device() const { return m_device.lock(); }
    // True while the device exists and its route is connecting.
    bool deviceConnecting() const;

private:
    std::weak_ptr<HDXDevice> m_device;
};
