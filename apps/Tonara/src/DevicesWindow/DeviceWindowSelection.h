// DeviceWindowSelection: the device selected in the Audio Devices window, published to whoever follows it.
#pragma once

// One shared object, made on first use with the current system output.
// Only the window model writes it. Main thread.

#include <memory>

#include "platform/Combine/Subject.h"

class HDXDevice;

class DeviceWindowSelection {
public:
    static DeviceWindowSelection& shared();

    std::shared_ptr<HDXDevice> selectedDevice() const { return m_selectedDevice; }
    // Announced before the value changes, also for the same device written again.
    void setSelectedDevice(std::shared_ptr<HDXDevice> device);

    platform::combine::PassthroughSubject<platform::combine::Void> objectWillChange;

private:
    DeviceWindowSelection();
    std::shared_ptr<HDXDevice> m_selectedDevice;
};
