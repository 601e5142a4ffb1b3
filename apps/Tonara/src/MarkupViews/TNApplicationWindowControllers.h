// TNApplicationWindowControllers: two of the application's standalone markup windows (Audio Devices, Output Groups)
// as the launch registers them: their keys, titles and flags, whose content the windows' own areas supply. The
// settings window's controller lives with the application (SettingsWindowController).
#pragma once

// Main thread. Each class answers its markup key and markup alike for every
// instance (markupClass()), which the launch registers.

#include "TNQXWindowController.h"

// The Audio Devices window's key, title and flags, with empty content, which its controller
// (TNDevicesWindowController, with the window's layout) answers.
TNQXWindowController::MarkupClass devicesWindowMarkupClass();

// The Output Groups window's key, title, flags and placeholder content, which its controller
// (TNOutputGroupsWindowController, with the window's models) answers.
TNQXWindowController::MarkupClass outputGroupsWindowMarkupClass();
