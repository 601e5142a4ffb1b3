// TNModelSourceDevices: the devices a source's capture stands for: where it is redirected, and where an
// application is heard.
#pragma once

// Graph control's reading of a source's device selection and of the system
// output. Nothing is stored; every call reads the current model and device
// state. Any thread: an application's processes are read under its lock.

#include <memory>
#include <string_view>
#include <vector>

class HDXDevice;
class TNModelSource;

// The device the selection plays to now: the chosen one, else its default
// (for an application source the "No Redirect" placeholder).
std::shared_ptr<HDXDevice> selectedDevice(const TNModelSource& source);
// Whether the selection leaves the source where it plays: "No Redirect", or nothing at all.
bool selectionIsNoRedirect(const TNModelSource& source);
// The current system output, resolved; none before the device manager knows one.
std::shared_ptr<HDXDevice> currentSystemOutputResolved();

// Whether the source is an application whose reference carries this custom
// name (the special applications are told apart by it).
bool applicationCustomNameIs(const TNModelSource& source, std::string_view name);

// Whether an application source is captured through the stereo mix-down
// device: its own fallback capture option, or an application that needs it.
bool hasMixDownCapture(const TNModelSource& source);

// Where audio captured on `device` goes: with no redirect the device itself
// (or the Bluetooth side of headphones that have one), else the selected
// device, resolved.
std::shared_ptr<HDXDevice> redirectDevice(
    const TNModelSource& source, const std::shared_ptr<HDXDevice>& device);

// The outputs an application captured through the stereo mix-down device is
// heard on, ordered by UID without regard to case (ties by device id); the
// system output when it is the aggregate of exactly those devices, or when
// nothing plays. Empty for other sources.
std::vector<std::shared_ptr<HDXDevice>> playedOutputDevices(const TNModelSource& source);
