// platform::appkit::StatusBar, StatusItem, StatusBarButton: the system status bar, its thickness, and this
// application's status items, each a button in a status-bar window of its own.
#pragma once

// The bar's thickness comes from the scene. Each new item's window is placed
// in the menu bar of the primary screen, right to left from the scene's
// "statusItemsRightEdge" (the screen's right edge when absent), one
// thickness high at the screen's top. A menu-bar manager (or a test) may move
// the window anywhere, or cover it (its occlusion state). Removing an item
// takes its button out of its window. Main thread.
//
//     auto item = StatusBar::systemStatusBar().statusItemWithLength(30);
//     CGRect inWindow = item->button()->convertRectToView(item->button()->bounds(), nullptr);

#include "platform/AppKit/View.h"
#include "platform/AppKit/Window.h"

#include <memory>
#include <vector>

namespace platform::appkit {

class StatusBarButton : public View {
public:
    using View::View;
    std::string className() const override { return "NSStatusBarButton"; }
};

class StatusBarWindow : public Window {
public:
    StatusBarWindow(Key key, CGRect frame);
    std::string className() const override { return "NSStatusBarWindow"; }
    bool canBecomeMainWindow() const override { return false; }
};

class StatusItem {
public:
    StatusItem(CGFloat length, std::shared_ptr<StatusBarWindow> window);
    CGFloat length() const { return m_length; }
    // None only for an item made without one (a custom view of its own).
    const std::shared_ptr<StatusBarButton>& button() const { return m_button; }
    bool isVisible() const { return m_visible; }
    // A hidden item's window leaves the screen.
    void setVisible(bool visible);

private:
    friend class StatusBar;
    CGFloat m_length;
    std::shared_ptr<StatusBarButton> m_button;
    std::shared_ptr<StatusBarWindow> m_window;
    bool m_visible = true;
};

class StatusBar {
public:
    static StatusBar& systemStatusBar();
    CGFloat thickness() const;
    std::shared_ptr<StatusItem> statusItemWithLength(CGFloat length);
    void removeStatusItem(const std::shared_ptr<StatusItem>& item);

private:
    StatusBar() = default;
    std::vector<std::weak_ptr<StatusItem>> m_items;
};

} // namespace platform::appkit
