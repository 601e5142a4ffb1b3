// QXMarkupTransition: the two questions of flex hosts, answered no until the transitions fill their slots.
#include "QXMarkupTransition.h"

platform::runtime::HookSlot<bool(platform::appkit::View&)>& QXMarkupTransition::flexHostShouldAnimateSlot()
{
    static auto& slot = *new platform::runtime::HookSlot<bool(platform::appkit::View&)>(
        "flexHostShouldAnimate:", [](platform::appkit::View&) { return false; });
    return slot;
}

platform::runtime::HookSlot<bool(platform::appkit::View&)>& QXMarkupTransition::insertOnFirstFrameSlot()
{
    static auto& slot = *new platform::runtime::HookSlot<bool(platform::appkit::View&)>(
        "insertOnFirstFrame:", [](platform::appkit::View&) { return false; });
    return slot;
}
