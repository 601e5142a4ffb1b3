// TNQXOutputGroupDeviceModel: whether the member's device is connecting.
#include "TNQXOutputGroupDeviceModel.h"

#include "RLYDeviceConnectionState.h"

bool TNQXOutputGroupDeviceModel::deviceConnecting() const
{
    const std::shared_ptr<HDXDevice> device = m_device.lock();
    return device && connectionState(*device) == RLYDeviceConnectionState::connecting;
}
