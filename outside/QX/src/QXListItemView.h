// QXListItemView: a row of a markup list, without drawing; and what a row answers when a control in it is clicked.
#pragma once

// Main queue only. A row takes the first responder unless told not to. A
// press on a row whose info names a dragger runs through that dragger
// (QXListDragger) from the mouse-down to the mouse-up; other presses pass on.

#include <memory>

#include "QXView.h"

class QXListDragger;

class QXListItemView : public QXView {
public:
    explicit QXListItemView(CGRect frame = CGRectZero) : QXView(frame) { }
    std::string className() const override { return "QXListItemView"; }

    bool acceptsFirstResponder() const override { return m_acceptsFirstResponder; }
    void setAcceptsFirstResponder(bool accepts) { m_acceptsFirstResponder = accepts; }

    // A row of its list, unless it was told another role.
    std::string accessibilityRole() const override;

    void mouseDown(const platform::appkit::Event& event) override;
    void mouseDragged(const platform::appkit::Event& event) override;
    void mouseUp(const platform::appkit::Event& event) override;
    // The dragger of the press under way; none between presses.
    const std::shared_ptr<QXListDragger>& pressDragger() const { return m_press; }

private:
    bool m_acceptsFirstResponder = true;
    std::shared_ptr<QXListDragger> m_press;
};

// A row that selects itself as for a click on a control inside it.
class QXControlClickSelecting {
public:
    virtual ~QXControlClickSelecting() = default;
    virtual void qxSelectForControlClick() = 0;
};
