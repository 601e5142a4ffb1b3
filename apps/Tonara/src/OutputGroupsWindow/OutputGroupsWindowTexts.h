// OutputGroupsWindowTexts: what the Output Groups window's group rows and member rows say to VoiceOver, in help tags
// and in tool tips, computed from their models each time a binding asks.
#pragma once

// Names are quoted in “ and ”, with no space inside the marks. A device that
// has gone reads as an empty name; its mute button as "Unmuted". Main thread.
//
//     memberSelectionHelp(row);   // "Add “Desk” to the group"

#include <string>

class TNOutputGroup;
class TNQXOutputGroupDeviceModel;

// The group's name, then ", Connecting" while its virtual device is being made.
std::string groupRowLabel(const TNOutputGroup& group);

std::string memberLabel(const TNQXOutputGroupDeviceModel& member);
std::string memberSelectionHelp(const TNQXOutputGroupDeviceModel& member);
std::string memberMuteTitle(const TNQXOutputGroupDeviceModel& member);
// "Muted" or "Unmuted", of the controller the row's mute button drives now (the device's own while it shows that).
std::string memberMuteValue(const TNQXOutputGroupDeviceModel& member);
std::string memberMuteToolTip(const TNQXOutputGroupDeviceModel& member);
std::string memberVolumeTitle(const TNQXOutputGroupDeviceModel& member);
