// platform::appkit::Responder: what takes events and first-responder status, and passes on what it does not handle.
#pragma once

// Views and windows are responders. An event method a responder does not
// override hands the event to the next responder (a view's superview or
// window, unless set otherwise; a window has none), and one that reaches the
// end of the chain is dropped. Main thread.

#include "platform/AppKit/Event.h"

#include <memory>

namespace platform::appkit {

class Responder {
public:
    virtual ~Responder() = default;

    virtual std::shared_ptr<Responder> nextResponder() const { return m_nextResponder.lock(); }
    void setNextResponder(std::weak_ptr<Responder> responder) { m_nextResponder = std::move(responder); }

    virtual bool acceptsFirstResponder() const { return false; }
    // "acceptsFirstResponder" as the platform asks it (the window taking a
    // first responder, the key-view loop): the slot's original calls the
    // member above, so code may wrap the answer of every responder, however
    // its class overrides it.
    static runtime::HookSlot<bool(const Responder&)>& acceptsFirstResponderHook();
    // Answer false to refuse; the window then keeps its first responder.
    virtual bool becomeFirstResponder() { return true; }
    virtual bool resignFirstResponder() { return true; }

    virtual void mouseDown(const Event& event) { passOn(&Responder::mouseDown, event); }
    virtual void mouseUp(const Event& event) { passOn(&Responder::mouseUp, event); }
    virtual void mouseDragged(const Event& event) { passOn(&Responder::mouseDragged, event); }
    virtual void mouseMoved(const Event& event) { passOn(&Responder::mouseMoved, event); }
    virtual void rightMouseDown(const Event& event) { passOn(&Responder::rightMouseDown, event); }
    virtual void rightMouseUp(const Event& event) { passOn(&Responder::rightMouseUp, event); }
    virtual void otherMouseDown(const Event& event) { passOn(&Responder::otherMouseDown, event); }
    virtual void otherMouseUp(const Event& event) { passOn(&Responder::otherMouseUp, event); }
    virtual void scrollWheel(const Event& event) { passOn(&Responder::scrollWheel, event); }
    virtual void keyDown(const Event& event) { passOn(&Responder::keyDown, event); }
    virtual void keyUp(const Event& event) { passOn(&Responder::keyUp, event); }
    virtual void flagsChanged(const Event& event) { passOn(&Responder::flagsChanged, event); }
    // Key equivalents go down the view tree before keys go to the first responder: true when handled.
    virtual bool performKeyEquivalent(const Event&) { return false; }

    // Sends `event` to the method its type names.
    void dispatchEvent(const Event& event);

private:
    void passOn(void (Responder::*method)(const Event&), const Event& event)
    {
        if (auto next = nextResponder())
            ((*next).*method)(event);
    }

    std::weak_ptr<Responder> m_nextResponder;
};

} // namespace platform::appkit
