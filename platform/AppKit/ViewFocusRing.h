// platform::appkit focus rings of views: the kind of ring a view asks the system for, and the note that the outline
// of its ring changed.
#pragma once

// Kept beside the view (its associated objects) rather than in it: few views
// ever say anything here. The system draws no ring of its own in this
// stand-in; the type is what code that draws its own ring switches off.
// Main thread.
//
//     setFocusRingType(*source, FocusRingType::None);
//     noteFocusRingMaskChanged(*source);   // whoever outlines the view hears it

#include "platform/ObjectRuntime/HookSlot.h"

namespace platform::appkit {

class View;

enum class FocusRingType { Default, None, Exterior };

FocusRingType focusRingType(const View& view);
void setFocusRingType(View& view, FocusRingType type);

// "noteFocusRingMaskChanged": a view's drawing changed the shape its focus
// ring follows. The original does nothing; code that outlines views installs over it.
runtime::HookSlot<void(View&)>& noteFocusRingMaskChangedHook();
inline void noteFocusRingMaskChanged(View& view)
{
    noteFocusRingMaskChangedHook()(view);
}

} // namespace platform::appkit
