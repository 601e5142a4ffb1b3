// TNDevicesWindowController: the window's answers, its set-up and its hand-offs to the model.
#include "TNDevicesWindowController.h"

#include "platform/AppKit/Window.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Foundation/SystemLog.h"

#include "DevicesWindowMarkup.h"
#include "QXView.h"
#include "TNApplicationWindowControllers.h"
#include "TNQXDevicesWindowModel.h"
#include "TNQXListView.h"

TNQXWindowController::MarkupClass TNDevicesWindowController::markupClass()
{
    // The window's key, title and flags as the views' layer registers them, with the window's content.
    MarkupClass markup = devicesWindowMarkupClass();
    markup.windowMarkup->makeContent = [] { return devicesWindowContent(); };
    return markup;
}

std::shared_ptr<TNDevicesWindowController> TNDevicesWindowController::shared()
{
    // Lives for the process: its window is hidden when closed, never destroyed.
    static auto* controller = new std::shared_ptr<TNDevicesWindowController>;
    if (!*controller && TNQXWindowController::isMarkupKeyRegistered(*markupClass().windowMarkupKey)) {
        auto made = create(TNQXDevicesWindowModel::shared());
        if (auto loaded = made->loadWindowFromInfo(std::shared_ptr<QXInfo>()); !loaded) {
            platform::foundation::systemLog("The Audio Devices window could not be loaded: " + loaded.error().message);
            return nullptr;
        }
        *controller = std::move(made);
    }
    return *controller;
}

std::shared_ptr<TNDevicesWindowController> TNDevicesWindowController::create(const std::shared_ptr<TNQXDevicesWindowModel>& model)
{
    auto controller = std::make_shared<TNDevicesWindowController>();
    controller->m_model = model;
    return controller;
}

std::shared_ptr<QXModelBase> TNDevicesWindowController::rootModel() const
{
    return model();
}

void TNDevicesWindowController::setupNewWindow()
{
    TNQXWindowController::setupNewWindow();
    const std::shared_ptr<QXModelBase> held = rootModel();
    if (auto* content = dynamic_cast<QXView*>(contentHost().get()); content && held)
        vlAttachViewsToModel(*content, held);
    const std::shared_ptr<Window> shown = window();
    const std::shared_ptr<platform::appkit::View> content = shown ? shown->contentView() : nullptr;
    if (!content)
        return;
    // Keys go to the sidebar first.
    shown->setInitialFirstResponder(firstListView(*content));
}

std::shared_ptr<platform::appkit::View> TNDevicesWindowController::firstListView(platform::appkit::View& root)
{
    if (dynamic_cast<TNQXListView*>(&root))
        return root.shared_from_this();
    for (const auto& subview : root.subviews())
        if (auto found = subview ? firstListView(*subview) : nullptr)
            return found;
    return nullptr;
}

void TNDevicesWindowController::windowStateDidChange(
    Window& window, bool isVisible, bool isAppActive, const std::optional<std::string>& frontmostBundleID)
{
    // The model commits the edit at once when the application went to the background, and discovers and
    // watches on the main queue's next turn.
    if (const std::shared_ptr<TNQXDevicesWindowModel> held = model())
        held->windowStateDidChange(window.shared_from_this(), isVisible, isAppActive, frontmostBundleID);
}

void TNDevicesWindowController::windowWillHide(Window& window)
{
    if (const std::shared_ptr<TNQXDevicesWindowModel> held = model())
        held->windowWillHide(window.shared_from_this());
}
