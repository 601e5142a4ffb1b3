// QXListItemView: a row of a markup list, without drawing; and what a row answers when a control in it is clicked.
#pragma once

// Main queue only. A row takes the first responder unless told not to.

#include "QXView.h"

class QXListItemView : public QXView {
public:
    explicit QXListItemView(CGRect frame = CGRectZero) : QXView(frame) { }
    std::string className() const override { return "QXListItemView"; }

    bool acceptsFirstResponder() const override { return m_acceptsFirstResponder; }
    void setAcceptsFirstResponder(bool accepts) { m_acceptsFirstResponder = accepts; }

private:
    bool m_acceptsFirstResponder = true;
};

// A row that selects itself as for a click on a control inside it.
class QXControlClickSelecting {
public:
    virtual ~QXControlClickSelecting() = default;
    virtual void qxSelectForControlClick() = 0;
};
