// OutputGroupAppEntity: a user's output group as Shortcuts sees it: its name and its members, each with its volume inside the group.
#pragma once

// Built on the main thread from a live group; afterwards a value. Its
// identifier is the group's UUID, a plain string. model() gives the live
// group, or the shared empty group when it was deleted.
//
//     OutputGroupAppEntity entity(*group);
//     std::shared_ptr<TNOutputGroup> live = entity.model();

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "DeviceAppEntity.h"
#include "platform/AppIntents/AppEntity.h"

class TNOutputGroup;

struct OutputGroupAppEntity {
    using ID = std::string;
    using ModelType = TNOutputGroup;

    // Main thread.
    explicit OutputGroupAppEntity(TNOutputGroup& group);

    static const platform::appintents::TypeDisplayRepresentation& typeDisplayRepresentation();
    platform::appintents::DisplayRepresentation displayRepresentation() const;
    // "Name" (the group device's name), "Devices" (the members' descriptions).
    std::vector<platform::appintents::EntityProperty> properties() const;
    // Any thread; runs on the main queue.
    std::shared_ptr<TNOutputGroup> model() const;

    std::string name;
    // The members, their volume and mute those inside the group, each with a volume control.
    std::vector<DeviceAppEntity> devices;

    ID id;
    std::string displayString;
    std::optional<std::vector<uint8_t>> iconData;
};
