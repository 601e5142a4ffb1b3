// TNQXEditableTextField: a text field that ends its own edits: by Return, Escape, Tab and Shift-Tab, by a click
// elsewhere in its window, and by its window ceasing to be key unless the character palette is above it.
#pragma once

// Main queue only. Accepting first responder installs a local monitor of
// left mouse-downs and an observer of the window's resigning key; both hold
// the field weakly. The edit ends by the window making nothing first
// responder ("resigning" the field). Escape ends it as Return does: the text
// typed stays. A click that ends the edit still reaches its target; when
// the field takes the focus back within that click, it is resigned again
// one turn of the main queue later. The monitors go one turn after the
// edit ended unless an edit began again, and at once when the field moves
// to another window or out of its own.
//
//     auto field = std::make_shared<TNQXEditableTextField>(CGRectMake(0, 0, 120, 24));
//     window->contentView()->addSubview(field);
//     window->makeFirstResponder(field);   // monitoring; a click elsewhere ends the edit

#include <memory>

#include "platform/AppKit/Actions.h"
#include "platform/AppKit/Event.h"
#include "platform/Observation/NotificationCenter.h"

#include "TNQXTextField.h"

class TNQXEditableTextField : public TNQXTextField, public platform::appkit::ActionResponder {
public:
    explicit TNQXEditableTextField(CGRect frame = CGRectZero) : TNQXTextField(frame) { }
    ~TNQXEditableTextField() override;
    std::string className() const override { return "TNQXEditableTextField"; }

    bool becomeFirstResponder() override;
    bool controlTextViewDoCommandBySelector(QXTextField& control, platform::appkit::FieldEditor& textView,
        std::string_view command) override;
    // Escape sent to the field itself: ends an edit, else goes on along the responder chain.
    void cancelOperation();
    void textDidEndEditing(platform::appkit::TextMovement movement) override;
    void viewWillMoveToWindow(const std::shared_ptr<platform::appkit::Window>& window) override;

    bool respondsToAction(std::string_view action) const override { return action == "cancelOperation:"; }
    void performAction(std::string_view action, const platform::appkit::MenuItem& sender) override;

    // The window's first responder is the field or its field editor.
    bool hasEditingFocus() const;
    bool isMonitoring() const { return m_outsideClickMonitor != nullptr; }

private:
    void resign();
    void startEndEditingMonitors();
    void stopEndEditingMonitors();

    std::shared_ptr<platform::appkit::EventMonitor> m_outsideClickMonitor;
    std::shared_ptr<platform::observation::NotificationCenter::Observer> m_resignKeyObserver;
};
