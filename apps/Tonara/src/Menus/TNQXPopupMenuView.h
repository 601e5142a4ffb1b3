// TNQXPopupMenuView: the runtime's pop-up button showing a markup menu instead of its own when its info holds one.
#pragma once

// Main thread. With a "qxMenuContent" in its info the view pops that menu
// up (pulled down when the base pulls down) on a click of an enabled view
// that is not locked (a locked one shakes its window), on Return or keypad
// Enter without modifiers, and on performClick with no enabled or lock
// test; its own menu is then never filled, and a value only marks the view
// for display. Without a content it is its base. Its place in the key-view
// loop follows "qxCanBecomeKeyView" in its element's info when that is a
// number: true only while it accepts first responder, false never.

#include <memory>

#include "QXMenuContent.h"
#include "QXPopupMenuView.h"

class TNMenuDelegate;

class TNQXPopupMenuView : public QXPopupMenuView {
public:
    explicit TNQXPopupMenuView(CGRect frame = CGRectZero) : QXPopupMenuView(frame) { }
    TNQXPopupMenuView(CGRect frame, bool pullsDown) : QXPopupMenuView(frame, pullsDown) { }
    std::string className() const override { return "TNQXPopupMenuView"; }

    platform::Result<void> vlSetInfo(const std::shared_ptr<QXInfo>& info) override;
    bool vlSetViewValue(const std::optional<Value>& value) override;
    bool canBecomeKeyView() const override;
    void menuNeedsUpdate(platform::appkit::Menu& menu) override;
    void keyDown(const platform::appkit::Event& event) override;
    void mouseDown(const platform::appkit::Event& event) override;
    void performClick(const std::shared_ptr<platform::appkit::Responder>& sender) override;

    const std::shared_ptr<QXMenuContent>& menuContent() const { return m_menuContent; }
    const std::shared_ptr<TNMenuDelegate>& menuDSLDelegate() const { return m_menuDSLDelegate; }

private:
    void showMenu();

    std::shared_ptr<QXMenuContent> m_menuContent;
    std::shared_ptr<TNMenuDelegate> m_menuDSLDelegate;
};
