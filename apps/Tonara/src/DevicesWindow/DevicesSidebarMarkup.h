// DevicesSidebarMarkup: the sidebar column of the Audio Devices window: the list of sections and device rows with
// the permissions notice, the "Preferred Device Order" button and its sheet; the pieces they are made of; and the
// actions behind the rows.
#pragma once

// The column evaluates against the window model (TNQXDevicesWindowModel),
// each list item against its TNQXDeviceRowModel, which shows one of three
// kinds: a section header, a device row or the permissions notice. The
// actions find their models through the acting view's markup. Main thread,
// as markup is built.
//
//     QXMarkupNode sidebar = makeDevicesSidebarMarkup();

#include <memory>
#include <vector>

#include "QXMarkupNode.h"

class TNQXDeviceRowModel;
class TNQXDevicesWindowModel;

// The column: the list over "sidebarItems", a divider and the order button, in a material container, with the sheet.
QXMarkupNode makeDevicesSidebarMarkup();
// A list item: the header row, the device row and the permissions row, each shown while its kind is the row's.
std::vector<QXMarkupNode> makeDevicesSidebarRowMarkup();

// The pieces: a section header's chevron and title; the order button's icon, label and spacer; the two permission
// notices, each its image and its text.
std::vector<QXMarkupNode> deviceSectionHeaderContent();
std::vector<QXMarkupNode> preferredDeviceOrderButtonFace();
std::vector<QXMarkupNode> bluetoothPermissionNotice();
std::vector<QXMarkupNode> airplayPermissionNotice();

// The actions. A section that is gone, or a row without one, changes nothing.
void toggleSidebarSection(TNQXDeviceRowModel& row);
// The row's device becomes the window's selection; a row whose device is gone selects none.
void selectSidebarDevice(TNQXDevicesWindowModel& window, const TNQXDeviceRowModel& row);
// The permissions window of the application's manager shown, and on the next main-queue turn brought forward.
void openPermissionsFromSidebar(TNQXDevicesWindowModel& window);
