// PXPresetsWindowController: the one window in which a node's presets are edited, hung on the popover that asked
// for it or free.
#pragma once

// Main thread. The window is made on first need from the info "PresetsSheet"
// while a parent popover is set, else from "PresetsWindow"; it floats above
// other windows and hides while the application is inactive. On a parent it
// sits over the parent's settings area, its top edge on the area's top edge,
// as a child window without a title bar.
//
//     auto& presets = PXPresetsWindowController::shared();
//     presets.setParentWindow(popover);
//     presets.setPresetsGroup(group);
//     presets.showWindow(nullptr);

#include "QXModelObserver.h"
#include "QXWindowController.h"

#include <memory>

class PXPresetsGroup;

class PXPresetsWindowController : public QXWindowController, public QXModelObserver {
public:
    static PXPresetsWindowController& shared();

    std::shared_ptr<platform::appkit::Window> window() override;
    void setupNewWindow() override;
    bool isWindowVisible();

    const std::shared_ptr<PXPresetsGroup>& presetsGroup() const { return m_group; }
    void setPresetsGroup(std::shared_ptr<PXPresetsGroup> group);
    std::shared_ptr<platform::appkit::Window> parentWindow() const { return m_parent.lock(); }
    // A visible window moves from its old parent to the new one.
    void setParentWindow(const std::shared_ptr<platform::appkit::Window>& parent);

    void vlUpdate();
    void showWindow(const void* sender) override;
    // Places the controller's window over `parent`'s settings area, whatever window is passed.
    void present(const std::shared_ptr<platform::appkit::Window>& window, const std::shared_ptr<platform::appkit::Window>& parent);
    // Its window became key: files added or removed elsewhere show up.
    void windowDidBecomeKey();

    void modelDidChange(QXModelBase& model) override;

    // Back to a controller without a window, group or parent, for tests.
    void reset();

private:
    PXPresetsWindowController() = default;

    std::weak_ptr<platform::appkit::Window> m_parent;
    std::shared_ptr<PXPresetsGroup> m_group;
    bool m_windowLoaded = false;
    bool m_presenting = false;
    std::shared_ptr<void> m_keyObserver;
};
