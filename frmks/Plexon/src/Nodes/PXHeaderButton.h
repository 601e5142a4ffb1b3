// PXHeaderButton: a button of a popover's header that stands for one of the popover model's button values and
// hides while that value is absent.
#pragma once

// Main thread. Markup binds it as a toggle ("qxButtonType": "toggle",
// "qxValueKey": "pinBtn"): a click writes the negation of the value shown
// and commits it. The model answers no value for a button the popover may
// not show (pinning forbidden, or not yet torn off), and the button then
// hides, its header stack closing up around it; it shows again with the
// first value.

#include "QXButtonView.h"

class PXHeaderButton : public QXButtonView {
public:
    using QXButtonView::QXButtonView;
    std::string className() const override { return "PXHeaderButton"; }
    static void registerInfoClass();

    bool vlSetViewValue(const std::optional<Value>& value) override;
};
