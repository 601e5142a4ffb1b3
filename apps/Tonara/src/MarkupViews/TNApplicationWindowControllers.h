// TNApplicationWindowControllers: two of the application's standalone markup windows (Audio Devices, Output Groups)
// as the launch registers them, each with a small markup of its own until the windows' real content
// lands. The settings window's controller lives with the application (SettingsWindowController).
#pragma once

// Main thread. Each class answers its markup key and markup alike for every
// instance (markupClass()), which the launch registers.

#include "TNQXWindowController.h"

class TNDevicesWindowController : public TNQXWindowController {
public:
    static MarkupClass markupClass();
    bool usesWindowMarkup() const override { return true; }
    std::optional<std::string> windowMarkupKey() const override { return markupClass().windowMarkupKey; }
    std::optional<QXWindowMarkup> windowMarkup() const override { return markupClass().windowMarkup; }
    std::optional<std::string> windowAutosaveName() const override { return std::string("TNDevicesWindow"); }
};

// The Output Groups window's key, title, flags and placeholder content, which its controller
// (TNOutputGroupsWindowController, with the window's models) answers.
TNQXWindowController::MarkupClass outputGroupsWindowMarkupClass();
