// TNQXDeviceRowButtonView: the clickable body of a device row in the Audio Devices window's sidebar: its action,
// the eye toggle inside it, its context menu and what VoiceOver hears of it.
#pragma once

// Main thread. Acts only when its model is a TNQXDeviceRowModel. A click
// inside the visible hide toggle among its descendants hides or unhides the
// device and runs nothing else; elsewhere the markup's action runs. A
// mouse-down stamped before the last context menu was handed out (the click
// that closed it) is dropped. It has no focus ring, whatever is set on it,
// and is never a key view; the row's selection highlight says where the
// focus is. Assistive technologies hear the list row holding it as focused,
// and taking first responder while VoiceOver runs announces that row. Assistive technologies get one custom action more:
// "Hide Device" or "Unhide Device".

#include <memory>

#include "platform/AppKit/ViewFocusRing.h"

#include "QXAccessibilityFocusSupplying.h"
#include "QXBuilderActionButtonView.h"
#include "QXContextMenuClickGuard.h"
#include "QXContextMenuSupplying.h"

class QXListAccessibilityRowView;
class TNMenuDelegate;
class TNQXDeviceRowModel;

class TNQXDeviceRowButtonView : public QXBuilderActionButtonView,
                                public QXContextMenuSupplying,
                                public QXAccessibilityFocusSupplying,
                                public platform::appkit::OwnFocusRing {
public:
    explicit TNQXDeviceRowButtonView(CGRect frame = CGRectZero) : QXBuilderActionButtonView(frame) { }
    std::string className() const override { return "TNQXDeviceRowButtonView"; }

    platform::appkit::FocusRingType ownFocusRingType() const override { return platform::appkit::FocusRingType::None; }
    void drawFocusRingMask(platform::graphics::DrawingContext&) const override { }
    CGRect focusRingMaskBounds() const override { return CGRectZero; }
    // The list row holding this view (the view itself included), else the view itself.
    std::shared_ptr<platform::appkit::AccessibilityObject> accessibilityFocusedUIElement() const override;

    bool canBecomeKeyView() const override { return false; }
    bool becomeFirstResponder() override;
    void mouseDown(const platform::appkit::Event& event) override;
    // The device's menu, or none (no device row model, no device).
    std::shared_ptr<platform::appkit::Menu> menuForEvent(const platform::appkit::Event& event) override;
    // The menu popped up where the click was, returning once it closed; passed on without one.
    void rightMouseDown(const platform::appkit::Event& event) override;
    std::optional<platform::appkit::AccessibilityCustomActions> accessibilityCustomActions() const override;

    std::shared_ptr<TNQXDeviceRowModel> rowModel() const;
    // The row of the list holding this view (the view itself included); none outside a list.
    std::shared_ptr<QXListAccessibilityRowView> enclosingListRow() const;
    const std::shared_ptr<TNMenuDelegate>& menuDelegate() const { return m_menuDelegate; }
    // Seconds of uptime when the last context menu was handed out; 0 before.
    double contextMenuOpenedAt() const { return m_clickGuard.menuOpenedAt(); }

private:
    std::shared_ptr<TNMenuDelegate> m_menuDelegate;
    QXContextMenuClickGuard m_clickGuard;
};
