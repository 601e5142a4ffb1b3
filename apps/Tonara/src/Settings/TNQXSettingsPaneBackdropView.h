// TNQXSettingsPaneBackdropView: the Settings window's opaque ground under its panes, leaving the toolbar's band at the
// top unpainted so the window's material shows through behind the tabs.
#pragma once

// Markup makes it by class name ("TNQXSettingsPaneBackdropView") with its
// "qxBackPainter"; it draws that painter below the band only and nothing
// without one. A new size repaints the whole view, since the band's share of
// it changes. Main thread.

#include <string>

#include "QXDrawView.h"

class TNQXSettingsPaneBackdropView : public QXDrawView {
public:
    explicit TNQXSettingsPaneBackdropView(CGRect frame = CGRectZero) : QXDrawView(frame) { }
    std::string className() const override { return "TNQXSettingsPaneBackdropView"; }
    // Binds the class's maker to its name, once.
    static void registerClass();

    void drawRect(platform::graphics::DrawingContext& context, CGRect dirty) const override;
    void viewFrameDidChange(CGRect oldFrame) override;
};
