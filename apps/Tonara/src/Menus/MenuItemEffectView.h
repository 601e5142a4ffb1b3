// MenuItemEffectView: the selection behind a hosted menu row, which skips its drawing while hidden.
#pragma once

// The selection material, always active, not emphasised until the row says
// so; blended within the window and rounded 8 points on macOS 16 or later,
// behind the window and rounded 4 before. Rows hide it most of the time:
// a drawing asked for while hidden is only noted, and made when the view
// is shown again. Main thread.

#include <memory>

#include "platform/AppKit/VisualEffectView.h"

class MenuItemEffectView : public platform::appkit::VisualEffectView {
public:
    // Zero-size, backed by its rounded layer.
    static std::shared_ptr<MenuItemEffectView> create();
    std::string className() const override { return "MenuItemEffectView"; }

    bool skippedUpdateWhileHidden() const { return m_skippedUpdateWhileHidden; }
    double cornerRadius() const;

    void viewDidUnhide() override;
    void updateLayer() override;

    MenuItemEffectView();

private:
    bool m_skippedUpdateWhileHidden = false;
};
