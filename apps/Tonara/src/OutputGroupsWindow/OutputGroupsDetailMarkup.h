// OutputGroupsDetailMarkup: the pieces of the Output Groups window that carry a group's settings: the selected
// group's header (its name edited in place and its icon button), the panel listing every candidate device, and the
// window's two list rows, the sidebar's group row and the member device row.
#pragma once

// Pure builders, main thread, as all markup is built. The header and panel
// bind the window's model (TNQXOutputGroupsModel); a group row binds its
// TNOutputGroup, a member row its TNQXOutputGroupDeviceModel. A member row
// is one accessibility element titled with the device's name, valued
// "checked" or "unchecked", whose press toggles the membership; its check
// box stays out of the keyboard loop and out of VoiceOver's sight.
//
//     auto header = outputGroupHeaderRow().showOnKey("hasGroup");

#include "QXMarkupNode.h"

class TNQXOutputGroupDeviceModel;

QXMarkupNode outputGroupHeaderRow();
QXMarkupNode outputGroupMemberListPanel();
QXMarkupNode outputGroupRow();
QXMarkupNode outputGroupMemberRow();

// The member row's press: the row's membership flipped, which adds the device to its group or takes it out.
void toggleMemberMembership(TNQXOutputGroupDeviceModel& member);
// "checked" while the device is a member, else "unchecked".
std::string memberCheckedValue(const TNQXOutputGroupDeviceModel& member);
