// TNOutputGroupsWindowController: the Output Groups window's controller: its markup key, title and frame name, and the
// window's visibility, key state and key equivalents handed to the window's model.
#pragma once

// Main thread. Holds nothing of its own: the window binds to
// TNQXOutputGroupsModel::shared(). The window's frame is kept under
// "NSWindow Frame OutputGroups" (the base class centres a window without
// one). Visibility and key state reach the model as main-actor tasks
// holding it weakly; key equivalents are answered at once.
//
//     auto controller = TNOutputGroupsWindowController::create();
//     controller->showWindow(nullptr);

#include <memory>
#include <optional>
#include <string>

#include "TNQXWindowController.h"

class TNQXOutputGroupsModel;

class TNOutputGroupsWindowController : public TNQXWindowController {
public:
    static constexpr const char* kAutosaveName = "OutputGroups";

    static MarkupClass markupClass();
    // A controller over the shared model, which then finds the window to hang its delete alert on.
    static std::shared_ptr<TNOutputGroupsWindowController> create();
    // A controller over `model` (tests).
    static std::shared_ptr<TNOutputGroupsWindowController> create(const std::shared_ptr<TNQXOutputGroupsModel>& model);

    bool usesWindowMarkup() const override { return true; }
    std::optional<std::string> windowMarkupKey() const override { return markupClass().windowMarkupKey; }
    std::optional<QXWindowMarkup> windowMarkup() const override { return markupClass().windowMarkup; }
    std::shared_ptr<QXModelBase> rootModel() const override;
    std::optional<std::string> windowAutosaveName() const override { return std::string(kAutosaveName); }
    void windowStateDidChange(Window& window, bool isVisible, bool isAppActive,
        const std::optional<std::string>& frontmostBundleID) override;
    void windowKeyStateDidChange(Window& window) override;
    bool handleKeyEquivalent(const Event& event, Window& window) override;
    // Every view of the content, not only the host, reads the window's model.
    void setupNewWindow() override;

private:
    std::shared_ptr<TNQXOutputGroupsModel> model() const { return m_model.lock(); }

    std::weak_ptr<TNQXOutputGroupsModel> m_model;
};
