// DeviceRowContextMenu: the context menu of a device row in the Audio Devices window: make the device the system
// input, output or alert device.
#pragma once

// The content is built from the row each time the menu is, holding the row
// weakly: nothing once the row or its device is gone. An input (or a device
// of both directions) offers the input item; an output (or both) the output
// and alerts items, each aimed at the device or its other direction. An
// item is selected while its target is the system's device of that role,
// and disabled while selected or while the device is hidden. Choosing one
// makes the target the system device without a notice, then refreshes the
// row; an item built for a hidden device does nothing. Main thread.
//
//     auto menu = NSBackingMenu::create("", [weak] { return deviceRowContextMenuContent(weak); });

#include <memory>
#include <string>

#include "MenuView.h"

class TNQXDeviceRowModel;

inline constexpr const char* kUseForInputTitle = "Use This Device for Sound Input";
inline constexpr const char* kUseForOutputTitle = "Use This Device for Sound Output";
inline constexpr const char* kUseForAlertsTitle = "Play Alerts and Sound Effects Through This Device";

AnyMenuView deviceRowContextMenuContent(const std::weak_ptr<TNQXDeviceRowModel>& row);
