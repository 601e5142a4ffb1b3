#include "DeviceSelectionController.h"

const std::shared_ptr<DeviceList>& DeviceList::applications()
{
    static const auto list = std::make_shared<DeviceList>(false);
    return list;
}

DeviceSelectionController::DeviceSelectionController(std::shared_ptr<DeviceList> list, bool keepsDeviceHistory,
    DefaultDevice defaultDevice)
    : m_deviceList(std::move(list))
    , m_keepsDeviceHistory(keepsDeviceHistory)
    , m_defaultDevice(std::move(defaultDevice))
{
}

std::shared_ptr<HDXDevice> DeviceSelectionController::currentDevice() const
{
    if (std::shared_ptr<HDXDevice> device = selectedDevice.get())
        return device;
    return m_defaultDevice ? m_defaultDevice() : nullptr;
}

const std::shared_ptr<DeviceSelectionController>& DeviceSelectionController::systemOutput()
{
    static const auto selection = std::make_shared<DeviceSelectionController>(std::make_shared<DeviceList>(false), true, nullptr);
    return selection;
}

const std::shared_ptr<DeviceSelectionController>& DeviceSelectionController::systemInput()
{
    static const auto selection = std::make_shared<DeviceSelectionController>(std::make_shared<DeviceList>(true), true, nullptr);
    return selection;
}

const std::shared_ptr<DeviceSelectionController>& DeviceSelectionController::soundEffects()
{
    static const auto selection = std::make_shared<DeviceSelectionController>(std::make_shared<DeviceList>(false), true, nullptr);
    return selection;
}
