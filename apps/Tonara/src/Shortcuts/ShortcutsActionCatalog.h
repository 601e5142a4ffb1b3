// ShortcutsActionCatalog: every action of the application by name, filled from text parameters, for runs without
// Shortcuts (tonara-shortcuts) and for describing what Shortcuts is offered.
#pragma once

// Main thread. A parameter's text is read the way its kind asks: a device
// by its shown name, UID or reference among the connected devices; a
// source through the action's own resolvers (a whole number by position, a
// text by name); a group by its exact name; a Vedid Uvazod by its exact
// name; a rate as a number; enumerations by raw value; Booleans as "true",
// "false" or their display names. Text that reads as nothing fails in the
// runner's own domain before the action runs; what an action throws is
// reported with its domain ("com.velmora.tonara") and text.
//
//     auto task = shortcutsActionRunner().run("SetDeviceMute", {{"device", "Speakers"}, {"muted", "Unmuted"}});

#include <string>
#include <vector>

#include "platform/AppIntents/IntentRunner.h"

platform::appintents::IntentRunner& shortcutsActionRunner();

// One line per picker section of the action's parameters that list devices
// ("device: Outputs: Speakers, Headset"), read after both device scans. Main actor.
platform::concurrency::Async<std::vector<std::string>> pickerSections(std::string action);
