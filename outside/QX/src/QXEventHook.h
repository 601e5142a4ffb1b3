// QXEventHook: the runtime's event hook, the one gesture tracked now (a drag of a knob, a list's row), which
// views ask what kind of gesture is under way.
#pragma once

// Main thread. At most one hook is registered at a time: a view that starts
// tracking a gesture registers its hook and unregisters it when the gesture
// ends; registering another replaces it. Views that react to value changes
// ask registeredHook() whether the change comes from the user's hand (a drag
// of the value itself) or from elsewhere.
//
//     QXEventHook::registerHook(hook);
//     if (auto hook = QXEventHook::registeredHook(); hook && hook->isDirectValueManipulation()) ...
//     QXEventHook::unregisterHook(*hook);

#include <memory>

class QXEventHook {
public:
    virtual ~QXEventHook() = default;
    // Whether the gesture edits a value directly (a knob, a dot) rather than moving something.
    virtual bool isDirectValueManipulation() const { return false; }

    // The hook registered now, or none.
    static std::shared_ptr<QXEventHook> registeredHook();
    // Replaces the registered hook; none clears it.
    static void registerHook(std::shared_ptr<QXEventHook> hook);
    // Clears the registered hook when it is `hook`; a later hook stays.
    static void unregisterHook(const QXEventHook& hook);
};
