// DevicesSidebarTexts: a device row's spoken title and state, and its hide toggle's tool tip.
#include "DevicesSidebarTexts.h"

#include "HDXDevice+TNDeviceControl.h"
#include "HDXDevice+TNDevicePresentation.h"
#include "HDXDevice.h"
#include "QXModelFace.h"
#include "RLYDeviceConnectionState.h"
#include "TNFocusIdentifier.h"
#include "TNQXDeviceRowModel.h"

// Builds the words a sidebar row speaks or shows from its row model, asking for the device afresh
// on each call and keeping nothing. Each function takes the device into a local and tests it
// before use, so a row whose device is gone ends in an empty title, the unreachable wording or no
// identifier.
std::string deviceRowAccessibilityTitle(const TNQXDeviceRowModel& row)
{
    auto device = row.device();
    return device ? device->displayName() : std::string();
}

std::string deviceRowAccessibilityValue(const TNQXDeviceRowModel& row)
{
    std::string value = row.selected() ? "Selected, " : "Not selected, ";
    auto device = row.device();
    // Tested before reachability, so a device that is both connecting and reachable reads
    // "Connecting".
    if (device && connectionState(*device) == RLYDeviceConnectionState::connecting)
        return value + "Connecting";
    if (device && tnIsReachable(*device))
        return value + (device->isBluetooth() ? "Bluetooth" : "Available");
    return value + "Not Connected";
}

std::string hideToggleToolTip(const TNQXDeviceRowModel& row)
{
    auto device = row.device();
    const char* role = "output";
    // Asked before isInput, so a device that answers to both gets "default".
    if (device && isDualDevice(*device))
        role = "default";
    else if (device && device->isInput())
        role = "input";
    return std::string("Hide device within Tonara, and prevent it from being set as the system ") + role + " device";
}

std::optional<std::string> hiddenDeviceToggleFocusID(const std::shared_ptr<QXModelBase>& model)
{
    auto row = std::dynamic_pointer_cast<TNQXDeviceRowModel>(model);
    // The face's inner model is used only when the direct cast failed; a null model fails both
    // casts and ends in nullopt.
    if (auto face = std::dynamic_pointer_cast<QXModelFace>(model); !row && face)
        row = std::dynamic_pointer_cast<TNQXDeviceRowModel>(face->model());
    auto device = row ? row->device() : nullptr;
    if (!device)
        return std::nullopt;
    return TNFocusIdentifier::hiddenDevice(device->reference().string());
}
