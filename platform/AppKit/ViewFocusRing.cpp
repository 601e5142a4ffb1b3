// platform::appkit focus rings of views: the stored type and the mask-changed slot.
#include "platform/AppKit/ViewFocusRing.h"

#include <memory>

#include "platform/AppKit/View.h"

namespace platform::appkit {

namespace {
// The address of this constant is the key, not its value, so it must stay one distinct object.
const char kFocusRingTypeKey = 0;
}

FocusRingType focusRingType(const View& view)
{
    if (const auto* own = dynamic_cast<const OwnFocusRing*>(&view))
        return own->ownFocusRingType();
    // The cast is unchecked. It holds because setFocusRingType is the one writer under this key
    // and stores nothing but a FocusRingType.
    auto stored = std::static_pointer_cast<const FocusRingType>(view.associatedObject(&kFocusRingTypeKey));
    return stored ? *stored : FocusRingType::Default;
}

void setFocusRingType(View& view, FocusRingType type)
{
    if (dynamic_cast<const OwnFocusRing*>(&view))
        return;
    // Default is stored as null, so focusRingType reads a view set back to Default just like one
    // that was never set.
    view.setAssociatedObject(&kFocusRingTypeKey, type == FocusRingType::Default ? nullptr : std::make_shared<FocusRingType>(type));
}

CGRect focusRingMaskBounds(const View& view)
{
    const auto* own = dynamic_cast<const OwnFocusRing*>(&view);
    return own ? own->focusRingMaskBounds() : CGRectZero;
}

void drawFocusRingMask(const View& view, graphics::DrawingContext& context)
{
    if (const auto* own = dynamic_cast<const OwnFocusRing*>(&view))
        own->drawFocusRingMask(context);
}

runtime::HookSlot<void(View&)>& noteFocusRingMaskChangedHook()
{
    // Allocated once and not freed, so code running late in the process can still reach the slot.
    static auto* slot = new runtime::HookSlot<void(View&)>("noteFocusRingMaskChanged", [](View&) { });
    return *slot;
}

} // namespace platform::appkit
