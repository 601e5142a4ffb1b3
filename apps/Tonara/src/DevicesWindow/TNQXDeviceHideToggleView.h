// TNQXDeviceHideToggleView: the eye inside a device row of the Audio Devices window's sidebar, drawn while the row
// is hovered or its device hidden; the row's button takes the clicks on it.
#pragma once

// Main thread. "eye.slash" for a hidden device, else "eye", 12 points,
// white on a selected row and in the label colour otherwise, centred in the
// view. Empty while the row is neither hovered nor hidden, and without a
// device row model.

#include <memory>
#include <optional>
#include <string>

#include "QXDrawView.h"

class TNQXDeviceRowModel;

class TNQXDeviceHideToggleView : public QXDrawView {
public:
    explicit TNQXDeviceHideToggleView(CGRect frame = CGRectZero) : QXDrawView(frame) { }
    std::string className() const override { return "TNQXDeviceHideToggleView"; }

    // Redrawn whenever the row updates: hovering and hiding change no value the view is bound to.
    bool vlUpdateCustom() override;
    void drawRect(platform::graphics::DrawingContext& context, CGRect dirty) const override;

    // The symbol drawn now; none while the view shows nothing.
    std::optional<std::string> shownSymbolName() const;

private:
    std::shared_ptr<TNQXDeviceRowModel> rowModel() const;
};

// The sidebar's three view classes, for markup to name.
void TNQXRegisterDevicesSidebarViews();
