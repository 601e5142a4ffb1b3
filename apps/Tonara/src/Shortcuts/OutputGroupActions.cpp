// OutputGroupActions: member volumes, creation and deletion by exact name, and members replaced with the update awaited.
#include "OutputGroupActions.h"

#include <algorithm>
#include <memory>
#include <mutex>

#include "ActionSummary.h"
#include "HDXDevice+TNAudioClassification.h"
#include "HDXDevice+TNAudioPlaceholder.h"
#include "HDXDevice+TNDeviceConnection.h"
#include "HDXDevice.h"
#include "ModelConversions.h"
#include "RLYNetworkDevice.h"
#include "TNDeviceVolumeController.h"
#include "TNOutputGroup.h"
#include "TNOutputGroupList.h"
#include "platform/Concurrency/Actor.h"

using platform::appintents::IntentDefinition;
using platform::appintents::IntentResult;
using platform::appintents::ParameterControl;
using platform::appintents::ParameterDefinition;
using platform::appintents::ParameterRange;
using platform::appintents::SummaryParameter;
using platform::concurrency::Async;
using GroupPtr = std::shared_ptr<TNOutputGroup>;

namespace {

// Carries out the four output-group actions and describes them to the system. Each perform()
// passes copies of its parameter values to a coroutine above it, which therefore does not depend
// on the action object while suspended. Those coroutines begin by awaiting this hop, since the
// groups, devices and group list are to be used on the main actor, and they throw TNTextFailure
// before changing anything when the input cannot be used. The definition() and summary() methods
// are tied together by the parameter keys.
Async<void> toMainActor()
{
    co_await platform::concurrency::hopTo(platform::concurrency::MainActor::shared());
}

// The key must stay equal to the one named in the summaries of both actions that use it.
ParameterDefinition groupParameter()
{
    return ParameterDefinition {.key = "group", .title = "Group", .type = "Output Group"};
}

ParameterDefinition nameParameter(std::string title)
{
    return ParameterDefinition {.key = "name", .title = std::move(title), .type = "String"};
}

Async<IntentResult<void>> setMemberVolume(std::optional<OutputGroupAppEntity> chosenGroup, std::optional<DeviceAppEntity> chosenDevice, double volume)
{
    co_await toMainActor();
    // An unset group or device becomes its placeholder, so the code below needs no null checks and
    // such a choice is left to the membership test.
    const GroupPtr group = chosenGroup ? chosenGroup->model() : TNOutputGroup::none();
    const std::shared_ptr<HDXDevice> device = chosenDevice ? chosenDevice->model() : dummySystemOutput();
    const std::optional<std::string> uid = device->deviceUID();
    const TNOutputGroup::Members& members = group->devices();
    // Members are matched by device UID rather than by pointer, so a different object for the same
    // device still counts; null entries are skipped. The test must precede the controller lookup,
    // which is meant for members.
    if (!std::any_of(members.begin(), members.end(), [&](const std::shared_ptr<HDXDevice>& member) { return member && member->deviceUID() == uid; }))
        throw TNTextFailure(kNotAGroupMember);
    // The parameter is a percentage and the controller takes a fraction: 65 becomes 0.65.
    group->volumeControllerWithDevice(device)->setVolume(volume * 0.01);
    co_return IntentResult<void> {};
}

Async<std::vector<DeviceAppEntity>> recordedMembers(std::optional<OutputGroupAppEntity> group)
{
    co_await toMainActor();
    co_return group ? group->devices : std::vector<DeviceAppEntity> {};
}

Async<IntentResult<OutputGroupAppEntity>> createGroup(std::string name)
{
    co_await toMainActor();
    if (name.empty())
        throw TNTextFailure(kGroupNameEmpty);
    const std::shared_ptr<TNOutputGroupList>& list = TNOutputGroupList::shared();
    GroupPtr group;
    // Stops at the first match in list order, so where two groups share a name the earlier one is
    // given back.
    for (const GroupPtr& listed : list->groups()) {
        if (listed->name() == name) {
            group = listed;
            break;
        }
    }
    if (!group)
        group = list->createGroup(name);
    co_return IntentResult<OutputGroupAppEntity> {OutputGroupAppEntity(*group)};
}

Async<IntentResult<void>> deleteGroup(std::string name)
{
    co_await toMainActor();
    const std::shared_ptr<TNOutputGroupList>& list = TNOutputGroupList::shared();
    // Looked up before anything is torn down, so an unknown name leaves the list untouched. The
    // shared pointer also keeps the group alive after the list drops it, as the filter below still
    // reads its uuid.
    const GroupPtr found = list->groupNamed(name);
    if (!found)
        throw TNTextFailure(outputGroupNotFoundMessage(name));
    found->destroyDevice();
    {
        // Held across copy, filter and store, so a change made under the same lock cannot slip in
        // between and be overwritten. The block has no co_await, so the lock is released on the
        // thread that took it.
        std::lock_guard lock(list->lock());
        std::vector<GroupPtr> remaining = list->groups();
        std::erase_if(remaining, [&](const GroupPtr& group) { return group->uuid() == found->uuid(); });
        list->setGroups(std::move(remaining), true);
    }
    co_return IntentResult<void> {};
}

Async<IntentResult<void>> setMembers(std::optional<OutputGroupAppEntity> chosenGroup, std::vector<DeviceAppEntity> chosenDevices)
{
    co_await toMainActor();
    // A device chosen twice is one member.
    TNOutputGroup::Members members;
    // The first occurrence keeps its place: X, Y, X becomes X, Y. Moving out of the loop variable
    // is fine because models() returns a temporary vector that lives as long as the loop.
    for (std::shared_ptr<HDXDevice>& device : models(chosenDevices)) {
        if (std::find(members.begin(), members.end(), device) == members.end())
            members.push_back(std::move(device));
    }
    // An unset group ends at the same placeholder as a deleted one, and the error then shows an
    // empty name between the quotes.
    const GroupPtr group = chosenGroup ? chosenGroup->model() : TNOutputGroup::none();
    // The placeholder stands for every deleted group at once: members given to it would show up in each of them.
    if (group == TNOutputGroup::none())
        throw TNTextFailure(outputGroupNotFoundMessage(chosenGroup ? chosenGroup->displayString : std::string()));
    group->setDevices(std::move(members));
    // Comes after setDevices() so that the awaited update works from the new members; the local
    // pointer keeps the group alive meanwhile.
    co_await group->requestUpdate(true);
    co_return IntentResult<void> {};
}

} // namespace

