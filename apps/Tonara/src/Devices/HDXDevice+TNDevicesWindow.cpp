// HDXDevice+TNDevicesWindow: the stored pane and the installed opener.
#include "HDXDevice+TNDevicesWindow.h"

#include <array>
#include <string>
#include <utility>

#include "HDXDevice+TNAudioClassification.h"
#include "HDXDevice+TNDeviceControl.h"
#include "HDXDevice.h"
#include "platform/Foundation/Value.h"

namespace {

// Both conversions search this one table, so a text written by rawValue() reads back as the same
// pane. These texts are what is stored for a device: if one is changed, overrides already saved
// with the old text read as none.
constexpr std::array<std::pair<TNDeviceDetailPane, std::string_view>, 4> kPanes {{
    {TNDeviceDetailPane::input, "input"},
    {TNDeviceDetailPane::output, "output"},
    {TNDeviceDetailPane::shortcuts, "shortcuts"},
    {TNDeviceDetailPane::advanced, "advanced"},
}};

// Main thread, like its only callers.
TNDevicesWindowOpener& opener()
{
    // Allocated once and never freed, so no destructor runs on it at exit. It starts as an empty
    // function, the state showDevicesWindowWithFocusing() tests for.
    static auto* const installed = new TNDevicesWindowOpener();
    return *installed;
}

} // namespace

std::string_view rawValue(TNDeviceDetailPane pane)
{
    for (const auto& [each, text] : kPanes) {
        if (each == pane)
            return text;
    }
    return {};
}

std::optional<TNDeviceDetailPane> detailPaneFromRawValue(std::string_view text)
{
    for (const auto& [pane, each] : kPanes) {
        if (each == text)
            return pane;
    }
    return std::nullopt;
}

std::optional<TNDeviceDetailPane> detailPane(const HDXDevice& device)
{
    std::optional<platform::foundation::Value> stored = device.overrideForKey(TNDeviceDetailPaneOverrideKey);
    // A missing override and one that holds no string both leave a null pointer here, and an
    // unknown text becomes none in detailPaneFromRawValue().
    const std::string* text = stored ? stored->string() : nullptr;
    return text ? detailPaneFromRawValue(*text) : std::nullopt;
}

TNDeviceDetailPane detailPaneToShow(const HDXDevice& device)
{
    if (auto stored = detailPane(device))
        return *stored;
    return device.isInput() && !isDualDevice(device) ? TNDeviceDetailPane::input : TNDeviceDetailPane::output;
}

void setDetailPane(HDXDevice& device, TNDeviceDetailPane pane)
{
    const platform::foundation::Value stored{std::string(rawValue(pane))};
    device.setOverride(stored, TNDeviceDetailPaneOverrideKey);
    // The device must already be owned by a shared_ptr for shared_from_this() to work. A device
    // without a counterpart keeps the pane for itself alone.
    if (auto other = counterpart(std::const_pointer_cast<HDXDevice>(device.shared_from_this())))
        other->setOverride(stored, TNDeviceDetailPaneOverrideKey);
}

void setDevicesWindowOpener(TNDevicesWindowOpener installed)
{
    opener() = std::move(installed);
}

void showDevicesWindowWithFocusing(const std::shared_ptr<HDXDevice>& device)
{
    // Calling an empty std::function would throw std::bad_function_call, so a request made before
    // the installation is dropped.
    if (opener())
        opener()(device);
}
