// DeviceAppEntityQuery: saved device identifiers back into entities of connected devices, and the devices a parameter offers.
#pragma once

// Main actor: each call hops there and builds the entities one after another.

#include <vector>

#include "DeviceAppEntity.h"
#include "platform/AppIntents/EntityQuery.h"

class DeviceAppEntityQuery : public platform::appintents::EntityQuery<DeviceAppEntity> {
public:
    // In the order asked, leaving out devices that are not connected; each
    // entity carries its device's identifier of now (a legacy one comes back as JSON).
    platform::concurrency::Async<std::vector<DeviceAppEntity>> entities(std::vector<DeviceAppEntityID> identifiers) override;
    // Every valid connected output, and every input without an output
    // counterpart, so a device with both sides is offered once; in display order.
    platform::concurrency::Async<std::vector<DeviceAppEntity>> suggestedEntities() override;
};