std::string outputGroupNotFoundMessage(const std::string& name)
{
    return "Output group '" + name + "' not found.";
}

const IntentDefinition& SetGroupDeviceVolume::definition()
{
    // Built once, on first use, and deliberately never destroyed, so the reference stays valid
    // even during program exit. The other definitions below do the same.
    static const auto& definition = *new const IntentDefinition {
        .description = {"Set Group Device Volume",
            {std::string("Set "), SummaryParameter {"group"}, std::string("'s "), SummaryParameter {"device"}, std::string(" volume to "),
                SummaryParameter {"volume"}}},
        .parameters = {groupParameter(),
            ParameterDefinition {.key = "device", .title = "Device", .type = "Device", .optionsProvider = "GroupDeviceOptionsProvider", .dependsOn = "group"},
            ParameterDefinition {.key = "volume", .title = "Volume", .type = "Double", .defaultValue = "100", .control = ParameterControl::Slider,
                .range = ParameterRange {0, 100}}},
    };
    return definition;
}

std::string SetGroupDeviceVolume::summary() const
{
    return platform::appintents::summaryText(definition().description, [this](const std::string& key) {
        // Any key other than "group" and "device" falls through to the volume, so a further
        // parameter needs its own branch.
        return key == "group" ? shownValue(group) : key == "device" ? shownValue(device) : shownValue(volume);
    });
}

Async<IntentResult<void>> SetGroupDeviceVolume::perform() const
{
    // The fallback of 100 repeats the default in the definition and in the member's initializer;
    // the three must change together.
    return setMemberVolume(group.value, device.value, volume.value.value_or(100));
}

Async<std::vector<DeviceAppEntity>> SetGroupDeviceVolume::GroupDeviceOptionsProvider::results() const
{
    return recordedMembers(group);
}

const IntentDefinition& CreateOutputGroup::definition()
{
    static const auto& definition = *new const IntentDefinition {
        .description = {"Create an Output Group", {std::string("Create an output group named "), SummaryParameter {"name"}}},
        .parameters = {nameParameter("Name")},
    };
    return definition;
}

std::string CreateOutputGroup::summary() const
{
    // The key is ignored because the sentence has a single parameter.
    return platform::appintents::summaryText(definition().description, [this](const std::string&) { return shownValue(name); });
}

Async<IntentResult<OutputGroupAppEntity>> CreateOutputGroup::perform() const
{
    // A missing name becomes an empty one, which createGroup() refuses.
    return createGroup(name.value.value_or(std::string()));
}

const IntentDefinition& DeleteDeviceGroup::definition()
{
    static const auto& definition = *new const IntentDefinition {
        .description = {"Delete Output Group", {std::string("Delete output group named "), SummaryParameter {"name"}}},
        .parameters = {nameParameter("Named")},
    };
    return definition;
}

std::string DeleteDeviceGroup::summary() const
{
    return platform::appintents::summaryText(definition().description, [this](const std::string&) { return shownValue(name); });
}

Async<IntentResult<void>> DeleteDeviceGroup::perform() const
{
    return deleteGroup(name.value.value_or(std::string()));
}

const IntentDefinition& SetGroupDevices::definition()
{
    static const auto& definition = *new const IntentDefinition {
        .description = {"Set Output Group Devices",
            {std::string("Set "), SummaryParameter {"group"}, std::string("'s devices to "), SummaryParameter {"devices"}}},
        .parameters = {groupParameter(),
            ParameterDefinition {.key = "devices", .title = "Device", .type = "[Device]", .optionsProvider = "DeviceOptionsProvider"}},
    };
    return definition;
}

std::string SetGroupDevices::summary() const
{
    return platform::appintents::summaryText(
        definition().description, [this](const std::string& key) { return key == "group" ? shownValue(group) : shownValue(devices); });
}

bool SetGroupDevices::offers(const HDXDevice& device)
{
    return !device.isInput() && !isDeviceGroup(device) && !isDummyDevice(device) && !isSystemOutputOnlyAirPlay(device);
}

Async<IntentResult<void>> SetGroupDevices::perform() const
{
    // Unset devices become an empty list, which leaves the group without members rather than
    // unchanged.
    return setMembers(group.value, devices.value.value_or(std::vector<DeviceAppEntity> {}));
}
