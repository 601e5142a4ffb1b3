// QXElementPrivateStyles: both slots missing until a runtime that has the pair fills them.
#include "QXElementPrivateStyles.h"

using platform::runtime::HookSlot;

HookSlot<bool(QXElement&)>& QXElementPrivateStyles::updateStyles()
{
    // Never destroyed: views may be restyled while the process exits.
    static auto* slot = [] {
        auto* made = new HookSlot<bool(QXElement&)>("_updateStyles", [](QXElement&) { return false; });
        made->setMissing(true);
        return made;
    }();
    return *slot;
}

HookSlot<void(QXElement&, bool)>& QXElementPrivateStyles::updatePaintersIfNeeded()
{
    static auto* slot = [] {
        auto* made = new HookSlot<void(QXElement&, bool)>("_updatePaintersIfNeeded:", [](QXElement&, bool) { });
        made->setMissing(true);
        return made;
    }();
    return *slot;
}
