// DeviceSelectionController and DeviceList: the device chosen for a source, and the devices it may choose from.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/Combine/Published.h"

class HDXDevice;

// Main thread.
class DeviceList {
public:
    explicit DeviceList(bool isInputList) : inputList(isInputList) { }
    // The process-wide list of output devices offered to application sources.
    static const std::shared_ptr<DeviceList>& applications();

    const bool inputList;
    std::vector<std::shared_ptr<HDXDevice>> devicesForMenu;
};

// Main thread.
class DeviceSelectionController {
public:
    using DefaultDevice = std::function<std::shared_ptr<HDXDevice>()>;

    DeviceSelectionController(std::shared_ptr<DeviceList> list, bool keepsDeviceHistory, DefaultDevice defaultDevice);
    DeviceSelectionController(const DeviceSelectionController&) = delete;
    DeviceSelectionController& operator=(const DeviceSelectionController&) = delete;

    static const std::shared_ptr<DeviceSelectionController>& systemOutput();
    static const std::shared_ptr<DeviceSelectionController>& systemInput();
    static const std::shared_ptr<DeviceSelectionController>& soundEffects();

    const std::shared_ptr<DeviceList>& deviceList() const { return m_deviceList; }
    bool keepsDeviceHistory() const { return m_keepsDeviceHistory; }
    // The chosen device, else the default device.
    std::shared_ptr<HDXDevice> currentDevice() const;

    platform::combine::Published<std::shared_ptr<HDXDevice>> selectedDevice{nullptr};
    platform::combine::Published<bool> connecting{false};
    // Whether the selected device is busy now; the device layer answers it.
    // Without one, a selection with no device is never active.
    std::function<bool()> selectedDeviceIsActive = [] { return false; };

private:
    const std::shared_ptr<DeviceList> m_deviceList;
    const bool m_keepsDeviceHistory;
    const DefaultDevice m_defaultDevice;
};
