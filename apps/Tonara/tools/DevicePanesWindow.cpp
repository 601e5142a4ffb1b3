// DevicePanesWindow: the detail column's markup built, bound to the Audio Devices window's model and laid out.
#include "DevicePanesWindow.h"

#include <algorithm>
#include <array>

#include "platform/AppKit/Window.h"

#include "DevicePanesMarkup.h"
#include "DeviceList.h"
#include "HDXDevice+TNDeviceControl.h"
#include "HDXDevice.h"
#include "QXBuilderRenderer.h"
#include "QXView.h"
#include "TNQXDevicesWindowModel.h"
#include "TNQXWindow.h"

namespace tools {
namespace {

// The arguments are checked, a device is chosen and selected in the shared window model, and then
// the column's markup is built, attached to that model and laid out in a new window. Errors are
// numbered 1 to 4 in the order of the checks. The model is shared, so the selection is seen by its
// other users too, and a later error does not undo it.
constexpr CGSize kColumnSize {600, 460};

constexpr std::array<std::string_view, 4> kKinds {"output", "input", "dual", "bluetooth"};

// The first device of the system's lists of that kind: of one direction, or of both (a Bluetooth pair or not).
std::shared_ptr<HDXDevice> firstDeviceOf(std::string_view kind)
{
    // Only "input" searches the input list; "dual" and "bluetooth" devices are looked for among
    // the outputs.
    const auto& list = kind == "input" ? DeviceList::systemInput() : DeviceList::systemOutput();
    for (const auto& device : list->displayDevices(true, false, true, {}, {})) {
        const bool dual = isDualDevice(*device);
        // For "dual", a two-way Bluetooth device gives true == false and is passed over, while a
        // two-way USB one gives false == false and is taken.
        if ((kind == "output" || kind == "input") ? !dual : dual && device->isBluetooth() == (kind == "bluetooth"))
            return device;
    }
    return nullptr;
}

} // namespace

bool isDevicePanesKind(std::string_view kind)
{
    return std::find(kKinds.begin(), kKinds.end(), kind) != kKinds.end();
}

bool isDevicePanesTab(std::string_view tab)
{
    return tab.empty() || tab == "input" || tab == "output" || tab == "shortcuts" || tab == "advanced";
}

platform::Result<DevicePanesWindow> devicePanesWindow(const std::string& kind, const std::string& tab, CGRect over)
{
    if (!isDevicePanesKind(kind) || !isDevicePanesTab(tab))
        return platform::Error {"DevicePanesWindow", 1, "no such kind of device or tab: " + kind + " " + tab};
    const std::shared_ptr<TNQXDevicesWindowModel>& model = TNQXDevicesWindowModel::shared();
    std::shared_ptr<HDXDevice> device = firstDeviceOf(kind);
    if (!device)
        return platform::Error {"DevicePanesWindow", 2, "the system lists no " + kind + " device"};
    model->setSelectedDeviceID(device->reference().string());
    if (!tab.empty())
        model->setValueForKey(tab, "selectedPane");

    TNQXWindow::registerWindowClass();
    // Placed 20 to the right of the given frame: one at x 100 and 800 wide puts this window at x
    // 920.
    auto window = platform::appkit::Window::create<TNQXWindow>(
        CGRectMake(over.origin.x + over.size.width + 20, over.origin.y, kColumnSize.width, kColumnSize.height));
    window->setContentSize(kColumnSize);
    window->setTitle("Audio Devices: " + device->displayName());
    const QXMarkupNode host = QXMarkupNode::frameHost(kColumnSize.width, kColumnSize.height, false, {DevicePanesMarkup::detailColumn()});
    auto made = QXBuilderRenderer::viewFromMarkup(platform::foundation::Value(host.compileInfo()));
    if (!made)
        return platform::Error {"DevicePanesWindow", 3, "the panes: " + made.error().message};
    auto view = std::dynamic_pointer_cast<QXView>(made.value());
    if (!view)
        return platform::Error {"DevicePanesWindow", 4, "the panes are not a markup view"};
    vlAttachViewsToModel(*view, model);
    view->setFrame(CGRectMake(0, 0, kColumnSize.width, kColumnSize.height));
    window->contentView()->addSubview(view);
    view->vlLayoutFlexNow();
    // The pane is read back from the model, so with an empty tab the result still names the pane
    // that is selected.
    return DevicePanesWindow {std::move(window), view, device->displayName(), model->selectedPane()};
}

} // namespace tools
