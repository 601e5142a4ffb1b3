// QXFocusRingTabNavigation: whether the user is moving between controls with Tab, as the focus rings follow it.
#pragma once

// Set when a Tab key-down passes the focus rings' event filter, cleared by
// a left mouse-down or an Escape key-down; until that filter exists, its
// setter is the only writer. Each change posts
// kQXFocusRingTabNavigationDidChangeNotification on the default centre.
// Main thread.

inline constexpr const char* kQXFocusRingTabNavigationDidChangeNotification = "QXFocusRingTabNavigationDidChange";

class QXFocusRingTabNavigation {
public:
    QXFocusRingTabNavigation() = delete;

    static bool active();
    // A write of the value it has posts nothing.
    static void setActive(bool active);
};
