// TNQXDeviceSectionHeaderView: the clickable header of a section in the Audio Devices window's sidebar, which
// VoiceOver reads as a disclosure triangle.
#pragma once

// Main thread. Acts only when its model is a TNQXDeviceRowModel. Its value
// is 1 while the section is open, else 0; a press opens or closes the
// section and announces the new value. The AirPlay section's header offers
// one custom action more, "Hide All AirPlay Outputs" or "Show All AirPlay
// Outputs" as its visibility button says. No focus ring whatever is set
// on it, never first responder, never a key view.

#include <memory>

#include "platform/AppKit/ViewFocusRing.h"

#include "QXBuilderActionButtonView.h"

class TNQXDeviceRowModel;

class TNQXDeviceSectionHeaderView : public QXBuilderActionButtonView, public platform::appkit::OwnFocusRing {
public:
    explicit TNQXDeviceSectionHeaderView(CGRect frame = CGRectZero) : QXBuilderActionButtonView(frame) { }
    std::string className() const override { return "TNQXDeviceSectionHeaderView"; }

    platform::appkit::FocusRingType ownFocusRingType() const override { return platform::appkit::FocusRingType::None; }
    void drawFocusRingMask(platform::graphics::DrawingContext&) const override { }
    CGRect focusRingMaskBounds() const override { return CGRectZero; }
    bool acceptsFirstResponder() const override { return false; }
    bool canBecomeKeyView() const override { return false; }

    std::string accessibilityRole() const override;
    std::optional<std::string> accessibilityLabel() const override;
    std::optional<Value> accessibilityValue() const override;
    bool isAccessibilityExpanded() const override;
    std::optional<std::string> accessibilityHelp() const override;
    bool accessibilityPerformPress() override;
    std::optional<platform::appkit::AccessibilityCustomActions> accessibilityCustomActions() const override;

    std::shared_ptr<TNQXDeviceRowModel> rowModel() const;
};
