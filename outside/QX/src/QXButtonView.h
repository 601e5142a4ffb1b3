// QXButtonView: the runtime's button: a markup view that is a control, clicked by the pointer or by code.
#pragma once

// Main queue only. A press shows through the helper's pressed state while
// the cell tracks the pointer; a release inside clicks. A click
// (performClick) of an enabled button that is not locked runs the click
// handler, which the runtime's owner of the button sets. The button takes
// part in the key-view loop. Nothing here draws.
//
//     auto button = std::make_shared<QXButtonView>();
//     button->setClickHandler([](QXButtonView&) { ... });
//     button->performClick(nullptr);

#include <functional>
#include <memory>

#include "platform/AppKit/Control.h"

#include "QXView.h"

class QXButtonView : public QXView, public platform::appkit::Control {
public:
    explicit QXButtonView(CGRect frame = CGRectZero) : QXView(frame) { }
    std::string className() const override { return "QXButtonView"; }

    using ClickHandler = std::function<void(QXButtonView& button)>;
    void setClickHandler(ClickHandler handler) { m_clickHandler = std::move(handler); }

    // `sender` is who clicked: the button itself, or none for code and assistive technologies.
    virtual void performClick(const std::shared_ptr<platform::appkit::Responder>& sender);

    bool acceptsFirstResponder() const override { return true; }
    // A button that is disabled gives up the keyboard focus, when it has it and may resign.
    void setEnabled(bool enabled) override;
    bool vlLockable() const override { return true; }
    void mouseDown(const platform::appkit::Event& event) override;

private:
    ClickHandler m_clickHandler;
};
