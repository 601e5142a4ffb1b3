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

#include "platform/Foundation/Geometry.h"
#include "platform/ObjectRuntime/HookSlot.h"

namespace platform::graphics {
class DrawingContext;
}

namespace platform::appkit {

class View;

enum class FocusRingType { Default, None, Exterior };

// A view that answers for its focus ring itself: its type is what it says,
// whatever is set on it, and its mask is what it draws and bounds here.
class OwnFocusRing {
public:
    virtual ~OwnFocusRing() = default;
    virtual FocusRingType ownFocusRingType() const = 0;
    virtual void drawFocusRingMask(graphics::DrawingContext& context) const = 0;
    virtual CGRect focusRingMaskBounds() const = 0;
};

FocusRingType focusRingType(const View& view);
// Ignored by a view that answers for its ring itself.
void setFocusRingType(View& view, FocusRingType type);
// The shape the ring outlines: a view's own mask, else none (the zero rectangle, nothing drawn).
CGRect focusRingMaskBounds(const View& view);
void drawFocusRingMask(const View& view, graphics::DrawingContext& context);

// "noteFocusRingMaskChanged": a view's drawing changed the shape its focus
// ring follows. The original does nothing; code that outlines views installs over it.
runtime::HookSlot<void(View&)>& noteFocusRingMaskChangedHook();
inline void noteFocusRingMaskChanged(View& view)
{
    noteFocusRingMaskChangedHook()(view);
}

} // namespace platform::appkit
