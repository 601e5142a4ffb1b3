// OutputGroupActions: the output-group actions: a member's volume within its group, groups created and deleted by
// exact name, and a group's members replaced.
#pragma once

// Main actor. Names match exactly, letter case included: creating a name
// a group has gives that group back, creating one that differs in case makes
// a new group; an empty name is refused, a blank one is not. A group that was
// deleted since the shortcut was made resolves to the empty placeholder
// group, which has no members, so the member-volume action finds no member;
// replacing its members fails as deleting an unknown name does, and the
// placeholder is never changed. SetGroupDevices waits for the group's
// virtual device to follow its new members.
//
//     CreateOutputGroup create;
//     create.name.value = "Living Room";
//     OutputGroupAppEntity group = (co_await create.perform()).value;

#include <optional>
#include <string>
#include <vector>

#include "DeviceAppEntity.h"
#include "OutputGroupAppEntity.h"
#include "platform/AppIntents/AppIntent.h"
#include "platform/AppIntents/IntentDefinition.h"
#include "platform/Concurrency/Async.h"

class HDXDevice;

inline constexpr const char* kNotAGroupMember = "The device is not a member of the selected group.";
inline constexpr const char* kGroupNameEmpty = "Name cannot be empty.";

// "Output group 'Den' not found."
std::string outputGroupNotFoundMessage(const std::string& name);

struct SetGroupDeviceVolume {
    static const platform::appintents::IntentDefinition& definition();
    std::string summary() const;
    // The member's volume controller of the group set to volume / 100 (the controller clamps it).
    platform::concurrency::Async<platform::appintents::IntentResult<void>> perform() const;

    // The members the chosen group entity recorded when it was made, not the live group's.
    struct GroupDeviceOptionsProvider {
        std::optional<OutputGroupAppEntity> group;
        platform::concurrency::Async<std::vector<DeviceAppEntity>> results() const;
    };
    GroupDeviceOptionsProvider deviceOptions() const { return GroupDeviceOptionsProvider {group.value}; }

    platform::appintents::IntentParameter<OutputGroupAppEntity> group {"Group", std::nullopt};
    platform::appintents::IntentParameter<DeviceAppEntity> device {"Device", std::nullopt};
    platform::appintents::IntentParameter<double> volume {"Volume", 100};
};

struct CreateOutputGroup {
    static const platform::appintents::IntentDefinition& definition();
    std::string summary() const;
    platform::concurrency::Async<platform::appintents::IntentResult<OutputGroupAppEntity>> perform() const;

    platform::appintents::IntentParameter<std::string> name {"Name", std::nullopt};
};

struct DeleteDeviceGroup {
    static const platform::appintents::IntentDefinition& definition();
    std::string summary() const;
    // The first group of the name: its device torn down, and every group of its uuid taken out of the list.
    platform::concurrency::Async<platform::appintents::IntentResult<void>> perform() const;

    platform::appintents::IntentParameter<std::string> name {"Named", std::nullopt};
};

struct SetGroupDevices {
    static const platform::appintents::IntentDefinition& definition();
    std::string summary() const;
    platform::concurrency::Async<platform::appintents::IntentResult<void>> perform() const;
    // The picker's test: outputs that are neither a group, a placeholder nor a receiver reached only as the system output.
    static bool offers(const HDXDevice& device);

    platform::appintents::IntentParameter<OutputGroupAppEntity> group {"Group", std::nullopt};
    platform::appintents::IntentParameter<std::vector<DeviceAppEntity>> devices {"Device", std::nullopt};
};
