// TNDevicesWindowController: the Audio Devices window's controller: its markup key, title, style and content, its
// frame kept under "AudioDevicesWindow", the sidebar's list first to take keys, and the window's state and hiding
// handed to the window's model.
#pragma once

// Main thread. One controller for the process (shared()), made from the
// markup the launch registers; its window is hidden when closed, never
// destroyed. The window binds to TNQXDevicesWindowModel::shared() (a test's
// own model through create(model)). Visibility, the application's activity
// and the frontmost application reach the model as a main-queue turn
// holding it weakly; hiding, and the application going to the background,
// commit the text being edited first, so a typed nickname is kept.
//
//     TNDevicesWindowController::shared()->showWindow(nullptr);

#include <memory>
#include <optional>
#include <string>

#include "TNQXWindowController.h"

class TNQXDevicesWindowModel;

class TNDevicesWindowController : public TNQXWindowController {
public:
    static constexpr const char* kAutosaveName = "AudioDevicesWindow";

    static MarkupClass markupClass();
    // The process's controller, its window loaded; none until the launch registered the window's markup.
    static std::shared_ptr<TNDevicesWindowController> shared();
    // A controller over `model` (tests), its window not yet loaded.
    static std::shared_ptr<TNDevicesWindowController> create(const std::shared_ptr<TNQXDevicesWindowModel>& model);

    bool usesWindowMarkup() const override { return true; }
    std::optional<std::string> windowMarkupKey() const override { return markupClass().windowMarkupKey; }
    std::optional<QXWindowMarkup> windowMarkup() const override { return markupClass().windowMarkup; }
    std::shared_ptr<QXModelBase> rootModel() const override;
    std::optional<std::string> windowAutosaveName() const override { return std::string(kAutosaveName); }
    // The base's set-up, every view bound to the model, and the first list in the content the first responder.
    void setupNewWindow() override;
    void windowStateDidChange(Window& window, bool isVisible, bool isAppActive,
        const std::optional<std::string>& frontmostBundleID) override;
    void windowWillHide(Window& window) override;

    // The first list view below `root`, `root` included: depth first, each subview's subtree in order.
    static std::shared_ptr<platform::appkit::View> firstListView(platform::appkit::View& root);

private:
    std::shared_ptr<TNQXDevicesWindowModel> model() const { return m_model.lock(); }

    std::weak_ptr<TNQXDevicesWindowModel> m_model;
};
