// platform::appkit::Control: what makes a view a control: enabled or not, its state, and the cell that tracks the mouse.
#pragma once

// A control is a view that also derives from Control; code that asks
// whether a view is one casts to it. Image views and scrollers are
// controls. Main thread.
//
//     if (auto* control = dynamic_cast<Control*>(&view); control && control->isEnabled()) ...

#include <cstdint>
#include <memory>

#include "platform/AppKit/AccessibilityObject.h"
#include "platform/AppKit/Event.h"
#include "platform/Foundation/Geometry.h"

namespace platform::appkit {

class Control;
class View;

enum : int64_t { kControlStateValueOff = 0, kControlStateValueOn = 1, kControlStateValueMixed = -1 };

// The part of a control that tracks the mouse. It is an element of its own
// unless kept from being one, shared with its control view (which owns it),
// whose element it reports as its parent and whose frame it takes.
class Cell : public AccessibilityObject {
public:
    Cell() { setAccessibilityElement(true); }
    Cell(const Cell&) = delete;
    Cell& operator=(const Cell&) = delete;

    // The view of the control that holds the cell; none for a cell of its own.
    std::shared_ptr<View> controlView() const;

    // Shares ownership with the control view; none without one.
    std::shared_ptr<AccessibilityObject> accessibilityObjectPointer() override;
    std::shared_ptr<AccessibilityObject> accessibilityParent() const override;
    CGRect accessibilityFrame() const override;

    // Takes the application's queued pointer events (drags and the button's
    // release) until the release, or until none is left (on a real display,
    // while the person still holds the button, it waits for the next one:
    // Application::nextLeftMouseTrackingEvent); true when the button went up
    // inside `rect` of `view`. `untilMouseUp` false also ends at the first
    // drag outside.
    bool trackMouse(const Event& event, CGRect rect, const View& view, bool untilMouseUp);
    // How many times tracking ran, for code that must show it did or did not.
    int trackCount() const { return m_trackCount; }

private:
    friend class Control;
    Control* m_control = nullptr;
    int m_trackCount = 0;
};

class Control {
public:
    Control() { m_cell.m_control = this; }
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;
    virtual ~Control() = default;

    bool isEnabled() const { return m_enabled; }
    virtual void setEnabled(bool enabled) { m_enabled = enabled; }
    int64_t state() const { return m_state; }
    void setState(int64_t state) { m_state = state; }
    Cell& cell() { return m_cell; }
    const Cell& cell() const { return m_cell; }

private:
    bool m_enabled = true;
    int64_t m_state = kControlStateValueOff;
    Cell m_cell;
};

} // namespace platform::appkit
