// SystemDefaultChanges: the change handling of the system devices.
#include "SystemDefaultChanges.h"

#include "PriorityEnforcement.h"

// FIXME: the change handling is not built yet; until it is, changes of the system devices are not answered.
void scheduleSystemOutputChange(const std::shared_ptr<HDXDevice>&, const PriorityEnforcementContext&)
{
}

void scheduleSystemInputChange(const std::shared_ptr<HDXDevice>&, const PriorityEnforcementContext&)
{
}

void handleSystemEffectsChange(const std::shared_ptr<HDXDevice>&, const PriorityEnforcementContext&)
{
}

void recordSystemDevicePick(const std::shared_ptr<HDXDevice>&)
{
}

void noteSystemInput(const std::shared_ptr<HDXDevice>&)
{
}

void updateKnownDevices(const std::set<std::shared_ptr<HDXDevice>>&, const std::set<std::shared_ptr<HDXDevice>>&)
{
}

std::shared_ptr<HDXDevice> trackedLastSystemInput()
{
    return nullptr;
}

std::shared_ptr<HDXDevice> preferredDevice(HDXDeviceManager&, const std::shared_ptr<HDXDevice>&, bool)
{
    return nullptr;
}
