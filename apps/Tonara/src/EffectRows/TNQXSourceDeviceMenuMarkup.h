// TNQXSourceDeviceMenuMarkup: a source row's device button: the device's icon and name, and the menu of the devices
// the source can play to or record from.
#pragma once

// Markup values built on the main thread with the source as the
// environment's model. The menu is built each time the pop-up opens, for
// the source whose row holds the button; it follows devices that come, go
// or connect while open, and keeps "Show More…" across its rebuilds
// (Menus/DeviceMenu). Texts that name the device are computed bindings.

#include <string>
#include <vector>

#include "MenuView.h"
#include "QXMarkupNode.h"

class TNModelSource;

struct TNQXSourceDeviceMenuMarkup {
    std::string iconKey = "deviceIconImage";
    std::string valueKey = "deviceName";

    std::vector<QXMarkupNode> markup() const;
};

// “Speakers”, output device, Connecting: the button's accessibility title.
std::string sourceDeviceAccessibilityTitle(const TNModelSource& source);
// Choose an audio device for “Music” (an application), ... for the system's “Output” (any other source).
std::string sourceDeviceToolTip(const TNModelSource& source);
// The device menu for the source whose row the building view belongs to; an empty menu without one.
AnyMenuView deviceMenuContent();
