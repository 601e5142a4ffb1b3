// DeviceWindowSelection: the shared selection and its announcement.
#include "DeviceWindowSelection.h"

#include "HDXDeviceManager+TNAudioSystemDevices.h"
#include "HDXDeviceManager.h"

// Holds one selection object that starts on the current system output, lives until the process
// ends and announces each write before storing it.
DeviceWindowSelection& DeviceWindowSelection::shared()
{
    static auto* const selection = new DeviceWindowSelection();
    return *selection;
}

DeviceWindowSelection::DeviceWindowSelection()
    : m_selectedDevice(currentSystemOutput(*HDXDeviceManager::sharedDeviceManager()))
{
}

void DeviceWindowSelection::setSelectedDevice(std::shared_ptr<HDXDevice> device)
{
    // A subscriber that reads selectedDevice() during this send still gets the previous device.
    objectWillChange.send(platform::combine::Void{});
    m_selectedDevice = std::move(device);
}
