// QXMarkupPopoverAnchorView: a markup view placed where a model's popover points: it registers with the popover's
// controller, found in its model, while it is in a window and visible.
#pragma once

// Main thread only. The controller is the model's value under the key path
// the info names as "qxPopoverControllerKey" (a shared
// QXMarkupPopoverController); a view without a window looks none up. A
// selection of its model made by the pointer (not by a key, nor inside
// selectQuietly) brings the model's pinned popover into view, once; the
// first update never does.
//
//     {"nsClass": QXClass("QXMarkupPopoverAnchorView"), "qxPopoverControllerKey": "popoverController"}

#include <memory>
#include <optional>
#include <string>

#include "QXDrawView.h"

class QXMarkupPopoverController;

class QXMarkupPopoverAnchorView : public QXDrawView {
public:
    static constexpr const char* kControllerKeyInfoKey = "qxPopoverControllerKey";

    explicit QXMarkupPopoverAnchorView(CGRect frame = CGRectZero);
    ~QXMarkupPopoverAnchorView() override;
    std::string className() const override { return "QXMarkupPopoverAnchorView"; }
    // Markup can name the class from now on; once is enough, more is harmless.
    static void registerInfoClass();

    [[nodiscard]] platform::Result<void> vlSetInfo(const std::shared_ptr<QXInfo>& info) override;
    bool vlUpdateCustom() override;
    void viewDidMoveToWindow() override;
    void viewDidHide() override;
    void viewDidUnhide() override;

    const std::optional<std::string>& controllerKey() const { return m_controllerKey; }
    std::shared_ptr<QXMarkupPopoverController> controller() const { return m_controller.lock(); }
    bool isRegistered() const { return m_registered; }

    void syncAnchorRegistration();
    void noteSelectionForLookAt();

private:
    std::shared_ptr<QXMarkupPopoverController> resolveController() const;

    std::optional<std::string> m_controllerKey;
    std::weak_ptr<QXMarkupPopoverController> m_controller;
    bool m_registered = false;
    // Unknown until the first update.
    std::optional<bool> m_modelWasSelected;
};
