// QXEventHook: the runtime's event hook, the one gesture tracked now (a drag of a knob, a list's row), which
// views ask what kind of gesture is under way, and which sees every event of that gesture first.
#pragma once

// Main thread. At most one hook is registered at a time: a view that starts
// tracking a gesture registers its hook and unregisters it when the gesture
// ends; registering another replaces it. Views that react to value changes
// ask registeredHook() whether the change comes from the user's hand (a drag
// of the value itself) or from elsewhere.
//
// While a hook is registered every event a window is sent goes to its
// hookEvent() first (the runtime wraps the windows' "sendEvent:" once, at
// the first registration); an event the hook consumes goes no further.
// Code that drives a gesture itself (a touch standing in for the mouse)
// hands its events to dispatchEvent(), which routes them the same way.
//
//     QXEventHook::registerHook(hook);
//     if (auto hook = QXEventHook::registeredHook(); hook && hook->isDirectValueManipulation()) ...
//     QXEventHook::unregisterHook(*hook);

#include <memory>

namespace platform::appkit {
struct Event;
}

class QXEventHook {
public:
    virtual ~QXEventHook() = default;
    // Whether the gesture edits a value directly (a knob, a dot) rather than moving something.
    virtual bool isDirectValueManipulation() const { return false; }

    // True when the hook consumed the event; the base consumes nothing.
    virtual bool hookEvent(const platform::appkit::Event& event)
    {
        (void)event;
        return false;
    }
    // Ends the gesture as abandoned; the base unregisters the hook.
    virtual void cancelHook() { unregisterHook(*this); }
    // The event as one of the gesture's own: through hookEvent(), then,
    // unless consumed, to where the gesture takes its events. True when the
    // hook consumed it. The base has nowhere else to send it.
    virtual bool dispatchEvent(const platform::appkit::Event& event) { return hookEvent(event); }

    // The hook registered now, or none.
    static std::shared_ptr<QXEventHook> registeredHook();
    // Replaces the registered hook; none clears it.
    static void registerHook(std::shared_ptr<QXEventHook> hook);
    // Clears the registered hook when it is `hook`; a later hook stays.
    static void unregisterHook(const QXEventHook& hook);
};
