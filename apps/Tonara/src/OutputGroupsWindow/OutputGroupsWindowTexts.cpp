// OutputGroupsWindowTexts: the rows' titles, values, help and tool tips.
#include "OutputGroupsWindowTexts.h"

#include "TNOutputGroup.h"
#include "TNQXOutputGroupDeviceModel.h"
#include "VolumeController.h"

namespace {

// Composes what the group and member rows say from the model's name and state at the moment of the
// call, and keeps nothing between calls.
std::string quoted(const std::string& text)
{
    return "“" + text + "”";
}

} // namespace

std::string groupRowLabel(const TNOutputGroup& group)
{
    return group.name() + (group.deviceConnecting() ? ", Connecting" : "");
}

std::string memberLabel(const TNQXOutputGroupDeviceModel& member)
{
    return member.name() + (member.deviceConnecting() ? ", Connecting" : "");
}

// The state is read once, so the verb and the preposition agree: a selected row gives "Remove
// “Desk” from the group".
std::string memberSelectionHelp(const TNQXOutputGroupDeviceModel& member)
{
    const bool selected = member.selected();
    return std::string(selected ? "Remove" : "Add") + " " + quoted(member.name()) + " " + (selected ? "from" : "to") + " the group";
}

std::string memberMuteTitle(const TNQXOutputGroupDeviceModel& member)
{
    return quoted(member.name()) + ", sub device, mute status";
}

std::string memberMuteValue(const TNQXOutputGroupDeviceModel& member)
{
    // The controller's read of its mute registers with its observation, so a binding asks again when it changes.
    const std::shared_ptr<VolumeController> controller = member.volumeController();
    return controller && controller->muted() ? "Muted" : "Unmuted";
}

std::string memberMuteToolTip(const TNQXOutputGroupDeviceModel& member)
{
    // Asks visualMuted, which also holds at a volume of 0.001 or less. A slider at zero therefore
    // offers "Unmute" while memberMuteValue still answers "Unmuted".
    return std::string(member.visualMuted() ? "Unmute" : "Mute") + " " + quoted(member.name());
}

std::string memberVolumeTitle(const TNQXOutputGroupDeviceModel& member)
{
    return quoted(member.name()) + ", sub device, volume";
}
