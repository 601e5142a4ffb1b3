// QXButtonView: the runtime's button: a markup view that is a control, clicked by the pointer or by code.
#pragma once

// Main queue only. A press shows through the helper's pressed state while
// the cell tracks the pointer; a release inside clicks. A click
// (performClick) of an enabled button that is not locked runs the click
// handler, which the runtime's owner of the button sets; a "toggle" button
// ("qxButtonType") first writes the negation of its bound value, or its
// "qxSegmentValue" when it has one, and commits it. The button takes part
// in the key-view loop. It draws as a QXDrawView does: "qxBackPainter", its
// content (drawContent), "qxForePainter" and "qxExtraPainter"; a button with
// a "qxTitle" has its fore painter draw the title.
//
//     auto button = std::make_shared<QXButtonView>();
//     button->setClickHandler([](QXButtonView&) { ... });
//     button->performClick(nullptr);

#include <cstdint>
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
    // A press on a button tracks the button; it never moves the window.
    bool mouseDownCanMoveWindow() const override { return false; }
    void drawRect(platform::graphics::DrawingContext& context, CGRect dirty) const override;

    // The button's own parts of these go through the slots below
    // ("vlSetInfo:" and "vlSetViewValue:" of the button class), so that code
    // may add to every button's, whatever its class; a subclass calls them first.
    platform::Result<void> vlSetInfo(const std::shared_ptr<QXInfo>& info) override;
    bool vlSetViewValue(const std::optional<Value>& value) override;
    static platform::runtime::HookSlot<platform::Result<void>(QXButtonView&, const std::shared_ptr<QXInfo>&)>& buttonSetInfoSlot();
    static platform::runtime::HookSlot<bool(QXButtonView&, const std::optional<Value>&)>& buttonSetViewValueSlot();

    // The modifier keys (EventModifierFlags) the button's key equivalent
    // needs; 0 until code sets them.
    uint64_t keyEquivalentModifierMask() const { return m_keyEquivalentModifierMask; }
    void setKeyEquivalentModifierMask(uint64_t mask) { m_keyEquivalentModifierMask = mask; }

protected:
    // The button's own content, between the back and fore painters; nothing here.
    virtual void drawContent() const { }

private:
    void writeToggledValue(const QXInfo& info);

    ClickHandler m_clickHandler;
    uint64_t m_keyEquivalentModifierMask = 0;
};
