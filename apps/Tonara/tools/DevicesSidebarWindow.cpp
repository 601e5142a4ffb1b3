// DevicesSidebarWindow: the sidebar's markup built, bound to the shared Audio Devices window model and laid out.
#include "DevicesSidebarWindow.h"

#include <cstdio>

#include "platform/AppKit/AccessibilityObject.h"
#include "platform/AppKit/Window.h"

#include "DevicesSidebarMarkup.h"
#include "MarkupAccessibilityTrees.h"
#include "QXBuilderRenderer.h"
#include "QXView.h"
#include "TNQXDevicesWindowModel.h"
#include "TNQXWindow.h"

namespace tools {

namespace {

constexpr CGSize kSidebarSize {240, 520};

} // namespace

platform::Result<DevicesSidebarWindow> devicesSidebarWindow(CGRect beside)
{
    const std::shared_ptr<TNQXDevicesWindowModel>& devices = TNQXDevicesWindowModel::shared();
    devices->sync();
    // The order sheet has a window of its own in the tools; over the column it would cover what is to be read back.
    devices->setPriorityDeviceSheetPresented(false);
    TNQXWindow::registerWindowClass();
    auto window = platform::appkit::Window::create<TNQXWindow>(
        CGRectMake(beside.origin.x, beside.origin.y, kSidebarSize.width, kSidebarSize.height));
    window->setContentSize(kSidebarSize);
    window->setTitle("Audio Devices");
    const QXMarkupNode host = QXMarkupNode::frameHost(kSidebarSize.width, kSidebarSize.height, false, {makeDevicesSidebarMarkup()});
    auto made = QXBuilderRenderer::viewFromMarkup(platform::foundation::Value(host.compileInfo()));
    if (!made)
        return platform::Error {"DevicesSidebarWindow", 1, "the sidebar: " + made.error().message};
    auto view = std::dynamic_pointer_cast<QXView>(made.value());
    if (!view)
        return platform::Error {"DevicesSidebarWindow", 2, "the sidebar is not a markup view"};
    vlAttachViewsToModel(*view, devices);
    view->setFrame(CGRectMake(0, 0, kSidebarSize.width, kSidebarSize.height));
    window->contentView()->addSubview(view);
    view->vlLayoutFlexNow();
    return DevicesSidebarWindow {std::move(window), view};
}

void printDevicesSidebarTree(const DevicesSidebarWindow& sidebar)
{
    std::printf("TNDevicesSidebar accessibility:\n");
    if (sidebar.content)
        printAccessibilityTree(*sidebar.content, 1);
}

} // namespace tools
