// QXElementPrivateStyles: the binding object's private style pair, "_updateStyles" and "_updatePaintersIfNeeded:".
#pragma once

// Private methods of the markup runtime's binding object, which code looks
// up by name and may not find: "_updateStyles" takes the styles handed down
// again and answers whether they changed, "_updatePaintersIfNeeded:" then
// refreshes the painters. The runtime on this system has no such pair, so
// both slots start missing; a runtime that has them switches them on and
// fills them (tests do). Main thread.

#include "platform/ObjectRuntime/HookSlot.h"

class QXElement;

struct QXElementPrivateStyles {
    static platform::runtime::HookSlot<bool(QXElement&)>& updateStyles();
    static platform::runtime::HookSlot<void(QXElement&, bool)>& updatePaintersIfNeeded();
};
