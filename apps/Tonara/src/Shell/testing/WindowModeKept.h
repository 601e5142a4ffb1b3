// WindowModeKept: for tests, the window mode's flags as a test found them, given back at its end.
#pragma once

#include <optional>

#include "WindowMode.h"

class WindowModeKept {
public:
    WindowModeKept()
        : m_expanded(WindowMode::shared().windowExpanded())
        , m_alerts(WindowMode::shared().showingAlerts())
        , m_base(WindowMode::shared().alertTransitionBaseWidth)
    {
    }
    ~WindowModeKept()
    {
        auto& mode = WindowMode::shared();
        mode.setWindowExpanded(m_expanded);
        mode.setShowingAlerts(m_alerts);
        mode.alertTransitionBaseWidth = m_base;
    }
    WindowModeKept(const WindowModeKept&) = delete;
    WindowModeKept& operator=(const WindowModeKept&) = delete;

private:
    bool m_expanded;
    bool m_alerts;
    std::optional<CGFloat> m_base;
};
