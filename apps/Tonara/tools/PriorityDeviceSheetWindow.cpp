// PriorityDeviceSheetWindow: the sheet's markup built, bound to the Audio Devices window's model and laid out.
#include "PriorityDeviceSheetWindow.h"

#include <algorithm>

#include "platform/AppKit/Window.h"

#include "PriorityDeviceSheetMarkup.h"
#include "QXBuilderRenderer.h"
#include "QXView.h"
#include "TNQXDevicesWindowModel.h"
#include "TNQXPriorityDeviceModel.h"
#include "TNQXPriorityDeviceRowModel.h"
#include "TNQXWindow.h"

namespace tools {

// Puts the preferred order sheet in a window of its own and reads back the titles of its rows. The
// window function opens the preferred order on the shared devices model, builds the markup, binds
// the view to that model's priority device model and lays it out last, so that the layout works on
// bound content at its final size. The rows are read from the shared priority device model and
// need no window.
platform::Result<PriorityDeviceSheetWindow> priorityDeviceSheetWindow(CGRect over)
{
    const CGSize size = kPriorityDeviceSheetSize;
    const std::shared_ptr<TNQXDevicesWindowModel>& devices = TNQXDevicesWindowModel::shared();
    devices->openPreferredOrder();
    TNQXWindow::registerWindowClass();
    // Half the spare width goes on the left: over a window 200 points wider than the sheet it
    // starts 100 points in. The max keeps a sheet wider than `over` at its left edge.
    const CGFloat x = over.origin.x + std::max<CGFloat>(0, (over.size.width - size.width) / 2);
    auto window = platform::appkit::Window::create<TNQXWindow>(CGRectMake(x, over.origin.y + 28, size.width, size.height));
    window->setContentSize(size);
    window->setTitle("Preferred Device Order");
    const QXMarkupNode host = QXMarkupNode::frameHost(size.width, size.height, false, {makePriorityDeviceSheetMarkup()});
    auto made = QXBuilderRenderer::viewFromMarkup(platform::foundation::Value(host.compileInfo()));
    if (!made)
        return platform::Error {"PriorityDeviceSheetWindow", 1, "the sheet: " + made.error().message};
    auto view = std::dynamic_pointer_cast<QXView>(made.value());
    if (!view)
        return platform::Error {"PriorityDeviceSheetWindow", 2, "the sheet is not a markup view"};
    vlAttachViewsToModel(*view, devices->priorityDeviceModel());
    view->setFrame(CGRectMake(0, 0, size.width, size.height));
    window->contentView()->addSubview(view);
    view->vlLayoutFlexNow();
    return PriorityDeviceSheetWindow {std::move(window), view};
}

std::vector<std::string> priorityDeviceSheetRows()
{
    // In the order of deviceItems(); empty when the model has no items.
    std::vector<std::string> rows;
    for (const auto& row : TNQXPriorityDeviceModel::shared()->deviceItems())
        rows.push_back(row->title());
    return rows;
}

} // namespace tools
