// TNQXEffectMenuSearchField: the effect picker's filter field, a member of the open menu: it takes the focus when the
// menu opens, trades it with the items over the arrow keys, takes typed letters back, clears with Escape, and keeps
// the menu window's top edge still while the list shrinks and grows.
#pragma once

// The menu's tracking owns the keyboard while the menu is open, so the field
// listens to the tracking session (NSMenuTrackingSessionInterceptor) from the
// moment it enters the menu window until it leaves it or goes. Items count for
// the arrow keys when they are enabled and have an action or a submenu; the
// highlight never wraps around, and arrows are left to the menu while a
// submenu is open. Escape with text empties the field and the filter; an
// empty field lets Escape close the menu. Values pushed from the model are
// refused while the field edits, so typing is never overwritten. Main thread.
//
//     auto node = TNQXTextField::node({.textKey = "filterText", .viewClass = QXClass("TNQXEffectMenuSearchField")});

#include <memory>
#include <optional>
#include <vector>

#include "TNQXTextField.h"
#include "platform/Foundation/UUID.h"
#include "platform/Observation/NotificationCenter.h"

namespace platform::appkit {
class Menu;
class MenuItemObject;
}

class TNQXEffectMenuSearchField : public TNQXTextField {
public:
    explicit TNQXEffectMenuSearchField(CGRect frame = CGRectZero) : TNQXTextField(frame) { }
    ~TNQXEffectMenuSearchField() override;
    std::string className() const override { return "TNQXEffectMenuSearchField"; }
    static void registerClass();

    bool vlIsLeaf() const override { return true; }
    // The capsule of its back painter under the text (a plain text field draws no painters).
    void drawRect(platform::graphics::DrawingContext& context, CGRect dirty) const override;
    bool vlSetViewValue(const std::optional<Value>& value) override;
    void viewDidMoveToWindow() override;
    void keyDown(const platform::appkit::Event& event) override;
    bool controlTextViewDoCommandBySelector(QXTextField& control, platform::appkit::FieldEditor& textView,
        std::string_view command) override;

    // An event of the menu's tracking: whether the field takes it.
    bool interceptMenuEvent(const platform::appkit::Event& event);
    // An up or down arrow: whether the highlight moved (or was held at an end).
    bool moveHighlight(const platform::appkit::Event& event);
    // A new frame of the menu window: its top edge put back where it was when the field took the focus.
    void keepWindowTop(CGRect frame);

    CGRect frameOnScreen() const { return m_frameOnScreen; }
    bool isAttachedToMenuTracking() const { return m_menuToken.has_value(); }

private:
    void attachToWindow();
    void detachFromMenuTracking();
    bool hasFocus() const;
    // Empties the field and the filter; false when it was empty already.
    bool clearText();

    CGRect m_frameOnScreen = CGRectZero;
    std::vector<std::shared_ptr<platform::observation::NotificationCenter::Observer>> m_windowMonitor;
    std::optional<platform::foundation::UUID> m_menuToken;
};

// Moves an open menu's highlight to `item` (none: away from every item); an item hosting a view in a window has that
// view made first responder instead.
void highlightMenuItem(const std::shared_ptr<platform::appkit::MenuItemObject>& item, platform::appkit::Menu& menu);
