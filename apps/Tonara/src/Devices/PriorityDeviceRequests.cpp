// PriorityDeviceRequests: the requests of the preferred order.
#include "PriorityDeviceRequests.h"

#include "PriorityEnforcement.h"

// FIXME: the requests are not built yet; until they are, the order asks for nothing and keeps no request state.
void requestPriorityDevice(const std::shared_ptr<HDXDevice>&, PriorityDeviceKey::Role, const PriorityEnforcementContext&)
{
}

void forgetDepartedPriorityRequests(const std::set<std::shared_ptr<HDXDevice>>&)
{
}
