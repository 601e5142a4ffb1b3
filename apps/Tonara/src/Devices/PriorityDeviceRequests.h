// PriorityDeviceRequests: the switches the preferred order asks for: held off by a back-off per device and role, verified, retried and announced.
#pragma once

// Main thread: requests come from enforcement passes; the tables they keep
// are used there only.

#include <memory>
#include <set>

#include "SystemDevicePicks.h"

class HDXDevice;
struct PriorityEnforcementContext;

// Asks `target` to become the system device of `role`, unless the order no
// longer wants it or the back-off holds it off. Nothing for no target.
void requestPriorityDevice(const std::shared_ptr<HDXDevice>& target, PriorityDeviceKey::Role role, const PriorityEnforcementContext& context);
// Forgets the request state of every device that is not in `reachable`, cancelling its pending check.
void forgetDepartedPriorityRequests(const std::set<std::shared_ptr<HDXDevice>>& reachable);
