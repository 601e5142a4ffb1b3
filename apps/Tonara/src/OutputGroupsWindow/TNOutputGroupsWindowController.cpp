// TNOutputGroupsWindowController: the window's answers and its hand-offs to the model.
#include "TNOutputGroupsWindowController.h"

#include "OutputGroupsWindowMarkup.h"
#include "QXView.h"
#include "TNApplicationWindowControllers.h"
#include "TNQXOutputGroupsModel.h"
#include "platform/AppKit/Window.h"

// Joins the Output Groups window to its model: it supplies the window's markup, attaches the views
// to the model and passes window events on. The references are weak both ways, the controller's to
// the model and the model's window callback to the controller, so neither keeps the other alive.
// create sets both up before the window is built; once the model is gone, events are dropped.
TNQXWindowController::MarkupClass TNOutputGroupsWindowController::markupClass()
{
    // The window's key, title and flags as the views' layer registers them, with the real content in place of its
    // stand-in.
    MarkupClass markup = outputGroupsWindowMarkupClass();
    // windowMarkup is an optional used without a test, so outputGroupsWindowMarkupClass has to
    // return it filled.
    markup.windowMarkup->makeContent = [] { return outputGroupsWindowContent(); };
    return markup;
}

std::shared_ptr<TNOutputGroupsWindowController> TNOutputGroupsWindowController::create()
{
    return create(TNQXOutputGroupsModel::shared());
}

std::shared_ptr<TNOutputGroupsWindowController> TNOutputGroupsWindowController::create(
    const std::shared_ptr<TNQXOutputGroupsModel>& model)
{
    auto controller = std::make_shared<TNOutputGroupsWindowController>();
    controller->m_model = model;
    std::weak_ptr<TNOutputGroupsWindowController> weak = controller;
    // The model holds one such callback, so a later controller over the same model takes the place
    // of this one.
    model->outputGroupsWindow = [weak]() -> std::shared_ptr<Window> {
        auto alive = weak.lock();
        return alive ? alive->window() : nullptr;
    };
    return controller;
}

void TNOutputGroupsWindowController::setupNewWindow()
{
    TNQXWindowController::setupNewWindow();
    // Holds the model alive while the views are attached. If it is gone, or the content host is no
    // QXView, the walk is skipped.
    const std::shared_ptr<QXModelBase> held = rootModel();
    if (auto* content = dynamic_cast<QXView*>(contentHost().get()); content && held)
        vlAttachViewsToModel(*content, held);
}

std::shared_ptr<QXModelBase> TNOutputGroupsWindowController::rootModel() const
{
    return model();
}

void TNOutputGroupsWindowController::windowStateDidChange(
    Window& window, bool isVisible, bool isAppActive, const std::optional<std::string>&)
{
    // shared_from_this requires the window to be owned by a shared_ptr. The front application's
    // identifier is not passed on.
    if (const std::shared_ptr<TNQXOutputGroupsModel> held = model())
        held->windowStateDidChange(window.shared_from_this(), isVisible, isAppActive);
}

void TNOutputGroupsWindowController::windowKeyStateDidChange(Window& window)
{
    if (const std::shared_ptr<TNQXOutputGroupsModel> held = model())
        held->windowKeyStateDidChange(window.shared_from_this());
}

bool TNOutputGroupsWindowController::handleKeyEquivalent(const Event& event, Window& window)
{
    const std::shared_ptr<TNQXOutputGroupsModel> held = model();
    // Without a model the answer is false: the key was not handled.
    return held && held->handleWindowKeyEquivalent(event, window);
}
