// OutputGroupAppEntity: a group's snapshot with its members' in-group volumes.
#include "OutputGroupAppEntity.h"

#include "EntityIcons.h"
#include "HDXDevice+TNDevicePresentation.h"
#include "HDXDevice.h"
#include "MWImageAdditions.h"
#include "TNAudioImmediateDispatch.h"
#include "TNDeviceVolumeController.h"
#include "TNOutputGroup.h"
#include "TNOutputGroupList.h"
#include "platform/Foundation/Array.h"

using platform::appintents::DisplayImage;
using platform::appintents::DisplayRepresentation;
using platform::appintents::EntityProperty;
using platform::appintents::TypeDisplayRepresentation;
using platform::foundation::Array;
using platform::foundation::Value;

// Copies a live output group into a plain value. The constructor reads the name, the icon and the
// members with their in-group volumes, and the display and property methods afterwards start from
// those copies. Only model() goes back to the shared list, looking the group up by the saved id on
// the main queue, so a change made to the group after construction shows there and not in the
// entity.
OutputGroupAppEntity::OutputGroupAppEntity(TNOutputGroup& group)
    : id(group.uuid())
    , displayString(group.name())
{
    // A group without a device leaves name empty and iconData unset; displayString still carries
    // the group's own name.
    if (const std::shared_ptr<HDXDevice>& device = group.device()) {
        name = device->displayName();
        // Unlike a device's, the group's icon is tinted as it is, not made a template first.
        const HDXDeviceIconRef icon = device->deviceIconForSize(HDXIconSize {MWLargeIconSize.width, MWLargeIconSize.height});
        if (std::optional<platform::graphics::Image> image = icon ? deviceIconImage(*icon) : std::nullopt)
            iconData = greyTintedIconData(*image);
    }
    const TNOutputGroup::Members members = group.devices();
    for (const std::shared_ptr<HDXDevice>& member : members) {
        std::shared_ptr<TNDeviceVolumeController> controller = group.volumeControllerWithDevice(member);
        DeviceAppEntity entity(*member);
        // Without a controller the volume and mute that DeviceAppEntity read from the device
        // itself stay in place.
        if (controller) {
            entity.volume = controller->volume();
            entity.muted = controller->muted();
        }
        // The group's own control sets every member's volume, hardware control or not.
        entity.hasVolume = true;
        devices.push_back(std::move(entity));
    }
}

const TypeDisplayRepresentation& OutputGroupAppEntity::typeDisplayRepresentation()
{
    // Allocated once and never deleted, so the returned reference stays valid even while static
    // objects are destroyed at exit.
    static const auto& type = *new const TypeDisplayRepresentation {"Output Group"};
    return type;
}

DisplayRepresentation OutputGroupAppEntity::displayRepresentation() const
{
    DisplayRepresentation display {displayString, std::nullopt, std::nullopt};
    if (iconData)
        display.image = DisplayImage {*iconData, true};
    return display;
}

std::vector<EntityProperty> OutputGroupAppEntity::properties() const
{
    Array members;
    for (const DeviceAppEntity& device : devices)
        members.append(platform::appintents::describeEntity(device));
    return {{"Name", name}, {"Devices", Value(std::move(members))}};
}

std::shared_ptr<TNOutputGroup> OutputGroupAppEntity::model() const
{
    // The lambda may borrow id by reference, because model() cannot return before it has the
    // lambda's result.
    return syncImmed(platform::dispatch::Queue::main(), [&] {
        std::shared_ptr<TNOutputGroup> group = TNOutputGroupList::shared()->groupWithUUID(id);
        return group ? group : TNOutputGroup::none();
    });
}
