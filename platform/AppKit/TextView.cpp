// platform::appkit::TextView: the frame hook every text view's frame change reaches.
#include "platform/AppKit/TextView.h"

namespace platform::appkit {

runtime::HookSlot<void(TextView&)>& TextView::frameDidSetHook()
{
    // Never destroyed: views may be resized while the process exits.
    static auto* slot = new runtime::HookSlot<void(TextView&)>("setFrame:", [](TextView&) { });
    return *slot;
}

void TextView::viewFrameDidChange(CGRect oldFrame)
{
    View::viewFrameDidChange(oldFrame);
    frameDidSetHook()(*this);
}

} // namespace platform::appkit
